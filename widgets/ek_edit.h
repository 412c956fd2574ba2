// The edit: single-line or multi-line text entry with a caret, a selection, a
// character filter, a maximal length, an optional masking character, word
// wrap and scroll bars, the clipboard and a small context menu. Positions are
// character indexes 0 ... text length; the caret may stand on the length.
#pragma once

#include "controls/ek_control.h"
#include "core/ek_char_filter.h"
#include "core/ek_list.h"
#include "core/ek_string.h"

#include <cstdint>
#include <functional>

class EkMenu;
class EkScrollBar;

// One shown line of a multi-line edit: its first character and its length,
// without the line feed or the blank it was broken at.
struct EkEditLine {
  int32_t start = 0;
  int32_t length = 0;
};

class EkEdit : public EkControl {
 public:
  // Option bits (the control's own flag byte).
  enum : uint8_t {
    WrapLines = 1,
    ReadOnly = 2,
    MultiLine = 4,
    CenterText = 8,
    ClipboardAllowed = 16,
  };
  // Ids of the context menu's items.
  enum : int32_t { MenuCopy = 0, MenuPaste = 1, MenuCut = 2, MenuClear = 3 };
  static constexpr int32_t kCaretBlinkMs = 200;

  EkEdit(EkControl* parent, const EkString& id, const EkString& text);
  ~EkEdit() override;

  // ---- Text and options.

  EkString GetText();
  // An exactly equal text changes nothing; otherwise the caret is clamped, the
  // text laid out again and the selection cleared. No change event.
  void SetText(const EkString& text);
  void SetMultiLine(bool on);
  void SetReadOnly(bool on);
  // A shorter limit cuts the text.
  void SetMaxLength(int32_t n);
  void SetCharFilter(const EkCharFilter::Interface& filter);
  // 0: the text is shown as it is.
  void SetShowChar(char16_t ch);
  // Shown in the italic font while the edit is empty and has no focus.
  void SetHintText(const EkString& text);
  // The text as shown: one show character per character when one is set.
  EkString GetDisplayText();
  bool IsReadOnly() { return (Options() & ReadOnly) != 0; }
  bool IsMultiLine() { return (Options() & MultiLine) != 0; }
  bool IsMasked() { return showChar != 0; }

  // ---- Caret and selection.

  // start = min(anchor, end), end = max(anchor, end) - 1, each at most length - 1;
  // meaningful only while selectionEnd is not -1.
  void GetSelection(int32_t& start, int32_t& end);
  void SetSelection(int32_t anchor, int32_t end);
  void ClearSelection();
  void ExtendSelectionToCursor();
  // Some characters are selected.
  bool HasSelection();
  void SetCursorPosition(int32_t position);
  // The line holding the caret: the first whose span reaches it, else the last.
  int32_t GetCursorLine();
  // The character index under a local point, always inside the text.
  int32_t PositionFromPoint(int32_t x, int32_t y);

  // ---- Editing.

  void InsertChar(char16_t ch);
  void DeleteSelection();
  // Failures go to the error reporter, with no window lock held; the edit
  // stays as it was.
  void CopyToClipboard();
  void PasteFromClipboard();
  // Runs a context-menu item (MenuCopy ... MenuClear).
  void RunMenuItem(int32_t item);
  // Whether the context menu offers the item.
  bool IsMenuItemEnabled(int32_t item);
  // "Copy", "Paste", "Cut" and "Clear" at the cursor, each enabled as
  // IsMenuItemEnabled says; a choice runs its RunMenuItem. It replaces the
  // menu shown before.
  void ShowContextMenu();

  // ---- Layout and scrolling.

  void UpdateTextLayout();
  void UpdateScrollBars();
  void ScrollToCursor();
  // The text area: the client rectangle, inside an inner margin of
  // kMultiLineMargin pixels for a multi-line edit.
  static constexpr int32_t kMultiLineMargin = 5;
  EkRect GetTextArea() {
    if (!IsMultiLine()) return clientRect;
    return {clientRect.left + kMultiLineMargin, clientRect.top + kMultiLineMargin, clientRect.right - kMultiLineMargin,
            clientRect.bottom - kMultiLineMargin};
  }

  void ShowCursor();
  void HideCursor();

  // ---- Control overrides.

  void RedrawNow() override;
  void GetContentMinimalSize(int32_t& width, int32_t& height) override;
  void GetLayoutDrivenAxes(uint8_t& bits) override;
  void UpdateGeometry() override;
  int32_t HitTest(int32_t x, int32_t y, EkCursor*& cursor) override;
  int32_t OnEvent(const EkSystemEvent& event) override;
  // A writable multi-line field takes Enter (a new line), and so does a
  // field that keepsEnter (its OnEnter alone); from any other the window's
  // default button takes it, a single-line field's OnEnter first.
  bool TakesEnter() override { return (IsMultiLine() || keepsEnter) && !IsReadOnly(); }
  void EnterGoesOn() override;
  void Paint(EkDrawer* drawer) override;
  void LoadFromXml(EkXmlItem& element) override;
  // "text", left out while a show character masks it.
  bool SaveState(EkXmlItem& item) override;
  void LoadState(EkXmlItem& item) override;
  void StoreHelpInfo(EkXmlItem& item) override;
  bool HasBuiltInHelp() override { return true; }

  uint8_t& Options() { return flags[10]; }

  // Shows a clipboard failure to the user (owner, message); empty: an error
  // box owned by the edit. The edit stays as it was either way.
  static std::function<void(EkControl*, const EkString&)>& ErrorReporter();

  // ---- Fields, in order.

  EkList<EkEditLine> lines;
  int32_t cursorPosition = 0;
  int32_t scrollX = 0;  // multi-line: pixels; single-line: first shown character
  int32_t firstLine = 0;
  int32_t visibleLines = 0;
  int32_t widestLine = 0;
  bool caretShown = false;
  EkString text;
  int32_t selectionAnchor = 0;
  int32_t selectionEnd = -1;
  EkScrollBar* verticalScrollBar = nullptr;
  EkScrollBar* horizontalScrollBar = nullptr;
  int32_t maxLength = 2147483647;
  const EkCharFilter::Interface* charFilter;
  char16_t showChar = 0;
  EkString hintText;
  NotifyEvent OnEnter;
  // Enter in this single-line field posts OnEnter only, even in a window with
  // a default button (the file dialog's path line: Enter goes into a folder).
  bool keepsEnter = false;
  EkMenu* contextMenu = nullptr;  // owned

 private:
  // Selected characters as [first, last) inside the text; false without any.
  bool SelectionRange(int32_t& first, int32_t& last);
  int32_t CharWidth(EkFont* font, char16_t ch);
  // Width of count characters of the shown text from index on.
  int32_t SpanWidth(EkFont* font, int32_t index, int32_t count);
  // Characters of the shown text from index on (at most count) that fit width.
  int32_t FitCount(EkFont* font, int32_t index, int32_t count, int32_t width);
  char16_t ShownAt(int32_t index) { return showChar != 0 ? showChar : text[index]; }
  // The first shown character of a single-line edit that keeps the caret in
  // sight: scrollX, or less when the caret stands before it, or more when the
  // caret lies beyond the text area.
  int32_t FirstShown(EkFont* font);
  // Caret to position; Shift extends the selection, else it is cleared.
  void MoveCaret(int32_t position, bool extend);
  // After an edit: layout, caret in sight, repaint, change event.
  void Edited();
  int32_t OnKeyDown(const EkSystemEvent& event);
  bool ConsumesKeyUp(const EkSystemEvent& event);
  void OnCharacter(char16_t ch);
  // The caret on the line above (-) or below (+) at the same x.
  void MoveLines(int32_t delta, bool extend);
  void SelectWordAt(int32_t position);
  void OnBarChanged(EkOnNotifyParams& params);
  void OnContextMenuChosen(EkOnNotifyParams& params);
  void ReportError(const EkString& message);
  // False when nothing went on the clipboard.
  bool CopySelection();
  void PaintSelectionAndCaret(EkDrawer* drawer, EkFont* font, int32_t lineStart, int32_t lineLength, int32_t firstShown,
                              int32_t x, int32_t y, EkColor color);
};

// An edit made multi-line that takes the height it is given.
class EkMultiLineEdit : public EkEdit {
 public:
  EkMultiLineEdit(EkControl* parent, const EkString& id, const EkString& text);
};

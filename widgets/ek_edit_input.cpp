// The edit's input: keys, characters, the mouse and focus; editing, the
// clipboard and the context-menu commands.
#include "widgets/ek_edit.h"

#include "core/ek_char.h"
#include "core/ek_exception.h"
#include "core/ek_sync.h"
#include "platform/ek_clipboard_system.h"
#include "raster/ek_system_event.h"
#include "widgets/dialogs/ek_message_dialog.h"
#include "widgets/ek_key_codes.h"
#include "widgets/ek_scroll_bar.h"
#include "widgets/menus/ek_menu.h"

#include <algorithm>

namespace {

using Ev = EkSystemEvent;

constexpr int32_t kWheelLines = 3;

// Letter keys are compared in upper case only, because these are key codes and not characters; the
// typed character arrives on its own through OnCharacter.
bool IsLetterOrDigitKey(int32_t key) { return (key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z'); }

// Letters A-Z, a-z and digits; accented Latin letters count by their base.
bool IsWordChar(char16_t c) {
  // ASCII is compared as it stands; from 128 up, FoldAccent supplies the base letter, so an
  // accented letter does not split a word.
  char16_t b = c < 128 ? c : EkChar::FoldAccent(c);
  return (b >= u'a' && b <= u'z') || (b >= u'A' && b <= u'Z') || (b >= u'0' && b <= u'9');
}

}  // namespace

std::function<void(EkControl*, const EkString&)>& EkEdit::ErrorReporter() {
  // One reporter serves every edit. It is built on the first call and returned by reference, so a
  // caller installs its own by assigning to the result.
  static std::function<void(EkControl*, const EkString&)> reporter;
  return reporter;
}

void EkEdit::ReportError(const EkString& message) {
  if (ErrorReporter()) {
    ErrorReporter()(this, message);
    return;
  }
  EkShowError(EkContentHandle::FromText(message, 8), this, EkString());
}

// ---- Editing.

void EkEdit::Edited() {
  // The layout comes first: the lines must match the new text before the caret can be found in
  // them and scrolled into view.
  UpdateTextLayout();
  ScrollToCursor();
  Invalidate();
  PostChanged();
}

// Removes the selected characters and puts the caret where they began: "abcdef" with [2, 4)
// selected becomes "abef" with the caret at 2. It neither repaints nor posts a change, so callers
// finish with Edited. Callers may already hold the window lock, which therefore has to allow
// nested locking by one thread.
void EkEdit::DeleteSelection() {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  int32_t first = 0, last = 0;
  if (!SelectionRange(first, last)) {
    selectionEnd = -1;
    return;
  }
  text.Delete(first, last - first);
  cursorPosition = first;
  ClearSelection();
  UpdateTextLayout();
}

// Replaces the selection, if there is one, with the character. Read-only state, maximal length and
// filter are not checked here; each caller does that first.
void EkEdit::InsertChar(char16_t ch) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  DeleteSelection();
  text.Insert(cursorPosition, ch);
  ++cursorPosition;
  selectionAnchor = cursorPosition;
  Edited();
}

void EkEdit::OnCharacter(char16_t ch) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  // Control characters stop here. Tab and line feed get in through OnKeyDown instead, which calls
  // InsertChar directly.
  if (IsReadOnly() || text.Length() >= maxLength || ch < 32 || !charFilter->Accepts(ch)) return;
  InsertChar(ch);
}

void EkEdit::CopyToClipboard() { CopySelection(); }

bool EkEdit::CopySelection() {
  EkString selected;
  {
    // The lock covers only taking a copy of the text. It is released before the clipboard is
    // touched, because a failure there may open a dialog.
    EkSyncLocker locker(WindowLock(), EkSyncShared);
    int32_t first = 0, last = 0;
    // A masked text never leaves the edit.
    if (IsMasked() || !SelectionRange(first, last)) return false;
    selected = text.Mid(first, last - first);
  }
  // Nothing goes on the clipboard that a paste would refuse to read back.
  if ((int64_t{selected.Length()} + 1) * 2 > EkClipboard::kMaxReadBytes) {
    // The size tested counts two bytes per character plus one extra character, so 3 characters
    // need 8 bytes. It is computed in 64 bits because the doubling could overflow 32 bits for a
    // very long text.
    ReportError(EkTranslate("System memory error occured. "));
    return false;
  }
  try {
    EkClipboard::SetText(selected);
  } catch (const EkException& e) {
    ReportError(e.Message());
    return false;
  }
  return true;
}

void EkEdit::PasteFromClipboard() {
  {
    // This lock ends before the clipboard is read, so that a failure is reported without it. The
    // exclusive lock for the edit itself is taken only once the text is at hand.
    EkSyncLocker locker(WindowLock(), EkSyncShared);
    if (IsReadOnly()) return;
  }
  EkString pasted;
  try {
    pasted = EkClipboard::GetText();
  } catch (const EkException& e) {
    ReportError(e.Message());
    return;
  }
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  int32_t first = 0, last = 0;
  // Remembers whether a selection is about to go, so that its removal is still laid out and
  // announced if no room is left for the pasted text.
  bool changed = SelectionRange(first, last);
  DeleteSelection();
  if (text.Length() < maxLength) {
    // Line breaks and other control characters become blanks before the filter sees them, so a
    // single-line edit stays on one line. The filter runs before the cut to length, so refused
    // characters use up no room.
    if (!IsMultiLine()) pasted.ControlCharsToSpaces();
    pasted.Filter(*charFilter);
    int32_t room = maxLength - text.Length();
    // With maxLength 10 and 7 characters present, room is 3 and only the first 3 pasted characters
    // are kept.
    if (pasted.Length() > room) pasted = pasted.Mid(0, room);
    text.Insert(cursorPosition, pasted);
    cursorPosition += pasted.Length();
    selectionAnchor = cursorPosition;
    selectionEnd = -1;
    changed = true;
  }
  if (changed) Edited();
}

// Copy stays available in a read-only edit, while the other items need a writable one. RunMenuItem
// asks here as well, so these conditions govern both the menu's look and what its commands may do.
bool EkEdit::IsMenuItemEnabled(int32_t item) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  bool clipboard = (Options() & ClipboardAllowed) != 0;
  bool writable = !IsReadOnly();
  int32_t first = 0, last = 0;
  bool selection = SelectionRange(first, last);
  switch (item) {
    case MenuCopy: return selection && clipboard && !IsMasked();
    case MenuPaste: return writable && clipboard;
    case MenuCut:
      // Cut copies first: it needs what Copy needs.
      return writable && selection && clipboard && !IsMasked();
    case MenuClear: return writable && !text.IsEmpty();
    default: return false;
  }
}

void EkEdit::ShowContextMenu() {
  struct Entry {
    const char* text;
    int32_t icon, id;
  };
  static constexpr Entry kEntries[] = {{"Copy", EkStdIcon::ClipboardCopy, MenuCopy},
                                       {"Paste", EkStdIcon::ClipboardPaste, MenuPaste},
                                       {"Cut", EkStdIcon::Delete, MenuCut},
                                       {"Clear", EkStdIcon::Cancel, MenuClear}};
  auto* menu = new EkMenu(nullptr, "EditMenu");
  for (const Entry& e : kEntries) {
    auto* item = new EkMenuItem(EkTranslate(e.text), e.icon, e.id);
    if (!IsMenuItemEnabled(e.id)) item->flags &= static_cast<uint8_t>(~EkListItemFlags::Enabled);
    item->OnChosen.Connect(this, &EkEdit::OnContextMenuChosen);
    menu->AddItemValue(item);
  }
  // The edit owns a single menu. The previous one is deleted once its successor is complete; on
  // first use the pointer is null and the delete does nothing.
  delete contextMenu;
  contextMenu = menu;
  menu->Show(this);
}

void EkEdit::OnContextMenuChosen(EkOnNotifyParams& params) {
  if (auto* item = dynamic_cast<EkMenuItem*>(params.sender)) RunMenuItem(item->Value);
}

void EkEdit::RunMenuItem(int32_t item) {
  // Checked again because the text, the selection or the options may have changed since the menu
  // was built.
  if (!IsMenuItemEnabled(item)) return;
  switch (item) {
    case MenuCopy: CopySelection(); return;
    case MenuPaste: PasteFromClipboard(); return;
    case MenuCut: {
      // The selection goes only once it is safely on the clipboard.
      if (!CopySelection()) return;
      EkSyncLocker locker(WindowLock(), EkSyncExclusive);
      DeleteSelection();
      Edited();
      return;
    }
    case MenuClear: {
      EkSyncLocker locker(WindowLock(), EkSyncExclusive);
      SetText(EkString());
      Invalidate();
      // SetText posts no change event, so the command has to post it.
      PostChanged();
      return;
    }
    default: return;
  }
}

// ---- Caret movement.

void EkEdit::MoveCaret(int32_t position, bool extend) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  // The caret moves first because the selection is then extended to it. Left at the start passes
  // -1 and Right at the end passes length + 1, so this relies on SetCursorPosition to keep the
  // index in range.
  SetCursorPosition(position);
  if (extend)
    ExtendSelectionToCursor();
  else
    ClearSelection();
  ScrollToCursor();
}

// Measures the caret's x in its own line, then counts how many characters of the target line fit
// that width. At x = 24 with characters 8 pixels wide the caret lands after the third, or at the
// end of a shorter line. The x is measured anew on each call; no column is remembered.
void EkEdit::MoveLines(int32_t delta, bool extend) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  EkFont* font = GetStyleFont();
  int32_t line = GetCursorLine();
  if (font == nullptr || line < 0) return;
  int32_t target = std::clamp(line + delta, 0, lines.Count() - 1);
  if (target == line) return;
  const EkEditLine& from = lines[line];
  // A caret beyond the line's last character, such as after the blank it was broken at, counts as
  // standing at its end.
  int32_t x = SpanWidth(font, from.start, std::clamp(cursorPosition - from.start, 0, from.length));
  const EkEditLine& to = lines[target];
  MoveCaret(to.start + FitCount(font, to.start, to.length, x), extend);
}

void EkEdit::SelectWordAt(int32_t position) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  int32_t n = text.Length();
  // Both ends start at the clicked position and move outward over word characters: in "one two",
  // position 5 gives anchor 4 and end 7. ShownAt is tested rather than the text, so a masked edit
  // does not reveal where its words end.
  int32_t anchor = std::clamp(position, 0, n);
  int32_t end = anchor;
  while (anchor > 0 && IsWordChar(ShownAt(anchor - 1))) --anchor;
  while (end < n && IsWordChar(ShownAt(end))) ++end;
  selectionAnchor = anchor;
  selectionEnd = end;
  cursorPosition = end;
  ScrollToCursor();
  Invalidate();
}

// ---- Events.

int32_t EkEdit::OnKeyDown(const EkSystemEvent& event) {
  const bool shift = (event.modifiers & Ev::ShiftKey) != 0;
  const bool ctrl = (event.modifiers & Ev::CtrlKey) != 0;
  const bool writable = !IsReadOnly();
  const bool clipboard = (Options() & ClipboardAllowed) != 0;
  const int32_t key = event.keyCode;
  // The clipboard may report a failure in a dialog: no lock is held for it.
  if (ctrl && key == 'C') {
    if (clipboard && !IsMasked()) CopyToClipboard();
    return 1;
  }
  if (ctrl && key == 'V' && writable && clipboard) {
    PasteFromClipboard();
    return 1;
  }
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  int32_t first = 0, last = 0;
  switch (key) {
    case EkKey::Backspace:
    case EkKey::Delete:
      if (!writable) return 0;
      if (SelectionRange(first, last)) {
        DeleteSelection();
      } else if (key == EkKey::Backspace && cursorPosition > 0) {
        // The caret steps back first, then the character now at its index goes: from 3 it moves to
        // 2 and character 2 is removed.
        text.Delete(--cursorPosition, 1);
      } else if (key == EkKey::Delete && cursorPosition < text.Length()) {
        text.Delete(cursorPosition, 1);
      }
      ClearSelection();
      Edited();
      return 1;
    case EkKey::Tab:
      // Plain Tab is left to the base class; only Ctrl+Tab enters a tab character.
      if (!ctrl || !writable) return 0;
      if (text.Length() < maxLength && charFilter->Accepts(u'\t')) InsertChar(u'\t');
      return 1;
    case EkKey::Enter:
      if (!writable) return 0;
      if (IsMultiLine()) {
        if (text.Length() < maxLength && charFilter->Accepts(u'\n')) InsertChar(u'\n');
        return 1;
      }
      // Without a handler the window's default button may take it.
      return OnEnter.Post(EventProcessor(), static_cast<EkObject*>(this)) ? 1 : 0;
    // The key is only claimed here; the blank itself is inserted by OnCharacter.
    case EkKey::Space: return writable ? 1 : 0;
    case EkKey::Home:
    case EkKey::End: {
      // Ctrl goes to the start or the end of the whole text.
      int32_t target = key == EkKey::Home ? 0 : text.Length();
      if (IsMultiLine() && !ctrl) {
        const EkEditLine& l = lines[std::max(GetCursorLine(), 0)];
        target = key == EkKey::Home ? l.start : l.start + l.length;
      }
      MoveCaret(target, shift);
      return 1;
    }
    case EkKey::Left:
    case EkKey::Right:
      // Without Shift an existing selection collapses to one of its ends: with [2, 5) selected,
      // Left goes to 2 and Right to 5.
      if (!shift && SelectionRange(first, last))
        MoveCaret(key == EkKey::Left ? first : last, false);
      else
        MoveCaret(cursorPosition + (key == EkKey::Left ? -1 : 1), shift);
      return 1;
    case EkKey::Up:
    case EkKey::Down:
      if (!IsMultiLine()) return 0;
      MoveLines(key == EkKey::Up ? -1 : 1, shift);
      return 1;
    case EkKey::PageUp:
    case EkKey::PageDown:
      if (!IsMultiLine()) return 0;
      // A page is at least one line, so the key still moves the caret while visibleLines is 0.
      MoveLines(key == EkKey::PageUp ? -std::max(visibleLines, 1) : std::max(visibleLines, 1), shift);
      return 1;
    default: break;
  }
  if (ctrl && key == 'A') {
    selectionAnchor = 0;
    cursorPosition = selectionEnd = text.Length();
    ScrollToCursor();
    Invalidate();
    return 1;
  }
  if (IsLetterOrDigitKey(key) && writable) return 1;
  return 0;
}

bool EkEdit::ConsumesKeyUp(const EkSystemEvent& event) {
  // A read-only edit passes on every key release, even of the keys it used to move the caret.
  if (IsReadOnly()) return false;
  const bool ctrl = (event.modifiers & Ev::CtrlKey) != 0;
  switch (event.keyCode) {
    case EkKey::Backspace:
    case EkKey::Space:
    case EkKey::Home:
    case EkKey::End:
    case EkKey::Left:
    case EkKey::Right:
    case EkKey::Delete: return true;
    case EkKey::Up:
    case EkKey::Down: return IsMultiLine();
    case EkKey::Enter: return IsMultiLine() || OnEnter.HandlerCount() > 0;
    default:
      if (ctrl && (event.keyCode == 'A' || event.keyCode == 'C' || event.keyCode == 'V')) return true;
      return IsLetterOrDigitKey(event.keyCode);
  }
}

void EkEdit::EnterGoesOn() {
  if (!IsReadOnly() && !IsMultiLine()) OnEnter.Post(EventProcessor(), static_cast<EkObject*>(this));
}

int32_t EkEdit::OnEvent(const EkSystemEvent& event) {
  const bool shift = (event.modifiers & Ev::ShiftKey) != 0;
  switch (event.type) {
    case Ev::KeyDown:
      if (OnKeyDown(event) != 0) return 1;
      break;
    case Ev::KeyUp:
      if (ConsumesKeyUp(event)) return 1;
      break;
    case Ev::Character: OnCharacter(static_cast<char16_t>(event.character)); return 1;
    case Ev::LeftDown:
      // Event coordinates less absolutePosition give the local point that PositionFromPoint
      // expects.
      MoveCaret(PositionFromPoint(event.x - absolutePosition.x, event.y - absolutePosition.y), shift);
      return 1;
    case Ev::MouseMove:
      if (!GetFlag(EkControlFlag::leftPressed)) break;
      {
        // One lock spans the three steps, so no other thread sees the caret moved but the
        // selection not yet extended.
        EkSyncLocker locker(WindowLock(), EkSyncExclusive);
        SetCursorPosition(PositionFromPoint(event.x - absolutePosition.x, event.y - absolutePosition.y));
        ExtendSelectionToCursor();
        ScrollToCursor();
      }
      return 1;
    case Ev::LeftDoubleClick:
      SelectWordAt(PositionFromPoint(event.x - absolutePosition.x, event.y - absolutePosition.y));
      return 1;
    case Ev::MouseWheel:
      if (!IsMultiLine()) break;
      {
        EkSyncLocker locker(WindowLock(), EkSyncExclusive);
        // A wheel notch is 120 units and a positive delta scrolls towards the start: 240 moves the
        // position back by 6 lines.
        verticalScrollBar->SetPosition(verticalScrollBar->position - event.wheelDelta / 120 * kWheelLines, true);
        // The position is read back from the bar after the change. The inner max keeps the upper
        // bound from falling below 0 when there are no lines, which std::clamp requires.
        firstLine = std::clamp(verticalScrollBar->position, 0, std::max(lines.Count() - 1, 0));
        Invalidate();
      }
      return 1;
    case Ev::RightDown: return 1;
    case Ev::RightUp:
      HandleClickRelease(event);
      ShowContextMenu();
      return 1;
    // Focus events break instead of returning, so EkControl handles them too.
    case Ev::FocusGained: ShowCursor(); break;
    case Ev::FocusLost: HideCursor(); break;
    default: break;
  }
  return EkControl::OnEvent(event);
}

// The edit's state, operations, text layout, scrolling and painting. Input,
// the clipboard and the context-menu commands are in ek_edit_input.cpp; XML,
// saved state and help in ek_edit_xml.cpp.
#include "widgets/ek_edit.h"

#include "controls/ek_layout.h"
#include "core/ek_enum_tables.h"
#include "core/ek_sync.h"
#include "platform/ek_font.h"
#include "raster/ek_drawer.h"
#include "raster/ek_style.h"
#include "widgets/ek_scroll_bar.h"
#include "widgets/menus/ek_menu.h"

#include <algorithm>

namespace {

// Text flags: one line, vertically centred (0x08), horizontally centred (1).
constexpr int32_t kLineFlags = 0x10;
constexpr int32_t kSingleLineFlags = 0x18;
constexpr int32_t kCentred = 1;
// The first try of a wrapped line's look-ahead; doubled while the whole of it fits.
constexpr int32_t kWrapChunk = 128;

}  // namespace

EkEdit::EkEdit(EkControl* parentArg, const EkString& idArg, const EkString& textArg)
    : EkControl(parentArg, idArg), text(textArg), charFilter(&EkCharFilter::Shared<EkCharFilter::AllFilter>()) {
  controlType = EkControlType::Edit;
  SetFlag(EkControlFlag::stateRedraw, true);
  layoutRatio.height = 0;
  Options() = WrapLines | ClipboardAllowed;
  verticalScrollBar = new EkScrollBar(this, "VScrollBar", EkScrollBar::Vertical, 0, 100, 0, 10, 1);
  verticalScrollBar->SetFlag(EkControlFlag::visible, false);
  (new EkLayoutRight(this))->Add(verticalScrollBar);
  horizontalScrollBar = new EkScrollBar(this, "HScrollBar", EkScrollBar::Horizontal, 0, 100, 0, 10, 1);
  horizontalScrollBar->SetFlag(EkControlFlag::visible, false);
  (new EkLayoutBottom(this))->Add(horizontalScrollBar);
  verticalScrollBar->OnChanged.Connect(this, &EkEdit::OnBarChanged);
  horizontalScrollBar->OnChanged.Connect(this, &EkEdit::OnBarChanged);
  // GetCursorLine counts on at least one line. Only the multi-line layout rebuilds the list, so in
  // a single-line edit it does not describe the text.
  lines.Add({0, 0});
  ApplyStyleDefaultSize();
}

// The edit owns its context menu; deleting a null pointer does nothing.
EkEdit::~EkEdit() { delete contextMenu; }

EkMultiLineEdit::EkMultiLineEdit(EkControl* parentArg, const EkString& idArg, const EkString& textArg)
    : EkEdit(parentArg, idArg, textArg) {
  SetMultiLine(true);
  layoutRatio.height = 100;
}

// ---- Text and options.

EkString EkEdit::GetText() {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  return text;
}

void EkEdit::SetText(const EkString& value) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  // The limit holds for every text, not only for typed ones.
  EkString limited = value.Length() > maxLength ? value.Mid(0, maxLength) : value;
  // Exact: "Foo" and "foo" are different names of files on this system.
  if (text == limited) return;
  // The text changes first, since the caret limit, the line layout and the scrolling below all
  // read it. The caret keeps its index where the new text is long enough. The methods called here
  // take the window lock again, so it must allow nesting.
  text = limited;
  cursorPosition = std::clamp(cursorPosition, 0, text.Length());
  UpdateTextLayout();
  ClearSelection();
  selectionAnchor = cursorPosition;
  ScrollToCursor();
  Invalidate();
}

void EkEdit::SetMultiLine(bool on) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  bool was = IsMultiLine();
  Options() = static_cast<uint8_t>(on ? Options() | MultiLine : Options() & ~MultiLine);
  // scrollX counts characters in a single-line edit but pixels in a multi-line one, so a value
  // from one mode means nothing in the other.
  scrollX = 0;
  if (was != on) {
    UpdateTextLayout();
    Invalidate();
    RequestLayout();
  }
  UpdateScrollBars();
}

void EkEdit::SetReadOnly(bool on) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  Options() = static_cast<uint8_t>(on ? Options() | ReadOnly : Options() & ~ReadOnly);
}

// A negative limit counts as 0. Text beyond the limit is cut at once, and caret and selection are
// pulled back with it: with n = 5 a selection from 3 to 8 becomes 3 to 5. A selectionEnd of -1,
// meaning no selection, passes the test unchanged.
void EkEdit::SetMaxLength(int32_t n) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  n = std::max(n, 0);
  if (n == maxLength) return;
  maxLength = n;
  if (text.Length() <= n) return;
  text = text.Mid(0, n);
  cursorPosition = std::min(cursorPosition, n);
  selectionAnchor = std::min(selectionAnchor, n);
  if (selectionEnd > n) selectionEnd = n;
  UpdateTextLayout();
  Invalidate();
}

// Only the filter's address is kept, so the object must live as long as the edit uses it. The text
// already present is not run through the new filter.
void EkEdit::SetCharFilter(const EkCharFilter::Interface& filter) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  if (charFilter == &filter) return;
  charFilter = &filter;
  RequestLayout();
}

void EkEdit::SetShowChar(char16_t ch) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  if (showChar == ch) return;
  showChar = ch;
  UpdateTextLayout();
  Invalidate();
}

void EkEdit::SetHintText(const EkString& value) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  hintText = value;
  Invalidate();
}

EkString EkEdit::GetDisplayText() {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  if (showChar == 0) return text;
  EkString shown;
  // One character for each of the text's, so positions in the shown string are also positions in
  // the text.
  shown.Append(showChar, text.Length());
  return shown;
}

// ---- Caret and selection.

void EkEdit::GetSelection(int32_t& start, int32_t& end) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  int32_t last = text.Length() - 1;
  start = std::min(std::min(selectionAnchor, selectionEnd), last);
  // Here the end is the last selected character itself, unlike in SelectionRange: anchor 5 and
  // selectionEnd 2 in a longer text give start 2 and end 4.
  end = std::min(std::max(selectionAnchor, selectionEnd) - 1, last);
}

// Puts the selection in order as first up to but not including last, whichever way it was made.
// Returns false for no selection and for an empty one; with a negative selectionEnd the outputs
// are not written. It takes no lock, so the caller must hold it.
bool EkEdit::SelectionRange(int32_t& first, int32_t& last) {
  if (selectionEnd < 0) return false;
  int32_t n = text.Length();
  first = std::clamp(std::min(selectionAnchor, selectionEnd), 0, n);
  last = std::clamp(std::max(selectionAnchor, selectionEnd), 0, n);
  return first < last;
}

bool EkEdit::HasSelection() {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  int32_t first = 0, last = 0;
  return SelectionRange(first, last);
}

// A negative end means no selection and is stored as -1. The caret is not moved.
void EkEdit::SetSelection(int32_t anchor, int32_t end) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  anchor = std::clamp(anchor, 0, text.Length());
  end = end < 0 ? -1 : std::min(end, text.Length());
  if (anchor == selectionAnchor && end == selectionEnd) return;
  selectionAnchor = anchor;
  selectionEnd = end;
  Invalidate();
}

void EkEdit::ClearSelection() {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  if (selectionEnd != -1) Invalidate();
  selectionEnd = -1;
  selectionAnchor = cursorPosition;
}

// Moves only the free end of the selection; the anchor stays where ClearSelection or SetSelection
// put it. Clearing at caret 4, moving to 7 and extending selects 4 to 6. Extending back at 4
// leaves an empty range, which SelectionRange reports as none.
void EkEdit::ExtendSelectionToCursor() {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  if (selectionEnd == cursorPosition) return;
  selectionEnd = cursorPosition;
  Invalidate();
}

// Neither scrolls nor touches the selection. A multi-line edit needs ScrollToCursor afterwards to
// bring the caret into view.
void EkEdit::SetCursorPosition(int32_t position) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  position = std::clamp(position, 0, text.Length());
  if (position == cursorPosition) return;
  cursorPosition = position;
  Invalidate();
}

int32_t EkEdit::GetCursorLine() {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  int32_t count = lines.Count();
  for (int32_t i = 0; i < count; ++i) {
    const EkEditLine& line = lines[i];
    // A line's end belongs to it, so the first match wins where one line ends and the next begins
    // at the same index. In "ab\ncd" the lines are {0, 2} and {3, 2}: caret 2 is on the first,
    // caret 3 on the second. The last line takes whatever lies beyond.
    if (line.start <= cursorPosition && (i == count - 1 || cursorPosition - line.start <= line.length)) return i;
  }
  return count - 1;
}

int32_t EkEdit::CharWidth(EkFont* font, char16_t ch) {
  // As the drawer: control characters other than the tab take no room.
  if (ch < 32 && ch != u'\t') return 0;
  return font->GetGlyph(ch)->advanceX + font->charSpacing;
}

// Summed in 64 bits and capped, so a very long line cannot turn into a negative width. A count of
// zero or less gives 0.
int32_t EkEdit::SpanWidth(EkFont* font, int32_t index, int32_t count) {
  int64_t width = 0;
  for (int32_t i = index; i < index + count; ++i) width += CharWidth(font, ShownAt(i));
  return static_cast<int32_t>(std::min<int64_t>(width, INT32_MAX));
}

// Counts the characters that fit whole, stopping at a line feed. With characters 10 wide and a
// width of 25 the result is 2, so a point inside a character maps to the position before it.
int32_t EkEdit::FitCount(EkFont* font, int32_t index, int32_t count, int32_t width) {
  int64_t sum = 0;
  int32_t i = 0;
  for (; i < count; ++i) {
    char16_t c = ShownAt(index + i);
    if (c == u'\n') break;
    sum += CharWidth(font, c);
    if (sum > width) break;
  }
  return i;
}

int32_t EkEdit::PositionFromPoint(int32_t x, int32_t y) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  if ((Options() & CenterText) != 0) return cursorPosition;
  EkFont* font = GetStyleFont();
  if (font == nullptr) return cursorPosition;
  EkRect area = GetTextArea();
  int32_t n = text.Length();
  if (IsMultiLine()) {
    if (lines.Count() == 0) return 0;
    int32_t h = std::max(font->lineHeight, 1);
    int64_t line = (int64_t{h} * firstLine + y - area.top) / h;
    const EkEditLine& l = lines[static_cast<int32_t>(std::clamp<int64_t>(line, 0, lines.Count() - 1))];
    int64_t width = int64_t{scrollX} + x - area.left;
    if (width < 0) return l.start;
    return l.start + FitCount(font, l.start, l.length, static_cast<int32_t>(std::min<int64_t>(width, INT32_MAX)));
  }
  // The same start as Paint uses, so a point maps to the character drawn there.
  int32_t first = FirstShown(font);
  int64_t d = int64_t{x} - area.left;
  if (d >= 0) return first + FitCount(font, first, n - first, static_cast<int32_t>(std::min<int64_t>(d, INT32_MAX)));
  // Left of the text area while scrolled: walk back over the hidden characters.
  int32_t i = first - 1;
  // d is negative here and grows by each hidden character's width until the point is reached. With
  // first = 5, widths of 10 and d = -15, index 4 brings it to -5 and index 3 to 5, so the result
  // is 3.
  while (i > 0) {
    d += CharWidth(font, ShownAt(i));
    if (d >= 0) return i;
    --i;
  }
  return std::max(i, 0);
}

// ---- Layout and scrolling.

void EkEdit::UpdateTextLayout() {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  // The lines are built from scratch, each holding a start index and a length without its closing
  // break character. A single-line edit skips this and only has its scroll bars updated.
  if (IsMultiLine()) {
    lines.Clear();
    widestLine = 0;
    EkRect area = GetTextArea();
    EkFont* font = GetStyleFont();
    const int32_t n = text.Length();
    if (area.right - area.left >= 0 && font != nullptr) {
      const int32_t width = area.right - area.left + 1;
      if ((Options() & WrapLines) != 0) {
        int32_t start = 0;
        while (start < n) {
          // The font breaks a text; it is handed a growing window of what is
          // left, so a long text is not copied once per line.
          int32_t taken = 0;
          for (int32_t chunk = kWrapChunk;; chunk *= 2) {
            int32_t count = std::min(chunk, n - start);
            EkString part;
            if (showChar != 0)
              part.Append(showChar, count);
            else
              part = text.Mid(start, count);
            taken = font->WordBreak(part, width, nullptr);
            // When the whole window was taken, the line may go on beyond it, so a larger one is
            // tried unless the text ends there. With 300 characters left that all fit, the windows
            // are 128, 256 and then 300. The upper bound keeps the doubling from overflowing.
            if (taken < count || count == n - start || chunk >= (1 << 29)) break;
          }
          // A character wider than the area still takes a line of its own.
          taken = std::max(taken, 1);
          if (start + taken >= n) {
            // A closing line feed opens an empty last line where the caret can stand: "ab\n" taken
            // whole becomes {0, 2} and {3, 0}.
            if (ShownAt(n - 1) == u'\n') {
              lines.Add({start, n - 1 - start});
              lines.Add({n, 0});
            } else {
              lines.Add({start, n - start});
            }
            break;
          }
          // A blank or control character at the break is left out of the line's length but still
          // skipped by start. For "abc def" with 4 taken, the line is {0, 3} and the next starts
          // at 4. A word split for lack of room keeps all its characters.
          int32_t length = ShownAt(start + taken - 1) <= 32 ? taken - 1 : taken;
          lines.Add({start, length});
          start += taken;
        }
      } else {
        int32_t start = 0;
        // Running i up to n makes the text's end close the last line like a line feed: "a\n" gives
        // {0, 1} and {2, 0}.
        for (int32_t i = 0; i <= n; ++i) {
          if (i < n && ShownAt(i) != u'\n') continue;
          lines.Add({start, i - start});
          widestLine = std::max(widestLine, SpanWidth(font, start, i - start));
          start = i + 1;
        }
      }
    }
    if (lines.Count() == 0) lines.Add({0, 0});
    firstLine = std::clamp(firstLine, 0, lines.Count() - 1);
    int32_t h = font != nullptr ? std::max(font->lineHeight, 1) : 1;
    // Only whole lines count: an area 50 high with lines of 20 holds 2. UpdateScrollBars reads
    // this value, so it must be set before that call.
    visibleLines = std::max(area.bottom - area.top + 1, 0) / h;
  }
  UpdateScrollBars();
}

void EkEdit::UpdateScrollBars() {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  bool multi = IsMultiLine();
  bool horizontal = multi && (Options() & WrapLines) == 0;
  // The vertical bar only for more lines than the view shows. Hiding it
  // widens the text, which wraps into no more lines, so the choice is stable.
  bool vertical = multi && lines.Count() > visibleLines;
  // Compared before the flags are overwritten. A new layout is requested only when a bar appears
  // or goes; since UpdateGeometry leads back here, an unconditional request would keep causing
  // another.
  bool changed = verticalScrollBar->GetFlag(EkControlFlag::visible) != vertical ||
                 horizontalScrollBar->GetFlag(EkControlFlag::visible) != horizontal;
  verticalScrollBar->SetFlag(EkControlFlag::visible, vertical);
  horizontalScrollBar->SetFlag(EkControlFlag::visible, horizontal);
  if (multi) {
    EkRect area = GetTextArea();
    if (horizontal) {
      horizontalScrollBar->SetRange(0, widestLine, scrollX, std::max(area.right - area.left + 1, 0), false);
      // The bar's own position is read back after the range is set, so bar and text agree.
      scrollX = horizontalScrollBar->position;
    } else {
      scrollX = 0;
    }
    verticalScrollBar->SetRange(0, lines.Count() - 1, firstLine, visibleLines, false);
    firstLine = vertical ? std::clamp(verticalScrollBar->position, 0, lines.Count() - 1) : 0;
  }
  if (changed) RequestLayout();
}

void EkEdit::OnBarChanged(EkOnNotifyParams&) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  // Both bars call this, so both positions are read without asking which one moved.
  firstLine = std::clamp(verticalScrollBar->position, 0, std::max(lines.Count() - 1, 0));
  scrollX = horizontalScrollBar->GetFlag(EkControlFlag::visible) ? std::max(horizontalScrollBar->position, 0) : 0;
  Invalidate();
}

// Reads scrollX as the index of the first shown character and corrects it to keep the caret in
// view, without storing the result. With scrollX = 2, characters 10 wide and an area 45 wide,
// caret 10 gives 6, caret 4 leaves 2, and caret 1 gives 1.
int32_t EkEdit::FirstShown(EkFont* font) {
  const int32_t n = text.Length();
  int32_t first = std::clamp(scrollX, 0, n);
  const int32_t caret = std::clamp(cursorPosition, 0, n);
  if (caret <= first) return caret;
  // Walk back from the caret while the characters still fit: the first shown
  // character is the leftmost one that keeps the caret in sight, found in
  // time proportional to what is shown rather than to the text's length.
  const int32_t width = GetTextArea().right - GetTextArea().left + 1;
  int64_t sum = 0;
  int32_t at = caret;
  while (at > first) {
    int32_t w = CharWidth(font, ShownAt(at - 1));
    if (sum + w > width) break;
    sum += w;
    --at;
  }
  return at;
}

void EkEdit::ScrollToCursor() {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  EkFont* font = GetStyleFont();
  if (!IsMultiLine()) {
    // Centred text is not scrolled, so scrollX stays as it is.
    if (font != nullptr && (Options() & CenterText) == 0) scrollX = FirstShown(font);
    Invalidate();
    return;
  }
  int32_t line = GetCursorLine();
  if (line < firstLine)
    firstLine = line;
  else if (line >= firstLine + visibleLines)
    firstLine = std::max(line - visibleLines + 1, 0);
  if ((Options() & WrapLines) == 0 && font != nullptr && line >= 0) {
    EkRect area = GetTextArea();
    int32_t width = area.right - area.left + 1;
    const EkEditLine& l = lines[line];
    // The caret's distance from the line's start in pixels, the unit of scrollX in this mode. At x
    // = 250 with a width of 100, scrollX becomes 151, which puts the caret in the last visible
    // column.
    int32_t x = SpanWidth(font, l.start, std::clamp(cursorPosition - l.start, 0, l.length));
    if (x < scrollX)
      scrollX = x;
    else if (x >= scrollX + width)
      scrollX = std::max(x + 1 - width, 0);
  }
  UpdateScrollBars();
  Invalidate();
}

void EkEdit::ShowCursor() {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  // A read-only text is only read: no caret blinks in it.
  if (IsReadOnly()) return;
  // Lit at once, so the caret shows without waiting for the first timer tick.
  caretShown = true;
  Invalidate();
  StartTimer(kCaretBlinkMs);
}

// Has no read-only test, so a caret lit before the edit became read-only still goes out and its
// timer stops.
void EkEdit::HideCursor() {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  caretShown = false;
  Invalidate();
  StopTimer();
}

void EkEdit::RedrawNow() {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  // Each blink tick flips the caret before the base class redraws.
  caretShown = !caretShown;
  EkControl::RedrawNow();
}

// ---- Control overrides.

void EkEdit::GetContentMinimalSize(int32_t&, int32_t& height) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  if (EkFont* font = GetStyleFont()) height = font->lineHeight + (IsMultiLine() ? 2 * kMultiLineMargin : 0);
}

void EkEdit::GetLayoutDrivenAxes(uint8_t& bits) { bits = IsMultiLine() ? 3 : 1; }

void EkEdit::UpdateGeometry() {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  // The base class goes first, because the text is broken to the width of the updated geometry.
  EkControl::UpdateGeometry();
  UpdateTextLayout();
}

int32_t EkEdit::HitTest(int32_t, int32_t, EkCursor*& cursor) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  cursor = nullptr;
  return EkStdCursor::IBeam;
}

// ---- Painting.

void EkEdit::PaintSelectionAndCaret(EkDrawer* drawer, EkFont* font, int32_t lineStart, int32_t lineLength,
                                    int32_t firstShown, int32_t x, int32_t y, EkColor color) {
  int32_t h = font->lineHeight;
  int32_t first = 0, last = 0;
  if (SelectionRange(first, last)) {
    // The selection is cut to this line, so one that spans several lines is painted piece by
    // piece. A line feed lies outside its line's length and gets no mark.
    int32_t a = std::max(first, lineStart);
    int32_t b = std::min(last, lineStart + lineLength);
    if (a < b) {
      int32_t x0 = x + SpanWidth(font, firstShown, a - firstShown);
      int32_t x1 = x0 + SpanWidth(font, a, b - a) - 1;
      drawer->FillRectangle(x0, y, x1, y + h - 1, color, EkColorOp::Invert);
    }
  }
  // The caret may also stand just after the line's last character. It is one pixel wide and
  // inverts what is below, so it shows on selected text too.
  if (caretShown && !IsReadOnly() && cursorPosition >= lineStart && cursorPosition <= lineStart + lineLength) {
    int32_t cx = x + SpanWidth(font, firstShown, cursorPosition - firstShown);
    drawer->FillRectangle(cx, y, cx, y + h - 1, color, EkColorOp::Invert);
  }
}

void EkEdit::Paint(EkDrawer* drawer) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  EkFont* font = GetStyleFont();
  EkStyle* s = GetStyle();
  if (font == nullptr || s == nullptr) return;
  EkRect area = GetTextArea();
  if (area.right < area.left || area.bottom < area.top) return;
  EkDrawerClip clip(drawer);
  // A multi-line edit's margin takes the ink glyphs put before or after
  // their advance (an "f" at a line's start, an italic's overhang) where no
  // scrolled text can reach it: left while not scrolled, right while wrapping.
  const bool multi = IsMultiLine();
  const int32_t before = multi && scrollX == 0 ? kMultiLineMargin : 0;
  const int32_t after = multi && (Options() & WrapLines) != 0 ? kMultiLineMargin : 0;
  // A read-only text has no caret: a ring around the text shows the focus.
  if (IsReadOnly() && IsFocused()) {
    EkColor ring{};
    GetStyleColor(ring, EkStdColor::Highlight);
    const EkSize size = GetEffectiveSize();
    const EkRect r = EkRect::Intersect({area.left - before - 1, area.top - 1, area.right + after + 1, area.bottom + 1},
                                       {0, 0, size.width - 1, size.height - 1});
    drawer->Rectangle(r.left, r.top, r.right, r.bottom, ring, EkColorOp::Alphablend);
  }
  // The clip narrows only after the ring is drawn, as the ring lies one pixel outside this area
  // and would be cut off.
  drawer->SetClipRect(EkRect::Intersect(clip.Saved(), {area.left - before, area.top, area.right + after, area.bottom}));
  EkColor color{};
  GetStyleColor(color, EkStdColor::Text);
  const int32_t centred = (Options() & CenterText) != 0 ? kCentred : 0;
  const int32_t n = text.Length();
  if (n == 0) {
    // An empty edit that has the focus, or has no hint, goes on below so that its caret is still
    // painted.
    if (!IsFocused() && !hintText.IsEmpty()) {
      uint8_t state = 0;
      GetStateFlags(state);
      EkFont* italic = s->GetFont(EkStdFont::Italic, this, state);
      if (italic == nullptr) italic = font;
      drawer->AlignedTextOut(italic, area.left, area.top, area.right, area.bottom, hintText, kSingleLineFlags | centred,
                             color, EkColorOp::Alphablend);
      return;
    }
  }
  const int32_t width = area.right - area.left + 1;
  const int32_t h = std::max(font->lineHeight, 1);
  if (IsMultiLine()) {
    int32_t y = area.top;
    // The loop includes a last line that fits only in part; the clip cuts it off.
    for (int32_t i = std::max(firstLine, 0); i < lines.Count() && y <= area.bottom; ++i, y += h) {
      const EkEditLine& l = lines[i];
      int32_t x = area.left - scrollX;
      if (centred != 0) x = area.left + (width - SpanWidth(font, l.start, l.length)) / 2;
      EkString shown;
      if (showChar != 0)
        shown.Append(showChar, l.length);
      else
        shown = text.Mid(l.start, l.length);
      drawer->AlignedTextOut(font, x, y, x + std::max(width, SpanWidth(font, l.start, l.length)) - 1, y + h - 1, shown,
                             kLineFlags, color, EkColorOp::Alphablend);
      PaintSelectionAndCaret(drawer, font, l.start, l.length, l.start, x, y, color);
    }
    return;
  }
  // The caret stays in sight also after a move that did not scroll.
  int32_t first = centred != 0 ? 0 : FirstShown(font);
  // Only what fits is handed to the drawer, so a long text costs no more than a short one.
  int32_t count = std::min(FitCount(font, first, n - first, width) + 1, n - first);
  // count holds one character more than fits, so a partly visible one at the right edge is drawn,
  // and the span can be wider than the area.
  int32_t spanWidth = SpanWidth(font, first, count);
  int32_t x = centred != 0 ? area.left + (width - spanWidth) / 2 : area.left;
  // The drawer centres the text by its flags; y repeats this for the selection and caret. An area
  // 30 high with a line of 20 puts them 5 below the top.
  int32_t y = area.top + (area.bottom - area.top + 1 - h) / 2;
  EkString shown;
  if (showChar != 0)
    shown.Append(showChar, count);
  else
    shown = text.Mid(first, count);
  drawer->AlignedTextOut(font, x, area.top, x + std::max(width, spanWidth) - 1, area.bottom, shown, kSingleLineFlags,
                         color, EkColorOp::Alphablend);
  PaintSelectionAndCaret(drawer, font, first, count, first, x, y, color);
}

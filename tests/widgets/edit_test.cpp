// The edit: caret and selection, editing keys, filters and lengths, line
// layout, points to positions, the clipboard and its failures, masked text,
// the context-menu items and the menu that offers them, Enter, XML, saved state and help.
#include "widgets/ek_edit.h"
#include "widgets/ek_key_codes.h"

#include "core/ek_exception.h"
#include "os/ek_os_clipboard.h"
#include "platform/ek_clipboard_system.h"
#include "streams/ek_xml_item.h"
#include "raster/ek_drawer_bitmap.h"
#include "tests/common/ek_fixed_style_drawer.h"
#include "tests/common/ek_font_double.h"
#include "tests/common/ek_golden.h"
#include "tests/support/ek_test_place.h"
#include "tests/support/ek_test_style.h"
#include "tests/support/ek_test_xml.h"
#include "widgets/ek_scroll_bar.h"
#include "widgets/ek_widgets_xml.h"
#include "widgets/menus/ek_menu.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using EkTest::Place;
using Ev = EkSystemEvent;

// A namespace-scope object, so the widgets' startup steps have run before the first test makes a
// control.
EkStartupGlobals g_startup(EkWidgetsStartupSteps());

constexpr int32_t kAdvance = 10;  // every character of the test font
constexpr int32_t kLine = 12;
constexpr uint8_t kShift = Ev::ShiftKey;
constexpr uint8_t kCtrl = Ev::CtrlKey;

std::string Text(const EkString& s) { return s.Utf8(); }

struct Changes : EkEventTarget {
  void Changed(EkOnNotifyParams&) { ++count; }
  int count = 0;
};

// A shown window holding an edit whose text area is 80 x 36 pixels: eight
// characters a line, three lines.
class EditTest : public ::testing::Test {
 protected:
  // The clipboard outlives a test, so it is emptied here to keep text from an earlier test out of
  // this one. It has to be opened before it can be emptied.
  EditTest() : font(kAdvance, kLine) {
    host.style.fonts[0] = &font;
    host.style.fonts[2] = &font;
    EkClipboard::InstallSystemProvider();
    ekos::OpenClipboard(nullptr);
    ekos::EmptyClipboard();
    ekos::CloseClipboard();
    // The reporter is global and captures this fixture, so the destructor must clear it before
    // errors is gone.
    EkEdit::ErrorReporter() = [this](EkControl*, const EkString& message) { errors.push_back(Text(message)); };
  }
  ~EditTest() override {
    EkEdit::ErrorReporter() = nullptr;
    // Cleared here as well as in the test that sets it, since a failed ASSERT leaves a test before
    // its own line is reached.
    ekos::SetClipboardCallHook(nullptr);
    EkClipboard::SetProvider(nullptr);
  }

  template <class T = EkEdit>
  T* Make(const char* text, bool multiLine = false) {
    // Windows are kept until the fixture ends, so a test can call Make several times and go on
    // using the earlier edits.
    windows.push_back(EkTest::MakeTestWindow("w", 200, 100));
    EkWindow* window = windows.back().get();
    T* e = Place<T>(window, "edit", {10, 10, 89, 45}, EkString::FromUtf8(text));
    if (multiLine) e->SetMultiLine(true);
    e->OnChanged.Connect(&changes, &Changes::Changed);
    window->ShowWindowTree();
    // Brings the line list up to date, so a test can read lines at once without painting first.
    e->UpdateTextLayout();
    return e;
  }
  // Sends the whole key stroke but returns only the answer to the key going up. Use KeyDown where
  // the answer to the press matters.
  int32_t Key(EkEdit* e, int32_t key, uint8_t modifiers = 0) {
    e->OnEvent(EkTest::MakeEvent(Ev::KeyDown, 0, 0, key, 0, modifiers));
    return e->OnEvent(EkTest::MakeEvent(Ev::KeyUp, 0, 0, key, 0, modifiers));
  }
  int32_t KeyDown(EkEdit* e, int32_t key, uint8_t modifiers = 0) {
    return e->OnEvent(EkTest::MakeEvent(Ev::KeyDown, 0, 0, key, 0, modifiers));
  }
  // Sends character events alone, without key presses, and stops at the zero that ends the string.
  void Type(EkEdit* e, const char16_t* chars) {
    for (; *chars != 0; ++chars) {
      Ev event = EkTest::MakeEvent(Ev::Character);
      event.character = *chars;
      e->OnEvent(event);
    }
  }
  // Change notices wait in the host's queue, so they count only once it has been processed. The
  // counter is reset, which makes a call with its result ignored a way to drop earlier notices. It
  // covers all edits Make has built in the test.
  int Notified() {
    host.queue.ProcessEvents();
    int n = changes.count;
    changes.count = 0;
    return n;
  }
  static std::string Clip() { return Text(EkClipboard::GetText()); }
  // Every line in order, covering the text without overlaps.
  static void ExpectLinesCover(EkEdit* e) {
    int32_t at = 0;
    for (const EkEditLine& l : e->lines) {
      // A gap between lines is allowed, because the line feed or the space at a break belongs to
      // neither line. What may not happen is a line starting before the last one ended, or
      // reaching past the text.
      EXPECT_GE(l.start, at);
      EXPECT_LE(l.start + l.length, e->text.Length());
      at = l.start + l.length;
    }
  }

  EkTest::EkTestControlHost host;
  EkTest::EkFontDouble font;
  std::vector<std::unique_ptr<EkWindow>> windows;
  Changes changes;
  std::vector<std::string> errors;
};

TEST_F(EditTest, NewEditAndMultiLineEdit) {
  EkEdit* e = Make("abc");
  EXPECT_EQ(e->controlType, EkControlType::Edit);
  EXPECT_EQ(e->layoutRatio.height, 0);
  EXPECT_EQ(e->Options(), EkEdit::WrapLines | EkEdit::ClipboardAllowed);
  EXPECT_EQ(e->maxLength, 2147483647);
  // An end of -1 means that there is no selection.
  EXPECT_EQ(e->selectionEnd, -1);
  EXPECT_EQ(Text(e->verticalScrollBar->GetID()), "VScrollBar");
  EXPECT_FALSE(e->verticalScrollBar->GetFlag(EkControlFlag::visible));
  EXPECT_FALSE(e->horizontalScrollBar->GetFlag(EkControlFlag::visible));
  uint8_t axes = 0;
  e->GetLayoutDrivenAxes(axes);
  EXPECT_EQ(axes, 1);
  // The width comes back as it was passed in; only the height is set, to one line of the font.
  int32_t w = 5, h = 0;
  e->GetContentMinimalSize(w, h);
  EXPECT_EQ(w, 5);
  EXPECT_EQ(h, kLine);
  EkCursor* cursor = nullptr;
  EXPECT_EQ(e->HitTest(0, 0, cursor), EkStdCursor::IBeam);

  auto* m = Make<EkMultiLineEdit>("abc");
  EXPECT_TRUE(m->IsMultiLine());
  EXPECT_EQ(m->layoutRatio.height, 100);
  m->GetLayoutDrivenAxes(axes);
  EXPECT_EQ(axes, 3);
  EXPECT_FALSE(m->verticalScrollBar->GetFlag(EkControlFlag::visible));    // its line fits
  EXPECT_FALSE(m->horizontalScrollBar->GetFlag(EkControlFlag::visible));  // it wraps
  // Ten lines, where the edit has room for three.
  m->SetText(EkString("a\nb\nc\nd\ne\nf\ng\nh\ni\nj"));
  EXPECT_TRUE(m->verticalScrollBar->GetFlag(EkControlFlag::visible));  // taller than the view
}

TEST_F(EditTest, SelectionAndCaret) {
  EkEdit* e = Make("abcdefg");
  // The end is exclusive when set and inclusive when read: 2 and 5 select three characters, and
  // GetSelection answers 2 and 4.
  e->SetSelection(2, 5);
  int32_t start = 0, end = 0;
  e->GetSelection(start, end);
  EXPECT_EQ(start, 2);
  EXPECT_EQ(end, 4);
  // With a selection, Left and Right only collapse it and do not step any further: the caret lands
  // on 2 or on 5.
  KeyDown(e, EkKey::Left);  // collapses onto the start
  EXPECT_EQ(e->cursorPosition, 2);
  EXPECT_EQ(e->selectionEnd, -1);
  e->SetSelection(2, 5);
  KeyDown(e, EkKey::Right);  // onto the end
  EXPECT_EQ(e->cursorPosition, 5);

  e->SetText("0123456789");
  // Positions are clamped to 0 and the text length, so any number may be passed.
  e->SetCursorPosition(-5);
  EXPECT_EQ(e->cursorPosition, 0);
  e->SetCursorPosition(100);
  EXPECT_EQ(e->cursorPosition, 10);

  // Shift extends from where the caret stood; an empty selection deletes nothing.
  e->SetCursorPosition(3);
  e->ClearSelection();
  KeyDown(e, EkKey::Right, kShift);
  KeyDown(e, EkKey::Right, kShift);
  e->GetSelection(start, end);
  EXPECT_EQ(start, 3);
  EXPECT_EQ(end, 4);
  KeyDown(e, EkKey::Left, kShift);
  KeyDown(e, EkKey::Left, kShift);
  EXPECT_FALSE(e->HasSelection());
  // The selection grew over 3 and 4 and shrank back to nothing, so x is inserted at 3 and replaces
  // no character.
  Type(e, u"x");
  EXPECT_EQ(Text(e->text), "012x3456789");
}

TEST_F(EditTest, EditingKeys) {
  struct Case {
    const char* text;
    int32_t caret, anchor, end;
    int32_t key;
    uint8_t modifiers;
    const char* want;
    int32_t wantCaret;
    int changes;
  };
  // In the third row the selection runs from 1 up to 4, so Backspace removes b, c and d, leaves
  // "aef" and puts the caret at 1. Elsewhere the anchor equals the caret and the end is -1,
  // meaning no selection.
  const Case cases[] = {
      {"abc", 0, 0, -1, EkKey::Backspace, 0, "abc", 0, 1},  // nothing gone, still a change
      {"abc", 2, 2, -1, EkKey::Backspace, 0, "ac", 1, 1},
      {"abcdef", 5, 1, 4, EkKey::Backspace, 0, "aef", 1, 1},  // takes the selection
      {"abc", 1, 1, -1, EkKey::Delete, 0, "ac", 1, 1},
      {"abc", 3, 3, -1, EkKey::Delete, 0, "abc", 3, 1},  // at the end
      {"abc", 1, 1, -1, EkKey::Tab, kCtrl, "a\tbc", 2, 1},
      {"abc", 1, 1, -1, EkKey::Home, 0, "abc", 0, 0},
      {"abc", 1, 1, -1, EkKey::End, 0, "abc", 3, 0},
  };
  for (const Case& c : cases) {
    EkEdit* e = Make(c.text);
    e->cursorPosition = c.caret;
    e->SetSelection(c.anchor, c.end);
    // Drops what the setup may have queued, so the count below belongs to the key alone.
    Notified();
    EXPECT_NE(KeyDown(e, c.key, c.modifiers), 0) << c.text << " " << c.key;
    EXPECT_EQ(Text(e->text), c.want) << c.text << " " << c.key;
    EXPECT_EQ(e->cursorPosition, c.wantCaret) << c.text << " " << c.key;
    // Backspace and Delete announce a change even at the ends of the text, where nothing is
    // removed; Home and End announce none.
    EXPECT_EQ(Notified(), c.changes) << c.text << " " << c.key;
  }

  EkEdit* e = Make("");
  e->SetCharFilter(EkCharFilter::Shared<EkCharFilter::IntegerFilter>());
  // The filter looks at one character at a time and not at the number as a whole, so the minus is
  // accepted after the 1.
  Type(e, u"1a-2");
  EXPECT_EQ(Text(e->text), "1-2");
  // The character that goes with Ctrl+A. It must not end up in the text; the selecting is done by
  // the key press, which is tested next.
  Type(e, u"\x01");
  EXPECT_EQ(Text(e->text), "1-2");
  // Selects the whole text, so the 7 typed next replaces it.
  Key(e, 'A', kCtrl);
  Type(e, u"7");
  EXPECT_EQ(Text(e->text), "7");

  // Read only: editing keys fall through, characters are swallowed unused.
  e->SetReadOnly(true);
  // Answering 0 leaves the key to others, while Home is still answered with 1.
  EXPECT_EQ(KeyDown(e, EkKey::Backspace), 0);
  Type(e, u"5");
  EXPECT_EQ(Text(e->text), "7");
  EXPECT_EQ(KeyDown(e, EkKey::Home), 1);  // moving still works
}

TEST_F(EditTest, FiltersAndLengths) {
  const auto& hex = EkCharFilter::Shared<EkCharFilter::IntegerHexaFilter>();
  EXPECT_TRUE(hex.Accepts(u'F'));
  EXPECT_FALSE(hex.Accepts(u'g'));
  EXPECT_FALSE(hex.Accepts(u'\u00E9'));
  EkEdit* e = Make("");
  e->SetCharFilter(EkCharFilter::Shared<EkCharFilter::FloatFilter>());
  // The float filter takes the sign and the point but neither an exponent nor a comma.
  Type(e, u"-.5e,");
  EXPECT_EQ(Text(e->text), "-.5");

  e->SetText("abcdef");
  e->SetCursorPosition(6);
  // A lower limit cuts the text at once and pulls the caret back from 6 to 3. Raising the limit
  // later does not bring the lost characters back.
  e->SetMaxLength(3);
  EXPECT_EQ(Text(e->text), "abc");
  EXPECT_EQ(e->cursorPosition, 3);
  e->SetMaxLength(10);
  EXPECT_EQ(Text(e->text), "abc");

  e->SetCharFilter(EkCharFilter::Shared<EkCharFilter::AllFilter>());
  e->SetMaxLength(4);
  // The text has 3 of 4 characters, so only the x fits; the rest is dropped without disturbing
  // what is there.
  Type(e, u"xyz");
  EXPECT_EQ(Text(e->text), "abcx");
}

TEST_F(EditTest, Paste) {
  struct Case {
    const char* before;
    bool multiLine;
    int32_t maxLength;
    const EkCharFilter::Interface* filter;
    const char* clip;
    const char* want;
  };
  const auto* all = &EkCharFilter::Shared<EkCharFilter::AllFilter>();
  // A single-line edit turns the line feed into a space. A paste that is too long is cut and not
  // refused: "abcd" with a limit of 5 takes the x of "xyz". The integer filter drops the x and the
  // point and joins what is left, so "1x2-3.4" gives "12-34".
  const Case cases[] = {
      {"", false, 100, all, "a\nb", "a b"},
      {"", true, 100, all, "a\nb", "a\nb"},
      {"abcd", false, 5, all, "xyz", "abcdx"},
      {"", false, 100, &EkCharFilter::Shared<EkCharFilter::IntegerFilter>(), "1x2-3.4", "12-34"},
      {"abcde", false, 5, all, "x", "abcde"},
  };
  for (const Case& c : cases) {
    EkEdit* e = Make(c.before, c.multiLine);
    e->SetMaxLength(c.maxLength);
    e->SetCharFilter(*c.filter);
    // Clamped to the end of the text, so each paste appends.
    e->SetCursorPosition(100);
    EkClipboard::SetText(c.clip);
    Key(e, 'V', kCtrl);
    EXPECT_EQ(Text(e->text), c.want) << c.clip;
    EXPECT_EQ(e->cursorPosition, e->text.Length()) << c.clip;
  }
  // Pasting over a selection replaces it.
  EkEdit* e = Make("hello world");
  e->SetSelection(0, 5);
  Notified();
  EkClipboard::SetText("bye");
  e->PasteFromClipboard();
  EXPECT_EQ(Text(e->text), "bye world");
  EXPECT_EQ(e->cursorPosition, 3);
  // Replacing a selection removes and inserts text, but is announced as one change.
  EXPECT_EQ(Notified(), 1);
}

TEST_F(EditTest, LineLayout) {
  // Writes each line as start+length, so "6+5" is a line of five characters from position 6.
  auto lineList = [](EkEdit* e) {
    std::string out;
    for (const EkEditLine& l : e->lines) out += std::to_string(l.start) + "+" + std::to_string(l.length) + " ";
    return out;
  };
  EkEdit* e = Make("aaaaa bbbbb", true);
  // The space at 5 is where the line breaks and belongs to neither line, so the second one starts
  // at 6.
  EXPECT_EQ(lineList(e), "0+5 6+5 ");
  e->SetText("abcdefghijklmnopqrst");  // one word wider than the edit (inside its margins)
  EXPECT_EQ(lineList(e), "0+7 7+7 14+6 ");
  e->SetText("ab\n");
  // A text that ends in a line feed has an empty last line, so the caret has somewhere to stand
  // after it.
  EXPECT_EQ(lineList(e), "0+2 3+0 ");
  e->SetCursorPosition(3);
  EXPECT_EQ(e->GetCursorLine(), 1);
  e->SetText("abcdefg");  // a full last line
  e->SetCursorPosition(7);
  // Position 7 is the end of a line that is exactly full. The caret stays on that line; no second
  // one is started for it.
  EXPECT_EQ(e->GetCursorLine(), 0);
  e->SetText("");
  EXPECT_EQ(lineList(e), "0+0 ");
  ExpectLinesCover(e);

  // Without wrapping: lines end at line feeds only, the bottom bar shows the widest.
  e->Options() &= static_cast<uint8_t>(~EkEdit::WrapLines);
  e->SetText("abcdefghijkl\nab\n\nx");
  e->UpdateTextLayout();
  // The line feeds at 12, 15 and 16 are in no line: the second starts at 13, the empty third at 16
  // and the last at 17.
  EXPECT_EQ(lineList(e), "0+12 13+2 16+0 17+1 ");
  EXPECT_EQ(e->widestLine, 12 * kAdvance);
  EXPECT_TRUE(e->horizontalScrollBar->GetFlag(EkControlFlag::visible));

  // Up and Down keep the x; the caret line scrolls into view.
  e->SetCursorPosition(1);
  // From column 1 the caret goes to 13 + 1 = 14, then to the empty line at 16. The next Down lands
  // on 17 and not 18: the x is taken from where the caret stands now, and the empty line has set
  // it to 0.
  KeyDown(e, EkKey::Down);
  EXPECT_EQ(e->cursorPosition, 14);
  KeyDown(e, EkKey::Down);
  EXPECT_EQ(e->cursorPosition, 16);
  KeyDown(e, EkKey::Down);
  EXPECT_EQ(e->cursorPosition, 17);
  // The view scrolls just far enough for the caret's line to be the last one visible.
  EXPECT_EQ(e->firstLine, e->GetCursorLine() - e->visibleLines + 1);
  KeyDown(e, EkKey::Up, kShift);
  EXPECT_EQ(e->cursorPosition, 16);
  // The selection's end follows the caret and may lie before the anchor; it is not swapped when it
  // is stored.
  EXPECT_EQ(e->selectionEnd, 16);
  // End of a long line scrolls right so the caret is in sight.
  e->SetCursorPosition(0);
  KeyDown(e, EkKey::End);
  EXPECT_EQ(e->cursorPosition, 12);
  EXPECT_GT(e->scrollX, 0);
  // The caret stands at 12 x 10 = 120 pixels, so at least 40 have to be scrolled away to bring it
  // inside the 80 of the text area. In a multi-line edit scrollX counts pixels.
  EXPECT_LE(12 * kAdvance - e->scrollX, 80);
}

TEST_F(EditTest, PositionFromPoint) {
  EkEdit* e = Make("abcdef");
  EXPECT_EQ(e->PositionFromPoint(25, 5), 2);  // local coordinates
  EXPECT_EQ(e->PositionFromPoint(5000, 5), 6);
  EXPECT_EQ(e->PositionFromPoint(-50, 5), 0);  // never -1

  EkEdit* m = Make("abcdefgh ijk", true);
  // Seven characters fit on a wrapped line, so the second line is "h ijk" and starts at 7. The x
  // of 15 falls on its second character: 7 + 1 = 8.
  EXPECT_EQ(m->PositionFromPoint(15, 500), 8);  // below the last line: on it
  EXPECT_EQ(m->PositionFromPoint(5, -500), 0);

  // A click puts the caret there; a drag selects; a double click takes a word,
  // accented letters included.
  EkEdit* w = Make("h\u00E9llo w\u00F6rld");
  // Events carry window coordinates while PositionFromPoint takes local ones, so the edit's own
  // position is added. The x of 25 lies in the first word, which covers 0 to 4.
  w->OnEvent(EkTest::MakeEvent(Ev::LeftDoubleClick, w->absolutePosition.x + 25, w->absolutePosition.y + 5));
  int32_t start = 0, end = 0;
  w->GetSelection(start, end);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(end, 4);
  w->OnEvent(EkTest::MakeEvent(Ev::LeftDown, w->absolutePosition.x + 75, w->absolutePosition.y + 5));
  EXPECT_EQ(w->cursorPosition, 7);
  // The click also drops the selection that the double click had made.
  EXPECT_EQ(w->selectionEnd, -1);
}

TEST_F(EditTest, SingleLineScrollsToTheCaret) {
  EkEdit* e = Make("");
  EkString long_;
  long_.Append(u'x', 1000);
  e->SetText(long_);
  e->SetCursorPosition(1000);
  e->ScrollToCursor();
  // In a single-line edit scrollX counts characters and not pixels, unlike in a multi-line one.
  EXPECT_EQ(e->scrollX, 1000 - 8);  // eight characters fill the area
  EXPECT_EQ(e->PositionFromPoint(80, 5), 1000);
  // Rounded down and not towards zero: -15 is one and a half characters to the left and counts as
  // two, so 992 - 2 = 990.
  EXPECT_EQ(e->PositionFromPoint(-15, 5), 990);  // left of the area: hidden characters
  KeyDown(e, EkKey::Home);
  EXPECT_EQ(e->scrollX, 0);
}

TEST_F(EditTest, TextsAndMasking) {
  EkEdit* e = Make("abc");
  e->SetText("ABC");
  EXPECT_EQ(Text(e->text), "ABC");
  // Setting the text from code announces nothing; the changes counted in these tests come from
  // keys, pasting and the menu.
  EXPECT_EQ(Notified(), 0);
  e->SetShowChar(u'*');
  EXPECT_EQ(Text(e->GetDisplayText()), "***");
  EkEdit* m = Make("abc", true);
  m->SetShowChar(u'*');
  EXPECT_EQ(Text(m->GetDisplayText()), "***");

  // Masked text never reaches the clipboard or a state file.
  EkClipboard::SetText("before");
  e->SetSelection(0, 3);
  Key(e, 'C', kCtrl);
  EXPECT_EQ(Clip(), "before");
  EXPECT_FALSE(e->IsMenuItemEnabled(EkEdit::MenuCopy));
  EXPECT_FALSE(e->IsMenuItemEnabled(EkEdit::MenuCut));
  // Run directly, past the disabled menu item: the command itself has to refuse masked text too.
  e->RunMenuItem(EkEdit::MenuCut);
  EXPECT_EQ(Text(e->text), "ABC");
  EkXmlItem item(nullptr, "edit");
  e->SaveState(item);
  EXPECT_FALSE(item.HasAttribute(EkString("text")));
}

TEST_F(EditTest, ClipboardAndItsFailures) {
  EkEdit* e = Make("hello world");
  e->SetSelection(0, 5);
  e->RunMenuItem(EkEdit::MenuCut);
  EXPECT_EQ(Clip(), "hello");
  EXPECT_EQ(Text(e->text), " world");
  EXPECT_EQ(Notified(), 1);

  e->SetSelection(1, 6);
  Key(e, 'C', kCtrl);
  EXPECT_EQ(Clip(), "world");

  // The clipboard cannot be opened: an error box each time, the text stays,
  // and Cut keeps the selection.
  ekos::SetClipboardCallHook([](const std::string& call) { return call != "OpenClipboard"; });
  Key(e, 'V', kCtrl);
  e->RunMenuItem(EkEdit::MenuCut);
  EXPECT_EQ(Text(e->text), " world");
  ASSERT_EQ(errors.size(), 2u);
  // Searching backwards from position 0 tests whether the message starts with this text; what
  // follows it is left open. Pasting and cutting report the same failure in different words.
  EXPECT_EQ(errors[0].rfind("Error accessing clipboard. ", 0), 0u) << errors[0];
  EXPECT_EQ(errors[1].rfind("Error opening system clipboard. ", 0), 0u) << errors[1];
  ekos::SetClipboardCallHook(nullptr);

  // A block beyond the cap is refused unread.
  {
    std::u16string big(size_t{17} << 19, u'x');  // 17 MiB of UTF-16
    // The block goes in through the system calls, so that no limit in EkClipboard's own copying
    // stands in the way.
    ekos::OpenClipboard(nullptr);
    ekos::EmptyClipboard();
    ekos::Handle h = ekos::GlobalAlloc(ekos::GMEM_MOVEABLE, big.size() * 2 + 2);
    std::memcpy(ekos::GlobalLock(h), big.data(), big.size() * 2);
    ekos::GlobalUnlock(h);
    ekos::SetClipboardData(ekos::CF_UNICODETEXT, h);
    ekos::CloseClipboard();
  }
  e->PasteFromClipboard();
  EXPECT_EQ(Text(e->text), " world");
  EXPECT_EQ(errors.size(), 3u);

  // Nor is a selection that large copied.
  EkClipboard::SetText("kept");
  EkString big;
  // Two bytes a character make this text exactly kMaxReadBytes long, and that is already too much
  // to copy. The selection is refused with an error, and the clipboard keeps its old content.
  big.Append(u'y', static_cast<int32_t>(EkClipboard::kMaxReadBytes / 2));
  e->SetText(big);
  Key(e, 'A', kCtrl);
  Key(e, 'C', kCtrl);
  EXPECT_EQ(Clip(), "kept");
  ASSERT_EQ(errors.size(), 4u);
  EXPECT_EQ(errors[3], "System memory error occured. ");
}

TEST_F(EditTest, ContextMenuItems) {
  struct Case {
    const char* text;
    bool readOnly;
    bool selection;
    bool copy, paste, cut, clear;
  };
  // Paste depends only on the edit being writable: it is offered although the clipboard is empty
  // here. Copy needs a selection, Cut a selection and a writable edit, and Clear some text and a
  // writable edit.
  const Case cases[] = {
      {"abc", false, true, true, true, true, true},
      {"abc", true, true, true, false, false, false},
      {"abc", false, false, false, true, false, true},
      {"", false, false, false, true, false, false},
  };
  for (const Case& c : cases) {
    EkEdit* e = Make(c.text);
    e->SetReadOnly(c.readOnly);
    if (c.selection) e->SetSelection(0, 2);
    EXPECT_EQ(e->IsMenuItemEnabled(EkEdit::MenuCopy), c.copy) << c.readOnly << c.selection;
    EXPECT_EQ(e->IsMenuItemEnabled(EkEdit::MenuPaste), c.paste) << c.readOnly << c.selection;
    EXPECT_EQ(e->IsMenuItemEnabled(EkEdit::MenuCut), c.cut) << c.readOnly << c.selection;
    EXPECT_EQ(e->IsMenuItemEnabled(EkEdit::MenuClear), c.clear) << c.readOnly << c.selection;
    // The right click's menu offers the same.
    EXPECT_EQ(e->OnEvent(EkTest::MakeEvent(Ev::RightUp)), 1);
    ASSERT_NE(e->contextMenu, nullptr);
    ASSERT_EQ(e->contextMenu->GetItemCount(), 4);
    // In the order of the menu's items, whose Value equals their index, so the same number picks
    // the flag and the item.
    const bool enabled[] = {c.copy, c.paste, c.cut, c.clear};
    for (int32_t i = 0; i < 4; ++i) {
      EXPECT_EQ(e->contextMenu->GetItemAt(i)->Value, i);
      EXPECT_EQ((e->contextMenu->GetItemAt(i)->flags & EkListItemFlags::Enabled) != 0, enabled[i]) << i;
    }
  }
  EkEdit* e = Make("abc");
  e->RunMenuItem(EkEdit::MenuClear);
  EXPECT_EQ(Text(e->text), "");
  EXPECT_EQ(Notified(), 1);
  EXPECT_EQ(e->OnEvent(EkTest::MakeEvent(Ev::RightDown)), 1);

  // "Cut" chosen in the menu: the selection goes to the clipboard, then out
  // of the text.
  e = Make("abcdef");
  e->SetSelection(0, 3);
  e->OnEvent(EkTest::MakeEvent(Ev::RightUp));
  EkMenu* menu = e->contextMenu;
  EXPECT_TRUE(menu->GetFlag(EkControlFlag::visible));
  menu->SetSelectedItem(EkEdit::MenuCut, false);
  menu->OnEvent(EkTest::MakeEvent(Ev::KeyDown, 0, 0, EkKey::Enter));
  EXPECT_FALSE(menu->GetFlag(EkControlFlag::visible));
  // Notified also runs the event queue, and the text and the clipboard are read only after that.
  EXPECT_EQ(Notified(), 1);
  EXPECT_EQ(Text(e->text), "def");
  EXPECT_EQ(Clip(), "abc");
}

TEST_F(EditTest, EnterKey) {
  EkEdit* e = Make("abc");
  EXPECT_EQ(KeyDown(e, EkKey::Enter), 0);  // no handler: the default button may take it
  EXPECT_EQ(e->OnEvent(EkTest::MakeEvent(Ev::KeyUp, 0, 0, EkKey::Enter)), 0);
  // A counter of its own, so that Enter is not mixed up with the changes Make has connected.
  Changes entered;
  e->OnEnter.Connect(&entered, &Changes::Changed);
  EXPECT_EQ(KeyDown(e, EkKey::Enter), 1);
  host.queue.ProcessEvents();
  EXPECT_EQ(entered.count, 1);

  EkEdit* m = Make("ab", true);
  m->SetCursorPosition(1);
  // A multi-line edit uses the key itself, with no OnEnter handler connected, and breaks the line
  // at the caret.
  EXPECT_EQ(KeyDown(m, EkKey::Enter), 1);
  EXPECT_EQ(Text(m->text), "a\nb");
  EXPECT_EQ(m->lines.Count(), 2);
}

TEST_F(EditTest, FocusBlinksTheCaret) {
  EkEdit* e = Make("abc");
  e->OnEvent(EkTest::MakeEvent(Ev::FocusGained));
  EXPECT_TRUE(e->caretShown);
  EXPECT_TRUE(e->GetFlag(EkControlFlag::timerRunning));
  // One redraw flips the caret, so the test takes a single step of the blinking without waiting
  // for the timer.
  e->RedrawNow();
  EXPECT_FALSE(e->caretShown);
  e->OnEvent(EkTest::MakeEvent(Ev::FocusLost));
  EXPECT_FALSE(e->caretShown);
  EXPECT_FALSE(e->GetFlag(EkControlFlag::timerRunning));
  // A read-only edit (the licence) shows no caret, focused or clicked.
  e->SetReadOnly(true);
  e->OnEvent(EkTest::MakeEvent(Ev::FocusGained));
  e->OnEvent(EkTest::MakeEvent(Ev::LeftDown, 5, 5));
  e->OnEvent(EkTest::MakeEvent(Ev::LeftUp, 5, 5));
  EXPECT_FALSE(e->caretShown);
  EXPECT_FALSE(e->GetFlag(EkControlFlag::timerRunning));
}

// Ctrl+Home and Ctrl+End reach the start and the end of a multi-line text,
// read-only too; Home and End alone stay on the line.
TEST_F(EditTest, CtrlHomeAndCtrlEndGoToTheWholeTextsEnds) {
  for (const bool readOnly : {false, true}) {
    SCOPED_TRACE(readOnly);
    auto* m = Make<EkMultiLineEdit>("one\ntwo\nthree");
    m->SetReadOnly(readOnly);
    // Inside "two", which covers 4 to 6. End goes to 7, in front of the line feed, while Ctrl+End
    // goes to 13, the length of the text.
    m->SetCursorPosition(5);
    EXPECT_EQ(KeyDown(m, EkKey::End), 1);
    EXPECT_EQ(m->cursorPosition, 7);
    EXPECT_EQ(KeyDown(m, EkKey::End, Ev::CtrlKey), 1);
    EXPECT_EQ(m->cursorPosition, 13);
    EXPECT_EQ(KeyDown(m, EkKey::Home, Ev::CtrlKey), 1);
    EXPECT_EQ(m->cursorPosition, 0);
  }
}

TEST_F(EditTest, XmlStateAndHelp) {
  auto doc = EkTest::ParseXml(
      "<edit multiline=\"1\" wraplines=\"0\" maxlength=\"5\" text=\"abcdefg\" cursorpos=\"2\" showchar=\"#x\" "
      "selectionstart=\"1\" selectionend=\"3\" filter=\"INT\"/>");
  EkEdit* e = Make("");
  e->LoadFromXml(*doc);
  EXPECT_TRUE(e->IsMultiLine());
  EXPECT_EQ(e->Options() & EkEdit::WrapLines, 0);
  // The text is cut to the maximum length whatever the order of the attributes, and the integer
  // filter does not touch it: letters set from XML stay.
  EXPECT_EQ(Text(e->text), "abcde");
  EXPECT_EQ(e->cursorPosition, 2);
  // Only the first character of the attribute is used as the mask.
  EXPECT_EQ(e->showChar, u'#');
  EXPECT_EQ(e->selectionAnchor, 1);
  EXPECT_EQ(e->selectionEnd, 3);
  EXPECT_EQ(e->charFilter, &EkCharFilter::Shared<EkCharFilter::IntegerFilter>());

  auto bad = EkTest::ParseXml("<edit maxlength=\"-1\"/>");
  try {
    e->LoadFromXml(*bad);
    FAIL() << "a negative length was taken";
  } catch (const EkException& x) {
    EXPECT_EQ(Text(x.Message()), "Invalid value (-1) of attribute (maxlength).");
  }

  EkEdit* s = Make("saved");
  EkXmlItem item(nullptr, "edit");
  EXPECT_TRUE(s->SaveState(item));
  EXPECT_EQ(Text(item.GetAttribute(EkString("text"))), "saved");
  Changes loaded;
  s->OnStateLoaded.Connect(&loaded, &Changes::Changed);
  // Changed between saving and loading, so the text found afterwards must come from the item and
  // not from the edit itself.
  item.SetAttribute(EkString("text"), EkString("restored"));
  s->SetCursorPosition(5);
  s->LoadState(item);
  EXPECT_EQ(Text(s->text), "restored");
  // Counted without running the queue: OnStateLoaded arrives during LoadState, whereas OnChanged
  // has to wait for ProcessEvents.
  EXPECT_EQ(loaded.count, 1);
  // A shorter saved text in a multi-line edit: the lines follow it.
  EkEdit* m = Make("a much longer text\nover lines", true);
  // Two characters replace a text of several lines. Lines kept from the old layout would point
  // past the end, which ExpectLinesCover would catch.
  item.SetAttribute(EkString("text"), EkString("ab"));
  m->LoadState(item);
  ExpectLinesCover(m);
  EXPECT_EQ(m->lines.Count(), 1);

  EkXmlItem help(nullptr, "help");
  s->StoreHelpInfo(help);
  EXPECT_EQ(Text(help.GetAttribute(EkString("controlname"))), "Edit");
  EXPECT_EQ(Text(help.GetAttribute(EkString("control"))).back(), ' ');
  EXPECT_EQ(help.SubItems().Count(), 5);
}

TEST_F(EditTest, GoldenStates) {
  host.style.colors[EkStdColor::Text] = EkColor{0x10, 0x10, 0x60, 0xFF};
  EkTest::EkFontDouble italic(kAdvance, kLine, 128);
  // A font different from the one in slot 0, so a text drawn with the wrong slot changes the
  // picture.
  host.style.fonts[2] = &italic;
  struct Case {
    const char* golden;
    const char* text;
    bool multiLine, wrap;
    char16_t showChar;
    int32_t anchor, end, caret, firstLine, scrollX;
  };
  const Case cases[] = {
      {"edit_single", "hello world", false, true, 0, 2, 5, 5, 0, 0},
      {"edit_masked", "secret", false, true, u'*', 0, -1, 3, 0, 0},
      {"edit_hint", "", false, true, 0, 0, -1, -1, 0, 0},
      {"edit_multiline_wrap", "one two three four\nfive six", true, true, 0, 4, 11, 11, 0, 0},
      {"edit_multiline_scroll", "hidden\nabcdefghijkl\nabcd\nabcdefghij\nx", true, false, 0, 9, 12, 12, 1, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.golden);
    EkEdit* e = Make(c.text, c.multiLine);
    // The focus elsewhere, so that the hint shows and the caret is drawn only where asked for.
    auto* other = Place<EkControl>(static_cast<EkControl*>(e->window), "other", {0, 0, 4, 4});
    other->SetFocus();
    ASSERT_FALSE(e->IsFocused());
    if (!c.wrap) {
      e->Options() &= static_cast<uint8_t>(~EkEdit::WrapLines);
      e->UpdateTextLayout();
    }
    e->SetShowChar(c.showChar);
    e->SetHintText("hint");
    e->SetSelection(c.anchor, c.end);
    if (c.caret >= 0) {
      // Written straight into the fields, so the caret appears without focus and the selection
      // just made stays.
      e->cursorPosition = c.caret;
      e->caretShown = true;
    }
    // Set after all the calls above, so that none of them can scroll the view away from what the
    // case asks for.
    e->firstLine = c.firstLine;
    e->scrollX = c.scrollX;
    // As large as the edit's text area, 80 x 36, so the picture holds the edit alone without its
    // window.
    EkTest::EkFixedStyleDrawer canvas(80, 36);
    EkDrawerToEkBitmap::FillRectangleCopy(canvas.target, 0, 0, 79, 35, EkColor{0xF0, 0xF0, 0xF0, 0xFF});
    e->Paint(&canvas);
    EXPECT_TRUE(EkTest::MatchesGolden(canvas.target, c.golden));
  }
}

}  // namespace

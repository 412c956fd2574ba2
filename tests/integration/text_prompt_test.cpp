// The text prompt on the real window layer, answered by DialogResponder: what
// each way of ending it does to the caller's text, the prompt and caption
// variants, passwords, and a clipboard failure of an edit shown in an error box.
#include "controls/ek_control_content.h"
#include "controls/ek_window.h"
#include "core/ek_startup.h"
#include "os/ek_os_clipboard.h"
#include "platform/ek_clipboard_system.h"
#include "tests/common/ek_font_double.h"
#include "tests/common/ek_golden.h"
#include "tests/integration/wired_fixture.h"
#include "tests/support/ek_test_skin_windows.h"
#include "tests/support/ek_test_dialogs.h"
#include "widgets/dialogs/ek_text_dialog.h"
#include "widgets/ek_button.h"
#include "values/ek_value_number.h"
#include "widgets/ek_edit.h"
#include "widgets/ek_value_controls.h"
#include "widgets/ek_widgets_xml.h"

#include <string>

namespace EkTest {
namespace {

// The widgets' steps are enough here, as the prompt, its buttons, the edit and the tracker are all
// widgets.
EkStartupGlobals g_startup(EkWidgetsStartupSteps());

EkContentHandle Text(const char* text) { return EkContentHandle::FromText(text, 8); }

class TextPromptTest : public WiredFixture {
 protected:
  void SetUp() override {
    WiredFixture::SetUp();
    // All three weights share one font double, so measured text does not depend on the fonts of
    // the machine.
    style->fonts[EkStdFont::Normal] = &font;
    style->fonts[EkStdFont::Bold] = &font;
    style->fonts[EkStdFont::Italic] = &font;
    style->typeDefaultSize[EkControlType::Button] = {40, 16};
    style->typeDefaultSize[EkControlType::Edit] = {100, 14};
    // The buttons show icons alone; texts are measured.
    icon.CreateSystemBitmap(12, 12, true);
    style->icons[EkStdIcon::Ok] = &icon;
    style->icons[EkStdIcon::Cancel] = &icon;
    // The measurer is built with null pointers and gets its style here, before the first dialog is
    // laid out. The renderer then measures through it and so finds the fonts set above.
    measurer.style = style;
    renderer.drawer = &measurer;
  }

  // The style and the renderer keep plain pointers to these members, so they have to stay in place
  // for the whole test.
  EkDrawerUsingStyle<EkDrawerToEkBitmap> measurer{nullptr, nullptr};
  EkBitmap icon;
  EkFontDouble font{4, 8};
  DialogResponder responder;
};

using Answer = DialogResponder::Answer;

// Adds text to an answer that ends the dialog: the text is typed first, then the key or click
// follows. The answer is taken by value, so the one passed in is not changed.
Answer Typed(const char16_t* typed, Answer answer) {
  answer.typed = typed;
  return answer;
}

TEST_F(TextPromptTest, OnlyOkGivesTheTextBack) {
  struct Case {
    Answer answer;
    const char* initial;
    bool result;
    const char* want;
  };
  // Each way of cancelling must leave the initial text alone, even after something was typed. An
  // unchanged or empty text still counts as a success when OK ends the prompt.
  const Case cases[] = {
      {Answer::ClickOn("Cancel"), "keep", false, "keep"},
      {Answer::Key(Answer::Escape), "keep", false, "keep"},
      {Answer::Key(Answer::Close), "keep", false, "keep"},
      {Typed(u"gone", Answer::Key(Answer::Escape)), "keep", false, "keep"},
      {Answer::ClickOn("Ok"), "same", true, "same"},
      {Answer::Key(Answer::Enter), "", true, ""},
      // The text starts selected: typing replaces it, Enter reaches OK.
      {Typed(u"new", Answer::Key(Answer::Enter)), "old", true, "new"},
  };
  for (const Case& c : cases) {
    // Queued before the prompt opens, because EkAskText returns only after the dialog was
    // answered.
    responder.ExpectId("EditDialog", c.answer);
    EkString text(c.initial);
    EXPECT_EQ(EkAskText(Text("Name:"), text, true), c.result) << c.initial;
    EXPECT_EQ(text.Utf8(), c.want);
    // Shows that the dialog really opened and used up its answer. Otherwise the cancel cases could
    // pass with no dialog at all.
    EXPECT_EQ(responder.Pending(), 0u);
  }
  EXPECT_EQ(responder.Infos().front(), "Name:");
}

TEST_F(TextPromptTest, PromptCaptionAndForms) {
  {
    // The barest form: no prompt text, no Cancel button and no title. Each missing part is
    // expected to be left out altogether, not created empty.
    EkEditTextDialog dialog(nullptr, EkContentHandle(), "abc", false, EkString(), nullptr, false, false);
    EXPECT_EQ(dialog.info, nullptr);
    EXPECT_EQ(dialog.cancelButton, nullptr);
    EXPECT_EQ(dialog.captionType, 0);
    EXPECT_FALSE(dialog.GetFlag(EkControlFlag::movable));
    // The work area's edges are inclusive, hence the 1: an area from 0 to 1919 is 1920 wide and
    // gives a dialog of 480.
    EXPECT_EQ(dialog.sizex, (EkControl::GetWorkArea(nullptr).right - EkControl::GetWorkArea(nullptr).left + 1) / 4);
    // All three characters of "abc" start selected, which is why typing replaces the initial text.
    EXPECT_EQ(dialog.editor->selectionAnchor, 0);
    EXPECT_EQ(dialog.editor->selectionEnd, 3);
    // As the default button, OK is reached by Enter while the focus is in the edit.
    EXPECT_NE(dialog.okButton->Options() & EkButton::DefaultButton, 0);
    EXPECT_EQ(dialog.okButton->modalValue, EkModalValue::Ok);
    EXPECT_EQ(dialog.focusedControl, dialog.editor);
    // The dialog was only constructed and never run, so nothing else takes its window tree down.
    dialog.DestroyWindowTree();
  }
  {
    EkEditTextDialog dialog(nullptr, Text("Comment:"), "a\nb", true, "Title", nullptr, false, true);
    EXPECT_EQ(dialog.GetID().Utf8(), "EditDialogMultiLine");
    ASSERT_NE(dialog.info, nullptr);
    EXPECT_EQ(dialog.info->layoutRatio.height, 0);
    EXPECT_TRUE(dialog.editor->IsMultiLine());
    EXPECT_EQ(dialog.editor->minClientSize.width, 200);
    // The multi-line form does not select its text at the start: the end stays at -1, where the
    // single-line form above has 3.
    EXPECT_EQ(dialog.editor->selectionEnd, -1);
    EXPECT_EQ(dialog.cancelButton->modalValue, EkModalValue::Cancel);
    EXPECT_NE(dialog.captionType, 0);
    dialog.DestroyWindowTree();
  }
}

TEST_F(TextPromptTest, APasswordIsShownAsCirclesAndReturnedAsTyped) {
  {
    EkEditTextDialog dialog(nullptr, Text("Password:"), "abc", true, EkString(), nullptr, true, false);
    // One circle stands for each of the three characters. Only the display text is compared here;
    // the typed text is covered by the full run below.
    EXPECT_EQ(dialog.editor->GetDisplayText().ToU16(), std::u16string(3, u'\u25CF'));
    dialog.DestroyWindowTree();
  }
  responder.ExpectId("EditDialog", Typed(u"s3cret", Answer::ClickOn("Ok")));
  EkString text;
  EXPECT_TRUE(EkAskText(Text("Password:"), text, true, nullptr, EkString(), nullptr, true));
  EXPECT_EQ(text.Utf8(), "s3cret");
}

TEST_F(TextPromptTest, AClipboardFailureShowsAnErrorBoxAndKeepsTheText) {
  // Lets the edit reach the clipboard calls that the hook below can make fail. The provider is
  // removed again at the end, since it is shared by all tests of the program.
  EkClipboard::InstallSystemProvider();
  auto window = MakePanelWindow("app");
  auto* edit = Place<EkEdit>(window.get(), "edit", {10, 62, 109, 75}, EkString("hello"));
  window->Show(nullptr);
  Drain();
  // Ctrl+C needs a selection, as there would otherwise be nothing to copy and the clipboard would
  // not be opened.
  edit->SetSelection(0, 5);
  // The hook answers false for OpenClipboard alone, so that one call fails and all others go
  // through. It is taken out right after the key press.
  ekos::SetClipboardCallHook([](const std::string& call) { return call != "OpenClipboard"; });
  // The error box opens inside OnEvent, so its answer has to be waiting before the key is sent.
  responder.ExpectTitle(u"Error", Answer::Key(Answer::Enter));
  edit->OnEvent(EkTest::MakeEvent(EkSystemEvent::KeyDown, 0, 0, 'C', 0, EkSystemEvent::CtrlKey));
  ekos::SetClipboardCallHook(nullptr);
  EXPECT_EQ(responder.Pending(), 0u);
  ASSERT_EQ(responder.Infos().size(), 1u);
  // Searching backwards from position 0 tests whether the text starts with this message. What
  // follows it is left open.
  EXPECT_EQ(responder.Infos()[0].rfind("Error opening system clipboard. ", 0), 0u) << responder.Infos()[0];
  EXPECT_EQ(edit->GetText().Utf8(), "hello");
  EkClipboard::SetProvider(nullptr);
}

TEST_F(TextPromptTest, AShiftClickOnATrackerAsksForTheValue) {
  auto window = MakePanelWindow("app");
  double number = 0.25;
  auto* tracker = Place<EkTracker>(window.get(), "tracker", {10, 62, 109, 75},
                                   new EkValueDouble(EkValueRef<double>(&number), 0.0, 1.0), true);
  tracker->Options() |= EkTracker::ValueEntry;
  window->Show(nullptr);
  Drain();
  auto shiftClick = [&] {
    // The tracker spans 10 to 109 across and 62 to 75 down, so 50 right and 5 down from its corner
    // lies well inside. The positions are read after the window was shown, when the layout has set
    // them.
    const int32_t x = tracker->absolutePosition.x + 50, y = tracker->absolutePosition.y + 5;
    tracker->DispatchEvent(MakeEvent(EkSystemEvent::LeftDown, x, y, 0, 0, EkSystemEvent::ShiftKey));
    tracker->DispatchEvent(MakeEvent(EkSystemEvent::LeftUp, x, y, 0, 0, EkSystemEvent::ShiftKey));
  };
  // The same text is entered twice, first cancelled and then confirmed, so the change can only
  // come from confirming.
  responder.ExpectId("EditDialog", Typed(u"0.75", Answer::ClickOn("Cancel")));
  shiftClick();
  EXPECT_EQ(number, 0.25);
  responder.ExpectId("EditDialog", Typed(u"0.75", Answer::Key(Answer::Enter)));
  shiftClick();
  EXPECT_EQ(responder.Pending(), 0u);
  // An exact comparison is fine, as both 0.25 and 0.75 have an exact binary form.
  EXPECT_EQ(number, 0.75);
  EXPECT_EQ(responder.Infos()[0], "Enter new value");
  window->SetFlag(EkControlFlag::autoSaveState, false);
}

// The prompt read back from the window's surface as it opens, answered with
// Escape; the dialog is a quarter of the headless desktop wide. It is painted
// whole and read again far later on the clock, its messages dispatched: the
// edit's caret shows as built, whatever the clock says, and a second paint
// looks like the first.
void ExpectPromptGolden(EkWindowSystemMSWindows* system, const char* golden) {
  const FrozenTimedLooks frozen;  // the shots see no timer run
  EkBitmap image, later;
  ekos::script::Match match;
  match.name = "EditDialog";
  // The actions run in order, so both pictures are taken before Escape closes the prompt.
  // Capturing the local images by reference works because EkAskText returns only after that.
  ekos::script::AddTrigger(match, {RunAction([&](ekos::Handle hwnd) {
                                     // The trigger knows just the native handle, so the window
                                     // list is searched for the client that belongs to it.
                                     for (EkWindowClient* w : EkWindows::Instance()->GetWindows())
                                       if (system->GetNativeHandle(w) == hwnd) {
                                         system->GrabWindowImage(w, image);
                                         // Moves the scripted clock on without waiting. The drain
                                         // then dispatches whatever has become due, so that a
                                         // caret blinking by the clock would show up in the second
                                         // picture.
                                         ekos::script::Advance(987654);
                                         DrainMessages(system);
                                         system->GrabWindowImage(w, later);
                                       }
                                   }),
                                   ekos::script::Action(ekos::script::Action::Escape)});
  EkString text("value");
  EXPECT_FALSE(EkAskText(Text("Enter new value"), text, true, nullptr, "Prompt"));
  EXPECT_TRUE(MatchesGolden(image, golden));
  EXPECT_TRUE(MatchesGolden(later, golden)) << "987654 ms later";
}

TEST_F(TextPromptTest, GoldenPrompt) {
  if (!ekos::script::IsHeadless()) GTEST_SKIP() << "headless desktop only";
  style->colors[EkStdColor::Text] = EkColor{0x10, 0x10, 0x10, 0xFF};
  // Fill sets every control type at once, so the colours of the edit and the button have to be set
  // after it.
  style->typeFrameColor.fill(EkColor{0xE0, 0xE0, 0xE0, 0xFF});
  style->typeFrameColor[EkControlType::Edit] = EkColor{0xFF, 0xFF, 0xFF, 0xFF};
  style->typeFrameColor[EkControlType::Button] = EkColor{0xA0, 0xA0, 0xC0, 0xFF};
  ExpectPromptGolden(system, "dialog_text_prompt");
}

// The prompt painted by the built-in skin.
using SkinTextPromptTest = SkinWindowsTest;

TEST_F(SkinTextPromptTest, GoldenPrompt) {
  if (!ekos::script::IsHeadless()) GTEST_SKIP() << "headless desktop only";
  ExpectPromptGolden(system, "dialog_text_prompt_skin");
}

// A prompt, over an owner or alone, is a quarter of the work area wide at
// every desktop scale (a style once scaled that quarter again: four times as
// wide over an owner at 192 dpi, twice alone).
TEST_F(SkinTextPromptTest, APromptIsAQuarterOfTheWorkAreaWideAtEveryScale) {
  if (!ekos::script::IsHeadless()) GTEST_SKIP() << "headless desktop only";
  for (const double scale : {1.0, 2.0}) {
    SCOPED_TRACE(scale);
    ekos::script::SetDesktopScale(scale);
    // The definition is loaded again after the scale was changed, so that the style takes in the
    // new scale before the owner is built.
    style->LoadDefinition(EkWindows::Instance());
    EkWindow owner(nullptr, "owner", "Owner", 1);
    owner.minClientSize = {500, 300};
    owner.SetFlag(EkControlFlag::autoSaveState, false);
    Show(&owner);
    // The casts give both entries the same type, which the list needs. Null stands for a prompt
    // without an owner.
    for (EkControl* over : {static_cast<EkControl*>(&owner), static_cast<EkControl*>(nullptr)}) {
      // Stays 0 if the trigger never sees the prompt, so the width check below fails instead of
      // passing by chance.
      int32_t width = 0;
      ekos::script::Match match;
      match.name = "EditDialog";
      ekos::script::AddTrigger(match, {RunAction([&](ekos::Handle hwnd) {
                                         for (EkWindowClient* w : EkWindows::Instance()->GetWindows())
                                           if (system->GetNativeHandle(w) == hwnd) {
                                             const EkRect box = system->GetSystemWindowRect(w);
                                             // The rectangle includes its right edge, so a box
                                             // from 100 to 579 is 480 wide.
                                             width = box.right - box.left + 1;
                                           }
                                       }),
                                       ekos::script::Action(ekos::script::Action::Escape)});
      EkString text("Q");
      EXPECT_FALSE(EkAskText(Text("Enter new directory name"), text, true, over));
      const EkRect work = EkControl::GetWorkArea(over);
      // Two pixels of tolerance leave room for rounding, while a width scaled twice would miss by
      // far more.
      EXPECT_NEAR(width, (work.right - work.left + 1) / 4, 2) << (over != nullptr ? "over its owner" : "alone");
    }
    owner.CloseWindow();
    DrainMessages(system);
  }
  // The desktop scale is global, so it is put back and the style loaded again for the tests that
  // follow.
  ekos::script::SetDesktopScale(1.0);
  style->LoadDefinition(EkWindows::Instance());
}

}  // namespace
}  // namespace EkTest

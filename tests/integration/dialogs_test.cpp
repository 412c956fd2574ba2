// The message boxes and the progress window on the real window layer,
// answered by DialogResponder: titles, which answer a key gives, boxes asked
// from worker threads and their release at shutdown, the close question, the
// progress window's lines, statistics, throttle and cancel, and goldens of
// the boxes and the window.
#include "controls/ek_control_content.h"
#include "core/ek_exception.h"
#include "core/ek_startup.h"
#include "os/ek_os_window.h"
#include "raster/ek_drawer_contrast.h"
#include "tests/common/ek_font_double.h"
#include "tests/common/ek_golden.h"
#include "tests/integration/wired_fixture.h"
#include "tests/support/ek_test_skin_windows.h"
#include "tests/support/ek_test_dialogs.h"
#include "widgets/dialogs/ek_message_dialog.h"
#include "widgets/dialogs/ek_progress_window.h"
#include "widgets/ek_button.h"
#include "widgets/ek_progress.h"
#include "widgets/ek_widgets_xml.h"

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace EkTest {
namespace {

// As in the program: the widgets' start-up steps on the main (GUI) thread.
EkStartupGlobals g_startup(EkWidgetsStartupSteps());

EkContentHandle Text(const char* text) { return EkContentHandle::FromText(text, 8); }

class DialogsTest : public WiredFixture {
 protected:
  void SetUp() override {
    WiredFixture::SetUp();
    measurer.style = style;
    style->fonts[EkStdFont::Normal] = &font;
    style->fonts[EkStdFont::Bold] = &bold;
    style->fonts[EkStdFont::Large3] = &large;
    style->colors[EkStdColor::Text] = EkColor{0x10, 0x10, 0x10, 0xFF};
    // Buttons have a size of their own (no icons here), and texts are measured.
    style->typeDefaultSize[EkControlType::Button] = {40, 16};
    style->typeDefaultSize[EkControlType::ProgressBar] = {100, 10};
    renderer.drawer = &measurer;
  }

  EkDrawerUsingStyle<EkDrawerToEkBitmap> measurer{nullptr, nullptr};
  EkFontDouble font{4, 8};
  EkFontDouble bold{5, 8};
  EkFontDouble large{6, 12};
  DialogResponder responder;
};

using Answer = DialogResponder::Answer;
using SkinDialogsTest = SkinWindowsTest;

TEST_F(DialogsTest, DefaultTitlesAreTranslatedAndGivenOnesShownUnchanged) {
  responder.ExpectTitle(u"Information", Answer::Key(Answer::Enter));
  EkShowInformation(Text("i"));
  responder.ExpectTitle(u"Error", Answer::Key(Answer::Escape));  // Escape ends an error box
  EkShowError(Text("e"));
  responder.ExpectTitle(u"Question", Answer::Key(Answer::Enter));
  EXPECT_FALSE(EkAskQuestion(Text("q")));
  responder.ExpectTitle(u"my own title", Answer::Key(Answer::Escape));
  EkShowInformation(Text("i2"), nullptr, "my own title");
  EXPECT_EQ(responder.Pending(), 0u);
  EXPECT_EQ(responder.Infos(), (std::vector<std::string>{"i", "e", "q", "i2"}));
}

TEST_F(DialogsTest, TheQuestionsAnswers) {
  struct Case {
    bool defaultYes;
    std::vector<Answer> answers;
    bool result;
  } cases[] = {
      {false, {Answer::Key(Answer::Enter)}, false},
      {true, {Answer::Key(Answer::Enter)}, true},
      {false, {Answer::ClickOn("Button0")}, true},
      {true, {Answer::ClickOn("Button1")}, false},
      // Escape answers as a close does: no, whichever button is the default.
      {false, {Answer::Key(Answer::Escape)}, false},
      {true, {Answer::Key(Answer::Escape)}, false},
      // Any other close answers no.
      {true, {Answer::Key(Answer::Close)}, false},
  };
  for (const Case& c : cases) {
    for (const Answer& a : c.answers) responder.ExpectTitle(u"Question", a);
    EXPECT_EQ(EkAskQuestion(Text("sure?"), nullptr, c.defaultYes), c.result) << c.defaultYes << c.answers.size();
    EXPECT_EQ(responder.Pending(), 0u);
  }
}

TEST_F(DialogsTest, TheBoxSizesItselfWhenShownAndTooManyButtonsAreRefused) {
  EkMessageDialogWindow box(nullptr, "t", Text("x"), EkContentHandle::Create(), 2, 1);
  EXPECT_EQ(box.sizex, 1);  // its size comes from its text when first shown
  EXPECT_EQ(box.sizey, 1);
  EXPECT_EQ(box.buttonCount, 2);
  EXPECT_NE(box.buttons[1]->Options() & EkButton::DefaultButton, 0);
  EXPECT_EQ(box.focusedControl, box.buttons[1]);
  EXPECT_EQ(box.captionFlags, 0);
  EXPECT_EQ(box.buttons[0]->GetID().Utf8(), "Button0");
  box.DestroyWindowTree();
  for (int32_t count : {0, 9})
    EXPECT_THROW(EkMessageDialogWindow(nullptr, "t", Text("x"), EkContentHandle::Create(), count, 0), EkException);
}

TEST_F(DialogsTest, AFailureWhileTheBoxRunsDestroysItAndRestoresTheCursor) {
  windows->forcedCursor = 5;
  const int32_t before = windows->WindowCount();
  ekos::script::Match match;
  match.caption = u"Information";
  ekos::script::AddTrigger(match, {RunAction([&](ekos::Handle) {
                             EXPECT_EQ(windows->forcedCursor, -1);  // cleared for the run
                             throw EkException(EkString("boom"));
                           })});
  EXPECT_THROW(EkShowInformation(Text("x")), EkException);
  EXPECT_EQ(windows->WindowCount(), before);
  EXPECT_EQ(windows->forcedCursor, 5);
  windows->forcedCursor = -1;
}

TEST_F(DialogsTest, TheCloseQuestionGoesThroughTheQuestionBox) {
  auto app = MakePanelWindow("app");
  app->SetFlag(EkControlFlag::confirmClose, true);
  app->Show(nullptr);
  Drain();
  responder.ExpectTitle(u"Question", Answer::ClickOn("Button1"));  // No
  EXPECT_FALSE(app->QueryClose());
  EXPECT_EQ(responder.Infos(), (std::vector<std::string>{"Are you sure you want to close the application?"}));
  responder.ExpectTitle(u"Question", Answer::Key(Answer::Enter));  // the default: Yes
  EXPECT_TRUE(app->QueryClose());
  app->SetFlag(EkControlFlag::autoSaveState, false);
}

TEST_F(DialogsTest, BoxesAskedFromAWorkerRunOnTheGuiThreadAndAnswerIt) {
  responder.ExpectTitle(u"Information", Answer::Key(Answer::Enter));
  responder.ExpectTitle(u"Question", Answer::ClickOn("Button0"));
  std::atomic<bool> done{false};
  std::atomic<bool> answer{false};
  std::thread worker([&] {
    EkShowInformation(Text("from a worker"));
    answer = EkAskQuestion(Text("go on?"));
    done = true;
  });
  EXPECT_TRUE(PumpUntil([&] { return done.load(); }));
  worker.join();
  EXPECT_TRUE(answer.load());
  EXPECT_EQ(responder.Infos(), (std::vector<std::string>{"from a worker", "go on?"}));
}

TEST_F(DialogsTest, AWaitingWorkerIsReleasedWithNoWhenTheWindowsManagerGoes) {
  std::atomic<int> state{0};  // 1 asking, 2 answered false, 3 answered true
  std::thread worker([&] {
    state = 1;
    state = EkAskQuestion(Text("never shown")) ? 3 : 2;
  });
  while (state.load() == 0) std::this_thread::yield();
  // The event is queued; the GUI thread never runs it before the manager goes.
  for (auto end = std::chrono::steady_clock::now() + kWaitGuard;
       windows->PendingCount() == 0 && std::chrono::steady_clock::now() < end;)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(windows->PendingCount(), 1);
  host.reset();
  EkWindows::DestroyInstance(&module);
  worker.join();
  EXPECT_EQ(state.load(), 2);
  // TearDown's own destruction finds nothing left.
  EkWindows::CreateInstance(&module, new EkTestStyle());
  host.emplace();
}

// ---- The progress window.

class ProgressWindowTest : public DialogsTest {
 protected:
  std::unique_ptr<EkProgressWindow> Make(int32_t lines) {
    auto w = std::make_unique<EkProgressWindow>(Text("Working"), nullptr, 0.0, 10.0, 0.0, true, lines);
    w->ShowAndActivate();
    Drain();
    return w;
  }
  // Whether a marker posted now runs in the next call's drain.
  struct Marker : EkEventTarget {
    void Ran(EkOnNotifyParams&) { ++runs; }
    EkEvent<EkOnNotifyParams> event;
    int runs = 0;
    Marker() { event.Connect(this, &Marker::Ran); }
    void Post() { event.Post(EkControl::EventProcessor(), EkOnNotifyParams{nullptr, nullptr}); }
  };
  static void Close(std::unique_ptr<EkProgressWindow>& w) {
    w->DestroyWindowTree();
    w.reset();
  }
};

TEST_F(ProgressWindowTest, LinesNestAndAnUpperLineResetsTheLowerOnes) {
  auto w = Make(2);
  w->SetRange(0, 1, EkProgressLine(1));
  w->SetPosition(3, EkProgressLine(0));
  w->SetPosition(0.5, EkProgressLine(1));
  EXPECT_DOUBLE_EQ(w->bars[1]->GetPosition(), 0.5);
  EXPECT_DOUBLE_EQ(w->bars[0]->GetPosition(), 3.5);
  w->SetPosition(4, EkProgressLine(0));
  EXPECT_EQ(w->positions[1], 0.0);
  EXPECT_DOUBLE_EQ(w->bars[0]->GetPosition(), 4.0);
  // Held to the range; a minimum above the maximum wins.
  w->SetPosition(20, EkProgressLine(0));
  EXPECT_EQ(w->positions[0], 10.0);
  w->SetRange(5, 2, EkProgressLine(0));
  EXPECT_EQ(w->positions[0], 5.0);
  EXPECT_THROW(w->SetPosition(1, EkProgressLine(4)), EkException);
  Close(w);
}

// Escape does not close the window: it asks as Cancel does (No keeps the
// work going, Yes cancels it), and with Cancel hidden it does nothing.
TEST_F(ProgressWindowTest, TheWindowHasNoCaptionAndEscapeAsksAsCancelDoes) {
  auto w = Make(1);
  EXPECT_EQ(w->captionType, 0);
  EXPECT_EQ(w->captionFlags, 4);
  EXPECT_FALSE(w->GetFlag(EkControlFlag::closeOnEscape));
  EXPECT_FALSE(w->GetFlag(EkControlFlag::movable));
  for (const char* answer : {"Button1", "Button0"}) {  // No, Yes
    responder.ExpectTitle(u"Question", Answer::ClickOn(answer));
    w->DispatchEvent(MakeEvent(EkSystemEvent::KeyDown, 0, 0, 27));
    Drain();
    EXPECT_EQ(responder.Pending(), 0u);
    EXPECT_TRUE(w->IsWindowVisible());
    EXPECT_EQ(w->IsCancelled(), std::string(answer) == "Button0");
  }
  Close(w);

  w = Make(1);
  w->ShowCancelButton(false);
  w->DispatchEvent(MakeEvent(EkSystemEvent::KeyDown, 0, 0, 27));
  Drain();
  EXPECT_EQ(responder.Infos().size(), 2u);  // no third question
  EXPECT_FALSE(w->IsCancelled());
  Close(w);
}

TEST_F(ProgressWindowTest, RepaintsAndDrainsAtMostOncePer100MsAndNotAtAllWithoutAChange) {
  ekos::script::UseVirtualClock(true);
  auto w = Make(1);
  Marker marker;
  struct Step {
    double position;
    uint32_t advance;
    int drained;  // the marker's runs after the step
  } steps[] = {
      {1, 100, 1},              // due
      {2, 0, 1},                // within 100 ms: no drain
      {3, 50, 1},  {4, 50, 2},  // 100 ms since the last
      {4, 500, 2},              // unchanged: nothing at all
  };
  for (const Step& s : steps) {
    ekos::script::Advance(s.advance);
    marker.Post();
    w->SetPosition(s.position, EkProgressLine(0));
    EXPECT_EQ(marker.runs, s.drained) << s.position;
    Drain();
    marker.runs = s.drained;
  }
  // A text repaints and drains every time.
  marker.Post();
  w->SetLineText(Text("next"), EkProgressLine(0));
  EXPECT_EQ(marker.runs, 3);
  Close(w);
  ekos::script::UseVirtualClock(false);
}

TEST_F(ProgressWindowTest, StatisticsCountFromTheReferenceOnTheMonotonicClock) {
  ekos::script::UseVirtualClock(true);
  auto w = Make(1);
  auto text = [&] { return w->statistics->GetContent()->text.Utf8(); };
  w->SetPosition(5, EkProgressLine(0));
  w->ResetStatistics();  // reference 0.5
  EXPECT_DOUBLE_EQ(w->referenceFraction, 0.5);
  ekos::script::Advance(60000);
  w->SetPosition(7.5, EkProgressLine(0));  // (0.75 - 0.5) / 0.5 = 0.5 of the rest in a minute
  w->UpdateStatistics();
  EXPECT_EQ(text(), "Elapsed: 1 min, 0 sec\nEstimated: 2 min, 0 sec\nRemaining: 1 min, 0 sec");
  w->SetPosition(5, EkProgressLine(0));  // at the reference: no estimate; the clock restarts at no minimum
  ekos::script::Advance(2000);
  w->UpdateStatistics();
  EXPECT_EQ(text(), "Elapsed: 1 min, 2 sec\nEstimated: \nRemaining: ");
  w->SetCustomStatistics("12 kB/s");
  w->UpdateStatistics();
  EXPECT_EQ(w->customStatistics->GetContent()->text.Utf8(), "12 kB/s");
  w->SetPosition(0, EkProgressLine(0));  // the minimum restarts the clock
  w->UpdateStatistics();
  EXPECT_EQ(text().substr(0, 21), "Elapsed: 0 min, 0 sec");
  Close(w);
  ekos::script::UseVirtualClock(false);
}

TEST_F(ProgressWindowTest, NoKeepsTheWorkRunningAndYesMakesTheNextUpdateThrow) {
  auto w = Make(1);
  responder.ExpectTitle(u"Question", Answer::ClickOn("Button1"));  // No
  w->cancelButton->OnClick(0, 0);
  w->SetLineText(Text("a"), EkProgressLine(0));  // the drain runs the question
  EXPECT_FALSE(w->IsCancelled());
  EXPECT_EQ(responder.Infos(), (std::vector<std::string>{"Are you sure you want to cancel the operation?"}));
  responder.ExpectTitle(u"Question", Answer::ClickOn("Button0"));  // Yes
  w->cancelButton->OnClick(0, 0);
  w->SetLineText(Text("b"), EkProgressLine(0));
  EXPECT_TRUE(w->IsCancelled());
  const double same = w->positions[0];
  try {
    w->SetPosition(same, EkProgressLine(0));  // even without a change
    ADD_FAILURE() << "no exception";
  } catch (const EkException& e) {
    EXPECT_EQ(e.Message().Utf8(), "Processing has been cancelled.");
    EXPECT_EQ(e.Code(), 0);
  }
  EXPECT_THROW(w->Refresh(), EkException);
  Close(w);
}

// ---- Goldens: the boxes and the window read back from the window's surface.

// The three boxes, each grabbed from its window as it opens and closed with
// Escape, compared with the goldens named with suffix; each box is as wide as
// its text on one line.
void ExpectBoxGoldens(EkWindowSystemMSWindows* system, const std::string& suffix) {
  const FrozenTimedLooks frozen;  // the shots see no timer run
  struct Case {
    const char* golden;
    const char16_t* title;
    std::function<void()> show;
  } cases[] = {
      {"dialog_information", u"Information", [] { EkShowInformation(Text("Done.")); }},
      {"dialog_error", u"Error", [] { EkShowError(Text("It failed.")); }},
      {"dialog_question", u"Question", [] { EkAskQuestion(Text("Go on?")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.golden);
    EkBitmap image;
    ekos::script::Match match;
    match.caption = c.title;
    ekos::script::AddTrigger(
        match, {RunAction([&](ekos::Handle hwnd) {
                  for (EkWindowClient* w : EkWindows::Instance()->GetWindows())
                    if (system->GetNativeHandle(w) == hwnd) system->GrabWindowImage(w, image);
                }),
                ekos::script::Action(ekos::script::Action::Escape), ekos::script::Action(ekos::script::Action::Close)});
    c.show();
    EXPECT_TRUE(MatchesGolden(image, c.golden + suffix));
  }
}

TEST_F(DialogsTest, GoldenBoxes) {
  if (!ekos::script::IsHeadless()) GTEST_SKIP() << "headless desktop only";
  ExpectBoxGoldens(system, "");
}

// The boxes painted by the built-in skin: captions with their title and buttons.
TEST_F(SkinDialogsTest, GoldenBoxes) {
  if (!ekos::script::IsHeadless()) GTEST_SKIP() << "headless desktop only";
  ExpectBoxGoldens(system, "_skin");
}

// A box is as wide as its text on one line, up to about 60 average
// characters, and opens centred on its owner (on the work area without one),
// inside the work area.
TEST_F(SkinDialogsTest, BoxesTakeTheirTextsWidthAndOpenCentredOnTheirOwner) {
  const std::string longText = [] {
    std::string t;
    while (t.size() < 300) t += "The installation could not write a file it needs; check the folder. ";
    return t.substr(0, 300);
  }();
  struct Case {
    std::string text;
    bool withOwner;
    bool oneLine;
  } cases[] = {
      {"Are you sure you want to exit the installation.", true, true},
      {"Are you sure you want to exit the installation.", false, true},
      {longText, true, false},
      {longText, false, false},
  };
  EkWindow owner(nullptr, "owner", "Owner", 1);
  owner.minClientSize = {500, 300};
  owner.SetFlag(EkControlFlag::autoDetectMinimalSize, false);
  owner.SetFlag(EkControlFlag::autoSaveState, false);
  owner.SetFlag(EkControlFlag::moveToScreenCenter, false);
  owner.SetWindowPos({40, 60});
  Show(&owner);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 20) + (c.withOwner ? " (owner)" : ""));
    EkRect box{0, 0, -1, -1};
    int32_t infoWidth = 0, infoHeight = 0, lineHeight = 0, oneLine = 0, widest = 0, buttonsRight = 0;
    ekos::script::Match match;
    match.caption = u"Question";
    ekos::script::AddTrigger(
        match, {RunAction([&](ekos::Handle hwnd) {
                  for (EkWindowClient* w : EkWindows::Instance()->GetWindows()) {
                    auto* dialog = dynamic_cast<EkMessageDialogWindow*>(w);
                    if (dialog == nullptr || system->GetNativeHandle(w) != hwnd) continue;
                    box = system->GetSystemWindowRect(w);
                    infoWidth = dialog->info->GetEffectiveSize().width;
                    infoHeight = dialog->info->GetEffectiveSize().height;
                    EkFont* font = style->GetFont(EkStdFont::Normal, dialog->info, 0);
                    lineHeight = font->lineHeight;
                    oneLine = font->TextWidth(EkString(c.text.c_str()));
                    widest = EkMessageDialogWindow::kMaxAverageCharacters *
                             font->TextWidth(EkString("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ")) / 52;
                    EkButton* last = dialog->buttons[dialog->buttonCount - 1];
                    buttonsRight = last->GetAbsolutePosition().x + last->GetEffectiveSize().width;
                  }
                }),
                ekos::script::Action(ekos::script::Action::Escape), ekos::script::Action(ekos::script::Action::Close)});
    EkAskQuestion(EkContentHandle::FromText(EkString(c.text.c_str()), 8), c.withOwner ? &owner : nullptr);
    ASSERT_GT(box.right, box.left);
    const EkRect work = EkControl::GetWorkArea(c.withOwner ? &owner : nullptr);
    EXPECT_GE(box.left, work.left);
    EXPECT_GE(box.top, work.top);
    EXPECT_LE(box.right, work.right);
    EXPECT_LE(box.bottom, work.bottom);
    const EkRect around = c.withOwner ? system->GetSystemWindowRect(&owner) : work;
    EXPECT_NEAR((box.left + box.right) / 2.0, (around.left + around.right) / 2.0, 1.0);
    EXPECT_NEAR((box.top + box.bottom) / 2.0, (around.top + around.bottom) / 2.0, 1.0);
    const int32_t width = box.right - box.left + 1;
    EXPECT_LE(width, std::min<int32_t>(widest + 160, (work.right - work.left + 1) / 2));
    EXPECT_GE(box.right - box.left + 1, buttonsRight);
    if (c.oneLine)
      EXPECT_GE(infoWidth, oneLine) << box.right - box.left + 1 << " " << infoHeight;
    else
      EXPECT_GE(infoHeight, 4 * lineHeight) << infoHeight;
  }
  owner.CloseWindow();
  Drain();
}

// The text stands beside the icon at the same gap in every box: in one far
// wider than its text (an information box under a long title) as in one as
// wide as its text, at desktop scale 1 and 2 (the gap twice as wide there).
TEST_F(SkinDialogsTest, TheTextStandsBesideTheIconAtOneGapHoweverWideTheBox) {
  if (!ekos::script::IsHeadless()) GTEST_SKIP() << "headless desktop only";
  const FrozenTimedLooks frozen;
  int32_t gaps[2][2] = {};
  for (int32_t k = 0; k < 2; ++k) {
    ekos::script::SetDesktopScale(k + 1.0);
    style->LoadDefinition(EkWindows::Instance());
    // The first wraps at the box's widest and keeps a wide margin right of
    // its lines; both texts start with the same letter.
    const struct {
      const char16_t* title;
      std::function<void()> show;
    } boxes[] = {
        {u"Information",
         [] {
           EkShowInformation(
               EkContentHandle::FromText("No web browser could be started. Please visit www.vorlandt.example.", 8));
         }},
        {u"Question", [] { EkAskQuestion(EkContentHandle::FromText("Nothing was saved. Exit anyway?", 8)); }},
    };
    for (int32_t b = 0; b < 2; ++b) {
      int32_t textLeft = -1, textRight = -1, iconRight = -1, infoRight = 0;
      ekos::script::Match match;
      match.caption = boxes[b].title;
      ekos::script::AddTrigger(match, {RunAction([&](ekos::Handle hwnd) {
                                         for (EkWindowClient* w : EkWindows::Instance()->GetWindows()) {
                                           auto* dialog = dynamic_cast<EkMessageDialogWindow*>(w);
                                           if (dialog == nullptr || system->GetNativeHandle(w) != hwnd) continue;
                                           EkBitmap image;
                                           system->GrabWindowImage(w, image);
                                           const EkPoint icon = dialog->image->GetAbsolutePosition();
                                           iconRight = icon.x + dialog->image->sizex - 1;
                                           const EkPoint at = dialog->info->GetAbsolutePosition();
                                           infoRight = at.x + dialog->info->sizex - 1;
                                           const EkColor ground = image.Pixels()[at.y * image.width + at.x];
                                           for (int32_t x = at.x; x <= infoRight; ++x)
                                             for (int32_t y = at.y; y < at.y + dialog->info->sizey; ++y)
                                               if (EkContrastRatio(image.Pixels()[y * image.width + x], ground) >= 3) {
                                                 if (textLeft < 0) textLeft = x;
                                                 textRight = x;
                                               }
                                         }
                                       }),
                                       ekos::script::Action(ekos::script::Action::Escape),
                                       ekos::script::Action(ekos::script::Action::Close)});
      boxes[b].show();
      ASSERT_GE(textLeft, 0) << b;
      if (b == 0) {
        EXPECT_GT(infoRight - textRight, 60 * (k + 1));  // the wide box
      }
      gaps[k][b] = textLeft - iconRight;
    }
  }
  ekos::script::SetDesktopScale(1.0);
  style->LoadDefinition(EkWindows::Instance());
  EXPECT_GT(gaps[0][0], 0);
  EXPECT_NEAR(gaps[0][0], gaps[0][1], 1);
  EXPECT_NEAR(gaps[1][0], gaps[1][1], 1);
  EXPECT_NEAR(gaps[1][0], 2 * gaps[0][0], 2);
}

// Two lines, the second part way, and the statistics: the scene both goldens show.
void FillTwoLines(EkProgressWindow& w) {
  w.SetLineText(Text("Copying"), EkProgressLine(0));
  w.SetLineText(Text("file.bin"), EkProgressLine(1));
  w.SetPosition(5, EkProgressLine(0));
  w.SetRange(0, 4, EkProgressLine(1));
  w.SetPosition(1, EkProgressLine(1));
  w.UpdateStatistics();
}

TEST_F(ProgressWindowTest, GoldenWindowWithTwoLinesAndStatistics) {
  if (!ekos::script::IsHeadless()) GTEST_SKIP() << "headless desktop only";
  const FrozenTimedLooks frozen;  // the shots see no timer run
  auto w = Make(2);
  FillTwoLines(*w);
  Drain();
  EkBitmap image;
  system->GrabWindowImage(w.get(), image);
  EXPECT_TRUE(MatchesGolden(image, "progress_window"));
  Close(w);
}

// The same progress window painted by the built-in skin.
TEST_F(SkinDialogsTest, GoldenProgressWindow) {
  if (!ekos::script::IsHeadless()) GTEST_SKIP() << "headless desktop only";
  const FrozenTimedLooks frozen;  // the shots see no timer run
  auto w = std::make_unique<EkProgressWindow>(Text("Working"), nullptr, 0.0, 10.0, 0.0, true, 2);
  w->ShowAndActivate();
  Drain();
  FillTwoLines(*w);
  Drain();
  EkBitmap image;
  system->GrabWindowImage(w.get(), image);
  EXPECT_TRUE(MatchesGolden(image, "progress_window_skin"));
  w->DestroyWindowTree();
}

// The statistics show their three lines whole, and Cancel lies clear of them.
TEST_F(SkinDialogsTest, ProgressStatisticsAreWholeAndClearOfCancel) {
  auto w = std::make_unique<EkProgressWindow>(Text("Working"), nullptr, 0.0, 10.0, 0.0, true, 2);
  w->ShowAndActivate();
  Drain();
  FillTwoLines(*w);
  Drain();
  struct Box {
    int32_t left, top, right, bottom;  // right and bottom exclusive
  };
  const auto boxOf = [](EkControl* c) {
    const auto at = c->GetAbsolutePosition();
    const auto size = c->GetEffectiveSize();
    return Box{at.x, at.y, at.x + size.width, at.y + size.height};
  };
  const Box cancel = boxOf(w->cancelButton);
  ASSERT_GT(cancel.bottom, cancel.top);
  const EkFont* font = style->GetFont(EkStdFont::Normal, w->statistics, 0);
  EXPECT_GE(boxOf(w->statistics).bottom - boxOf(w->statistics).top, 3 * font->lineHeight);
  for (EkControl* label : {static_cast<EkControl*>(w->statistics), static_cast<EkControl*>(w->customStatistics)}) {
    const Box b = boxOf(label);
    SCOPED_TRACE(label == w->statistics ? "statistics" : "custom statistics");
    const bool overlap =
        b.left < cancel.right && cancel.left < b.right && b.top < cancel.bottom && cancel.top < b.bottom;
    EXPECT_FALSE(overlap) << "label " << b.left << "," << b.top << "-" << b.right << "," << b.bottom << " cancel "
                          << cancel.left << "," << cancel.top << "-" << cancel.right << "," << cancel.bottom;
  }
  w->DestroyWindowTree();
}

}  // namespace
}  // namespace EkTest

// The walk script in process, on the suite's host: each step prints its line
// and has its effect on real windows and boxes. The failures that end the
// process are in the program suite.
#include "automation/ek_walk_script.h"
#include "os/ek_os_window.h"
#include "tests/common/ek_test_files.h"
#include "tests/common/ek_font_double.h"
#include "tests/integration/wired_fixture.h"
#include "tests/setup/setup_globals.h"
#include "widgets/dialogs/ek_message_dialog.h"
#include "widgets/dialogs/ek_text_dialog.h"
#include "widgets/ek_button.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>
#include <string>
#include <vector>

namespace {

// Each OnClick adds one to a caller's counter and then runs the normal button behaviour, so a test
// can tell that a click arrived as well as what it led to.
class CountingButton : public EkButton {
 public:
  CountingButton(EkControl* parent, const EkString& id, int32_t* count)
      : EkButton(parent, id, EkContentHandle()), count_(count) {}
  void OnClick(int32_t x, int32_t y) override {
    // Counted before the base call, so the click is on record whatever the base handling does,
    // including ending the window's modal run.
    ++*count_;
    EkButton::OnClick(x, y);
  }

 private:
  // Not owned. It points at the fixture's clicks or doneClicks, which outlive the windows the test
  // bodies hold.
  int32_t* count_;
};

// Gives each test a window to drive, a directory for shots and awaited files, and click counters.
// The order in a test is fixed: make the walk first, then open the window or box that blocks the
// test's thread, and call Finish once that returns.
class WalkScriptTest : public EkTest::WiredFixture {
 protected:
  // Parses the text and hands the steps to a new walk. A parse error is reported with the parser's
  // message but does not stop the test. Call it only after SetUp, which is where shots gets its
  // path.
  std::unique_ptr<EkWalkScript> Walk(const std::string& text) {
    std::vector<EkWalkScript::Step> steps;
    std::string error;
    EXPECT_TRUE(EkWalkScript::Parse(text, &steps, &error)) << error;
    return std::make_unique<EkWalkScript>(std::move(steps), 20, shots.string());
  }

  // A window with a counting button "count" and a button "done" that ends
  // its modal run with 1; closed by Escape.
  std::unique_ptr<EkWindow> MakeWalkWindow() {
    // The two buttons sit side by side without overlapping, x 10 to 49 and x 60 to 99, so a click
    // on one cannot land on the other.
    auto window = EkTest::MakeTestWindow("walkwin", 120, 80);
    window->SetFlag(EkControlFlag::closeOnEscape, true);
    EkTest::Place<CountingButton>(window.get(), "count", {10, 10, 49, 29}, &clicks);
    auto* done = EkTest::Place<CountingButton>(window.get(), "done", {60, 10, 99, 29}, &doneClicks);
    // Differs from the 2 that Escape and Alt+F4 give in the key test, so the result of ShowModal
    // tells which way the window ended.
    done->modalValue = 1;
    return window;
  }

  void SetUp() override {
    EkTest::SetupGlobals();
    WiredFixture::SetUp();
    // The process id keeps test processes running at the same time out of each other's
    // directories. Tests within one process share the path, one after the other.
    shots = std::filesystem::temp_directory_path() / ("ek_walk_shots_" + std::to_string(::getpid()));
    std::filesystem::create_directories(shots);
  }
  void TearDown() override {
    // Without this, a file such as "go" would still be there for a later test in the same process,
    // and its await step would find it at once.
    std::filesystem::remove_all(shots);
    WiredFixture::TearDown();
  }

  std::filesystem::path shots;
  // GoogleTest builds a new fixture object for each test, so both counters start at 0 there. A
  // test that loops over cases has to reset them itself.
  int32_t clicks = 0;
  int32_t doneClicks = 0;
};

TEST_F(WalkScriptTest, ParsingRefusesMalformedSteps) {
  struct Case {
    const char* text;
    const char* error;  // null: accepted
  } cases[] = {
      {"# only a comment\n\n  window main # trailing comment\n", nullptr},
      {"type name \"two words # kept\"\nanswer no \"Do you want\"\n", nullptr},
      {"key Enter\nkey Escape\nkey Tab\nkey Space\nkey Alt+F4\n", nullptr},
      {"shot page-1_a\n", nullptr},
      {"shot a/b\n", "line 1: a shot name holds only letters, digits, \"-\" and \"_\""},
      {"shot ..\n", "line 1: a shot name holds only letters, digits, \"-\" and \"_\""},
      {"window a\nkey F1\n", "line 2: key takes Enter, Escape, Tab, Space or Alt+F4"},
      {"answer maybe\n", "line 1: answer takes ok, yes, no or cancel and an optional text"},
      {"type name\n", "line 1: type takes a control id and a text"},
      {"click \"open\n", "line 1: a quote is not closed"},
      {"pages 2\n", "line 1: unknown step \"pages\""},
      {"page\n", "line 1: page takes one page name"},
      {"page onstart\npage onerror\n", nullptr},
      {"page lisence\n",
       "line 1: unknown page \"lisence\" (pages: onstart, licence, configuration, components, directories, processing, "
       "onsuccess, onabort, onerror)"},
      {"hold install\nrelease install\n", nullptr},
      {"hold files\n", "line 1: hold takes \"install\""},
      {"await go-1\n", nullptr},
      {"shot question box\n", nullptr},
      {"shot question window\n", "line 1: shot takes a name and optionally \"box\""},
      {"await ../go\n", "line 1: a shot name holds only letters, digits, \"-\" and \"_\""},
      {"await\n", "line 1: a shot name holds only letters, digits, \"-\" and \"_\""},
      {"limit 2\nlimit 86399\n", nullptr},
      {"limit 0\n", "line 1: limit takes whole seconds, under a day"},
      {"limit 86400\n", "line 1: limit takes whole seconds, under a day"},
      {"limit 2s\n", "line 1: limit takes whole seconds, under a day"},
      {"limit -1\n", "line 1: limit takes whole seconds, under a day"},
      {"limit\n", "line 1: limit takes whole seconds, under a day"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<EkWalkScript::Step> steps;
    std::string error;
    // Parse must return true exactly for the cases with a null error; the message is compared only
    // for the refused ones.
    EXPECT_EQ(EkWalkScript::Parse(c.text, &steps, &error), c.error == nullptr);
    if (c.error != nullptr) {
      EXPECT_EQ(error, c.error);
    }
  }
  std::vector<EkWalkScript::Step> steps;
  std::string error;
  // The table above checks only acceptance, so this looks at what the steps hold: the line loses
  // its indent and trailing comment, the number counts from 1, and the fields leave out the verb
  // and the quotes while a # inside quotes stays.
  ASSERT_TRUE(EkWalkScript::Parse("  window main # here\ntype name \"two words # kept\"\n", &steps, &error));
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_EQ(steps[0].line, "window main");
  EXPECT_EQ(steps[0].number, 1);
  EXPECT_EQ(steps[1].fields, (std::vector<std::string>{"name", "two words # kept"}));
}

// The reference's table of steps lists the forms the walk takes, in order:
// a verb added, changed or removed in one place and not in the other fails.
TEST(WalkScriptReference, ListsTheStepsTheWalkTakes) {
  const std::string page = EkTest::ReadHost(std::string(EK_SOURCE_DIR) + "/docs/walk-scripts.md");
  const size_t begin = page.find("\n## Steps\n");
  ASSERT_NE(begin, std::string::npos);
  // Searching from begin + 1 skips the section's own heading. If no section follows, end is npos
  // and substr simply runs to the end of the page.
  const size_t end = page.find("\n## ", begin + 1);
  std::istringstream table(page.substr(begin, end - begin));
  std::vector<std::string> listed;
  for (std::string line; std::getline(table, line);) {
    // "| `form` | what it does |", with "\|" for a bar inside the form.
    if (line.rfind("| `", 0) != 0) continue;
    // Starts at 3, just past the opening "| `". The end is a backtick followed by " |", so a bar
    // inside the form does not cut it short.
    const size_t close = line.find("` |", 3);
    ASSERT_NE(close, std::string::npos) << line;
    std::string form = line.substr(3, close - 3);
    // Erases only the backslash and keeps the bar, so "a\|b" becomes "a|b". Each pass removes one
    // match, which ends the loop.
    for (size_t at; (at = form.find("\\|")) != std::string::npos;) form.erase(at, 1);
    listed.push_back(form);
  }
  EXPECT_EQ(listed, EkWalkScript::StepForms());
}

TEST_F(WalkScriptTest, WindowClickShotAndKeysDriveAModalWindow) {
  auto window = MakeWalkWindow();
  testing::internal::CaptureStdout();
  auto walk = Walk("window walkwin\nclick count\nshot walk-1\nclick done\n");
  // Blocks until the walk's last step clicks "done", whose modalValue is the 1 expected here.
  EXPECT_EQ(window->ShowModal(nullptr), 1);
  EXPECT_TRUE(walk->Finish());
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "walk: window walkwin\nwalk: click count\nwalk: shot walk-1\nwalk: click done\n");
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(doneClicks, 1);
  // The PNG's header: width and height, big-endian, at offsets 16 and 20.
  const std::string png = EkTest::ReadHost(shots / "walk-1.png");
  // The last word read below covers bytes 20 to 23, so anything shorter must stop the test here.
  ASSERT_GE(png.size(), 24u);
  // Each byte goes through uint8_t first, because a signed char of 0x80 or more would otherwise
  // widen with its upper bits set. Bytes 0, 0, 1, 44 give 256 + 44 = 300.
  auto word = [&](size_t at) {
    return (uint32_t{static_cast<uint8_t>(png[at])} << 24) | (uint32_t{static_cast<uint8_t>(png[at + 1])} << 16) |
           (uint32_t{static_cast<uint8_t>(png[at + 2])} << 8) | uint32_t{static_cast<uint8_t>(png[at + 3])};
  };
  // The shot is measured against the client area, not the outer window rectangle.
  ekos::RECT rect;
  ASSERT_TRUE(ekos::GetClientRect(Hwnd(window.get()), &rect));
  EXPECT_EQ(word(16), static_cast<uint32_t>(rect.right - rect.left));
  EXPECT_EQ(word(20), static_cast<uint32_t>(rect.bottom - rect.top));
}

TEST_F(WalkScriptTest, AwaitHoldsTheWalkUntilItsFileExists) {
  auto window = MakeWalkWindow();
  testing::internal::CaptureStdout();
  auto walk = Walk("window walkwin\nclick count\nawait go\nclick done\n");
  std::atomic<int64_t> created{0};
  // ShowModal keeps the test's own thread busy, so the awaited file has to come from another one.
  std::thread outside([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Taken before the file is written. A walk that really waits can therefore only end the window
    // after this time.
    created = std::chrono::steady_clock::now().time_since_epoch().count();
    EkTest::WriteHost(shots / "go", "");
  });
  EXPECT_EQ(window->ShowModal(nullptr), 1);
  // Read before the join. Joining first would wait for the thread, and ended would come out later
  // than created even if the walk had not waited at all.
  const int64_t ended = std::chrono::steady_clock::now().time_since_epoch().count();
  outside.join();
  EXPECT_TRUE(walk->Finish());
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "walk: window walkwin\nwalk: click count\nwalk: await go\nwalk: click done\n");
  EXPECT_NE(created.load(), 0);
  EXPECT_GT(ended, created.load()) << "the window ended before the awaited file existed";
  EXPECT_EQ(clicks, 1);
}

TEST_F(WalkScriptTest, KeysReachTheCurrentWindow) {
  struct Case {
    const char* script;
    int32_t result;
    int32_t doneClicks;
  } cases[] = {
      {"window walkwin\nkey Escape\n", 2, 0},
      {"window walkwin\nkey Alt+F4\n", 2, 0},
      // Tab moves the focus from "count" to "done"; Enter or Space presses it.
      {"window walkwin\nkey Tab\nkey Enter\n", 1, 1},
      {"window walkwin\nkey Tab\nkey Space\n", 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    // The counter belongs to the fixture, not the window, so a press from an earlier case would
    // otherwise carry over.
    doneClicks = 0;
    auto window = MakeWalkWindow();
    testing::internal::CaptureStdout();
    auto walk = Walk(c.script);
    EXPECT_EQ(window->ShowModal(nullptr), c.result);
    EXPECT_TRUE(walk->Finish());
    const std::string out = testing::internal::GetCapturedStdout();
    std::string expected;
    std::vector<EkWalkScript::Step> steps;
    std::string error;
    EkWalkScript::Parse(c.script, &steps, &error);
    // The expected output is built from the parsed lines, one "walk: " line per step, so it
    // follows the same text that the walk was given.
    for (const auto& step : steps) expected += "walk: " + step.line + "\n";
    EXPECT_EQ(out, expected);
    EXPECT_EQ(doneClicks, c.doneClicks);
  }
}

TEST_F(WalkScriptTest, AnswersEndNativeBoxesWithTheChosenButton) {
  struct Case {
    const char* script;
    uint32_t buttons;
    int32_t result;
  } cases[] = {
      {"answer ok\n", ekos::MB_OK, ekos::IDOK},
      {"answer yes\n", ekos::MB_YESNO, ekos::IDYES},
      {"answer no\n", ekos::MB_YESNO, ekos::IDNO},
      {"answer cancel\n", ekos::MB_OKCANCEL, ekos::IDCANCEL},
      {"answer no Proceed\n", ekos::MB_OKCANCEL, ekos::IDCANCEL},
      {"answer ok \"Proceed now\"\n", ekos::MB_OKCANCEL, ekos::IDOK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    testing::internal::CaptureStdout();
    // The walk must exist before the box opens, since MessageBox returns only once something has
    // answered it.
    auto walk = Walk(c.script);
    // A box without the step's text is printed and answered OK.
    const bool filtered = std::string(c.script).find("Proceed") != std::string::npos;
    if (filtered) {
      // This box does not use up the step: it ends with OK even where the step says no, and the
      // answer still applies to the next box. The "answer no Proceed" case then ends an OK and
      // Cancel box, which has no No button, with IDCANCEL.
      EXPECT_EQ(ekos::MessageBox(nullptr, u"Something else", u"", c.buttons), ekos::IDOK);
    }
    EXPECT_EQ(ekos::MessageBox(nullptr, u"Proceed now?", u"", c.buttons), c.result);
    EXPECT_TRUE(walk->Finish());
    std::string line(c.script);
    // Drops the script's newline, as the box's text follows on the same printed line. Quotes stay
    // as written in the step.
    line.pop_back();
    EXPECT_EQ(
        testing::internal::GetCapturedStdout(),
        (filtered ? std::string("walk: box: Something else\n") : std::string()) + "walk: " + line + ": Proceed now?\n");
  }
}

TEST_F(WalkScriptTest, AnswersEndTheProgramsBoxes) {
  // Boxes measured as in the dialogs' own suite, so that their buttons have a size.
  EkDrawerUsingStyle<EkDrawerToEkBitmap> measurer{nullptr, nullptr};
  EkTest::EkFontDouble font{4, 8};
  measurer.style = style;
  style->fonts[EkStdFont::Normal] = &font;
  style->fonts[EkStdFont::Bold] = &font;
  style->fonts[EkStdFont::Large3] = &font;
  style->typeDefaultSize[EkControlType::Button] = {40, 16};
  renderer.drawer = &measurer;
  const EkContentHandle text = EkContentHandle::FromText("Do you want to try anyway?", 8);
  enum Kind { Question, Error, Prompt };
  struct Case {
    const char* script;
    Kind kind;
    // Not read for Error, which gives no answer to compare; there the check is that the call
    // returns and the printed line matches.
    bool yes;  // the question's or the prompt's answer
  } cases[] = {
      {"answer yes\n", Question, true},
      {"answer no anyway\n", Question, false},
      // A question has no Escape: a close request ends it.
      {"answer cancel\n", Question, false},
      {"answer ok \"try anyway\"\n", Error, false},
      {"answer cancel\n", Error, false},
      {"answer ok anyway\n", Prompt, true},
      {"answer cancel\n", Prompt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    testing::internal::CaptureStdout();
    auto walk = Walk(c.script);
    // Made anew for each case, so an edit in one prompt cannot reach the next.
    EkString edited("the text");
    switch (c.kind) {
      case Question: EXPECT_EQ(EkAskQuestion(text), c.yes); break;
      case Error: EkShowError(text); break;
      case Prompt: EXPECT_EQ(EkAskText(text, edited, false), c.yes); break;
    }
    EXPECT_TRUE(walk->Finish());
    std::string line(c.script);
    line.pop_back();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "walk: " + line + ": Do you want to try anyway?\n");
  }

  // A box shot waits for the box that the program opens, and takes the box.
  testing::internal::CaptureStdout();
  // Both steps act on the same box: the shot leaves it open, and the answer then ends it.
  auto walk = Walk("shot asked box\nanswer yes\n");
  EXPECT_TRUE(EkAskQuestion(text));
  EXPECT_TRUE(walk->Finish());
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "walk: shot asked box\nwalk: answer yes: Do you want to try anyway?\n");
  const std::string png = EkTest::ReadHost(shots / "asked.png");
  ASSERT_GE(png.size(), 24u);
  // Bytes 1 to 3 of a PNG file spell its name, after one non-text byte. Unlike the window shot,
  // only the format is checked here, not the size.
  EXPECT_EQ(png.substr(1, 3), "PNG");
}

}  // namespace

// The documentation generator on the real window layer, in a scratch
// sysroot: the Help button's modifiers and file dialog, the page line by line
// and against its golden text, the pictures cut from the captured window and
// their goldens, hostile ids and help texts, leftovers beside the page and a
// failed page write.
#include "controls/ek_caption_button.h"
#include "core/ek_startup.h"
#include "os/ek_os_fault.h"
#include "tests/common/ek_golden.h"
#include "tests/integration/files_fixture.h"
#include "tests/support/ek_test_skin_windows.h"
#include "widgets/dialogs/ek_doc_generator.h"
#include "widgets/ek_button.h"
#include "widgets/ek_value_controls.h"
#include "widgets/ek_widgets_xml.h"
#include "widgets/files/ek_file_dialog.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace EkTest {
namespace {

namespace fs = std::filesystem;
// A namespace-scope object, so the widget startup steps are in place before the first fixture is
// set up and stay until the program ends.
EkStartupGlobals g_startup(EkWidgetsStartupSteps());

using Answer = DialogResponder::Answer;

// Searched for byte for byte in the generated page. The adjacent literals join with nothing
// between them, so the space that ends each piece is part of the expected text.
constexpr const char kParagraph[] =
    "<p>Here we will discuss the general properties of all application controls. As a most important rule you should "
    "note, that you can always use any question mark button or F1 key with mouse cursor at a specified control to get "
    "detailed information about what it does and how to use it. If the F1 key does not work, it is possible that some "
    "other application is using it, so please try holding Ctrl, Alt, Shift or any combination.</p>";

// std::getline drops the line feed, so a blank line becomes an empty string and a final line feed
// adds no extra element: "a\n\nb\n" gives "a", "", "b". The tests index the result by line
// position.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Returns paths relative to dir with their subfolders, such as "controls/app_level.png". The set
// makes the result independent of directory order, so two runs can be compared directly.
std::set<std::string> FilesBelow(const std::string& dir) {
  std::set<std::string> names;
  std::error_code ec;
  // With the error code, a folder that cannot be opened gives an empty set instead of an
  // exception, so a missing folder shows up as a failed comparison in the caller.
  for (const auto& e : fs::recursive_directory_iterator(dir, ec))
    if (e.is_regular_file()) names.insert(fs::relative(e.path(), dir).string());
  return names;
}

// Compares with tests/widgets/golden/<name>; EK_UPDATE_GOLDEN=1 rewrites it.
::testing::AssertionResult MatchesGoldenText(const std::string& actual, const std::string& name) {
  // The environment variable wins over the path compiled in, so a moved source tree can still be
  // tested.
  const char* root = std::getenv("EK_SOURCE_DIR");
  const std::string path = std::string(root != nullptr ? root : EK_SOURCE_DIR) + "/tests/widgets/golden/" + name;
  const char* update = std::getenv("EK_UPDATE_GOLDEN");
  // Only the exact value "1" rewrites. That mode returns success without comparing, so it says
  // nothing about whether the page was right.
  if (update != nullptr && std::string(update) == "1") {
    fs::create_directories(fs::path(path).parent_path());
    // The temporary stream closes at the end of this statement, before success is returned. Binary
    // mode here and in the read below keeps line feeds unchanged on both sides.
    std::ofstream(path, std::ios::binary) << actual;
    return ::testing::AssertionSuccess();
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return ::testing::AssertionFailure() << "no fixture " << path;
  std::stringstream expected;
  expected << in.rdbuf();
  if (expected.str() == actual) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << name << " differs; got:\n" << actual;
}

// Builds one small window for the tests: a panel holding two buttons, and beside it a tracker and
// a tiny control. Between them they cover the cases the generator tells apart: a control with a
// section and a picture, one with a heading only, and one without help text that appears through
// its kind. Tests change ids and help texts after SetUp and before Generate, which reads them as
// they are at that moment.
class DocGeneratorTest : public FilesFixture {
 protected:
  void SetUp() override {
    FilesFixture::SetUp();
    // This name becomes the page's title element, which the line by line test expects as
    // "Product".
    module.name = "Product";
    window = MakeTestWindow("app", 120, 80);
    window->SetFlag(EkControlFlag::autoSaveState, false);
    panel = Place<EkPanel>(window.get(), "panel", {10, 10, 69, 59}, true);
    panel->SetHelpText("The <name>Mixer</name> panel.");
    auto* one = Place<EkButton>(panel, "one", {4, 4, 43, 19}, EkContentHandle::FromText("One"));
    one->SetHelpText("<name>One</name> starts <b>one</b> thing.");
    auto* two = Place<EkButton>(panel, "two", {4, 24, 43, 39}, EkContentHandle::FromText("Two"));
    two->SetHelpText("Press <control>two</control> for <img icon=3> second.");
    // It gets no help text, so the page shows it only in the reference section, under its kind's
    // heading, with a picture below "controls/".
    tracker = Place<EkTracker>(window.get(), "level", {80, 10, 109, 21}, nullptr, false);
    // Corners are inclusive: 80 to 84 and 40 to 44 make 5 x 5 pixels. The tests rely on this being
    // too small for a picture of its own, so enlarging it changes the expected file sets.
    small = Place(window.get(), "dot", {80, 40, 84, 44});
    small->SetHelpText("<name>Dot</name> a dot.");
    window->Show(nullptr);
    Drain();
  }
  // The window goes first, while the base fixture is still set up. Left to the member's
  // destructor, it would be destroyed only after FilesFixture::TearDown had run.
  void TearDown() override {
    window.reset();
    FilesFixture::TearDown();
  }
  // Reads through the host folder d what Generate writes through the "D:" drive; both name the
  // same file.
  std::string Page(const std::string& name = "page.htm") { return ReadHost(d + "/" + name); }
  void Generate(EkControl* control = nullptr) {
    GenerateHtmlDocumentation(control != nullptr ? control : window.get(), "D:/page.htm");
  }

  // The only owner among these members. The three pointers below are borrowed and must not be used
  // once it is reset.
  std::unique_ptr<EkWindow> window;
  EkControl* panel = nullptr;
  EkControl* tracker = nullptr;
  EkControl* small = nullptr;
};

// Clicks Help three times: without modifiers, then with all three held and the file dialog
// cancelled, then with them held and the dialog confirmed. Each answer is queued before its click,
// because the dialog has already been answered when OnHelpButtonClick returns.
TEST_F(DocGeneratorTest, HelpButtonNeedsCtrlAltShiftAndTheDialogsOk) {
  // No modifiers: the help page, no file.
  responder.ExpectId("help", Answer::Key(Answer::Enter));
  window->OnHelpButtonClick();
  EXPECT_EQ(responder.Pending(), 0u);
  EXPECT_FALSE(Exists("page.htm"));

  // The keys stay down across both file dialogs. Letting one go between them would turn the next
  // click into a plain help request.
  for (uint32_t vk : {ekos::VK_CONTROL, ekos::VK_MENU, ekos::VK_SHIFT}) ekos::script::KeyDown(vk);
  Drain();
  std::string saveMode, filter;
  // Runs inside the open dialog before its button is pressed, and copies out what it sees, since
  // the dialog is not at hand after the click returns. The name is given as "page" without an
  // extension, yet the file expected at the end is "page.htm".
  const auto choose = [&](EkControl* w) {
    auto* dialog = static_cast<EkFileDialog*>(w);
    saveMode = dialog->saveMode ? "save" : "load";
    filter = dialog->GetFilterText(0).Utf8();
    dialog->SetPath("D:", false);
    dialog->SetFileName("page", false);
  };
  Answer cancel = Answer::ClickOn("cancel");
  cancel.first = choose;
  responder.ExpectId("generatedocumentation", cancel);
  window->OnHelpButtonClick();
  EXPECT_EQ(responder.Pending(), 0u);
  // A folder and a name had been chosen by now, so this shows that Cancel alone keeps the page
  // from being written.
  EXPECT_FALSE(Exists("page.htm"));
  EXPECT_EQ(saveMode, "save");
  EXPECT_EQ(filter, "HTM files (htm)");

  Answer ok = Answer::ClickOn("ok");
  ok.first = choose;
  responder.ExpectId("generatedocumentation", ok);
  window->OnHelpButtonClick();
  for (uint32_t vk : {ekos::VK_CONTROL, ekos::VK_MENU, ekos::VK_SHIFT}) ekos::script::KeyUp(vk);
  Drain();
  EXPECT_EQ(responder.Pending(), 0u);
  EXPECT_TRUE(Exists("page.htm"));
}

TEST_F(DocGeneratorTest, ThePageLineByLineThenItsGoldenAndPictures) {
  const FrozenTimedLooks frozen;  // the shots see no timer run
  // The content of this file is expected directly after the body tag. It has no line feed of its
  // own, which is why the next section's two line feeds give one end of line and one blank line.
  WriteHost(sysroot.Host("GENDOCINTRO.txt"), "X");
  Generate();
  const std::string page = Page();
  const std::vector<std::string> lines = Lines(page);
  // Stops the test before the indexed checks below, which would read past the end of a shorter
  // page.
  ASSERT_GT(lines.size(), 12u);
  EXPECT_EQ(lines[0], "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">");
  EXPECT_EQ(lines[1], "<?xml version=\"1.0\" encoding=\"utf-8\"?><html xmlns=\"http://www.w3.org/1999/xhtml\">");
  EXPECT_EQ(lines[2], "<head>");
  EXPECT_EQ(lines[3], "<title>Product</title>");
  EXPECT_EQ(lines[4], "<link rel=\"stylesheet\" href=\"styles.css\" type=\"text/css\" />");
  EXPECT_EQ(lines[5], "</head>");
  EXPECT_EQ(lines[6], "<body>");
  // The piece as it is, nothing added: the first section's line feeds follow.
  EXPECT_EQ(lines[7], "X");
  EXPECT_EQ(lines[8], "");
  EXPECT_EQ(lines[9], "<h1>app</h1>");
  EXPECT_EQ(lines[10], "<img src=\"images/app.png\" align=\"center\" />");
  // The position found here is also where the later search for the closing tags starts, so they
  // must come after the reference section and not merely somewhere in the page.
  const std::string reference =
      "\n\n\n\n<br /><h1>Control specification</h1><br />\n\n" + std::string(kParagraph) + "\n";
  const size_t at = page.find(reference);
  ASSERT_NE(at, std::string::npos);
  // The first and the last match must be the same one; a second Tracker heading would make the two
  // positions differ.
  EXPECT_EQ(page.find("<h2>Tracker</h2>"), page.rfind("<h2>Tracker</h2>"));
  EXPECT_NE(page.find("</ul>\n\n\n</body>\n</html>\n", at), std::string::npos);
  EXPECT_TRUE(page.ends_with("</body>\n</html>\n"));
  // The 5 x 5 control: a small heading, no picture.
  EXPECT_NE(page.find("\n\n<h3>Dot</h3>\n<p>\n<span class=\"name\">Dot</span> a dot.\n</p>"), std::string::npos);
  EXPECT_NE(page.find("for the second."), std::string::npos);
  EXPECT_TRUE(MatchesGoldenText(page, "gendoc_page.htm"));

  // An exact set, so an extra picture fails too: neither the two buttons nor the tiny control may
  // leave a file.
  EXPECT_EQ(FilesBelow(d + "/images"), (std::set<std::string>{"app.png", "app_panel.png", "controls/app_level.png"}));
  // The page text and the file names are checked on every display before this point; only the
  // pixel comparison is limited to the headless host.
  if (!ekos::script::IsHeadless()) GTEST_SKIP() << "headless desktop only";
  for (const char* name : {"app", "app_panel", "controls/app_level"}) {
    EkBitmap picture;
    ASSERT_TRUE(ReadPng(picture, d + "/images/" + name + ".png")) << name;
    std::string golden = std::string("gendoc_") + name;
    // Goldens lie in one flat folder: "controls/app_level" is compared with
    // "gendoc_controls_app_level".
    std::replace(golden.begin(), golden.end(), '/', '_');
    EXPECT_TRUE(MatchesGolden(picture, golden));
  }
}

TEST_F(DocGeneratorTest, SameIdPathsKindsOnceAndOwnedWindows) {
  // Two panels with one id path; three trackers.
  Place<EkPanel>(window.get(), "panel", {10, 62, 69, 75}, true);
  // Repeats the id of the first tracker, so a second picture of it would need the suffixed name
  // "app_level0.png".
  Place<EkTracker>(window.get(), "level", {80, 24, 109, 35}, nullptr, false);
  Place<EkTracker>(panel, "fine", {4, 44, 43, 55}, nullptr, false);
  Generate();
  std::set<std::string> files = FilesBelow(d + "/images");
  EXPECT_TRUE(files.count("app_panel.png") == 1 && files.count("app_panel0.png") == 1);
  EXPECT_NE(Page().find("<img src=\"images/app_panel0.png\" align=\"center\" />"), std::string::npos);
  EXPECT_EQ(Page().find("<h2>Tracker</h2>"), Page().rfind("<h2>Tracker</h2>"));
  // The first tracker met (depth first) pictures the kind.
  EXPECT_EQ(files.count("controls/app_panel_fine.png"), 1u);
  // Covers both the plain and the suffixed name. The tracker "fine" was added last but sits inside
  // the panel, which was placed before "level", so depth first it is met first and the other two
  // give no picture.
  EXPECT_EQ(files.count("controls/app_level.png") + files.count("controls/app_level0.png"), 0u);

  // A window with an owner: no reference section, no kind pictures.
  auto owned = MakeTestWindow("owned", 60, 40);
  owned->SetFlag(EkControlFlag::autoSaveState, false);
  Place<EkTracker>(owned.get(), "t", {4, 4, 40, 15}, nullptr, false);
  // Passing an owner is what drops the reference section; the window holds a tracker, so there
  // would otherwise be a kind to describe.
  owned->Show(window.get());
  Drain();
  GenerateHtmlDocumentation(owned.get(), "D:/owned.htm");
  const std::string page = Page("owned.htm");
  EXPECT_EQ(page.find("Control specification"), std::string::npos);
  EXPECT_NE(page.find("<h1>owned</h1>"), std::string::npos);
  EXPECT_TRUE(page.ends_with("</body>\n</html>\n"));
}

TEST_F(DocGeneratorTest, CaptionButtonsWithANameGetSectionsAndTheirPictures) {
  struct Case {
    const char* name;
    const char* help;
  } cases[] = {
      {"presets", "<name><img icon> Presets</name> opens the <img icon=1> list."},
      {"quiet", "no name, no section"},
      {"empty", "<name></name> skipped"},
  };
  // The three help texts differ only in the name: one filled in, one without the tag, one with an
  // empty tag. Just the first may lead to a section.
  for (const Case& c : cases) {
    auto* button = new EkCaptionButton(c.name);
    button->content = EkContentHandle::FromText("P");
    button->SetHelpText(c.help);
    panel->AddCaptionButton(button);
  }
  Generate();
  const std::string page = Page();
  // An image tag turns into the button's picture in the heading but into the word "the" in running
  // text. The help text already has "the" before its second image tag, so "the the list" is the
  // expected result.
  EXPECT_NE(page.find("\n<h3><img src=\"images/app_panel_presets.png\" /> Presets</h3>\n\n<p>\n<span "
                      "class=\"name\">the Presets</span> opens the the list.\n</p>"),
            std::string::npos)
      << page;
  EXPECT_EQ(page.find("no name"), std::string::npos);
  EXPECT_EQ(page.find("skipped"), std::string::npos);
  EkBitmap picture;
  ASSERT_TRUE(ReadPng(picture, d + "/images/app_panel_presets.png"));
  EXPECT_EQ(picture.width, 4);  // one character of the 4 x 8 font
  EXPECT_EQ(picture.height, 8);
}

// A picture in a title: the small control gets its picture inline only; the
// panel's inline and centred pictures are one file.
TEST_F(DocGeneratorTest, PicturesInTitlesAreMadeOncePerSection) {
  // The line by line test shows that this control normally has no picture; here the image tag in
  // its name is the sole reason for "app_dot.png".
  small->SetHelpText("<name><img icon> Dot</name>");
  panel->SetHelpText("<name><img icon>Mixer</name>");
  Generate();
  const std::string page = Page();
  EXPECT_NE(page.find("\n\n<h3><img src=\"images/app_dot.png\" /> Dot</h3>"), std::string::npos) << page;
  EXPECT_NE(page.find("\n\n<h2><img src=\"images/app_panel.png\" />Mixer</h2>\n"
                      "<img src=\"images/app_panel.png\" align=\"center\" />\n"),
            std::string::npos)
      << page;
  EXPECT_EQ(FilesBelow(d + "/images").count("app_panel0.png"), 0u);
}

TEST_F(DocGeneratorTest, HostileTextsStayText) {
  struct Case {
    const char* id;
    const char* help;
  } cases[] = {
      {"a\"><script>", "<script>alert(1)</script>"},
      {"amp", "Tom & Jerry"},
      {"title", "<name>x</p>y</name> body"},
      {"../../x", "<name>Up</name> <u>under</u> <i>it</i>"},
  };
  for (const Case& c : cases) {
    // All four panels take the same 9 x 9 place. They differ in id and help text, which is all
    // this test looks at.
    EkControl* control = Place<EkPanel>(panel, "", {50, 4, 58, 12}, true);
    control->id = EkString::FromUtf8(c.id);
    control->SetHelpText(EkString::FromUtf8(c.help));
  }
  window->id = EkString::FromUtf8("w\"><script>");  // the window's id is its heading
  Generate();
  // Every picture in "images".
  for (const auto& e : fs::recursive_directory_iterator(d))
    if (e.path().extension() == ".png") {
      // A search backwards from position 0 can match only at the very start, so this is a prefix
      // test: "images/a.png" gives 0, while "a.png" beside the page gives npos.
      EXPECT_EQ(fs::relative(e.path(), d).string().rfind("images/", 0), 0u) << e.path();
    }
  // The oracle: the elements the page holds, and the hostile texts as text.
  WriteHost(d + "/check.sh",
            "xmllint --html --xpath '//*' page.htm 2>/dev/null | grep -o '<[a-z][a-z0-9]*' | sort -u | tr '\\n' ' ' > "
            "elements.txt; xmllint --html --xpath 'string(//body)' page.htm 2>/dev/null > text.txt");
  // The script uses relative names, hence the change of folder. Its exit status is that of its
  // last command, the xmllint call that writes text.txt, so without xmllint the test stops here
  // instead of passing on an empty element list.
  ASSERT_EQ(std::system(("cd '" + d + "' && sh check.sh").c_str()), 0);
  std::istringstream elements(ReadHost(d + "/elements.txt"));
  // The names keep their leading bracket because grep matches it along with the name. Script is
  // not listed, so a script element that the parser finds in the page is reported by name.
  const std::set<std::string> allowed = {"<html", "<head", "<title", "<link", "<body", "<h1", "<h2",  "<h3", "<p",
                                         "<img",  "<span", "<br",    "<b",    "<i",    "<u",  "<div", "<ul", "<li"};
  for (std::string element; elements >> element;) EXPECT_EQ(allowed.count(element), 1u) << element;
  // The parser has already turned entities back into characters, so text that was escaped in the
  // page reads here exactly as it was set on the control.
  const std::string text = ReadHost(d + "/text.txt");
  for (const char* shown : {"w\"><script>", "<script>alert(1)</script>", "Tom & Jerry", "x</p>y"})
    EXPECT_NE(text.find(shown), std::string::npos) << shown;
}

TEST_F(DocGeneratorTest, LeftoversStayAndASecondRunWritesTheSameNames) {
  fs::create_directories(d + "/images");
  WriteHost(d + "/images/notes.txt", "mine");
  // A stale file under a name the run needs: it has to be reused, not avoided by writing
  // "app0.png". Number suffixes are meant for clashes within one run, as with two panels of the
  // same id.
  WriteHost(d + "/images/app.png", "old");
  Generate();
  const std::set<std::string> first = FilesBelow(d + "/images");
  EXPECT_EQ(ReadHost(d + "/images/notes.txt"), "mine");
  EXPECT_EQ(first.count("app0.png"), 0u);
  Generate();
  // The second run starts with all pictures of the first in place, so a generator that dodged
  // existing files would add suffixed names and change the set. The notes file is in both sets.
  EXPECT_EQ(FilesBelow(d + "/images"), first);
}

TEST_F(DocGeneratorTest, AFailedPageWriteKeepsThePreviousPageAndShowsTheError) {
  WriteHost(d + "/page.htm", "previous");
  std::string title;
  // Count the steps of a run once the folders exist, then fail the last (the
  // rename over the page).
  Generate();
  // A step number far out of reach, so the next run completes and only its steps are counted.
  ekos::FailWriteStep(1000000);
  Generate();
  const int64_t steps = ekos::WriteSteps();
  // The counted run replaced the page with a real one; the old content has to be back for the
  // check that the failing run leaves it alone.
  WriteHost(d + "/page.htm", "previous");
  EkControl* owner = nullptr;
  Answer enter = Answer::Key(Answer::Enter);
  // Reads the owner while the error box is up. Only the pointer is kept, to be compared with the
  // documented window afterwards.
  enter.first = [&](EkControl* box) { owner = box->ownerWindow; };
  responder.ExpectTitle(u"Error", enter);
  ekos::FailWriteStep(steps);
  Generate();
  EXPECT_EQ(responder.Pending(), 0u);
  EXPECT_EQ(ReadHost(d + "/page.htm"), "previous");
  EXPECT_NE(LastInfo().find("page.htm"), std::string::npos) << LastInfo();
  EXPECT_EQ(owner, window.get());
}

using DocGeneratorSkinTest = SkinWindowsTest;

// Through the built-in skin the window has a caption panel of its own: it is
// left out, and the pictures are cut from the skinned window.
TEST_F(DocGeneratorSkinTest, TheCaptionPanelIsLeftOutAndThePicturesMatch) {
  const FrozenTimedLooks frozen;  // the shots see no timer run
  // Declared before the window so that it is destroyed after it. This fixture brings no scratch
  // root of its own, and "C:/page.htm" ends up directly below this one.
  TempSysroot sysroot{"ek_gendoc"};
  auto window = MakeTestWindow("app", 120, 80);
  window->SetFlag(EkControlFlag::autoSaveState, false);
  window->SetHelpText("The <name>Mixer</name> window.");
  Place<EkPanel>(window.get(), "panel", {10, 10, 69, 59}, true)->SetHelpText("A panel.");
  Show(window.get());
  // Checks the premise first: without a caption panel among the children, the heading count below
  // would not show that one was left out.
  bool hasCaptionPanel = false;
  for (EkControl* child : window->children) hasCaptionPanel |= EkTexturedStyle::IsCaptionPanel(child);
  EXPECT_TRUE(hasCaptionPanel);
  GenerateHtmlDocumentation(window.get(), "C:/page.htm");
  const std::string page = ReadHost(sysroot.Host("page.htm"));
  // Cuts off the reference section so that its headings are not counted.
  std::string sections = page.substr(0, page.find("<br /><h1>Control specification"));
  size_t headings = 0;
  // Each section's heading follows a blank line, so the two line feeds are part of the pattern;
  // moving on by one character finds the next heading.
  for (size_t at = sections.find("\n\n<h"); at != std::string::npos; at = sections.find("\n\n<h", at + 1)) ++headings;
  EXPECT_EQ(headings, 2u) << page;  // the window and its panel
  EXPECT_EQ(FilesBelow(sysroot.Host("images")), (std::set<std::string>{"app.png", "app_panel.png"}));
  if (!ekos::script::IsHeadless()) GTEST_SKIP() << "headless desktop only";
  for (const char* name : {"app", "app_panel"}) {
    EkBitmap picture;
    ASSERT_TRUE(ReadPng(picture, sysroot.Host(std::string("images/") + name + ".png"))) << name;
    // The suffix keeps these goldens apart from those of the same window in the test style.
    EXPECT_TRUE(MatchesGolden(picture, std::string("gendoc_") + name + "_skin"));
  }
}

}  // namespace
}  // namespace EkTest

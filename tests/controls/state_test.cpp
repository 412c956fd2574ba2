// Control states: the base element (collapse, caption flags, maximised or
// placed windows fitted to the work area, children's sub-elements), the state
// rows shared by the standard controls, and the window-state file: its safe
// name, its writing in one step and its reading on realisation.
#include "controls/ek_caption_button.h"
#include "controls/ek_control.h"
#include "controls/ek_control_state.h"
#include "controls/ek_window.h"
#include "os/ek_os_fault.h"
#include "platform/ek_module.h"
#include "os/ek_os_files.h"
#include "streams/ek_xml_item.h"
#include "tests/common/ek_test_files.h"
#include "tests/support/ek_test_state.h"
#include "tests/support/ek_test_style.h"
#include "values/ek_value.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

using EkTest::EkTestControlHost;
using EkTest::RoundTripState;
using EkTest::SaveStateOf;

std::string HostOf(const EkString& logical) {
  std::string host;
  EXPECT_TRUE(ekos::HostPath(logical.Utf8(), &host));
  return host;
}

class StateTest : public ::testing::Test {
 protected:
  // A window of 400 x 300 at 100, 100 (its size also after realisation),
  // not centred.
  std::unique_ptr<EkWindow> MakeWindow(const char* id) {
    auto w = std::make_unique<EkWindow>(nullptr, id, id, 1);
    w->minClientSize = {400, 300};
    w->SetFlag(EkControlFlag::moveToScreenCenter, false);
    w->SetWindowPosition({100, 100, 499, 399});
    return w;
  }
  EkRect RectOf(EkControl* w) { return host.windowSystem.WindowOf(w).rect; }

  EkTestControlHost host;
};

TEST_F(StateTest, CollapseCaptionFlagsAndChildrenSubElements) {
  auto w = MakeWindow("w");
  w->SetFlag(EkControlFlag::saveWindowPosSize, false);
  auto* pinned = new EkCaptionButton("pinned");
  pinned->flags |= EkCaptionButton::SavedWithState;
  pinned->ownFlag = 1;
  w->AddCaptionButton(pinned);
  w->AddCaptionButton(new EkCaptionButton("notsaved"));
  auto* plain = new EkPanel(w.get(), "plain", false);
  auto* folded = new EkPanel(w.get(), "twin", false);
  folded->SetFlag(EkControlFlag::collapsable, true);
  folded->SetFlag(EkControlFlag::collapsed, true);
  auto* twin = new EkPanel(w.get(), "twin", false);  // same id, nothing of its own
  auto* skipped = new EkPanel(w.get(), "skipped", false);
  skipped->SetFlag(EkControlFlag::collapsable, true);
  skipped->SetFlag(EkControlFlag::enableSaveState, false);
  (void)plain;

  // Caption flags do not make the answer; the folded child's sub-element
  // survives its twin's "nothing to keep".
  EkTest::SavedState saved = SaveStateOf(*w);
  EXPECT_TRUE(saved.answer);
  EXPECT_EQ(saved.Text(), "<ControlState pinned=\"1\"><twin collapsed=\"1\"/></ControlState>");

  // Both twins load from the shared sub-element; the caption flag comes back.
  folded->SetFlag(EkControlFlag::collapsed, false);
  twin->SetFlag(EkControlFlag::collapsable, true);
  pinned->ownFlag = 0;
  w->LoadState(*saved.element);
  EXPECT_TRUE(folded->GetFlag(EkControlFlag::collapsed));
  EXPECT_TRUE(twin->GetFlag(EkControlFlag::collapsed));
  EXPECT_EQ(pinned->ownFlag, 1);
  EXPECT_EQ(pinned->assign, 1);

  // Without saveSubControlState: the caption flag is written, never read back,
  // and no child is saved. A collapsable control without "collapsed" expands.
  w->SetFlag(EkControlFlag::saveSubControlState, false);
  EkTest::SavedState flat = SaveStateOf(*w);
  EXPECT_FALSE(flat.answer);
  EXPECT_EQ(flat.Text(), "<ControlState pinned=\"1\"/>");
  pinned->ownFlag = 0;
  w->LoadState(*flat.element);
  EXPECT_EQ(pinned->ownFlag, 0);
  EkXmlItem empty(nullptr, "x");
  folded->LoadState(empty);
  EXPECT_FALSE(folded->GetFlag(EkControlFlag::collapsed));

  // A bound outside flag takes the low 8 bits; a missing attribute keeps it.
  uint8_t outside = 0;
  pinned->flagPointer = &outside;
  w->SetFlag(EkControlFlag::saveSubControlState, true);
  EkXmlItem state(nullptr, "ControlState");
  state.SetAttribute("pinned", "258");
  w->LoadState(state);
  EXPECT_EQ(outside, 2);
  outside = 7;
  w->LoadState(empty);
  EXPECT_EQ(outside, 1);  // default "1" for a set flag
}

TEST_F(StateTest, MaximisedWindowSavesOnlyTheFlag) {
  auto w = MakeWindow("w");
  w->ShowWindowTree();
  w->SetFlag(EkControlFlag::resizableX, true);
  w->MaximizeWindow();
  EkTest::SavedState saved = SaveStateOf(*w);
  EXPECT_TRUE(saved.answer);
  EXPECT_EQ(saved.Text(), "<ControlState maximized=\"1\"/>");

  // A position left from an earlier save goes.
  w->RestoreWindow();
  saved.element->SetAttribute("maximized", "1");
  w->SaveState(*saved.element);
  EXPECT_FALSE(saved.element->HasAttribute("maximized"));
  EXPECT_EQ(saved.element->GetAttribute("windowposx"), "100");

  auto other = MakeWindow("other");
  other->ShowWindowTree();
  other->SetFlag(EkControlFlag::resizableX, true);
  EkXmlItem maximised(nullptr, "ControlState");
  maximised.SetAttribute("maximized", "1");
  maximised.SetAttribute("windowposx", "700");
  other->LoadState(maximised);
  EXPECT_TRUE(other->IsWindowMaximized());
  EXPECT_TRUE(other->GetFlag(EkControlFlag::positionRestored));
  EXPECT_EQ(host.windowSystem.WindowOf(other.get()).restoreRect.left, 100);
}

TEST_F(StateTest, SavedRectangleIsFittedToTheNearestWorkArea) {
  struct Case {
    EkRect work;                  // the second monitor's work area (the first is 0..1919 x 0..1079)
    int32_t x, y, width, height;  // saved
    bool restored;
    EkRect expected;
  };
  const EkRect primary{0, 0, 1919, 1079}, secondary{1920, 0, 3839, 1079};
  const Case cases[] = {
      {secondary, -5000, 100, 400, 300, false, {100, 100, 499, 399}},
      {secondary, 100, -5000, 400, 300, false, {100, 100, 499, 399}},
      {secondary, 1800, 100, 400, 300, true, {1520, 100, 1919, 399}},
      {secondary, -100, -50, 400, 300, true, {0, 0, 399, 299}},
      {secondary, 10, 20, 2500, 1500, true, {0, 0, 1919, 1079}},
      // On the second monitor: a rectangle ending at 3840 is moved in, not ignored.
      {secondary, 3500, 100, 341, 300, true, {3499, 100, 3839, 399}},
      {secondary, 4900, 100, 800, 300, true, {3040, 100, 3839, 399}},
      {secondary, 100, 100, 0, 300, false, {100, 100, 499, 399}},
      {secondary, 5800, 100, 400, 300, false, {100, 100, 499, 399}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    host.windowSystem.monitors = {{primary, primary}, {c.work, c.work}};
    auto w = MakeWindow("w");
    EkXmlItem state(nullptr, "ControlState");
    state.SetAttributeInteger("windowposx", c.x);
    state.SetAttributeInteger("windowposy", c.y);
    state.SetAttributeInteger("windowsizex", c.width);
    state.SetAttributeInteger("windowsizey", c.height);
    w->LoadState(state);
    EXPECT_EQ(w->GetFlag(EkControlFlag::positionRestored), c.restored);
    EkRect r = RectOf(w.get());
    EXPECT_EQ((std::vector<int32_t>{r.left, r.top, r.right, r.bottom}),
              (std::vector<int32_t>{c.expected.left, c.expected.top, c.expected.right, c.expected.bottom}));
  }
  // Numbers that do not fit, and no saved position at all.
  host.windowSystem.monitors = {{primary, primary}};
  auto w = MakeWindow("w");
  EkXmlItem huge(nullptr, "ControlState");
  huge.SetAttribute("windowposx", "99999999999999999999");
  huge.SetAttribute("windowsizex", "-99999999999");
  w->LoadState(huge);
  EXPECT_FALSE(w->GetFlag(EkControlFlag::positionRestored));
  huge.SetAttribute("windowposx", "2147483647");
  w->LoadState(huge);
  EXPECT_FALSE(w->GetFlag(EkControlFlag::positionRestored));
}

TEST_F(StateTest, CollapsedWindowIsPlacedWithItsCaptionSize) {
  host.style.captionSize = {0, 24};
  auto w = MakeWindow("w");
  w->SetFlag(EkControlFlag::collapsed, true);
  EkXmlItem state(nullptr, "ControlState");
  state.SetAttribute("windowposx", "200");
  state.SetAttribute("windowposy", "150");
  state.SetAttribute("windowsizex", "500");
  state.SetAttribute("windowsizey", "400");
  w->LoadState(state);
  EkRect r = RectOf(w.get());
  EXPECT_EQ((std::vector<int32_t>{r.left, r.top, r.right, r.bottom}), (std::vector<int32_t>{200, 150, 699, 173}));
  EXPECT_EQ(w->sizey, 400);
}

TEST_F(StateTest, StandardRows) {
  struct Named : EkStorable {
    Named(const char* n, const char* t) : text(t) { name_ = n; }
    EkString ToText() const override { return text; }
    void FromText(const EkString& t) override { text = t; }
    bool ResetToDefault() override {
      text = "default";
      return true;
    }
    EkString text;
  };
  // A tracker's second value goes to "MaxValue"; the answer is the values'.
  Named low("value", "3"), high("value", "9");
  EkXmlItem item(nullptr, "t");
  EXPECT_TRUE(EkSaveValueState(item, false, &low, &high));
  EXPECT_EQ(EkTest::StateText(item), "<t value=\"3\"><MaxValue value=\"9\"/></t>");
  EkXmlItem none(nullptr, "n");
  EXPECT_TRUE(EkSaveValueState(none, true, nullptr, nullptr));
  low.text = high.text = "0";
  EkLoadValueState(item, &low, &high);
  EXPECT_EQ(low.text, "3");
  EXPECT_EQ(high.text, "9");
  EkXmlItem bare(nullptr, "b");
  EkLoadValueState(bare, &low, &high);
  EXPECT_EQ(high.text, "default");

  // A 3-row, 2-column splitter.
  double rows[3] = {0.25, 0.5, 0.75}, columns[2] = {0.3, 0.6};
  EkXmlItem split(nullptr, "s");
  EkSaveSplitState(split, rows, 3, columns, 2);
  EXPECT_EQ(EkTest::StateText(split),
            "<s columns0=\"0.300000\" columns1=\"0.600000\" row0=\"0.250000\" row1=\"0.500000\" row2=\"0.750000\"/>");
  double rows4[4] = {0, 0, 0, 0.9}, columns1[1] = {0};
  EkLoadSplitState(split, rows4, 4, columns1, 1);
  EXPECT_EQ(rows4[2], 0.75);
  EXPECT_EQ(rows4[3], 0.9);  // not saved: kept
  EXPECT_EQ(columns1[0], 0.3);
  // Damaged sizes are ignored.
  for (const char* bad : {"-1", "nan", "inf", "1e400"}) {
    split.SetAttribute("row0", bad);
    double kept[1] = {7.5};
    EkLoadSplitState(split, kept, 1, columns1, 0);
    EXPECT_EQ(kept[0], 7.5) << bad;
  }

  // Scroll bar (integers) and zoomer (doubles).
  EkXmlItem range(nullptr, "r");
  EkSaveRangeState(range, {0, 100, 40, 10}, true);
  EXPECT_EQ(EkTest::StateText(range), "<r ekmax=\"100\" ekmin=\"0\" pagesize=\"10\" pos=\"40\"/>");
  range.SetAttribute("pos", "55");
  EkRangeState back = EkLoadRangeState(range, {}, true);
  EXPECT_EQ(back.position, 55);
  EXPECT_EQ(back.maximum, 100);
  EkXmlItem zoom(nullptr, "z");
  EkSaveRangeState(zoom, {0.5, 2.0, 1.25, 0.5}, false);
  EXPECT_EQ(zoom.GetAttribute("pos"), "1.250000");
  EXPECT_EQ(EkLoadRangeState(zoom, {}, false).position, 1.25);
}

class StateFileTest : public StateTest {
 protected:
  EkTest::StateFileModule module{"TestApp"};
};

TEST_F(StateFileTest, FileNameIsSafeAndInsideTheDataFolder) {
  const std::pair<const char*, const char*> cases[] = {
      {"Settings", "Settings.winstate"},    {"../x", "___x.winstate"},           {"..", "__.winstate"},
      {"a/b\\c:d e", "a_b_c_d_e.winstate"}, {"Setup-1_x", "Setup-1_x.winstate"},
  };
  for (const auto& [id, name] : cases) {
    auto w = MakeWindow(id);
    EkString path = w->GetStateFilePath();
    EXPECT_EQ(path, module.FilePath(name)) << id;
  }

  auto w = MakeWindow("Settings");
  w->SetFlag(EkControlFlag::collapsable, true);
  EXPECT_FALSE(w->SaveStateFile());
  std::string text = EkTest::ReadHost(HostOf(module.FilePath("Settings.winstate")));
  EXPECT_EQ(text,
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<ControlState collapsed=\"0\" windowposx=\"100\" "
            "windowposy=\"100\" windowsizex=\"400\" windowsizey=\"300\"/>\n")
      << text;
  // Nested elements are indented with tabs.
  new EkPanel(w.get(), "panel", false);
  w->children[0]->SetFlag(EkControlFlag::collapsable, true);
  EXPECT_FALSE(w->SaveStateFile());
  text = EkTest::ReadHost(HostOf(module.FilePath("Settings.winstate")));
  EXPECT_NE(text.find("\n\t<panel collapsed=\"0\"/>\n"), std::string::npos) << text;
}

// A program that keeps no state between runs removes what it wrote, then the
// data folder and the maker's folder (and below a system root the folders up
// to it) when nothing else is in them.
TEST_F(StateFileTest, WrittenFilesAndEmptyFoldersAreRemoved) {
  const std::string data = HostOf(module.DataPath());
  const std::string maker = std::filesystem::path(data).parent_path().string();
  for (const bool foreign : {true, false}) {
    SCOPED_TRACE(foreign ? "a foreign file stays" : "nothing else");
    if (foreign) EkTest::WriteHost(data + "/other.winstate", "not written by this run");
    auto a = MakeWindow("A");
    auto b = MakeWindow("B");
    EXPECT_FALSE(a->SaveStateFile());
    EXPECT_FALSE(b->SaveStateFile());
    EXPECT_FALSE(a->SaveStateFile());
    EkRemoveWrittenStateFiles();
    EkModule::RemoveDataFolderWhenEmpty("TestApp");
    EXPECT_FALSE(std::filesystem::exists(data + "/A.winstate"));
    EXPECT_FALSE(std::filesystem::exists(data + "/B.winstate"));
    EXPECT_EQ(std::filesystem::exists(data + "/other.winstate"), foreign);
    EXPECT_EQ(std::filesystem::exists(maker), foreign);
    // In a fresh system root the user's data folders above go too.
    EXPECT_EQ(std::filesystem::is_empty(module.sysroot.Root()), !foreign);
    std::filesystem::remove(data + "/other.winstate");
  }
}

TEST_F(StateFileTest, RealisationReadsTheFileOnceAndClosingWritesIt) {
  host.windowSystem.monitors = {{{0, 0, 1919, 1079}, {0, 0, 1919, 1079}}};
  {
    auto w = MakeWindow("main");
    w->ShowWindowTree();
    w->SetWindowPosition({300, 200, 699, 499});
    w->HideWindowTree();
  }
  // The restored window is not centred.
  auto w = MakeWindow("main");
  w->SetFlag(EkControlFlag::moveToScreenCenter, true);
  w->ShowWindowTree();
  EXPECT_TRUE(w->GetFlag(EkControlFlag::stateLoaded));
  EXPECT_TRUE(w->GetFlag(EkControlFlag::positionRestored));
  EXPECT_EQ(RectOf(w.get()).left, 300);
  EXPECT_EQ(RectOf(w.get()).top, 200);

  // Without a file the window is centred.
  auto fresh = MakeWindow("fresh");
  fresh->SetFlag(EkControlFlag::moveToScreenCenter, true);
  fresh->ShowWindowTree();
  EXPECT_FALSE(fresh->GetFlag(EkControlFlag::positionRestored));
  EXPECT_EQ(RectOf(fresh.get()).left, 1919 / 2 - 400 / 2);

  // Only success saves: result 2 writes nothing, 1 writes the file.
  for (int32_t result : {2, 1}) {
    auto dialog = MakeWindow("dialog");
    dialog->SetFlag(EkControlFlag::saveStateOnSuccess, true);
    dialog->ShowWindowTree();
    dialog->modalResult = result;
    dialog->HideWindowTree();
    EXPECT_EQ(std::filesystem::exists(HostOf(module.FilePath("dialog.winstate"))), result == 1);
  }
}

TEST_F(StateFileTest, FailuresAnswerTrueAndApplyNothing) {
  auto w = MakeWindow("w");
  w->SetFlag(EkControlFlag::collapsable, true);
  const std::string host = HostOf(module.FilePath("w.winstate"));
  EXPECT_TRUE(w->LoadStateFile());  // missing

  for (const char* bad : {"", "not xml at all", "<ControlState collapsed=\"1\"><child>",
                          "<ControlState collapsed=\"1\" windowposx=\"5\""}) {
    EkTest::WriteHost(host, bad);
    EXPECT_TRUE(w->LoadStateFile()) << bad;
    EXPECT_FALSE(w->GetFlag(EkControlFlag::collapsed)) << bad;
    EXPECT_EQ(RectOf(w.get()).left, 100) << bad;
  }
  // Any root name is read.
  EkTest::WriteHost(host, "<Other collapsed=\"1\"/>");
  EXPECT_FALSE(w->LoadStateFile());
  EXPECT_TRUE(w->GetFlag(EkControlFlag::collapsed));

  // Unwritable: a directory stands where the file goes.
  std::filesystem::remove(host);
  std::filesystem::create_directory(host);
  EXPECT_TRUE(w->SaveStateFile());
  std::filesystem::remove(host);

  // Interrupted at every step, a save leaves the previous file whole.
  EXPECT_FALSE(w->SaveStateFile());
  const std::string before = EkTest::ReadHost(host);
  w->SetFlag(EkControlFlag::collapsed, false);
  int64_t step = 1;
  for (; step < 100; ++step) {
    ekos::FailWriteStep(step);
    bool failed = w->SaveStateFile();
    ekos::FailWriteStep(0);
    if (!failed) break;
    EXPECT_EQ(EkTest::ReadHost(host), before) << step;
  }
  EXPECT_GT(step, 1);
  EXPECT_NE(EkTest::ReadHost(host), before);
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(host).parent_path()))
    EXPECT_EQ(entry.path().filename(), "w.winstate");
}

TEST_F(StateTest, WithoutAModuleNothingIsWritten) {
  auto w = MakeWindow("w");
  EXPECT_TRUE(w->SaveStateFile());
  EXPECT_TRUE(w->LoadStateFile());
}

}  // namespace

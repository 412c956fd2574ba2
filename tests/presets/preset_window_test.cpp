// The preset window on the headless host: construction from the presets
// file, the list of the selected folder and the buttons' states, selecting
// the manager's preset, loading, saving, read-only windows over damaged
// files, deep folders and a golden of the whole window.
#include "presets/ek_preset_manager.h"

#include "core/ek_exception.h"
#include "core/ek_file_system.h"
#include "controls/ek_measuring_drawer.h"
#include "os/ek_os_fault.h"
#include "raster/ek_drawer_style.h"
#include "raster/ek_system_event.h"
#include "tests/common/ek_font_double.h"
#include "tests/common/ek_golden.h"
#include "tests/presets/preset_fixtures.h"
#include "tests/presets/preset_window_fixture.h"
#include "tests/support/ek_test_place.h"
#include "tests/support/ek_test_state.h"
#include "tests/support/ek_test_style.h"
#include "widgets/ek_button.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

using EkPresetTest::PresetFiles;
using namespace EkPresetTest::WindowFixture;

// Drives the window through the fixture: a test puts bytes into the presets file where it needs
// them, sets the manager's preset if that matters, and calls Open, which clears the recorded style
// calls, opens the window and drains the event queue. Clicks, keys and folder selections only take
// effect once the queue has been processed, so the checks come after that. The manager holds the
// one open window in presetWindow, and a further Open deletes it, so a pointer from an earlier
// Open must not be used again. Results are read from the window's lists and buttons, from what the
// kind recorded, and from the file's bytes.
constexpr int32_t kEnter = 13;

TEST_F(PresetWindowTest, MissingOrEmptyFileShowsTheRootOnly) {
  // The null entry has to come first: it writes nothing, so the first pass runs with no file at
  // all, while the later ones find a file of zero bytes and one of blanks.
  for (const char* bytes : std::initializer_list<const char*>{nullptr, "", " \n "}) {
    if (bytes != nullptr) files.Write("StepSequence", bytes);
    Window* w = Open();
    EXPECT_EQ(w->GetID().Utf8(), "StepSequencepresets");
    EXPECT_TRUE(w->rootFolder->children.IsEmpty());
    EXPECT_EQ(w->folderTree->GetSelected(), w->rootFolder);
    EXPECT_EQ(w->presetList->GetItemCount(), 0);
    // The root can be neither renamed nor deleted, and without a row there is nothing to load,
    // replace or delete.
    EXPECT_EQ(Enabled(w), "fadd export import padd");
    EXPECT_FALSE(w->IsReadOnly());
    EXPECT_TRUE(ErrorBoxes().empty());
    EXPECT_EQ(w->presetList->minClientSize.width, 150);
    EXPECT_EQ(w->presetList->minClientSize.height, 300);
    EXPECT_FALSE(w->presetLoad->GetFlag(EkControlFlag::tabStop));
  }
}

TEST_F(PresetWindowTest, ScrollBarsShowOnlyForMoreRowsThanTheViewHolds) {
  struct Case {
    const char* name;
    int presets, folders;
    bool listBar, treeBar;
  };
  // Each long case overfills one view only, so a bar switched on by the other view's rows would be
  // noticed. Sixty folders at 16 pixels a row need 960 pixels.
  const Case cases[] = {
      {"a few of each", 2, 2, false, false},
      {"many presets", 300, 2, true, false},
      {"many folders", 2, 60, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string folders;
    for (int i = 0; i < c.folders; ++i) folders += "<Directory Name='F" + std::to_string(i) + "'/>";
    files.Write("StepSequence", Doc(Presets("p", c.presets) + folders));
    Window* w = Open();
    // The right edge of clientRect is the last pixel inside, hence the + 1 in the width check: a
    // view 150 pixels wide with a bar 10 wide leaves 140 for its rows.
    const std::tuple<EkControl*, EkScrollBar*, bool> views[] = {{w->presetList, w->presetList->scrollBar, c.listBar},
                                                                {w->folderTree, w->folderTree->scrollBar, c.treeBar}};
    for (const auto& [view, scrollBar, shown] : views) {
      EXPECT_EQ(scrollBar->GetFlag(EkControlFlag::visible), shown) << view->GetID().Utf8();
      // Without a bar the rows take the view's whole width.
      EXPECT_EQ(view->clientRect.right - view->clientRect.left + 1, view->sizex - (shown ? scrollBar->sizex : 0));
    }
  }
}

TEST_F(PresetWindowTest, RowsAndButtonsFollowTheSelectedFolder) {
  // MakePresetText refuses the second preset, which has no name, and the third, which is declined,
  // so two of the root's four presets become rows. The first F holds only G, the second holds f2.
  files.Write("StepSequence",
              Doc("<preset name='a'/><preset/><preset name='declined' declined='1'/><preset name='longer name'/>"
                  "<Directory Name='F'><Directory Name='G'><preset name='g'/></Directory></Directory>"
                  "<Directory Name='F'><preset name='f2'/></Directory>"));
  Window* w = Open();
  // Only the folder's own presets, no unnamed or declined ones.
  EXPECT_EQ(Rows(w), (std::vector<std::string>{"a", "longer name"}));
  // Opening already selects a row, which is why load, replace and delete are on without a click.
  EXPECT_EQ(Enabled(w), "fadd export import load padd replace pdelete");
  // Column width: the widest content plus 10.
  int32_t widest = 0;
  {
    EkMeasuringDrawer measure(w);
    for (int32_t i = 0; i < w->presetList->GetItemCount(); ++i) {
      EkContentHandle c = w->presetList->GetItemAt(i)->content;
      int32_t width = 0, height = 0;
      c->GetSize(c, measure.Get(), width, height);
      widest = std::max(widest, width);
      EXPECT_NE(c->textAlignment & 0x10, 0);
    }
  }
  // Eleven characters at the font double's 4 pixels give 44, so the column must be 54 wide.
  EXPECT_EQ(widest, 11 * 4);  // "longer name"
  EXPECT_EQ(w->presetList->columnWidth, widest + 10);
  EXPECT_TRUE(w->presetList->HasListFlag(EkListBox::ComputeColumnCount));

  // A folder whose presets all lie in a sub-folder.
  SelectFolder(w, Folder(w, {0}));
  EXPECT_TRUE(Rows(w).empty());
  // Rename and delete of folders come on because this is not the root, while the buttons that need
  // a row go off with the empty list.
  EXPECT_EQ(Enabled(w), "fadd rename fdelete export import padd");
  // Two folders of one name list their own presets.
  SelectFolder(w, Folder(w, {1}));
  EXPECT_EQ(Rows(w), std::vector<std::string>{"f2"});
  SelectFolder(w, Folder(w, {0, 0}));
  EXPECT_EQ(Rows(w), std::vector<std::string>{"g"});
  SelectFolder(w, w->rootFolder);
  EXPECT_EQ(Enabled(w), "fadd export import load padd replace pdelete");
}

TEST_F(PresetWindowTest, TheSelectedRowIsKeptWhereItExists) {
  files.Write("StepSequence", Doc(Presets("r", 10) + "<Directory Name='three'>" + Presets("t", 3) +
                                  "</Directory><Directory Name='eight'>" + Presets("e", 8) + "</Directory>"));
  Window* w = Open();
  // Row 4 does not exist in the folder with three rows, numbered 0 to 2, so the selection falls
  // back to row 0. The folder with eight rows has it and keeps it.
  w->presetList->SetSelectedItem(4, false);
  SelectFolder(w, Folder(w, {0}));
  EXPECT_EQ(w->presetList->current, 0);
  SelectFolder(w, w->rootFolder);
  // The visit to the short folder reset the selection, so row 4 has to be chosen again before the
  // second move.
  w->presetList->SetSelectedItem(4, false);
  SelectFolder(w, Folder(w, {1}));
  EXPECT_EQ(w->presetList->current, 4);
  EXPECT_EQ(Rows(w)[4], "e4");
}

TEST_F(PresetWindowTest, TheManagersPresetIsSelectedWhenValid) {
  files.Write("StepSequence", PresetFiles::FolderDocument("StepSequence"));  // A, F(B, G(C), D), E
  struct Case {
    int32_t index;
    const char* folder;
    const char* row;
  };
  // Indexes count presets over the whole file in tree order: A 0, B 1, C 2, D 3, E 4. So 2 leads
  // into G and 3 back out to F, while -1 and 5 lie outside the range and give the root with its
  // first row.
  for (const Case& c : {Case{2, "G", "C"}, Case{3, "F", "D"}, Case{0, "", "A"}, Case{-1, "", "A"}, Case{5, "", "A"}}) {
    manager.currentPreset = c.index;
    Window* w = Open();
    EXPECT_EQ(w->folderTree->GetSelected()->name.Utf8(), c.folder) << c.index;
    EXPECT_EQ(w->PresetOfRow(w->presetList->current)->GetAttribute("name").Utf8(), c.row) << c.index;
  }
}

TEST_F(PresetWindowTest, TheWindowStateRestoresFolderThenRowUnlessThePresetIsKnown) {
  EkTest::StateFileModule module{"TestApp"};
  files.Write("StepSequence", PresetFiles::FolderDocument("StepSequence"));  // A, F(B, G(C), D), E
  Window* w = Open();
  SelectFolder(w, Folder(w, {0}));
  w->presetList->SetSelectedItem(1, false);  // D
  // The state has to be on disk before the loop, because the openings there take the folder and
  // the row from it.
  w->HideWindowTree();
  ASSERT_TRUE(EkFileSystem::Exists(module.FilePath("StepSequencepresets.winstate")));

  struct Case {
    int32_t index;
    const char* folder;
    const char* row;
  };
  // With -1 and 5 no preset is known, so the saved folder F and its row 1 apply: F's own presets
  // are B and D, as C belongs to G. The valid indexes 4 and 2 override the saved state.
  for (const Case& c : {Case{-1, "F", "D"}, Case{5, "F", "D"}, Case{4, "", "E"}, Case{2, "G", "C"}}) {
    manager.currentPreset = c.index;
    w = Open();
    EXPECT_EQ(w->folderTree->GetSelected()->name.Utf8(), c.folder) << c.index;
    EXPECT_EQ(w->PresetOfRow(w->presetList->current)->GetAttribute("name").Utf8(), c.row) << c.index;
    // Nothing may be left pending once Open has drained the queue, whichever way the selection was
    // decided.
    EXPECT_EQ(w->pendingPreset, nullptr);
  }
}

TEST_F(PresetWindowTest, DoubleClickEnterAndLoadApplyTheSamePreset) {
  files.Write("StepSequence", PresetFiles::FolderDocument("StepSequence"));
  Window* w = Open();
  SelectFolder(w, Folder(w, {0}));
  w->presetList->SetSelectedItem(1, false);  // D, fourth in the whole file
  w->presetList->OnEvent(EkTest::MakeEvent(EkSystemEvent::KeyDown, 0, 0, kEnter));
  host.queue.ProcessEvents();
  // The double click is posted rather than called, so it reaches its handler through the queue.
  w->presetList->OnDoubleClick.Post(host.GetEventProcessor(), EkOnClickParams{nullptr, w->presetList, 5, 5});
  host.queue.ProcessEvents();
  w->presetLoad->OnClick(0, 0);
  host.queue.ProcessEvents();
  // The kind records a name per LoadPreset call, so three equal entries mean that each of the
  // three ways loaded the preset exactly once.
  EXPECT_EQ(kind.read, (std::vector<std::string>{"D", "D", "D"}));
  // The row within F is 1, but the manager stores the position in the whole file: after A, B and
  // C, D is 3.
  EXPECT_EQ(manager.currentPreset, 3);
  EXPECT_TRUE(ErrorBoxes().empty());
}

TEST_F(PresetWindowTest, ADamagedPackedPresetShowsAnErrorAndTheWindowStays) {
  // The preset already counts as packed, so opening does not pack it again. ZZ holds no
  // hexadecimal digits, which comes out when loading tries to unpack it.
  files.Write("StepSequence", Doc("<preset name='x' compressed='1'>ZZ</preset>"));
  Window* w = Open();
  // Set after opening so that it plays no part in the selection. It differs from the loaded
  // preset's index 0, so a failed load that stored its index would show.
  manager.currentPreset = 7;
  w->presetLoad->OnClick(0, 0);
  host.queue.ProcessEvents();
  EXPECT_EQ(ErrorBoxes().size(), 1u);
  EXPECT_TRUE(kind.read.empty());
  EXPECT_EQ(manager.currentPreset, 7);
  EXPECT_EQ(manager.presetWindow, w);
}

TEST_F(PresetWindowTest, OpeningPacksNamedPresetsAndKeepsUnnamedFiles) {
  files.Write("StepSequence", Doc("<preset name='a' v='1'/>"));
  Open();
  EXPECT_NE(files.Read("StepSequence").find("compressed="), std::string::npos);
  // The packing walk stops with 0 at the first preset, which has no name. The named one behind it
  // stays plain, nothing is saved, and the file keeps its bytes.
  const std::string unnamed = Doc("<preset v='1'/><preset name='b'/>");
  files.Write("StepSequence", unnamed);
  Open();
  EXPECT_EQ(files.Read("StepSequence"), unnamed);
}

// The file lives in the application's data folder; one at the old place, the
// user's data folder itself, is read until the first save writes the new one,
// and is never changed.
TEST_F(PresetWindowTest, TheFileMovesIntoTheApplicationsFolderAndTheNewOneWins) {
  // With the module in place the manager has an application folder of its own. Without one,
  // GetPresetsPath is the very file that files writes, and old and new place could not be told
  // apart.
  EkTest::StateFileModule module{"TestApp"};
  const std::string newPath = module.FilePath("StepSequencepresets.xml").Utf8();
  EXPECT_EQ(manager.GetPresetsPath().Utf8(), newPath);
  EXPECT_EQ(manager.GetOldPresetsPath().Utf8(), files.Path("StepSequence"));
  const std::string old = Doc(Presets("old", 2));
  files.Write("StepSequence", old);
  ASSERT_FALSE(EkFileSystem::Exists(EkString::FromUtf8(newPath)));
  Window* w = Open();  // opening packs and saves
  EXPECT_EQ(Rows(w), (std::vector<std::string>{"old0", "old1"}));
  ASSERT_TRUE(EkFileSystem::Exists(EkString::FromUtf8(newPath)));
  EXPECT_EQ(files.Read("StepSequence"), old);

  // Both files exist now. Three stale presets against two old ones tell which file was read.
  files.Write("StepSequence", Doc(Presets("stale", 3)));
  w = Open();
  EXPECT_EQ(Rows(w), (std::vector<std::string>{"old0", "old1"}));
}

TEST_F(PresetWindowTest, OpeningAgainDeletesTheFirstWindow) {
  Window* first = Open();
  (void)first;
  // From here on first points to a deleted window. The proof is the recorded release call, which
  // belongs to this opening because Open clears the earlier calls when it starts.
  Window* second = Open();
  EXPECT_EQ(manager.presetWindow, second);
  EXPECT_TRUE(std::any_of(host.style.calls.begin(), host.style.calls.end(),
                          [](const std::string& c) { return c.rfind("ReleaseControl(StepSequencepresets", 0) == 0; }));
}

TEST_F(PresetWindowTest, DamagedFilesOpenReadOnlyAndAreNeverWritten) {
  // Sixty characters are the declaration with its line break, 39, and the root's opening tag, 21,
  // so the first case is a root that is never closed. The third is well-formed, but its folder has
  // no Name; its named preset could be packed, yet the file must not be rewritten.
  const std::string cases[] = {
      Doc("<preset name='a'/>").substr(0, 60),
      "not xml at all",
      Doc("<preset name='a' v='1'/><Directory><preset name='b'/></Directory>"),
  };
  for (const std::string& bytes : cases) {
    files.Write("StepSequence", bytes);
    Window* w = Open();
    EXPECT_TRUE(w->IsReadOnly()) << bytes;
    EXPECT_TRUE(w->rootFolder->children.IsEmpty());
    EXPECT_TRUE(w->document.SubItems().IsEmpty());
    EXPECT_EQ(Enabled(w), "");
    const std::vector<std::string> boxes = ErrorBoxes();
    EXPECT_EQ(boxes.size(), 1u) << bytes;
    // Calling OnClick directly goes past the disabled state, so the handlers themselves must leave
    // the file alone.
    for (EkButton* b : {w->presetLoad, w->folderAdd, w->presetAdd}) b->OnClick(0, 0);
    host.queue.ProcessEvents();
    EXPECT_THROW(w->SavePresets(), EkException);
    // The window goes before the file is compared, so closing is covered too. The pointer is
    // cleared because the next Open would otherwise delete the window a second time.
    delete manager.presetWindow;
    manager.presetWindow = nullptr;
    EXPECT_EQ(files.Read("StepSequence"), bytes);
  }
}

TEST_F(PresetWindowTest, SavingCreatesTheFolderAndAFailedWriteKeepsTheFile) {
  Window* w = Open();  // no file, no application-data folder yet
  // The constructor attaches the item to the document given as parent, so it is reached through
  // Last afterwards.
  new EkXmlItem(&w->document, "preset");
  w->document.SubItems().Last()->SetAttribute("name", "n");
  w->SavePresets();
  const std::string saved = files.Read("StepSequence");
  EXPECT_NE(saved.find("compressed="), std::string::npos);

  // One more preset makes the new content differ from saved, so a file written in part or in full
  // would be noticed.
  new EkXmlItem(&w->document, "preset");
  // Makes the first write step fail, then the second, and so on, until a save passes. If a save
  // takes 3 steps, rounds 1 to 3 throw and leave the file as it was, and round 4 succeeds and ends
  // the loop.
  for (int64_t step = 1;; ++step) {
    ekos::FailWriteStep(step);
    bool threw = false;
    try {
      w->SavePresets();
    } catch (const EkException& e) {
      threw = true;
      EXPECT_FALSE(e.Message().IsEmpty());
    }
    const int64_t taken = ekos::WriteSteps();
    ekos::FailWriteStep(0);
    if (!threw) {
      // A save may only succeed because the failing step lies beyond the last one taken; otherwise
      // an error was swallowed.
      EXPECT_GT(step, taken) << "the failing step was reached but nothing was thrown";
      break;
    }
    EXPECT_EQ(files.Read("StepSequence"), saved) << step;
  }
}

TEST_F(PresetWindowTest, DeepFoldersOpenAndClose) {
  constexpr int kDepth = 4094;  // the preset at the parser's 4,096th level
  std::string body;
  for (int i = 0; i < kDepth; ++i) body += "<Directory Name='" + std::to_string(i) + "'>";
  body += "<preset name='deep'/>";
  for (int i = 0; i < kDepth; ++i) body += "</Directory>";
  files.Write("StepSequence", Doc(body));
  // Makes opening find and select the innermost folder, so the selection too has to cope with the
  // full depth.
  manager.currentPreset = 0;
  Window* w = Open();
  EXPECT_EQ(Rows(w), std::vector<std::string>{"deep"});
  // The root folder has depth 0 and each folder adds one.
  EXPECT_EQ(w->folderTree->GetSelected()->depth, kDepth);
  EkBitmap bitmap(w->sizex, w->sizey, false);
  EkDrawerUsingStyle<EkDrawerToEkBitmap> drawer(w->folderTree, &host.style);
  drawer.bitmap = &bitmap;
  drawer.SetClipRect({0, 0, w->sizex - 1, w->sizey - 1});
  w->folderTree->Paint(&drawer);
  // Deleting here makes the teardown of the deep tree part of the test; clearing the pointer keeps
  // the manager from deleting it again.
  delete manager.presetWindow;
  manager.presetWindow = nullptr;
}

// The whole window, painted control by control as the renderer does.
class PresetWindowGoldenTest : public PresetWindowTest {
 protected:
  // Paints a control before its children, so that they lie on top. A control that is not showing
  // drops out with everything below it, except the top one, which has no parent and is painted in
  // any case.
  void PaintTree(EkControl* control, EkBitmap& image) {
    if (!control->IsShowing() && control->parent != nullptr) return;
    EkDrawerUsingStyle<EkDrawerToEkBitmap> drawer(control, &host.style);
    drawer.bitmap = &image;
    drawer.state = 1;
    // Controls draw in their own coordinates; the view shifts them by their absolute position so
    // that all land in one image.
    EkPoint at = control->GetAbsolutePosition();
    EkDrawer view(&drawer, at.x, at.y);
    control->PaintBackground(&view);
    control->Paint(&view);
    for (EkControl* child : control->children) PaintTree(child, image);
  }
};

TEST_F(PresetWindowGoldenTest, StepSequenceFileWithNamedRows) {
  host.style.paintFrames = true;
  host.style.colors[EkStdColor::Text] = EkColor{0x10, 0x10, 0x10, 0xFF};
  host.style.colors[EkStdColor::Shape] = EkColor{0xC0, 0x70, 0x20, 0xFF};
  host.style.colors[3] = EkColor{0xF0, 0xE0, 0xD0, 0xFF};
  host.style.colors[4] = EkColor{0x60, 0x40, 0x20, 0xFF};
  files.Write("StepSequence", Doc("<preset name='Four on the floor'/><preset name='Offbeat'/><preset name=''/>"
                                  "<Directory Name='Drums'><preset name='Kick'/><Directory Name='Fills'/></Directory>"
                                  "<Directory Name='Bass'/>"));
  // In tree order preset 1 is Offbeat, so the picture has the root's second row selected.
  manager.currentPreset = 1;
  Window* w = Open();
  // The picture must not depend on which control took the focus on opening.
  w->focusedControl = nullptr;
  EkSize size = w->GetEffectiveSize();
  EkBitmap image(size.width, size.height, false);
  // Pixels that no control paints need a fixed colour for the comparison.
  image.SetAll(EkColor{0xFF, 0xFF, 0xFF, 0xFF});
  PaintTree(w, image);
  EXPECT_TRUE(EkTest::MatchesGolden(image, "preset_window_step_sequence"));
}

}  // namespace

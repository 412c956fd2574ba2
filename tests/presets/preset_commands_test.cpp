// The preset window's commands on the headless host, every dialog answered
// by a modal script: saving, replacing and deleting presets, adding, renaming
// and deleting folders, failed saves, export and import, the step-sequence
// name question, the preset menu and the preset caption buttons.
#include "presets/ek_preset_manager.h"

#include "controls/ek_help.h"
#include "core/ek_exception.h"
#include "os/ek_os_fault.h"
#include "presets/ek_presets_file.h"
#include "streams/ek_file_stream.h"
#include "tests/common/ek_test_files.h"
#include "tests/presets/preset_fixtures.h"
#include "tests/presets/preset_window_fixture.h"
#include "widgets/dialogs/ek_message_dialog.h"
#include "widgets/dialogs/ek_text_dialog.h"
#include "widgets/ek_edit.h"
#include "widgets/files/ek_file_dialog.h"
#include "widgets/menus/ek_menu.h"

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace {

using EkPresetTest::PresetFiles;
using namespace EkPresetTest::WindowFixture;

// A missing label gives an empty text, so a dialog without one is still recorded with its prefix.
std::string TextOf(EkStatic* label) { return label != nullptr ? label->GetContent()->text.Utf8() : ""; }

// Folders and presets in file order: "name" of a preset ("?" without one),
// "Name(...)" of a folder.
std::string Outline(const EkXmlItem& folder) {
  std::string s;
  for (const EkXmlItem* sub : folder.SubItems()) {
    if (!s.empty()) s += " ";
    // The tag is compared without regard to case, and an element of another name counts as a
    // preset. The root's own name is left out, so a document with preset A and an empty folder F
    // reads "A F()".
    if (sub->GetName().CompareNoCase("Directory") == 0)
      s += sub->GetAttribute("Name").Utf8() + "(" + Outline(*sub) + ")";
    else
      s += sub->FindAttributeIndex("name") >= 0 ? sub->GetAttribute("name").Utf8() : "?";
  }
  return s;
}

// Drives the preset window without a user. A test fills answers, clicks a button, and Respond
// closes the dialogs that open while it writes them to seen. The test then compares Seen() and the
// outline of the file or of the window's document with what it expects.
class PresetCommandsTest : public PresetWindowTest {
 protected:
  PresetCommandsTest() {
    // A modal run uses up one script, so 64 of them cover the dialogs of a whole test. The last
    // check of the pop-up menu test counts on this number: four menus leave 60.
    for (int i = 0; i < 64; ++i) host.windowSystem.modalScripts.push_back([this](EkWindowClient* c) { Respond(c); });
  }
  // Both hooks are static and shared by the tests of this process. The member initialisers below
  // save them before a test body can replace them, and putting them back keeps one test's lambda
  // from answering in the next.
  ~PresetCommandsTest() override {
    EkPresetWindowBase::fileAsker = savedAsker;
    EkPresetManagerBase::menuRunner = savedRunner;
  }

  // Every dialog is recorded; questions and text prompts take the next
  // answer ("yes", "no", a text to type, or nullopt to cancel).
  void Respond(EkWindowClient* c) {
    if (auto* prompt = dynamic_cast<EkEditTextDialog*>(c)) {
      // The editor's text is recorded before the answer is typed, so the entry shows the text the
      // dialog suggested, not the one given by the test.
      seen.push_back("text: " + TextOf(prompt->info) + " | " + prompt->editor->GetText().Utf8());
      const std::optional<std::string> typed = Next();
      // An empty string and nullopt differ here: "" clears the editor and confirms with Ok, while
      // nullopt leaves the editor alone and cancels.
      if (typed.has_value()) prompt->editor->SetText(EkString::FromUtf8(*typed));
      c->SetModalResult(typed.has_value() ? EkModalValue::Ok : EkModalValue::Cancel);
    } else if (auto* menu = dynamic_cast<EkMenu*>(c)) {
      // The answer is the row to choose; nullopt dismisses the menu.
      std::string values;
      // The record holds the items' values and the answer is a row. With the values 0 1 2 100000
      // -1, the answer "3" picks the item whose value is 100000.
      for (int32_t i = 0; i < menu->GetItemCount(); ++i) values += " " + std::to_string(menu->GetItemAt(i)->Value);
      seen.push_back("menu:" + values);
      const std::optional<std::string> row = Next();
      if (row.has_value()) {
        menu->current = std::stoi(*row);
        menu->ActivateCurrentItem();
      } else {
        menu->Cancel();
      }
    } else if (auto* files = dynamic_cast<EkFileDialog*>(c)) {
      // File dialogs are cancelled without taking an answer. Tests that need a chosen path replace
      // fileAsker instead, so that this dialog does not come up.
      seen.push_back("file: " + files->GetID().Utf8() + " | " + files->GetCaption().Utf8() + " | " +
                     (files->saveMode ? "save" : "open") + " | " + files->GetFilterText(0).Utf8());
      c->SetModalResult(EkModalValue::Cancel);
    } else if (auto* box = dynamic_cast<EkMessageDialogWindow*>(c)) {
      // The number of buttons tells a question from a plain message. A message box is closed with
      // Ok and takes no answer, so tests list answers for questions and prompts but not for error
      // boxes.
      if (box->buttonCount == 2) {
        seen.push_back("question: " + TextOf(box->info));
        // Whatever is not exactly "yes" counts as No, including nullopt from a queue that has run
        // out.
        c->SetModalResult(Next() == std::optional<std::string>("yes") ? EkModalValue::Yes : EkModalValue::No);
      } else {
        seen.push_back("box: " + TextOf(box->info));
        c->SetModalResult(EkModalValue::Ok);
      }
    }
  }
  std::optional<std::string> Next() {
    // An unexpected dialog fails the test but still gets nullopt, so the dialog is closed and the
    // modal run can end instead of waiting for input.
    if (answers.empty()) {
      ADD_FAILURE() << "a dialog nobody expected";
      return std::nullopt;
    }
    std::optional<std::string> a = answers.front();
    answers.pop_front();
    return a;
  }
  // Hands over the record and empties it, so a call reports the dialogs since the previous call. A
  // test with several steps has to call it after one step to keep those dialogs out of the next
  // comparison.
  std::vector<std::string> Seen() {
    std::vector<std::string> s = seen;
    seen.clear();
    return s;
  }
  // Invokes the click handlers directly, without mouse input, and then runs the event queue, so
  // work that a handler posted is done before the caller checks anything.
  void Click(EkButton* button) {
    EkOnClickParams params{nullptr, button, 0, 0};
    button->OnButtonClick.Invoke(params);
    host.queue.ProcessEvents();
  }
  // Parses the file as it is on disk. Outline(w->document) shows the window's copy instead, and
  // the tests with a failing writer depend on telling the two apart.
  std::string FileOutline() { return Outline(*EkPresetTest::Xml(files.Read("StepSequence"))); }

  // Tests assign a whole new list before a click, which also drops what an earlier step left over.
  std::deque<std::optional<std::string>> answers;
  std::vector<std::string> seen;
  EkPresetWindowBase::FileAsker savedAsker = EkPresetWindowBase::fileAsker;
  EkPresetManagerBase::MenuRunner savedRunner = EkPresetManagerBase::menuRunner;
};

// The new preset goes behind D as the last item of the selected folder F, although E follows F in
// the file. The kind stores no name here, so the outline shows it as "?".
TEST_F(PresetCommandsTest, SaveAsNewAppendsToTheFolderAndClosesWithTheNewIndex) {
  files.Write("StepSequence", PresetFiles::FolderDocument("StepSequence"));  // A, F(B, G(C), D), E
  Window* w = Open();
  SelectFolder(w, Folder(w, {0}));
  Click(w->presetAdd);
  EXPECT_EQ(kind.saves, std::vector<std::string>{"2 new"});
  EXPECT_EQ(FileOutline(), "A F(B G(C) D ?) E");
  EXPECT_FALSE(w->IsWindowVisible());
  EXPECT_EQ(w->GetModalResult(), 2);
  // The position counts presets through the whole file and skips folders: A 0, B 1, C 2, D 3, the
  // new one 4, E 5. Stepping by one from 4 must therefore read E.
  EXPECT_EQ(manager.currentPreset, 4);
  EXPECT_TRUE(manager.LoadAdjacentPreset(1));
  EXPECT_EQ(kind.read, std::vector<std::string>{"E"});
  EXPECT_TRUE(Seen().empty());
}

TEST_F(PresetCommandsTest, TheStepKindAsksANameUntilOneIsGivenOrCancelled) {
  kind.askName = true;
  files.Write("StepSequence", Doc(Presets("r", 3) + "<Directory Name='Empty'/>"));
  Window* w = Open();
  // Read after Open, because opening the window packs the presets and rewrites the file. The text
  // passed to Write would not match even if the command changed nothing.
  const std::string before = files.Read("StepSequence");
  // The empty name is refused and the question comes again, then nullopt cancels the save. The
  // second prompt starts with the refused empty text and not with the suggestion.
  answers = {"", std::nullopt};
  Click(w->presetAdd);
  EXPECT_EQ(Seen(), (std::vector<std::string>{"text: Enter name of the new preset | Preset 4",
                                              "text: Enter name of the new preset | "}));
  EXPECT_EQ(files.Read("StepSequence"), before);
  EXPECT_EQ(Outline(w->document), "r0 r1 r2 Empty()");
  EXPECT_TRUE(w->IsWindowVisible());

  SelectFolder(w, Folder(w, {0}));
  answers = {"Groove"};
  Click(w->presetAdd);
  // The suggested number is one more than the presets directly in the selected folder. Three in
  // the root gave "Preset 4", and the empty folder gives "Preset 1".
  EXPECT_EQ(Seen(), std::vector<std::string>{"text: Enter name of the new preset | Preset 1"});
  EXPECT_EQ(FileOutline(), "r0 r1 r2 Empty(Groove)");
}

TEST_F(PresetCommandsTest, ReplaceKeepsAttributesButCompressedAndAsksNoName) {
  kind.askName = true;
  files.Write("StepSequence", Doc("<preset name='packed' Count='8'/>"));
  Window* w = Open();  // packs the preset
  // A plain one, as a kind without names keeps them.
  auto* plain = new EkXmlItem(&w->document, "preset", "text");
  // All four attributes get the value 1, so the result shows which ones the replacement
  // overwrites. Afterwards v holds "written", the other three still hold 1, and the Point child
  // added below is gone.
  for (const char* a : {"name", "SnapToGridX", "ExchangeIndex", "v"}) plain->SetAttribute(a, "1");
  new EkXmlItem(plain, "Point");
  // The preset was put into the document behind the window's back, so the list has to be refilled
  // before row 1 exists.
  w->Refresh();
  answers = {"no"};
  Click(w->presetReplace);
  EXPECT_EQ(Seen(), std::vector<std::string>{"question: Are you sure you want to replace selected preset?"});
  EXPECT_TRUE(kind.saves.empty());
  EXPECT_TRUE(w->IsWindowVisible());

  // The file ends up packed in both cases, so the expected text is compared with the unpacked
  // preset. For the packed one, Count was part of the old data and goes with it, while the name
  // stays.
  struct Case {
    int row;
    const char* stored;  // the replaced preset as stored, unpacked
  };
  // Row 1 comes first because the plain preset was added to the open window's document and not to
  // the file. The first confirmed replacement saves it, and the second case can then open the
  // window anew.
  for (const Case& c : {Case{1, "<preset name='1' SnapToGridX='1' ExchangeIndex='1' v='written'/>"},
                        Case{0, "<preset name='packed' v='written'/>"}}) {
    w = manager.presetWindow;
    // A successful replacement closes the window, so the second case needs it opened again. The
    // first case keeps the one still open after the answer "no".
    if (!w->IsWindowVisible()) w = Open();
    w->presetList->SetSelectedItem(c.row, false);
    kind.saves.clear();
    // One answer is enough although askName is set: a prompt for a name would find the queue empty
    // and fail the test in Next.
    answers = {"yes"};
    Click(w->presetReplace);
    EXPECT_EQ(kind.saves, std::vector<std::string>{"2 replace"}) << c.row;
    // The document has no folders, so the position in the file equals the row in the list.
    EXPECT_EQ(manager.currentPreset, c.row);
    EXPECT_FALSE(w->IsWindowVisible());
    auto file = EkPresetTest::Xml(files.Read("StepSequence"));
    // Unpacking below makes sense for a packed preset alone, hence an assertion that stops the
    // test here.
    ASSERT_TRUE(EkPresetManagerBase::IsPacked(*file->SubItems()[c.row]));
    EkXmlItem unpacked;
    EkPresetManagerBase::ReadPackedPreset(*file->SubItems()[c.row], unpacked);
    std::string stored = c.stored;
    std::replace(stored.begin(), stored.end(), '\'', '"');
    EXPECT_EQ(EkPresetTest::Text(unpacked), EkPresetTest::Text(stored)) << c.row;
  }
}

TEST_F(PresetCommandsTest, DeletingAndFolderCommandsChangeTheFileInOneSave) {
  files.Write("StepSequence", PresetFiles::FolderDocument("StepSequence"));  // A, F(B, G(C), D), E
  // Position 3 is D, counted A 0, B 1, C 2, D 3. Opening the window with it selects the folder F
  // and D's row, so the delete button needs no further selection.
  manager.currentPreset = 3;
  Window* w = Open();  // F's D selected
  answers = {"yes"};
  Click(w->presetDelete);
  EXPECT_EQ(Seen(), std::vector<std::string>{"question: Are you sure you want to delete selected preset?"});
  EXPECT_EQ(FileOutline(), "A F(B G(C)) E");
  // The list shows the presets directly in the selected folder. C lies one level deeper in G and
  // does not appear.
  EXPECT_EQ(Rows(w), std::vector<std::string>{"B"});
  // Deleting leaves the stored position as it was. The presets are now A 0, B 1, C 2, E 3, so 3
  // names E.
  EXPECT_EQ(manager.currentPreset, 3);

  // A new folder with an empty name under F, selected, then one named like
  // its neighbour under it.
  answers = {"", "G"};
  Click(w->folderAdd);
  Click(w->folderAdd);
  EXPECT_EQ(Seen(), (std::vector<std::string>{"text: Enter name of the new folder | New folder ",
                                              "text: Enter name of the new folder | New folder "}));
  // The part "(G())" is the folder with the empty name, holding an empty folder G. The neighbour
  // G(C) stays separate, so equal names in different folders do not meet.
  EXPECT_EQ(FileOutline(), "A F(B G(C) (G())) E");
  // The path gives child indexes from the root: F, its second folder, and the new G inside it. A
  // new folder becomes the selection, which is why the second click worked one level deeper.
  EXPECT_EQ(w->folderTree->GetSelected(), Folder(w, {0, 1, 0}));

  SelectFolder(w, Folder(w, {0, 0}));
  answers = {"Renamed"};
  Click(w->folderRename);
  EXPECT_EQ(Seen(), std::vector<std::string>{"text: Enter new name of the folder | G"});
  EXPECT_EQ(Folder(w, {0, 0})->name.Utf8(), "Renamed");
  EXPECT_EQ(FileOutline(), "A F(B Renamed(C) (G())) E");

  SelectFolder(w, Folder(w, {0}));
  // Two clicks take one answer each. After "no" the file must be unchanged, and after "yes" the
  // folder goes with everything below it and the selection falls back to the root.
  answers = {"no", "yes"};
  Click(w->folderDelete);
  EXPECT_EQ(FileOutline(), "A F(B Renamed(C) (G())) E");
  Click(w->folderDelete);
  EXPECT_EQ(Seen().back(),
            "question: Are you sure you want to delete selected folder including all presets and subfolders?");
  EXPECT_EQ(FileOutline(), "A E");
  EXPECT_EQ(w->folderTree->GetSelected(), w->rootFolder);
  EXPECT_EQ(Rows(w), (std::vector<std::string>{"A", "E"}));
}

TEST_F(PresetCommandsTest, WithoutASelectionNoCommandDoesAnything) {
  files.Write("StepSequence", Doc("<preset name='a'/><Directory Name='F'/>"));
  Window* w = Open();
  const std::string before = files.Read("StepSequence");
  // F has no presets, so both commands of the first loop find a folder but no row. They are called
  // as methods with empty parameters and must return without asking, since no answers are queued.
  SelectFolder(w, Folder(w, {0}));  // an empty list: no row selected
  for (auto command : {&EkPresetWindowBase::OnReplacePreset, &EkPresetWindowBase::OnDeletePreset}) {
    EkOnClickParams params{};
    (w->*command)(params);
  }
  // With no folder selected, the commands that work on a folder have nothing to act on either.
  // Export and import must give up before they ask for a path, which the asker below turns into a
  // failure.
  w->folderTree->SelectItem(nullptr, false);
  EkPresetWindowBase::fileAsker = [](EkPresetWindowBase*, bool, EkString&) -> bool {
    ADD_FAILURE() << "asked for a file";
    return false;
  };
  for (auto command : {&EkPresetWindowBase::OnSaveNewPreset, &EkPresetWindowBase::OnNewFolder,
                       &EkPresetWindowBase::OnRenameFolder, &EkPresetWindowBase::OnDeleteFolder,
                       &EkPresetWindowBase::ExportDirectory, &EkPresetWindowBase::ImportDirectory}) {
    EkOnClickParams params{};
    (w->*command)(params);
  }
  EXPECT_EQ(Seen(), std::vector<std::string>{});
  EXPECT_TRUE(kind.saves.empty());
  EXPECT_EQ(files.Read("StepSequence"), before);
}

// The change is made in the window's document first and then written. When the writer fails, the
// document keeps the change, the file keeps its old bytes, the window stays open and an error box
// appears.
TEST_F(PresetCommandsTest, AFailedSaveShowsTheWriterAndLeavesNothingDangling) {
  const std::string document =
      Doc("<preset name='a'/><preset name='b'/><Directory Name='F'><preset name='c'/>"
          "<Directory Name='G'/></Directory>");
  struct Case {
    const char* name;
    std::vector<int> folder;  // selected before the command
    int row;
    std::deque<std::optional<std::string>> answers;
    // A pointer to the window's member instead of a button, because the table is built before a
    // window is open. The loop applies it to the window of the current case.
    EkButton* Window::*button;
    const char* outline;  // the document after the command
  };
  const Case cases[] = {
      {"delete preset", {}, 0, {"yes"}, &Window::presetDelete, "b F(c G())"},
      {"delete folder", {0}, 0, {"yes"}, &Window::folderDelete, "a b"},
      {"new folder", {0, 0}, 0, {"N"}, &Window::folderAdd, "a b F(c G(N()))"},
      {"rename", {0}, 0, {"R"}, &Window::folderRename, "a b R(c G())"},
      {"save new", {}, 0, {}, &Window::presetAdd, "a b F(c G()) ?"},
  };
  for (const Case& c : cases) {
    files.Write("StepSequence", document);
    Window* w = Open();
    const std::string before = files.Read("StepSequence");  // packed by the window
    EkPresetTree* node = w->rootFolder;
    // The indexes lead down from the root: {0, 0} goes to F and then to G, and an empty list stays
    // at the root.
    for (int i : c.folder) node = node->children[i];
    SelectFolder(w, node);
    w->presetList->SetSelectedItem(c.row, false);
    answers = c.answers;
    // Armed as late as possible. Writing the test file and opening the window both write to disk
    // as well, and they have to succeed for the case to start from a known file.
    ekos::FailWriteStep(1);
    Click(w->*c.button);
    ekos::FailWriteStep(0);
    // Commands that ask first have recorded their question too, so the error box is looked for at
    // the end. More than five characters means there is text behind the "box: " prefix.
    const std::vector<std::string> boxes = Seen();
    ASSERT_FALSE(boxes.empty()) << c.name;
    EXPECT_EQ(boxes.back().substr(0, 5), "box: ") << c.name;
    EXPECT_GT(boxes.back().size(), 5u) << c.name;
    EXPECT_EQ(Outline(w->document), c.outline) << c.name;
    EXPECT_EQ(files.Read("StepSequence"), before) << c.name;
    EXPECT_TRUE(w->IsWindowVisible()) << c.name;
    // What the window shows must still point into the document.
    for (EkPresetTree* folder : {w->rootFolder, w->folderTree->GetSelected()}) {
      SelectFolder(w, folder);
      Click(w->presetLoad);
    }
    // The writer works again, so these clicks may go through. A successful replacement closes the
    // window, and the delete is then left out. That can leave an answer over, hence the clearing
    // below.
    answers = {"yes", "yes"};
    Click(w->presetReplace);
    if (w->IsWindowVisible()) Click(w->presetDelete);
    answers.clear();
    Seen();
  }
}

TEST_F(PresetCommandsTest, ExportWritesTheFolderAndImportReplacesAFoldersContent) {
  files.Write(
      "StepSequence",
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<StepSequencepresets ExchangeIndex=\"4\" "
      "LastOnlineExchange=\"2026-01-02 10:00:00\"><preset name=\"a\"/><Directory Name=\"A\"><preset "
      "name=\"x\"/></Directory><Directory Name=\"B\"><preset name=\"old\"/></Directory></StepSequencepresets>\n");
  // The lambda for fileAsker has no captures, so the path it returns and the modes it records live
  // in statics. These outlast a single run of the test, and modes is cleared for that reason.
  static std::string chosen;
  static std::vector<bool> modes;
  modes.clear();
  // The flag is true for saving and false for opening. Returning true with a path stands for a
  // user who picked that file.
  EkPresetWindowBase::fileAsker = [](EkPresetWindowBase*, bool save, EkString& path) {
    modes.push_back(save);
    path = EkString::FromUtf8(chosen);
    return true;
  };
  const std::string folder = EkFileSystem::GetSystemPath(EkFileSystem::Folder::UserData).Utf8();
  chosen = folder + "/all.ekpresets";
  Window* w = Open();
  Click(w->folderExport);
  EkStdFileStream check(EkString::FromUtf8(chosen), EkFileRead);
  EkXmlItem all;
  ASSERT_TRUE(EkParsePresetsXml(check, all));
  // An export from the root carries the root's own attributes along with the presets and folders.
  EXPECT_EQ(all.GetAttribute("ExchangeIndex").Utf8(), "4");
  EXPECT_EQ(all.GetAttribute("LastOnlineExchange").Utf8(), "2026-01-02 10:00:00");
  EXPECT_EQ(Outline(all), "a A(x) B(old)");
  EXPECT_TRUE(EkPresetManagerBase::IsPacked(*all.SubItems()[0]));

  // Into B: the file's top level becomes B's content; B keeps its name.
  SelectFolder(w, Folder(w, {1}));
  // The first import is declined and the second accepted. Both have already asked for their file,
  // as the two false entries in modes show: the file is chosen before the question comes.
  answers = {"no", "yes"};
  Click(w->folderImport);
  EXPECT_EQ(FileOutline(), "a A(x) B(old)");
  Click(w->folderImport);
  EXPECT_EQ(Seen(), (std::vector<std::string>{
                        "question: This function will replace remove all presets in selected directory and replace "
                        "them with presets loaded from the file. Are you sure you want to continue?",
                        "question: This function will replace remove all presets in selected directory and replace "
                        "them with presets loaded from the file. Are you sure you want to continue?"}));
  EXPECT_EQ(FileOutline(), "a A(x) B(a A(x) B(old))");
  // B now holds a second B from the exported file, found at {1, 1}: B is the root's second folder
  // and the inner B its own second.
  EXPECT_EQ(Folder(w, {1, 1})->name.Utf8(), "B");
  EXPECT_EQ(w->folderTree->GetSelected(), w->rootFolder);
  EXPECT_EQ(modes, (std::vector<bool>{true, false, false}));

  // Files that change nothing, and an empty root that empties the folder.
  struct Case {
    const char* bytes;
    const char* box;  // null: asked and imported
    const char* outline;
  };
  // A is the target in the three cases. Cut-off XML and a folder without Name are refused before
  // the question, with a message instead. The last file has an empty root, which empties A but
  // does not rename it to "other", so this case has to come last.
  const Case cases[] = {
      {"<r><preset name='z'", "box: ", "a A(x) B(a A(x) B(old))"},
      {"<r><Directory><preset name='z'/></Directory></r>", "box: Could not find required attribute (Name).",
       "a A(x) B(a A(x) B(old))"},
      {"<Directory Name='other'/>", nullptr, "a A() B(a A(x) B(old))"},
  };
  for (const Case& c : cases) {
    chosen = folder + "/case.ekpresets";
    std::string bytes = c.bytes;
    std::replace(bytes.begin(), bytes.end(), '\'', '"');
    EkWriteFileReplacing(chosen.c_str(), bytes.data(), static_cast<int64_t>(bytes.size()));
    // A finished import moves the selection to the root, so the target folder is chosen again for
    // each file.
    SelectFolder(w, Folder(w, {0}));
    if (c.box == nullptr) answers = {"yes"};
    Click(w->folderImport);
    const std::vector<std::string> shown = Seen();
    // Exactly one dialog: the error for a refused file or the question for an accepted one. Only
    // the start of an error is compared, so the parser's wording is left open.
    ASSERT_EQ(shown.size(), 1u) << c.bytes;
    if (c.box != nullptr) {
      EXPECT_EQ(shown[0].substr(0, std::string(c.box).size()), c.box) << c.bytes;
    }
    EXPECT_EQ(FileOutline(), c.outline) << c.bytes;
  }
}

TEST_F(PresetCommandsTest, AnImportWhoseSaveFailsStillRebuildsTheFolders) {
  files.Write("StepSequence", Doc("<Directory Name='A'><Directory Name='inner'/></Directory>"));
  const std::string folder = EkFileSystem::GetSystemPath(EkFileSystem::Folder::UserData).Utf8();
  static std::string chosen;
  chosen = folder + "/in.ekpresets";
  const std::string bytes = "<r><Directory Name=\"new\"><preset name=\"p\"/></Directory></r>";
  // The file to import is written before the failure is armed, since the fault is meant for the
  // save at the end of the import.
  EkWriteFileReplacing(chosen.c_str(), bytes.data(), static_cast<int64_t>(bytes.size()));
  EkPresetWindowBase::fileAsker = [](EkPresetWindowBase*, bool, EkString& path) {
    path = EkString::FromUtf8(chosen);
    return true;
  };
  Window* w = Open();
  const std::string before = files.Read("StepSequence");
  SelectFolder(w, Folder(w, {0}));
  answers = {"yes"};
  ekos::FailWriteStep(1);
  Click(w->folderImport);
  ekos::FailWriteStep(0);
  EXPECT_EQ(Seen().size(), 2u);  // the question, the writer's error
  EXPECT_EQ(files.Read("StepSequence"), before);
  EXPECT_EQ(Outline(w->document), "A(new(p))");
  // The folder tree must follow the document even though the save failed. The first child of A is
  // now "new", and a node left from "inner" would refer to an item that is gone.
  EXPECT_EQ(Folder(w, {0, 0})->name.Utf8(), "new");
  SelectFolder(w, Folder(w, {0, 0}));
  EXPECT_EQ(Rows(w), std::vector<std::string>{"p"});
}

TEST_F(PresetCommandsTest, ThePresetMenuListsTheTopPresetsAndAppliesTheChoice) {
  struct Shown {
    std::vector<std::string> entries;
    std::string edit, close;
  };
  static Shown shown;
  static int32_t choice;
  // Stands in for the real menu: it records what would be shown and returns the value in choice,
  // so no modal window runs. Statics are needed because the lambda captures nothing.
  EkPresetManagerBase::menuRunner = [](EkControl*, const std::vector<EkPresetMenuEntry>& entries, const EkString& edit,
                                       const EkString& close) {
    shown = {};
    for (const EkPresetMenuEntry& e : entries)
      shown.entries.push_back(std::to_string(e.value) + ":" + e.content->text.Utf8());
    shown.edit = edit.Utf8();
    shown.close = close.Utf8();
    return choice;
  };
  // A preset inside a folder does not reach the menu. The menu is still run without entries,
  // because the file exists and the two fixed commands can be offered.
  files.Write("StepSequence", Doc("<Directory Name='F'><preset name='in folder'/></Directory>"));
  choice = -1;
  EXPECT_FALSE(manager.ShowPresetMenu(editor.get(), "edit", "close"));
  EXPECT_TRUE(shown.entries.empty());
  EXPECT_EQ(shown.edit + "/" + shown.close, "edit/close");

  // Values count the top-level presets alone. The preset c gets 2 although f in the folder stands
  // before it in the file, a preset without a name keeps its place with an empty text, and a name
  // that looks like markup comes through unchanged.
  files.Write("StepSequence", Doc("<preset name='<b>x'/><Directory Name='F'><preset name='f'/></Directory>"
                                  "<preset declined='1'/><preset name='c'/>"));
  manager.currentPreset = 2;
  struct Case {
    int32_t choice;
    bool result;
    std::vector<std::string> read;
  };
  // The result is true when the window is opened. Choosing 1 reads the nameless preset and 2 reads
  // c, while -1 and the value 7, beyond the three entries, read nothing. The current position
  // stays 2 throughout.
  for (const Case& c : {Case{1, false, {""}}, Case{2, false, {"c"}}, Case{kPresetMenuEdit, true, {}},
                        Case{-1, false, {}}, Case{7, false, {}}}) {
    choice = c.choice;
    kind.read.clear();
    EXPECT_EQ(manager.ShowPresetMenu(editor.get(), "edit", "close"), c.result) << c.choice;
    EXPECT_EQ(shown.entries, (std::vector<std::string>{"0:<b>x", "1:", "2:c"})) << c.choice;
    EXPECT_EQ(kind.read, c.read) << c.choice;
    EXPECT_EQ(manager.currentPreset, 2);
  }
  // No file: the window opens instead of a menu.
  EkFileSystem::Delete(EkString::FromUtf8(files.Path("StepSequence")));
  // A runner that was called would return 0 and fill in the edit text. The text staying empty
  // proves that the menu was skipped.
  choice = 0;
  shown = {};
  EXPECT_TRUE(manager.ShowPresetMenu(editor.get(), "edit", "close"));
  EXPECT_TRUE(shown.edit.empty());
}

TEST_F(PresetCommandsTest, CaptionButtonsFollowTheirFlagsAndStepThroughTheFile) {
  struct Case {
    bool withText, withMenu;
    const char* text;
    int32_t placement;
  };
  // A placement of -1 means that it is not checked, as for the button without text.
  for (const Case& c : {Case{true, false, "Presets", 1}, Case{false, false, "", -1}, Case{true, true, "Presets", 1}}) {
    auto owner = EkTest::MakeTestWindow("owner", 100, 50);
    Manager buttons;
    buttons.typeName = "StepSequence";
    buttons.target = &kind;
    buttons.CreatePresetButtons(owner.get(), c.withText, c.withMenu);
    ASSERT_EQ(owner->captionButtons.Count(), 3);
    EkCaptionButton* first = owner->captionButtons[0];
    EXPECT_EQ(buttons.presetButton, first);
    EXPECT_EQ(first->content->text.Utf8(), c.text);
    if (c.placement >= 0) {
      EXPECT_EQ(first->content->imagePlacement, c.placement);
    }
    std::vector<std::string> names;
    for (EkCaptionButton* b : owner->captionButtons) {
      names.push_back(b->name.Utf8());
      // None of the three buttons has the SavedWithState flag, and presetnext alone has Separated.
      // Masking the flags first keeps other bits out of the comparison.
      EXPECT_EQ(b->flags & EkCaptionButton::SavedWithState, 0);
      EXPECT_EQ(b->flags & EkCaptionButton::Separated, b->name == "presetnext" ? EkCaptionButton::Separated : 0);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"presetbutton", "presetprevious", "presetnext"}));
    const std::string sep = kEkHelpSeparator;
    EXPECT_EQ(owner->BuildHelpText().Utf8(),
              sep + "<name>Presets button</name> displays a window where you can load and manage available presets." +
                  sep + "<name><img icon=left> button</name> loads previous preset." + sep +
                  "<name><img icon=right> button</name> loads next preset.");

    static bool menuShown;
    menuShown = false;
    // Answers as if the edit command had been chosen, so the click ends with the window open in
    // all three cases. Only menuShown tells whether it came through the menu or directly.
    EkPresetManagerBase::menuRunner = [](EkControl*, const std::vector<EkPresetMenuEntry>&, const EkString&,
                                         const EkString&) {
      menuShown = true;
      return kPresetMenuEdit;
    };
    files.Write("StepSequence", Doc("<preset name='a'/>"));
    EkOnItemParams<EkCaptionButton*> click{nullptr, owner.get(), first};
    first->OnItemClick.Invoke(click);
    EXPECT_EQ(menuShown, c.withMenu);
    ASSERT_NE(buttons.presetWindow, nullptr);
    EXPECT_TRUE(buttons.presetWindow->IsWindowVisible());
  }

  // Previous and next step through the whole file, with and without a window.
  files.Write("StepSequence", PresetFiles::FolderDocument("StepSequence"));  // A, F(B, G(C), D), E
  manager.CreatePresetButtons(editor.get(), true, false);
  EkCaptionButton* previous = editor->captionButtons[1];
  EkCaptionButton* next = editor->captionButtons[2];
  auto press = [&](EkCaptionButton* b) {
    EkOnItemParams<EkCaptionButton*> click{nullptr, editor.get(), b};
    b->OnItemClick.Invoke(click);
  };
  press(next);
  press(next);
  Open();
  press(previous);
  press(previous);
  press(previous);
  // From the start position -1, next reads A and then B. Previous goes back to A, wraps round to E
  // at the end of the file, and then reads D. Opening the window in between does not disturb the
  // position.
  EXPECT_EQ(kind.read, (std::vector<std::string>{"A", "B", "A", "E", "D"}));
}

TEST_F(PresetCommandsTest, ThePopUpMenuAppliesAChoiceOrOpensTheWindow) {
  files.Write("StepSequence", Doc("<preset name='a'/><Directory Name='F'><preset name='f'/></Directory>"
                                  "<preset name='b'/><preset name='c'/>"));
  // menuRunner is left as it is here, so the real menu runs modally and Respond picks the row.
  manager.CreatePresetButtons(editor.get(), true, true);
  EkCaptionButton* button = editor->captionButtons[0];
  auto click = [&] {
    EkOnItemParams<EkCaptionButton*> params{nullptr, editor.get(), button};
    button->OnItemClick.Invoke(params);
  };
  struct Case {
    std::optional<std::string> row;
    std::vector<std::string> read;
    bool window;
  };
  // The case that opens the window comes last, because presetWindow stays set from then on and the
  // earlier cases expect it to be null.
  for (const Case& c :
       {Case{"1", {"b"}, false}, Case{"4", {}, false}, Case{std::nullopt, {}, false}, Case{"3", {}, true}}) {
    kind.read.clear();
    answers = {c.row};
    click();
    // Three values for a, b and c, with f in its folder left out, then the two fixed items. Row 3
    // with 100000 opens the window, and row 4 with -1 does nothing.
    EXPECT_EQ(Seen(), std::vector<std::string>{"menu: 0 1 2 100000 -1"});
    EXPECT_EQ(kind.read, c.read);
    EXPECT_EQ(manager.presetWindow != nullptr, c.window);
    EXPECT_EQ(manager.currentPreset, -1);
  }
  EXPECT_EQ(host.windowSystem.modalScripts.size() + 4, 64u);  // no other window ran modally
}

TEST_F(PresetCommandsTest, ExportAndImportAskThroughOneFileDialog) {
  files.Write("StepSequence", Doc("<preset name='a'/>"));
  Window* w = Open();
  // fileAsker is not replaced in this test, so the default one shows the file dialog and Respond
  // cancels it. After that no question may follow, and the file must keep its bytes.
  const std::string before = files.Read("StepSequence");
  Click(w->folderExport);
  Click(w->folderImport);
  EXPECT_EQ(Seen(), (std::vector<std::string>{
                        "file: ExportPresets | Export preset directory | save | Preset directories (ekpresets)",
                        "file: ExportPresets | Import preset directory | open | Preset directories (ekpresets)"}));
  EXPECT_EQ(files.Read("StepSequence"), before);
}

}  // namespace

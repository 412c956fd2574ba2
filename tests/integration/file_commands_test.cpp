// The directory tree's and the file list's commands on the real window layer
// over a scratch drive D:, each prompt, question and error box answered by
// DialogResponder: typed names, refused names and roots, failures part-way
// (through the write-failure hook) and what the controls show afterwards.
#include "core/ek_startup.h"
#include "tests/integration/files_fixture.h"
#include "widgets/ek_button.h"
#include "widgets/ek_widgets_xml.h"
#include "widgets/files/ek_directory_tree_control.h"
#include "widgets/files/ek_file_commands.h"
#include "widgets/files/ek_file_list_box.h"

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace EkTest {
namespace {

namespace fs = std::filesystem;
// A namespace-scope object, so the widgets' startup steps are handed over during static
// initialisation and not by each test.
EkStartupGlobals g_startup(EkWidgetsStartupSteps());

using Answer = DialogResponder::Answer;
using Node = EkDirectoryTreeDynamic;

// Looks at direct children only and returns the first match, or null when there is none. The tree
// and the list both have a "rename" and a "delete" button, so the parent passed in decides which
// one is found.
EkControl* FindChild(EkControl* parent, const char* id) {
  for (EkControl* child : parent->children)
    if (child->GetID().Utf8() == id) return child;
  return nullptr;
}

// Types the text as given, blanks included, and confirms with Enter; trimming it is left to the
// command under test.
Answer Typed(const char16_t* typed) {
  Answer answer = Answer::Key(Answer::Enter);
  answer.typed = typed;
  return answer;
}

struct SelectCounter : EkEventTarget {
  void Selected(EkOnNotifyParams&) { ++count; }
  int count = 0;
};

class FileCommandsTest : public FilesFixture {
 protected:
  // A shown window holding a directory tree over D: with its buttons.
  EkDirectoryTreeControl* MakeTree(const char* root = "D:") {
    // Replaces the window of an earlier call. The fixture holds tree and list as plain pointers
    // and never deletes them, so after a second MakeTree or MakeList, use only the control made
    // last and no node kept from an older tree.
    window = std::make_unique<EkWindow>(nullptr, "w", "w", 1);
    window->minClientSize = {200, 200};
    tree = new EkDirectoryTreeControl(window.get(), "tree", root, false, false);
    tree->AddCommandButtons(nullptr, false);
    window->SetClientControl(tree);
    return tree;
  }
  EkFileListBox* MakeList(const EkFileFilterList* filters) {
    window = std::make_unique<EkWindow>(nullptr, "w", "w", 1);
    window->minClientSize = {200, 200};
    list = new EkFileListBox(window.get(), "files", true, false);
    list->AddCommandButtons(nullptr, true);
    window->SetClientControl(list);
    // The list takes its entries from the disk at this point, so a test has to create its files
    // before calling MakeList, or call Fill again afterwards.
    list->Fill("D:", filters);
    Drain();
    return list;
  }
  std::vector<std::string> ListNames() {
    std::vector<std::string> names;
    for (int32_t i = 0; i < list->GetItemCount(); ++i) names.push_back(list->GetItemAt(i)->name.Utf8());
    return names;
  }
  static std::vector<std::string> Names(Node* node) {
    std::vector<std::string> names;
    // A node that was never opened may not have its children yet; without this call it could look
    // like an empty folder.
    node->LoadChildrenOnce();
    for (Node* child : node->children) names.push_back(child->name.Utf8());
    return names;
  }
  // The last answered dialog's "Info" text starts with prefix.
  void ExpectLastInfo(const std::string& prefix) { EXPECT_EQ(LastInfo().rfind(prefix, 0), 0u) << LastInfo(); }

  std::unique_ptr<EkWindow> window;
  EkDirectoryTreeControl* tree = nullptr;
  EkFileListBox* list = nullptr;
};

TEST_F(FileCommandsTest, ButtonsOfTheTreeAndTheList) {
  MakeTree();
  const char* ids[] = {"create", "rename", "delete"};
  for (int32_t i = 0; i < 3; ++i) {
    // The cast gives null both for a missing child and for one that is no EkButton, so the one
    // assertion below covers both.
    auto* button = dynamic_cast<EkButton*>(FindChild(tree, ids[i]));
    ASSERT_NE(button, nullptr) << ids[i];
    EXPECT_EQ(button->controlType, EkControlType::Button);
    EXPECT_FALSE(button->GetFlag(EkControlFlag::tabStop));
  }
  MakeList(nullptr);
  for (const char* id : {"rename", "delete"}) {
    EkControl* button = FindChild(list, id);
    ASSERT_NE(button, nullptr) << id;
    EXPECT_EQ(button->controlType, EkControlType::NoBackground);
  }
}

TEST_F(FileCommandsTest, CreateMakesTheCleanedNameAndSelectsIt) {
  Dir("exists");
  struct Case {
    const char16_t* typed;
    const char* made;  // relative to D:, null: refused
    const char* selected;
  } cases[] = {
      {u"  new\t ", "new", "D:/new"},  {u"exists", "exists", "D:/exists"},
      {u"a/b/c", "a/b/c", "D:/a/b/c"}, {u"../x", nullptr, "D:"},
      {u"p//q", nullptr, "D:"},        {u"p/./q", nullptr, "D:"},
      {u"p\\q", nullptr, "D:"},        {u"c:q", nullptr, "D:"},
  };
  // A new tree in each case puts the selection back on D:, so every typed path is resolved against
  // the drive's root. Folders made by earlier cases stay on the disk.
  for (const Case& c : cases) {
    MakeTree();
    // Answers are queued before the command because its boxes open and close inside the call, and
    // in the order they appear: the prompt, then the error.
    responder.ExpectId("EditDialog", Typed(c.typed));
    if (c.made == nullptr) responder.ExpectTitle(u"Error", Answer::Key(Answer::Enter));
    tree->CreateDirectory();
    // An answer still pending here means that a box the case expects never opened.
    EXPECT_EQ(responder.Pending(), 0u);
    if (c.made != nullptr) {
      EXPECT_TRUE(fs::is_directory(d + "/" + c.made));
    } else {
      ExpectLastInfo("Could not create path");
    }
    EXPECT_EQ(tree->GetSelectedPath().Utf8(), c.selected);
  }
  EXPECT_FALSE(fs::exists(sysroot.Host("x")));
  // A bad path is refused as a whole before its first level is made: "p//q" must not leave a
  // folder "p" behind.
  EXPECT_FALSE(Exists("p"));
  // Cancel changes nothing.
  responder.ExpectId("EditDialog", Answer::Key(Answer::Escape));
  tree->CreateDirectory();
  EXPECT_EQ(responder.Pending(), 0u);
}

TEST_F(FileCommandsTest, ErrorTextsShowQuotedPathsInTheirPosixForm) {
  struct Case {
    std::string text;
    std::string shown;
  } cases[] = {
      {"Could not delete file \"C:/opt/My Synth/a.txt\".", "Could not delete file \"/opt/My Synth/a.txt\"."},
      {"Could not rename file \"C:\" to \"D:/b\".", "Could not rename file \"/\" to \"" + d + "/b\"."},
      {"Could not create path \"new\".", "Could not create path \"new\"."},
      {"Could not delete file \"\". \"unclosed", "Could not delete file \"\". \"unclosed"},
      {"No quotes at all C:/x", "No quotes at all C:/x"},
  };
  // Only text between a pair of quotes that starts with a drive is rewritten. C: is the POSIX
  // root, so "C:" alone becomes "/", and D: becomes its host directory. A relative name, empty
  // quotes, a quote without its partner and a path outside quotes come back unchanged.
  for (const Case& c : cases) EXPECT_EQ(EkFileCommands::ShownPaths(EkString::FromUtf8(c.text)).Utf8(), c.shown);
}

TEST_F(FileCommandsTest, ACreateFailingPartWayKeepsTheLevelsMadeAndSelectsThem) {
  MakeTree();
  Answer answer = Typed(u"a/b/c");
  // Armed while the prompt is open, so the count starts with the command's own writes: step 1
  // makes a, step 2 fails on a/b, and c is never tried. The error therefore names a/b and not the
  // whole typed path, and the selection ends on a, the deepest level that exists.
  answer.first = [](EkControl*) { ekos::FailWriteStep(2); };
  responder.ExpectId("EditDialog", answer);
  responder.ExpectTitle(u"Error", Answer::Key(Answer::Enter));
  tree->CreateDirectory();
  EXPECT_EQ(responder.Pending(), 0u);
  ExpectLastInfo("Could not create path \"" + d + "/a/b\".");
  EXPECT_TRUE(Exists("a"));
  EXPECT_FALSE(Exists("a/b"));
  EXPECT_EQ(tree->GetSelectedPath().Utf8(), "D:/a");
}

TEST_F(FileCommandsTest, CreateUnderTheComputerIsRefused) {
  // An empty root is the computer itself, which has no folder to create in. The prompt still
  // opens, and the error shows the bare typed name because there is no parent path to put before
  // it.
  MakeTree("");
  responder.ExpectId("EditDialog", Typed(u"new"));
  responder.ExpectTitle(u"Error", Answer::Key(Answer::Enter));
  tree->CreateDirectory();
  EXPECT_EQ(responder.Pending(), 0u);
  ExpectLastInfo("Could not create path \"new\".");
}

TEST_F(FileCommandsTest, RenameKeepsTheNodeInPlaceWithItsChildren) {
  Dir("a/kid");
  Dir("c");
  Dir("z");
  MakeTree();
  // Selecting the child first makes the tree load the children of a, so the rename happens on a
  // node that already has some to keep.
  tree->SelectPath("a/kid", false);
  tree->SelectPath("a", false);
  Node* a = tree->selected;
  responder.ExpectId("EditDialog", Typed(u" b "));
  tree->RenameSelected();
  EXPECT_EQ(responder.Pending(), 0u);
  EXPECT_TRUE(fs::is_directory(d + "/b/kid"));
  // Compares pointers: the rename must change the existing node, not replace it with a new one
  // that has the same name.
  EXPECT_EQ(tree->selected, a);
  EXPECT_EQ(Names(tree->root), (std::vector<std::string>{"b", "c", "z"}));
  EXPECT_EQ(Names(a), (std::vector<std::string>{"kid"}));
  EXPECT_EQ(tree->GetSelectedPath().Utf8(), "D:/b");

  // Onto an existing folder, or a name that leaves the folder: refused, unchanged.
  struct Case {
    const char16_t* typed;
    std::string message;  // paths as the user sees them, names as typed
  } refused[] = {{u"c", "Could not rename file \"" + d + "/b\" to \"" + d + "/c\"."},
                 {u"../x", "Could not rename file \"" + d + "/b\" to \"" + d + "/../x\"."},
                 {u"x/y", "Could not rename file \"" + d + "/b\" to \"" + d + "/x/y\"."},
                 {u"..", "Could not rename file \"" + d + "/b\" to \"" + d + "/..\"."}};
  // The cases share one tree, so each refusal must leave the node named b or the next message
  // would be wrong. The target in the message is the parent folder plus the name exactly as typed,
  // which is why "../x" shows up unresolved.
  for (const Case& c : refused) {
    responder.ExpectId("EditDialog", Typed(c.typed));
    responder.ExpectTitle(u"Error", Answer::Key(Answer::Enter));
    tree->RenameSelected();
    EXPECT_EQ(responder.Pending(), 0u);
    ExpectLastInfo(c.message);
    EXPECT_EQ(a->name.Utf8(), "b");
  }
  EXPECT_TRUE(fs::is_directory(d + "/b/kid"));
  EXPECT_TRUE(fs::is_directory(d + "/c"));
  EXPECT_FALSE(fs::exists(sysroot.Host("x")));
}

TEST_F(FileCommandsTest, DrivesAndTheComputerAreRefusedWithoutAQuestion) {
  struct Case {
    const char* root;
    const char* select;
    bool rename;  // else delete
    std::string message;
  } cases[] = {
      {"D:", nullptr, true, "Could not rename file \"" + d + "\" to \"" + d + "\"."},
      {"D:", nullptr, false, "Could not delete file \"" + d + "\"."},
      {"", "D:", false, "Could not delete file \"" + d + "\"."},
      {"", nullptr, true, "Could not rename file \"\" to \"\"."},
      {"", nullptr, false, "Could not delete file \"\"."},
  };
  // Without a select path the root stays selected: the drive for "D:", the computer for "". The
  // computer's path is empty, hence the empty quotes. Rename shows the same path twice because it
  // is refused before a new name is asked for.
  for (const Case& c : cases) {
    MakeTree(c.root);
    if (c.select != nullptr) tree->SelectPath(c.select, false);
    responder.ExpectTitle(u"Error", Answer::Key(Answer::Enter));
    if (c.rename)
      tree->RenameSelected();
    else
      tree->DeleteSelected();
    EXPECT_EQ(responder.Pending(), 0u);
    ExpectLastInfo(c.message);
    EXPECT_EQ(responder.Titles().back(), "Error");
  }
  EXPECT_TRUE(fs::is_directory(d));
}

TEST_F(FileCommandsTest, DeleteAsksFirstAndMovesTheSelectionUp) {
  Dir("a");
  Dir("b/inner");
  File("b/inner/f");
  MakeTree();
  SelectCounter counter;
  tree->OnSelect.Connect(&counter, &SelectCounter::Selected);
  tree->SelectPath("b", false);
  // Enter answers the default, No.
  responder.ExpectTitle(u"Question", Answer::Key(Answer::Enter));
  tree->DeleteSelected();
  EXPECT_EQ(responder.Pending(), 0u);
  ExpectLastInfo("Are you sure you want to delete directory \"b\" and all subdirectories?");
  EXPECT_TRUE(Exists("b/inner/f"));

  // Button0 is Yes; the same command now goes through.
  responder.ExpectTitle(u"Question", Answer::ClickOn("Button0"));
  tree->DeleteSelected();
  EXPECT_EQ(responder.Pending(), 0u);
  EXPECT_FALSE(Exists("b"));
  EXPECT_EQ(Names(tree->root), (std::vector<std::string>{"a"}));
  // The selection goes to the entry above the deleted one, the sibling a, and not to the parent
  // D:.
  EXPECT_EQ(tree->GetSelectedPath().Utf8(), "D:/a");
  Drain();
  // The counter was connected before SelectPath, so this is the total for the whole test:
  // selecting b, the declined delete and the real one. Draining first lets a notification still on
  // its way be counted too.
  EXPECT_EQ(counter.count, 1);
}

TEST_F(FileCommandsTest, ADeleteFailingStopsAtOnceAndShowsWhatIsLeft) {
  struct Case {
    // Removals run depth first, one step each: x/f is 1, x is 2, y/f is 3. Failing step 3
    // therefore leaves y with its file, while failing step 1 leaves everything.
    int64_t failStep;
    std::vector<std::string> left;  // in the folder, as the tree shows it
  } cases[] = {
      {1, {"x", "y"}},  // the first removal: everything stays
      {3, {"y"}},       // x's file and x went, y's file failed
  };
  for (const Case& c : cases) {
    Dir("t/x");
    File("t/x/f");
    Dir("t/y");
    File("t/y/f");
    MakeTree();
    tree->SelectPath("t", false);
    Node* t = tree->selected;
    // Loads the children before the delete, so the check after it proves that the node was brought
    // up to date and was not merely read for the first time.
    ASSERT_EQ(Names(t), (std::vector<std::string>{"x", "y"}));
    Answer yes = Answer::ClickOn("Button0");
    yes.first = [&](EkControl*) {};
    responder.ExpectTitle(u"Question", yes);
    responder.ExpectTitle(u"Error", Answer::Key(Answer::Enter));
    // Set after the files and the tree are made, so that step 1 is the first removal.
    ekos::FailWriteStep(c.failStep);
    tree->DeleteSelected();
    ekos::FailWriteStep(0);
    EXPECT_EQ(responder.Pending(), 0u);
    ExpectLastInfo("Could not ");
    EXPECT_NE(responder.Infos().back().find(d + "/t/"), std::string::npos) << responder.Infos().back();
    EXPECT_EQ(tree->selected, t);
    EXPECT_EQ(Names(t), c.left);
    // Clears what the failed delete left, since the next case builds the same folder again and
    // counts its steps from a full one.
    fs::remove_all(d + "/t");
  }
}

TEST_F(FileCommandsTest, ADeleteReachingAnotherFileSystemIsRefusedUntouched) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
  Dir("m/mnt");
  File("m/keep");
  const std::string mountPoint = d + "/m/mnt";
  if (mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  WriteHost(mountPoint + "/other", "o");
  MakeTree();
  tree->SelectPath("m", false);
  responder.ExpectTitle(u"Question", Answer::ClickOn("Button0"));
  responder.ExpectTitle(u"Error", Answer::Key(Answer::Enter));
  tree->DeleteSelected();
  EXPECT_EQ(responder.Pending(), 0u);
  // The error names the mount point and not the selected folder m. The file keep, which lies
  // beside the mount and could have been deleted, must survive as well.
  ExpectLastInfo("Could not delete file \"" + d + "/m/mnt\".");
  EXPECT_TRUE(Exists("m/keep"));
  EXPECT_TRUE(Exists("m/mnt/other"));
  // Has to follow the check on other, because unmounting a tmpfs discards its contents. The EXPECT
  // checks above do not leave the test when they fail; an ASSERT there could return early and
  // leave the mount in place.
  umount(mountPoint.c_str());
}

TEST_F(FileCommandsTest, DeletingALinkLeavesItsTarget) {
  Dir("real");
  File("real/f");
  Dir("holder");
  // The link points to a folder outside the deleted one, so following it instead of removing the
  // link itself would destroy real/f.
  fs::create_directory_symlink(d + "/real", d + "/holder/link");
  MakeTree();
  tree->SelectPath("holder", false);
  responder.ExpectTitle(u"Question", Answer::ClickOn("Button0"));
  tree->DeleteSelected();
  EXPECT_EQ(responder.Pending(), 0u);
  EXPECT_FALSE(Exists("holder"));
  EXPECT_TRUE(Exists("real/f"));
}

TEST_F(FileCommandsTest, ListRenameAddsTheSingleExtensionOnlyWhenMissing) {
  EkFileFilterList txt;
  txt.Add(new EkFileFilter{"Text", {}});
  // One filter with a single pattern is what makes the extension implied: the prompt then shows
  // "a" for a.txt, and "b" becomes b.txt. Trailing blanks go before the extension is added, and
  // the comparison ignores case, so b.TXT is kept as typed.
  txt[0]->AddPattern("txt");
  struct Case {
    const char16_t* typed;
    std::vector<std::string> names;
  } cases[] = {
      {u"b", {"b.txt", "c.txt"}},
      {u"b \t ", {"b.txt", "c.txt"}},
      {u"b.TXT", {"b.TXT", "c.txt"}},
  };
  for (const Case& c : cases) {
    File("a.txt");
    File("c.txt");
    MakeList(&txt);
    responder.ExpectId("EditDialog", Typed(c.typed));
    // Nothing is selected by hand: a newly filled list acts on its first entry, here a.txt.
    list->Rename();
    EXPECT_EQ(responder.Pending(), 0u);
    ExpectLastInfo("Rename file \"a\" to");
    EXPECT_EQ(ListNames(), c.names);
    EXPECT_EQ(list->GetSelectedFileName().Utf8(), c.names[0]);
    EXPECT_TRUE(Exists(c.names[0]));
    EXPECT_FALSE(Exists("a.txt"));
    // Removed so that the next case again starts with a.txt and c.txt alone; a leftover b.txt
    // would show in its list.
    fs::remove(d + "/" + c.names[0]);
    fs::remove(d + "/c.txt");
  }
}

TEST_F(FileCommandsTest, ListRenameRefusalsChangeNothing) {
  File("a.txt");
  File("c.txt");
  MakeList(nullptr);
  for (const char16_t* typed : {u"c.txt", u"../x", u"x/y", u"."}) {
    responder.ExpectId("EditDialog", Typed(typed));
    responder.ExpectTitle(u"Error", Answer::Key(Answer::Enter));
    list->Rename();
    EXPECT_EQ(responder.Pending(), 0u);
    ExpectLastInfo("Could not rename file \"" + d + "/a.txt\" to");
    EXPECT_EQ(ListNames(), (std::vector<std::string>{"a.txt", "c.txt"}));
  }
  EXPECT_TRUE(Exists("a.txt"));
  EXPECT_TRUE(Exists("c.txt"));
  EXPECT_FALSE(fs::exists(sysroot.Host("x")));

  // A folder entry keeps its whole name; an empty list asks nothing.
  Dir("Sub");
  list->Fill("D:", nullptr);
  // Folders are listed after files: a.txt is 0, c.txt is 1 and Sub is 2.
  list->SetSelectedItem(2, false);
  responder.ExpectId("EditDialog", Typed(u"Other"));
  list->Rename();
  EXPECT_EQ(responder.Pending(), 0u);
  ExpectLastInfo("Rename directory \"Sub\" to");
  EXPECT_TRUE(fs::is_directory(d + "/Other"));
  fs::create_directories(d + "/empty");
  list->Fill("D:/empty", nullptr);
  // No answer is queued for these two calls, as neither may open a box on an empty list.
  list->Rename();
  list->Delete();
}

TEST_F(FileCommandsTest, ListDeleteOfFiles) {
  File("a.txt");
  File("ro.txt");
  Dir("Sub");
  // Takes away the owner's write permission. POSIX removal depends on the permissions of the
  // folder, not of the file, so the delete can still succeed.
  fs::permissions(d + "/ro.txt", fs::perms::owner_write, fs::perm_options::remove);
  MakeList(nullptr);
  // No: kept. Yes: a read-only file goes too.
  list->SetSelectedItem(1, false);
  responder.ExpectTitle(u"Question", Answer::Key(Answer::Enter));
  list->Delete();
  EXPECT_EQ(responder.Pending(), 0u);
  ExpectLastInfo("Are you sure you want to delete file \"ro.txt\"?");
  EXPECT_TRUE(Exists("ro.txt"));
  responder.ExpectTitle(u"Question", Answer::ClickOn("Button0"));
  list->Delete();
  EXPECT_EQ(responder.Pending(), 0u);
  EXPECT_FALSE(Exists("ro.txt"));
  EXPECT_EQ(ListNames(), (std::vector<std::string>{"a.txt", "Sub"}));

  // A failed removal keeps the entry.
  list->SetSelectedItem(0, false);
  responder.ExpectTitle(u"Question", Answer::ClickOn("Button0"));
  responder.ExpectTitle(u"Error", Answer::Key(Answer::Enter));
  ekos::FailWriteStep(1);
  list->Delete();
  ekos::FailWriteStep(0);
  EXPECT_EQ(responder.Pending(), 0u);
  ExpectLastInfo("Could not delete file \"" + d + "/a.txt\".");
  EXPECT_EQ(ListNames(), (std::vector<std::string>{"a.txt", "Sub"}));

  // A folder entry: nothing asked, nothing deleted.
  list->SetSelectedItem(1, false);
  list->Delete();
  EXPECT_TRUE(fs::is_directory(d + "/Sub"));
}

}  // namespace
}  // namespace EkTest

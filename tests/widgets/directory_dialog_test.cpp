// The directory dialog's parts, with and without buttons (its modal runs are
// answered in tests/integration/).
#include "widgets/files/ek_directory_dialog.h"

#include "core/ek_enum_tables.h"
#include "os/ek_os_shell_icon.h"
#include "tests/common/ek_test_files.h"
#include "tests/support/ek_test_style.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using EkTest::EkTestControlHost;

// Searches the direct children only and returns the first whose id matches, or null. The null
// result is used as an answer too: the tests compare it with nullptr to show that a part was not
// made.
EkControl* FindChild(EkControl* parent, const char* id) {
  for (EkControl* child : parent->children)
    if (child->GetID().Utf8() == id) return child;
  return nullptr;
}

class DirectoryDialogTest : public ::testing::Test {
 protected:
  // The metrics go into the host's style before a test builds its dialog. The shell icon switch is
  // global to the program rather than part of the host, so the destructor has to turn it back on
  // for the tests that follow.
  DirectoryDialogTest() {
    std::filesystem::create_directories(sysroot.Host("opt"));
    host.style.metrics[EkStdSize::DefaultTreeItemHeight] = 16;
    host.style.typeDefaultSize[EkControlType::VScrollBar] = {10, 10};
    ekos::EnableShellIcons(false);
  }
  ~DirectoryDialogTest() override { ekos::EnableShellIcons(true); }

  EkTest::TempSysroot sysroot{"ek_dirdialog"};
  EkTestControlHost host;
};

TEST_F(DirectoryDialogTest, PartsWithAndWithoutButtons) {
  EkDirectoryDialog plain("plain", "Select directory", "", false);
  EXPECT_EQ(plain.tree, FindChild(&plain, "tree"));
  EXPECT_EQ(plain.clientControl, plain.tree);
  EXPECT_EQ(plain.tree->minClientSize, (EkSize{300, 300}));
  EXPECT_EQ(plain.custom, FindChild(&plain, "custom"));
  EXPECT_EQ(plain.custom->children.Count(), 0);
  EXPECT_EQ(FindChild(&plain, "okbutton"), nullptr);
  EXPECT_EQ(FindChild(&plain, "cancelbutton"), nullptr);
  EXPECT_EQ(plain.buttons.first, nullptr);
  for (EkControl* handler : plain.keyHandlers) {  // no default button among them
    auto* button = dynamic_cast<EkButton*>(handler);
    EXPECT_TRUE(button == nullptr || (button->Options() & EkButton::DefaultButton) == 0);
  }

  EkDirectoryDialog full("full", "Select directory", "", true);
  // A missing child and a child of another class both give null here, so the ASSERT below has to
  // come before ok is used.
  auto* ok = dynamic_cast<EkButton*>(FindChild(&full, "okbutton"));
  ASSERT_NE(ok, nullptr);
  EXPECT_NE(ok->Options() & EkButton::DefaultButton, 0);
  EXPECT_EQ(full.buttons.first, ok);
  EXPECT_NE(FindChild(&full, "cancelbutton"), nullptr);
}

}  // namespace

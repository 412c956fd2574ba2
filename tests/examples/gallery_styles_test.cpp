// The gallery's style library as the gallery places it at start, on the window
// host with the built-in skin: its style configuration lists the shipped
// styles with the one in force selected, choosing one changes the look of
// the gallery's windows and is what the window shows when it opens again, and
// Cancel puts the style back. A library that cannot be placed or read leaves
// the built-in skin in force.
#include "core/ek_startup.h"
#include "examples/gallery/ek_gallery_windows.h"
#include "styleconfig/ek_style_configuration.h"
#include "tests/common/ek_golden.h"
#include "tests/common/ek_test_files.h"
#include "tests/support/ek_test_dialogs.h"
#include "tests/support/ek_test_skin_windows.h"
#include "widgets/ek_widgets_xml.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace EkTest {
namespace {

EkStartupGlobals g_startup(EkWidgetsStartupSteps());

using Answer = DialogResponder::Answer;

// The libraries the build ships beside the gallery.
const std::filesystem::path kShipped = std::filesystem::path(EK_BINARY_DIR) / "examples/EkTexturedStyles";

class GalleryStylesTest : public SkinWindowsTest {
 protected:
  void SetUp() override {
    SkinWindowsTest::SetUp();
    EkInstallStyleConfiguration();
    launcher_ = EkGalleryMakeLauncher();
    Show(launcher_.get());
  }
  void TearDown() override {
    launcher_->DestroyWindowTree();
    launcher_.reset();
    SkinWindowsTest::TearDown();
  }

  // The shipped libraries beside a program in the system root: its folder.
  EkString ShipBesideProgram() {
    std::filesystem::create_directories(sysroot_.Host("opt/gallery"));
    std::filesystem::copy(kShipped, sysroot_.Host("opt/gallery/EkTexturedStyles"));
    return "C:/opt/gallery/EkTexturedStyles";
  }

  // The style configuration opened from the launcher as the gallery opens
  // it; during answers with the window shown, then answer closes it.
  void OpenStyleWindow(const std::function<void(EkTexturedStyleConfiguration*)>& during, Answer answer) {
    answer.first = [during](EkControl* window) {
      auto* configuration = dynamic_cast<EkTexturedStyleConfiguration*>(window);
      ASSERT_NE(configuration, nullptr);
      during(configuration);
    };
    responder_.ExpectId("EkBaseStyleConfiguration", answer);
    for (const EkGalleryEntry& entry : EkGalleryEntries())
      if (entry.name == "style") entry.open(launcher_.get());
    EXPECT_EQ(responder_.Pending(), 0u);
  }

  static std::vector<std::string> Listed(EkTexturedStyleConfiguration* window) {
    std::vector<std::string> names;
    for (int32_t i = 0; i < window->styleList->GetItemCount(); ++i)
      names.push_back(window->styleList->GetItemAt(i)->text.Utf8());
    return names;
  }

  static std::string Selected(EkTexturedStyleConfiguration* window) {
    EkStringListBoxItem* item = window->styleList->GetSelectedItem();
    return item != nullptr ? item->text.Utf8() : "<none>";
  }

  // A click on a row of the list, as the user gives it, once the windows
  // manager takes clicks again after the last window hid.
  void ClickRow(EkStringListBox* list, int32_t index) {
    const uint64_t deadline = EkWindows::Instance()->MouseBlockDeadline();
    const uint64_t now = ekos::timeGetTime();
    if (deadline > now) {
      if (ekos::script::IsVirtualClock())
        ekos::script::Advance(static_cast<uint32_t>(deadline - now));
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(deadline - now));
    }
    const EkRect row = list->GetItemRect(index);
    const EkPoint at = list->GetAbsolutePosition();
    ekos::POINT p{at.x + (row.left + row.right) / 2, at.y + (row.top + row.bottom) / 2};
    ekos::ClientToScreen(Hwnd(list->window), &p);
    ekos::script::Move(p.x, p.y);
    ekos::script::Click(ekos::script::Left);
    Drain();
  }

  TempSysroot sysroot_;
  DialogResponder responder_;
  std::unique_ptr<EkControl> launcher_;
};

TEST_F(GalleryStylesTest, ChoosingAShippedStyleChangesTheLookAndComesBackOnReopening) {
  ASSERT_EQ(EkGalleryPlaceStyles(style, ShipBesideProgram()), "");
  EXPECT_EQ(style->styleName, "Default");
  EkString directory;
  style->GetStylesDirectory(directory);
  EXPECT_EQ(EkBaseStyle::ListStyles(directory).Count(), 2);
  Drain();
  const EkSize plain = launcher_->GetEffectiveSize();

  EkSize large;
  OpenStyleWindow(
      [&](EkTexturedStyleConfiguration* window) {
        EXPECT_EQ(Listed(window), (std::vector<std::string>{"Default", "Large"}));
        EXPECT_EQ(Selected(window), "Default");
        ClickRow(window->styleList, 1);
        EXPECT_EQ(style->styleName, "Large");
        large = launcher_->GetEffectiveSize();
      },
      Answer::ClickOn("ok"));
  EXPECT_EQ(style->styleName, "Large");
  // Larger text grows the launcher's buttons, and with them the launcher.
  EXPECT_GT(large.height, plain.height);
  EXPECT_EQ(launcher_->GetEffectiveSize(), large);

  // Reopened, the window shows the choice; another one, then Cancel, puts
  // the chosen style back.
  EkSize backToPlain;
  OpenStyleWindow(
      [&](EkTexturedStyleConfiguration* window) {
        EXPECT_EQ(Selected(window), "Large");
        ClickRow(window->styleList, 0);
        EXPECT_EQ(style->styleName, "Default");
        backToPlain = launcher_->GetEffectiveSize();
      },
      Answer::ClickOn("cancel"));
  EXPECT_EQ(backToPlain, plain);
  EXPECT_EQ(style->styleName, "Large");
  EXPECT_EQ(launcher_->GetEffectiveSize(), large);
}

// What cannot be placed or read is reported, and the built-in skin stays in
// force with no style named, as without a library.
TEST_F(GalleryStylesTest, ALibraryThatCannotBeUsedLeavesTheBuiltInSkin) {
  struct Case {
    const char* name;
    std::function<EkString()> ship;
  } cases[] = {
      {"nothing beside the program", [] { return EkString("C:/opt/gallery/EkTexturedStyles"); }},
      {"a folder without libraries",
       [this] {
         std::filesystem::create_directories(sysroot_.Host("opt/empty/EkTexturedStyles"));
         WriteHost(sysroot_.Host("opt/empty/EkTexturedStyles/readme.txt"), "no styles here");
         return EkString("C:/opt/empty/EkTexturedStyles");
       }},
      {"a Default that is no library",
       [this] {
         const EkString shipped = ShipBesideProgram();
         WriteHost(sysroot_.Host("opt/gallery/EkTexturedStyles/Default.ekrf"), "not a library");
         return shipped;
       }},
  };
  const auto metrics = style->metrics;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NE(EkGalleryPlaceStyles(style, c.ship()), "");
    EXPECT_EQ(style->styleName, "");
    EXPECT_EQ(style->metrics, metrics);
    EXPECT_TRUE(style->GetResources()->Has("face")) << "the built-in library is in force";
  }
}

// The list as the user first sees it: the shipped styles, the one in force
// selected.
TEST_F(GalleryStylesTest, Golden) {
  if (!ekos::script::IsHeadless()) GTEST_SKIP() << "headless desktop only";
  ASSERT_EQ(EkGalleryPlaceStyles(style, ShipBesideProgram()), "");
  const FrozenTimedLooks frozen;  // the shot sees no timer run
  EkBitmap list;
  OpenStyleWindow(
      [&](EkTexturedStyleConfiguration* window) {
        window->focusedControl = nullptr;
        EkBitmap image;
        EkWindows::Instance()->GetWindowSystem()->GrabWindowImage(window, image);
        const EkPoint at = window->styleList->GetAbsolutePosition();
        const EkSize size = window->styleList->GetEffectiveSize();
        list.CreateSystemBitmap(size.width, size.height, true);
        for (int32_t y = 0; y < size.height; ++y)
          std::copy_n(image.Pixels() + (at.y + y) * image.width + at.x, size.width, list.Pixels() + y * size.width);
      },
      Answer::ClickOn("cancel"));
  EXPECT_TRUE(MatchesGolden(list, "gallery_style_list"));
}

}  // namespace
}  // namespace EkTest

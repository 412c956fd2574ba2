// The style configuration window of the textured style on the window host
// with the built-in skin, answered by script: Cancel, the style list, the
// resize trackers, loading a file that is no library, saving a library, and
// a style without the configuration hook.
#include "controls/ek_window.h"
#include "core/ek_enum_tables.h"
#include "core/ek_file_system.h"
#include "window/ek_windows.h"
#include "styleconfig/ek_color_button.h"
#include "styleconfig/ek_color_editor.h"
#include "styleconfig/ek_style_configuration.h"
#include "styles/ek_base_style.h"
#include "tests/common/ek_golden.h"
#include "tests/common/ek_test_files.h"
#include "tests/common/ek_test_window_host.h"
#include "tests/support/ek_test_dialogs.h"
#include "tests/support/ek_test_place.h"
#include "tests/support/ek_test_skin_builder.h"
#include "tests/support/ek_test_skin_windows.h"
#include "tests/support/ek_test_state.h"
#include "widgets/ek_value_controls.h"

#include "styleconfig_test_util.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>

namespace EkTest {
namespace {

using styleconfig_test::Hex;

using Answer = DialogResponder::Answer;

Answer Then(Answer answer, std::function<void(EkTexturedStyleConfiguration*)> first) {
  answer.first = [first](EkControl* window) {
    auto* configuration = dynamic_cast<EkTexturedStyleConfiguration*>(window);
    ASSERT_NE(configuration, nullptr);
    first(configuration);
  };
  return answer;
}

std::string chosenPath;
bool ChosenFile(EkControl*, bool, EkString& path) {
  path = EkString::FromUtf8(chosenPath);
  return true;
}

class StyleConfigurationTest : public SkinWindowsTest {
 protected:
  void SetUp() override {
    SkinWindowsTest::SetUp();
    EkInstallStyleConfiguration();
    std::filesystem::create_directories(sysroot.Host("styles"));
    const std::vector<uint8_t> bytes = BuiltinSkinBytes();
    for (const char* name : {"Default.ekrf", "Other.ekrf"}) {
      std::ofstream out(sysroot.Host(std::string("styles/") + name), std::ios::binary);
      out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    style->stylesDirectory = "C:/styles";
    style->styleName = "default";
    owner = MakeTestWindow("owner", 120, 60);
    Show(owner.get());
    savedAsker = EkBaseStyleConfiguration::fileAsker;
  }
  void TearDown() override {
    EkBaseStyleConfiguration::fileAsker = savedAsker;
    owner->DestroyWindowTree();
    owner.reset();
    SkinWindowsTest::TearDown();
  }
  std::string Configuration() {
    EkXmlItem config(nullptr, "c");
    style->SaveConfiguration(config);
    std::string text;
    for (const char* name : {"maincolor0", "maincolor1", "maincolor2", "maincolor3", "ResizeX", "ResizeY", "Style"})
      text += config.GetAttribute(name).Utf8() + ";";
    // The library file is found as it is spelt on disk.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  }

  TempSysroot sysroot;
  std::unique_ptr<EkWindow> owner;
  DialogResponder responder;
  EkBaseStyleConfiguration::FileAsker savedAsker = nullptr;
};

TEST_F(StyleConfigurationTest, CancelRightAwayAnswersChangedAndKeepsTheStyle) {
  const std::string before = Configuration();
  const auto metrics = style->metrics;
  std::string selected;
  responder.ExpectId("EkBaseStyleConfiguration", Then(Answer::ClickOn("cancel"), [&](auto* window) {
                       EkStringListBoxItem* item = window->styleList->GetSelectedItem();
                       selected = item != nullptr ? item->text.Utf8() : "<none>";
                     }));
  EXPECT_TRUE(style->ShowConfiguration(owner.get()));
  EXPECT_EQ(responder.Pending(), 0u);
  EXPECT_EQ(selected, "Default");  // the style's name matched without regard to case
  EXPECT_EQ(Configuration(), before);
  EXPECT_EQ(style->metrics, metrics);
}

// Runs a function on each change event of a control.
struct OnEachChange : EkEventTarget {
  void Changed(EkOnNotifyParams&) { run(); }
  std::function<void()> run;
};

// Colour changes through the colour editor, as a user makes them, then
// Cancel: the opening colours come back and the window closes with 2.
TEST_F(StyleConfigurationTest, CancelAfterColourChangesRestoresTheStyleAndCloses) {
  struct Case {
    const char* name;
    int32_t changes;
    bool enter;  // Enter on the focused Cancel, else a click
    bool stylesFolder;  // without one the style runs on the built-in library alone
  } cases[] = {{"one change, click", 1, false, true},
               {"three changes, click", 3, false, true},
               {"two changes, Enter", 2, true, true},
               {"built-in library only", 1, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    style->stylesDirectory = c.stylesFolder ? "C:/styles" : "C:/nostyles";
    const std::string before = Configuration();
    EkTexturedStyleConfiguration window(owner.get(), style);
    int32_t left = c.changes;
    // Each editor picks a colour and OK.
    Answer ok = Answer::ClickOn("buttonok");
    ok.first = [&](EkControl* editor) {
      static_cast<EkColorEditor*>(editor)->SetColor(
          EkValueBinding<EkColor>(EkColor{static_cast<uint8_t>(0x10 * left), 0x20, 0x30, 0xFF}), true);
      --left;
    };
    // Once the editor is gone and the colour applied: the next change, or Cancel.
    OnEachChange next;
    next.run = [&] {
      if (window.FindModalOwnedWindow() != nullptr) return;
      if (left > 0) {
        responder.ExpectId("maincoloreditor0Editor", ok);
        responder.ExpectId("EkBaseStyleConfiguration", Answer::ClickOn("maincoloreditor0"));
      } else if (c.enter) {
        responder.ExpectId("EkBaseStyleConfiguration", Then(Answer::Key(Answer::Enter), [](auto* shown) {
                             for (EkControl* child : shown->children)
                               if (child->GetID() == EkString("cancel")) child->SetFocus();
                           }));
      } else {
        responder.ExpectId("EkBaseStyleConfiguration", Answer::ClickOn("cancel"));
      }
    };
    window.colorButtons[0]->OnChanged.Connect(&next, &OnEachChange::Changed);
    responder.ExpectId("maincoloreditor0Editor", ok);
    responder.ExpectId("EkBaseStyleConfiguration", Answer::ClickOn("maincoloreditor0"));
    EXPECT_EQ(window.ShowModal(owner.get()), EkModalValue::Cancel);
    window.DestroyWindowTree();
    EXPECT_EQ(left, 0);
    EXPECT_EQ(responder.Pending(), 0u);
    EXPECT_TRUE(window.changed);
    EXPECT_EQ(Configuration(), before);
  }
}

TEST_F(StyleConfigurationTest, ACancelledSizeDoesNotComeBackOnReopening) {
  // The first opening's window state, as its state file keeps it.
  std::unique_ptr<EkXmlItem> kept;
  {
    EkTexturedStyleConfiguration window(owner.get(), style);
    responder.ExpectId("EkBaseStyleConfiguration", Then(Answer::ClickOn("cancel"), [&](auto* shown) {
                         shown->resizeX.Set(1.1);
                         shown->resizeXTracker->PostChanged();
                         Drain();
                         EXPECT_DOUBLE_EQ(style->resizeX, 1.1);
                       }));
    EXPECT_EQ(window.ShowModal(owner.get()), EkModalValue::Cancel);
    kept = std::move(SaveStateOf(window).element);
    window.DestroyWindowTree();
  }
  EXPECT_DOUBLE_EQ(style->resizeX, 1.0);
  EkTexturedStyleConfiguration reopened(owner.get(), style);
  reopened.LoadState(*kept);
  EXPECT_DOUBLE_EQ(reopened.resizeX.Get(), 1.0) << "the tracker shows the style's factor";
  EXPECT_DOUBLE_EQ(style->resizeX, 1.0);
  reopened.DestroyWindowTree();
}

TEST_F(StyleConfigurationTest, AnotherStyleKeepsTheMainColoursAndFactors) {
  responder.ExpectId("EkBaseStyleConfiguration", Then(Answer::ClickOn("ok"), [&](auto* window) {
                       style->mainColors[1] = EkColor{0x11, 0x22, 0x33, 0xFF};
                       window->ApplyMainColors();
                       window->styleList->SetSelectedItem(1, true);  // "Other"
                       Drain();
                     }));
  EXPECT_TRUE(style->ShowConfiguration(owner.get()));
  EXPECT_EQ(style->styleName, "Other");
  EXPECT_EQ(Hex(style->mainColors[1]), "332211FF");
  EXPECT_EQ(style->GetResources()->Index().GetAttribute("maincolor1").Utf8(), "332211FF");
}

TEST_F(StyleConfigurationTest, XTrackerAt150PercentEnlargesTheStyleAndRefreshesItsWindows) {
  responder.ExpectId("EkBaseStyleConfiguration", Then(Answer::ClickOn("ok"), [&](auto* window) {
                       owner->SetFlag(EkControlFlag::minimalSizesDetected, true);
                       window->resizeX.Set(1.5);
                       window->resizeXTracker->PostChanged();
                       Drain();
                       EXPECT_FALSE(owner->GetFlag(EkControlFlag::minimalSizesDetected)) << "refreshed at once";
                     }));
  EXPECT_TRUE(style->ShowConfiguration(owner.get()));
  EXPECT_DOUBLE_EQ(style->resizeX, 1.5);
  EXPECT_DOUBLE_EQ(style->resizeY, 1.0);
  EXPECT_DOUBLE_EQ(style->GetResources()->Index().GetAttribute("ResizeX").ToDouble(), 1.5);
  EXPECT_EQ(style->ScaleX(100), 150);
}

TEST_F(StyleConfigurationTest, AfterA200PercentYFactorEveryShownWindowLiesInTheWorkArea) {
  std::vector<std::string> outside;
  responder.ExpectId("EkBaseStyleConfiguration", Then(Answer::ClickOn("cancel"), [&](auto* window) {
                       window->resizeY.Set(2.0);
                       window->resizeYTracker->PostChanged();
                       Drain();
                       for (EkWindowClient* client : EkWindows::Instance()->GetWindows()) {
                         auto* shown = dynamic_cast<EkControl*>(client);
                         if (shown == nullptr || !shown->GetFlag(EkControlFlag::visible)) continue;
                         const EkRect work = shown->GetWindowWorkArea();
                         const EkSize size = shown->GetEffectiveSize();
                         if (shown->posx < work.left || shown->posy < work.top ||
                             shown->posx + size.width - 1 > work.right || shown->posy + size.height - 1 > work.bottom)
                           outside.push_back(shown->GetID().Utf8());
                       }
                     }));
  EXPECT_TRUE(style->ShowConfiguration(owner.get()));
  EXPECT_EQ(outside, std::vector<std::string>{});
  EXPECT_DOUBLE_EQ(style->resizeY, 1.0) << "Cancel";
}

TEST_F(StyleConfigurationTest, AFileThatFailsShowsTheErrorAndChangesNothing) {
  {
    std::ofstream junk(sysroot.Host("junk.ekrf"));
    junk << "not a style library";
  }
  EkTestSkinBuilder bare;  // a library whose definition lacks the required "iconcolor"
  bare.Root().Attributes().RemoveAt(bare.Root().FindAttributeIndex("iconcolor"));
  bare.WriteFile(sysroot.Host("bare.ekrf"));
  EkBaseStyleConfiguration::fileAsker = &ChosenFile;
  for (const char* path : {"C:/junk.ekrf", "C:/bare.ekrf"}) {
    const std::string before = Configuration();
    const int64_t libraryBytes = style->GetResources()->Index().SubItems().Count();
    chosenPath = path;
    responder.ExpectId("EkBaseStyleConfiguration", Then(Answer::ClickOn("ok"), [&](auto* window) {
                         responder.ExpectTitle(u"Error", Answer::Key(Answer::Enter));
                         window->OnLoadDefinition();
                       }));
    EXPECT_FALSE(style->ShowConfiguration(owner.get())) << path;
    EXPECT_EQ(responder.Pending(), 0u);
    ASSERT_FALSE(responder.Infos().empty());
    EXPECT_EQ(responder.Infos().back(), "Error loading specified style definition.") << path;
    EXPECT_EQ(Configuration(), before) << path;
    EXPECT_EQ(style->GetResources()->Index().SubItems().Count(), libraryBytes) << "the previous library stays";
  }
}

TEST_F(StyleConfigurationTest, SavingWritesTheLibraryWholeAndReportsAFailureAsSaving) {
  EkBaseStyleConfiguration::fileAsker = &ChosenFile;
  chosenPath = "C:/saved.ekrf";
  responder.ExpectId("EkBaseStyleConfiguration", Then(Answer::ClickOn("ok"), [&](auto* window) {
                       window->OnSaveDefinition();
                       chosenPath = "C:/missing/folder/saved.ekrf";
                       responder.ExpectTitle(u"Error", Answer::Key(Answer::Enter));
                       window->OnSaveDefinition();
                     }));
  style->ShowConfiguration(owner.get());
  EXPECT_EQ(responder.Pending(), 0u);
  EXPECT_EQ(std::filesystem::file_size(sysroot.Host("saved.ekrf")), std::filesystem::file_size(sysroot.Host("styles/Default.ekrf")));
  EXPECT_FALSE(std::filesystem::exists(sysroot.Host("saved.ekrf.ekpart")));
  ASSERT_FALSE(responder.Infos().empty());
  EXPECT_EQ(responder.Infos().back(), "Error saving specified style definition.");
}

TEST_F(StyleConfigurationTest, Golden) {
  if (!ekos::script::IsHeadless()) GTEST_SKIP() << "headless desktop only";
  const FrozenTimedLooks frozen;  // the shot sees no timer run
  EkBitmap image;
  responder.ExpectId("EkBaseStyleConfiguration", Then(Answer::ClickOn("cancel"), [&](auto* window) {
                       window->focusedControl = nullptr;
                       EkWindows::Instance()->GetWindowSystem()->GrabWindowImage(window, image);
                     }));
  style->ShowConfiguration(owner.get());
  EXPECT_TRUE(MatchesGolden(image, "styleconfig_window"));
}

TEST_F(StyleConfigurationTest, WithoutTheHookThereIsNothingToShow) {
  EkSetStyleConfigurationHook(nullptr);
  EXPECT_FALSE(style->ShowConfiguration(owner.get()));
  EkInstallStyleConfiguration();
}

}  // namespace
}  // namespace EkTest

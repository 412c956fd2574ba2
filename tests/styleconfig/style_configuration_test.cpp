// The style configuration window of the textured style on the window host
// with the built-in skin, answered by script: Cancel, the style list, the
// resize trackers (with the captions and layouts of the shown windows after a
// live size change), loading a file that is no library, saving a library, and
// a style without the configuration hook.
#include "controls/ek_window.h"
#include "core/ek_enum_tables.h"
#include "controls/ek_layout.h"
#include "core/ek_file_system.h"
#include "core/ek_formatter.h"
#include "raster/ek_drawer_style.h"
#include "raster/ek_text_probe.h"
#include "window/ek_windows.h"
#include "styleconfig/ek_color_button.h"
#include "styleconfig/ek_color_editor.h"
#include "styleconfig/ek_style_configuration.h"
#include "styles/ek_base_style.h"
#include "tests/common/ek_golden.h"
#include "tests/common/ek_test_files.h"
#include "tests/common/ek_test_window_host.h"
#include "tests/support/ek_test_contrast.h"
#include "tests/support/ek_test_dialogs.h"
#include "tests/support/ek_test_place.h"
#include "tests/support/ek_test_skin_builder.h"
#include "tests/support/ek_test_skin_windows.h"
#include "tests/support/ek_test_state.h"
#include "widgets/ek_button.h"
#include "widgets/ek_value_controls.h"

#include "styleconfig_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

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
    enum { Click, Enter, Escape, Close } how;  // Enter on the focused Cancel
    bool stylesFolder;                         // without one the style runs on the built-in library alone
  } cases[] = {{"one change, click", 1, Case::Click, true},  {"three changes, click", 3, Case::Click, true},
               {"two changes, Enter", 2, Case::Enter, true}, {"built-in library only", 1, Case::Click, false},
               {"Escape is Cancel", 2, Case::Escape, true},  {"a close request is Cancel", 1, Case::Close, true}};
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
      } else if (c.how == Case::Escape || c.how == Case::Close) {
        responder.ExpectId("EkBaseStyleConfiguration",
                           Answer::Key(c.how == Case::Escape ? Answer::Escape : Answer::Close));
      } else if (c.how == Case::Enter) {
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

// The window sizes come back too: another window's and the one the window
// reopens at, though the larger size grew them both.
TEST_F(StyleConfigurationTest, ACancelledSizeDoesNotComeBackOnReopening) {
  for (const Answer& cancel : {Answer::ClickOn("cancel"), Answer::Key(Answer::Escape)}) {
    // The first opening's window state, as its state file keeps it.
    std::unique_ptr<EkXmlItem> kept;
    // A window sized by its content, as the gallery's launcher is.
    EkWindow launcher(nullptr, "launcher", "launcher", 1);
    launcher.SetFlag(EkControlFlag::autoSaveState, false);
    launcher.SetClientControl(new EkButton(&launcher, "b", EkContentHandle::FromText("A button", 8)));
    Show(&launcher);
    const EkSize launcherBefore = launcher.GetEffectiveSize();
    EkSize windowBefore, windowGrown, launcherGrown;
    {
      EkTexturedStyleConfiguration window(owner.get(), style);
      responder.ExpectId("EkBaseStyleConfiguration", Then(cancel, [&](auto* shown) {
                           windowBefore = shown->GetEffectiveSize();
                           shown->resizeX.Set(1.5);
                           shown->resizeXTracker->PostChanged();
                           Drain();
                           EXPECT_DOUBLE_EQ(style->resizeX, 1.5);
                           windowGrown = shown->GetEffectiveSize();
                           launcherGrown = launcher.GetEffectiveSize();
                         }));
      EXPECT_EQ(window.ShowModal(owner.get()), EkModalValue::Cancel);
      kept = std::move(SaveStateOf(window).element);
      window.DestroyWindowTree();
    }
    EXPECT_GT(windowGrown.width, windowBefore.width);
    EXPECT_GT(launcherGrown.width, launcherBefore.width);
    EXPECT_EQ(launcher.GetEffectiveSize(), launcherBefore);
    launcher.DestroyWindowTree();
    EXPECT_EQ(kept->GetAttribute("windowsizex").ToInteger(), windowBefore.width);
    EXPECT_EQ(kept->GetAttribute("windowsizey").ToInteger(), windowBefore.height);
    EXPECT_DOUBLE_EQ(style->resizeX, 1.0);
    EkTexturedStyleConfiguration reopened(owner.get(), style);
    reopened.LoadState(*kept);
    EXPECT_DOUBLE_EQ(reopened.resizeX.Get(), 1.0) << "the tracker shows the style's factor";
    EXPECT_DOUBLE_EQ(style->resizeX, 1.0);
    reopened.DestroyWindowTree();
  }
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

// Caption texts as drawn, each with the control it was drawn for (ink in that
// control's coordinates).
struct DrawnCaption {
  EkControl* control;
  std::string text;
  EkRect ink;
};
std::vector<DrawnCaption>* g_drawn = nullptr;

void RecordCaption(const EkTextRun& run) {
  auto* styled = dynamic_cast<EkDrawerUsingStyle<EkDrawerToEkBitmap>*>(run.drawer);
  auto* control = styled != nullptr ? dynamic_cast<EkControl*>(styled->control) : nullptr;
  if (g_drawn == nullptr || control == nullptr || control->captionType == 0 || run.ink.bottom < run.ink.top) return;
  if (run.text != control->caption) return;
  // The latest paint of each caption counts.
  std::erase_if(*g_drawn, [control](const DrawnCaption& earlier) { return earlier.control == control; });
  g_drawn->push_back({control, run.text.Utf8(), run.ink});
}

void MarkTreeDirty(EkControl* control) {
  control->MarkAllDirty();
  for (EkControl* child : control->children) MarkTreeDirty(child);
}

bool Holds(const EkRect& outer, const EkRect& inner) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

// Laid-out children that leave their parent's client rectangle or are
// smaller than their minimal size, as paths.
void CollectCut(EkControl* parent, const std::string& path, std::vector<std::string>& cut) {
  EkRect client, content;
  parent->GetStyle()->GetClientRects(parent, client, content);
  for (EkControl* child : parent->children) {
    if (!child->GetFlag(EkControlFlag::visible) || !child->GetFlag(EkControlFlag::layoutManaged)) continue;
    const std::string name = path + "/" + child->GetID().Utf8();
    const EkSize size = child->GetEffectiveSize();
    if (!Holds(client, child->GetPosition()) || size.width < child->minimalSize.width ||
        size.height < child->minimalSize.height)
      cut.push_back(name);
    CollectCut(child, name, cut);
  }
}

// The rows of the window's surface beside a caption's title, from the band's
// fourth row to its last, at column x: a band painted to its end changes by a
// gradient's step from row to row, never to the body's colour. The offset of
// the first row that breaks, else the band.
int32_t PaintedBand(const EkBitmap& surface, int32_t x, int32_t top, int32_t band) {
  auto at = [&](int32_t y) { return surface.Pixels()[int64_t{y} * surface.width + x]; };
  for (int32_t y = top + 4; y < top + band; ++y) {
    const EkColor a = at(y - 1), b = at(y);
    if (std::abs(a.r - b.r) > 12 || std::abs(a.g - b.g) > 12 || std::abs(a.b - b.b) > 12) return y - top;
  }
  return band;
}

// Pixels that differ, leaving out the window's rounded corners (their edge
// pixels blend with what was there before).
int64_t DifferentPixels(const EkBitmap& a, const EkBitmap& b) {
  if (a.width != b.width || a.height != b.height) return -1;
  int64_t count = 0;
  for (int32_t y = 0; y < a.height; ++y)
    for (int32_t x = 0; x < a.width; ++x) {
      const bool corner = (x < 3 || x >= a.width - 3) && (y < 3 || y >= a.height - 3);
      const EkColor p = a.Pixels()[int64_t{y} * a.width + x], q = b.Pixels()[int64_t{y} * a.width + x];
      count += !corner && (p.r != q.r || p.g != q.g || p.b != q.b);
    }
  return count;
}

// A live change of the vertical factor, as the Y tracker makes it: every shown
// window is laid out again around its content and repainted whole, and every
// caption is painted as tall as its band and holds its title whole.
TEST_F(StyleConfigurationTest, AfterALiveYFactorChangeCaptionsHoldTheirTitlesAndWindowsTheirContent) {
  // As the gallery's launcher: a grid of buttons inside a border.
  EkWindow launcher(nullptr, "launcher", "Gallery", 1);
  launcher.SetFlag(EkControlFlag::autoSaveState, false);
  new EkLayoutOccupyBorder(&launcher, 8, 8, 8, 8);
  auto* grid = new EkLayoutGrid(&launcher, 2, 0);
  for (int32_t i = 0; i < 16; ++i) {
    auto* button = new EkButton(&launcher, EkFormat("b{0}", i), EkContentHandle::FromText(EkFormat("Window {0}", i)));
    button->minClientSize.width = 160;
    grid->Add(button);
  }
  Show(&launcher);
  const char* shots = std::getenv("EK_CAPTION_SHOTS");  // a folder for the windows' pictures
  for (double factor : {0.8, 1.0, 1.4}) {
    SCOPED_TRACE(factor);
    EkTexturedStyleConfiguration window(&launcher, style);
    Show(&window);
    std::vector<DrawnCaption> drawn;
    g_drawn = &drawn;
    ekTextRunProbe = &RecordCaption;
    window.resizeY.Set(factor);
    window.resizeYTracker->PostChanged();
    Drain();
    // The paints the change asked for.
    for (EkControl* shown : {static_cast<EkControl*>(&launcher), static_cast<EkControl*>(&window)})
      ekos::UpdateWindow(Hwnd(shown));
    ekTextRunProbe = nullptr;
    g_drawn = nullptr;
    EXPECT_DOUBLE_EQ(style->resizeY, factor);
    std::vector<std::string> cut, smaller, stale, bands;
    for (EkControl* shown : {static_cast<EkControl*>(&launcher), static_cast<EkControl*>(&window)}) {
      const std::string name = shown->GetID().Utf8();
      CollectCut(shown, name, cut);
      const EkSize size = shown->GetEffectiveSize();
      if (size.width < shown->minimalSize.width || size.height < shown->minimalSize.height) smaller.push_back(name);
      // What the change left on the screen is what a whole repaint shows.
      const EkBitmap live = Screen(shown);
      MarkTreeDirty(shown);
      ekos::InvalidateRect(Hwnd(shown), nullptr, false);
      ekos::UpdateWindow(Hwnd(shown));
      Drain();
      const EkBitmap whole = Screen(shown);
      if (DifferentPixels(live, whole) != 0) stale.push_back(name);
      if (shots != nullptr)
        WritePng(whole, std::string(shots) + "/" + name + "_" + std::to_string(std::lround(factor * 100)) + ".png");
    }
    // Each title: its ink (and its shadow a row under it) inside the band, and
    // the band painted down to its end beside the title.
    for (const DrawnCaption& caption : drawn) {
      EkControl* control = caption.control;
      EkRect client, content;
      control->GetStyle()->GetClientRects(control, client, content);
      const int32_t band = client.top;
      const EkPoint at = control->GetAbsolutePosition();
      const int32_t painted =
          PaintedBand(Screen(control->window), at.x + std::max(caption.ink.left - 3, 4), at.y, band);
      if (caption.ink.top < 0 || caption.ink.bottom + 1 >= band || painted < band)
        bands.push_back(caption.text + ": ink " + std::to_string(caption.ink.top) + ".." +
                        std::to_string(caption.ink.bottom) + ", band " + std::to_string(band) + ", painted " +
                        std::to_string(painted));
    }
    EXPECT_GE(drawn.size(), 5u) << "the launcher's and the window's, the list's and two panels' captions";
    EXPECT_EQ(cut, std::vector<std::string>{});
    EXPECT_EQ(smaller, std::vector<std::string>{});
    EXPECT_EQ(stale, std::vector<std::string>{});
    EXPECT_EQ(bands, std::vector<std::string>{});
    window.OnCancel();
    window.DestroyWindowTree();
    Drain();
  }
  launcher.DestroyWindowTree();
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
  EXPECT_EQ(std::filesystem::file_size(sysroot.Host("saved.ekrf")),
            std::filesystem::file_size(sysroot.Host("styles/Default.ekrf")));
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

// Every caption's text, every caption button's glyph or text and the chosen
// style's name stand out 4.5:1 from what is painted below them, row by row
// of a band's gradient, with the skin's own colours and with title
// backgrounds light and dark (a mid-green band is darkened to get there).
TEST_F(StyleConfigurationTest, CaptionTextsAndGlyphsStandOutFromTheirBands) {
  if (!ekos::script::IsHeadless()) GTEST_SKIP() << "headless desktop only";
  const FrozenTimedLooks frozen;
  // The skin's own, red, and light and dark title colours of every hue.
  for (const char* title : {"", "FF0000FF", "FFFF00FF", "00FF00FF", "00FFFFFF", "FFFFFFFF", "C0C0C0FF", "FF80C0FF",
                            "808080FF", "0000FFFF", "800080FF", "004000FF", "000000FF"}) {
    SCOPED_TRACE(*title != 0 ? title : "the skin's colours");
    if (*title != 0) {
      style->GetResources()->Index().SetAttribute("maincolor1", title);
      style->LoadDefinition(EkWindows::Instance());
    }
    EkBitmap image;
    std::vector<std::pair<std::string, EkRect>> places;
    responder.ExpectId(
        "EkBaseStyleConfiguration", Then(Answer::ClickOn("cancel"), [&](auto* window) {
          window->focusedControl = nullptr;
          EkWindows::Instance()->GetWindowSystem()->GrabWindowImage(window, image);
          std::vector<EkControl*> pending{window};
          while (!pending.empty()) {
            EkControl* c = pending.back();
            pending.pop_back();
            for (EkControl* child : c->children)
              if (child->IsShowing()) pending.push_back(child);
            const EkPoint at = c->GetAbsolutePosition();
            if (c->parent != nullptr && c->parent->GetID().Utf8() == "CaptionPanel") {
              places.push_back({"button of " + c->parent->parent->GetID().Utf8(),
                                {at.x + 3, at.y + 3, at.x + c->sizex - 4, at.y + c->sizey - 4}});
            } else if (c->GetID().Utf8() == "styles") {
              // The chosen style's row, on the highlight.
              const EkRect r = c->clientRect;
              places.push_back({"the chosen style",
                                {at.x + r.left + 2, at.y + r.top + 2, at.x + r.right - 2,
                                 at.y + r.top + c->GetStyle()->ScaleY(18) - 3}});
            } else if (c->GetID().Utf8() == "CaptionPanel" && !c->parent->caption.IsEmpty()) {
              // The band left of the caption's buttons.
              int32_t right = at.x + c->sizex - 1;
              for (EkControl* button : c->children)
                if (button->IsShowing()) right = std::min(right, button->GetAbsolutePosition().x - 2);
              places.push_back({"caption " + c->parent->caption.Utf8(), {at.x, at.y + 1, right, at.y + c->sizey - 2}});
            }
          }
        }));
    style->ShowConfiguration(owner.get());
    ASSERT_GE(places.size(), 8u);
    for (const auto& [name, box] : places)
      EXPECT_GE(InkContrastOnRows(image, box), kEkMinTextContrast)
          << name << " at " << box.left << "," << box.top << ".." << box.right << "," << box.bottom;
  }
}

TEST_F(StyleConfigurationTest, WithoutTheHookThereIsNothingToShow) {
  EkSetStyleConfigurationHook(nullptr);
  EXPECT_FALSE(style->ShowConfiguration(owner.get()));
  EkInstallStyleConfiguration();
}

}  // namespace
}  // namespace EkTest

// The wizard on the X11 host: it maps under its title, and a close request
// from the window manager (a second X client here) asks the exit question
// instead of closing. Runs only with EK_WINDOW_HOST=x11.
#include "tests/integration/x11_fixture.h"
#include "tests/setup/setup_wizard_fixture.h"
#include "tests/setup/wizard_x11_fixture.h"

#include "os/ek_os_fonts.h"
#include "platform/ek_font.h"
#include "setup/pages/ek_configuration_setup_page.h"
#include "setup/pages/ek_licence_setup_page.h"
#include "widgets/ek_edit.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace EkTest;

class SetupWizardX11Test : public X11FixtureOn<SetupWizardFixture> {};

TEST_F(SetupWizardX11Test, CloseRequestAsksTheExitQuestion) {
  Build(Definition("<onstart>" + Info("Hello") + "</onstart>" + kSuccess));
  Show();
  ::Window x = 0;
  ASSERT_TRUE(PumpUntilShown("Foo installer", &x));
  responder->ExpectTitle(kQuestion, kNo);
  SendClose(x);
  ASSERT_TRUE(PumpUntil([&] { return responder->Pending() == 0; }));
  EXPECT_EQ(responder->Infos(), std::vector<std::string>{"Are you sure you want to exit the installation."});
  EXPECT_EQ(Current(), "onstart");
  EXPECT_TRUE(PumpUntil([&] { return Viewable(x); })) << "the window stays";
}

TEST_F(SetupWizardX11Test, RealClickOnTheWebLinkRunsTheOpener) {
  if (!HasXTest()) GTEST_SKIP() << "the server offers no XTest";
  WriteHost(sandbox->Host("bin/xdg-open"), "#!/bin/sh\necho \"$# $*\" >> '" + sandbox->Host("log.txt") + "'\n");
  std::filesystem::permissions(sandbox->Host("bin/xdg-open"), std::filesystem::perms::owner_all);
  ScopedPath path;
  path.Prepend(sandbox->Host("bin"));
  Build(Definition("<onsuccess><info type=\"success\"/></onsuccess>"));
  FinishInstall();
  Show();
  ::Window x = 0;
  ASSERT_TRUE(PumpUntilShown("Foo installer", &x));
  EkStatic* text = InfoPage("onsuccess")->infoText;
  ASSERT_TRUE(PumpUntil([&] { return !text->GetContent()->stml->linkAreas.empty(); })) << "the link is drawn";
  const EkRect area = text->GetContent()->stml->linkAreas[0].rect;
  const EkPoint at = text->GetAbsolutePosition();
  ClickAt(x, at.x + (area.left + area.right) / 2, at.y + (area.top + area.bottom) / 2);
  EXPECT_TRUE(PumpUntil([&] { return !Log().empty(); }));
  EXPECT_EQ(LogLines(1), std::vector<std::string>{"1 https://www.vorlandt.example"});
}

// Real keys on the configuration page's radio group, with no window manager
// and under openbox: key sequence x pace x the radio chosen and focused
// after it. Up and Down stay in the group and go round its ends; Down from
// the last never reaches "< Previous", so Space after it does not go back.
class SetupWizardInputX11Test : public WizardX11On<X11InputFixtureOn<SetupWizardFixture>> {};

TEST_P(SetupWizardInputX11Test, UpAndDownChooseWithinTheRadioGroup) {
  std::string configurations;
  for (const char* id : {"c0", "c1", "c2"})
    configurations +=
        std::string("<configuration id=\"") + id + "\" name=\"" + id + " setup\">About " + id + "</configuration>";
  Build(
      Definition("<onstart>" + Info("Hi") + "</onstart>" + configurations +
                 "<files name=\"Program\" destination=\"{programfiles}/x\"><dir name=\"data\" op=\"create\"/></files>" +
                 kSuccess));
  wizard->Show(nullptr);
  Drain();
  ::Window x = 0;
  ASSERT_TRUE(PumpUntilShown("Foo installer", &x));
  wizard->currentPage->GoNext();
  Drain();
  ASSERT_EQ(Current(), "configuration");
  auto* page = dynamic_cast<EkConfigurationSetupPage*>(wizard->currentPage);
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(page->group.members.Count(), 3);
  Settle();

  struct Case {
    const char* name;
    int32_t start;  // clicked first
    std::vector<KeySym> keys;
    bool paced;  // each key handled before the next, else all queued at once
    int32_t chosen;
  };
  const Case cases[] = {
      {"Down", 0, {XK_Down}, true, 1},
      {"Down from the last goes round", 2, {XK_Down}, true, 0},
      {"Up from the first goes round", 0, {XK_Up}, true, 2},
      {"Down Down Down, at once", 0, {XK_Down, XK_Down, XK_Down}, false, 0},
      {"Down Down Up, at once", 0, {XK_Down, XK_Down, XK_Up}, false, 1},
      {"Down then Space from the last, at once", 2, {XK_Down, XK_space}, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EkCheckBox* start = page->group.members[c.start];
    const EkPoint at = start->GetAbsolutePosition();
    ClickAt(x, at.x + 4, at.y + start->GetEffectiveSize().height / 2);
    ASSERT_TRUE(PumpUntil([&] { return page->group.current == start && start->IsFocused(); }));
    // A manager gives the server's focus on the click in its own time; keys
    // sent before that go to whatever had it.
    ASSERT_TRUE(PumpUntilFocused(x));
    for (KeySym key : c.keys) {
      for (const bool down : {true, false}) {
        XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, key), down ? True : False, 0);
        XSync(display_, False);
        if (c.paced) Settle();
      }
    }
    ASSERT_TRUE(WaitForInputQueued(x));
    Settle();
    EkCheckBox* chosen = page->group.members[c.chosen];
    EXPECT_EQ(page->group.current, chosen);
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(page->group.members[i]->GetState(), i == c.chosen ? 1 : 0) << i;
    EXPECT_TRUE(chosen->IsFocused());
    EXPECT_FALSE(wizard->previousButton->IsFocused());
    EXPECT_EQ(Current(), "configuration");
  }
}

// The wizard takes the keys as it appears, before any click, with the
// pointer off it: with no window manager it takes the server's focus itself,
// under openbox the manager gives it. Escape then asks the exit question.
TEST_P(SetupWizardInputX11Test, TheWizardTakesTheKeysAsItAppears) {
  ::Window x = 0;
  ASSERT_NO_FATAL_FAILURE(ShowOffThePointer(&x));
  ASSERT_TRUE(PumpUntilFocused(x)) << "the server's keyboard focus is elsewhere";
  responder->ExpectTitle(kQuestion, kNo);
  KeyAtOnce(XK_Escape);
  EXPECT_TRUE(PumpUntil([&] { return responder->Pending() == 0; })) << "Escape went nowhere";
  EXPECT_EQ(responder->Infos(), std::vector<std::string>{"Are you sure you want to exit the installation."});
}

INSTANTIATE_TEST_SUITE_P(WindowManager, SetupWizardInputX11Test, ::testing::Values(false, true), WindowManagerName);

// Same size and coverage.
bool SameMask(const EkAlphaMask* a, const EkAlphaMask* b) {
  if (a == nullptr || b == nullptr) return a == b;
  if (a->width != b->width || a->height != b->height) return false;
  for (int32_t y = 0; y < a->height; ++y)
    for (int32_t x = 0; x < a->width; ++x)
      if (a->Get(x, y) != b->Get(x, y)) return false;
  return true;
}

TEST_F(SetupWizardX11Test, LicenceLinesInOtherScriptsDrawNoBoxes) {
  std::string host;
  int index = 0;
  if (!ekos::FontFaceForCharacter(U'\u65E5', &host, &index))
    GTEST_SKIP() << "no installed face has Japanese characters (scripts/deps.sh installs fonts-droid-fallback)";
  const std::u16string line =
      u"\u041F\u0440\u0438\u0432\u0435\u0442 \u0393\u03B5\u03B9\u03AC \u65E5\u672C\u8A9E\u306E\u30C6\u30AD\u30B9\u30C8";
  const EkString text(line.data(), static_cast<int32_t>(line.size()));
  Build(Definition("<licence name=\"licence.txt\"/>" + std::string(kSuccess)), {{"licence.txt", text.Utf8()}});
  Show();
  ::Window x = 0;
  ASSERT_TRUE(PumpUntilShown("Foo installer", &x));
  auto* page = dynamic_cast<EkLicenceSetupPage*>(wizard->currentPage);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->licenceEdit->GetText().ToU16(), line);
  // The edit draws and measures through its font's glyphs: none may be the
  // face's missing-glyph box (what a character no face has gets).
  EkFont* font = page->licenceEdit->GetStyleFont();
  ASSERT_NE(font, nullptr);
  const EkFontGlyph* box = font->GetGlyph(u'\uFFFF');
  int32_t width = 0;
  for (const char16_t c : line) {
    const EkFontGlyph* glyph = font->GetGlyph(c);
    width += glyph->advanceX + font->charSpacing;
    if (c == u' ') continue;
    EXPECT_NE(glyph->mask, nullptr) << static_cast<int>(c);
    EXPECT_GT(glyph->advanceX, 0) << static_cast<int>(c);
    EXPECT_FALSE(SameMask(glyph->mask, box->mask)) << "a box for " << static_cast<int>(c);
  }
  EXPECT_EQ(font->TextWidth(text), width);
}

}  // namespace

// Goldens of the colour controls through the textured style with the
// built-in skin: the colour editor (field, strip, sliders, palette) and the
// colour box and colour buttons in their states.
#include "controls/ek_window.h"
#include "core/ek_enum_tables.h"
#include "styleconfig/ek_color_button.h"
#include "styleconfig/ek_color_editor.h"
#include "tests/common/ek_golden.h"
#include "tests/support/ek_test_builtin_skin.h"
#include "tests/support/ek_test_place.h"
#include "tests/support/ek_test_render.h"
#include "tests/support/ek_test_style.h"
#include "widgets/ek_color_box.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using EkTest::Place;

// Lays colour controls out in a small window, renders the whole window tree to a bitmap and
// compares that with a stored picture by name. The built-in skin becomes the host's default style
// before a test makes its window, and the same style then draws the picture over opaque white.
// States are written straight into the controls, so they must be set before Render is called.
class ColorGoldenTest : public ::testing::Test {
 protected:
  ColorGoldenTest() { host.defaultStyle = &EkTest::EkTestBuiltinSkin(); }

  EkBitmap Render(EkWindow& window) {
    window.ShowWindowTree();
    // Cleared after the show, so that no focus look can enter the picture.
    window.focusedControl = nullptr;
    return EkTest::RenderWindowTree(&window, host.defaultStyle, EkColor{0xFF, 0xFF, 0xFF, 0xFF});
  }

  EkTest::EkTestControlHost host;
};

TEST_F(ColorGoldenTest, ColorEditor) {
  auto window = EkTest::MakeTestWindow("w", 560, 360);
  window->controlType = EkControlType::NoBackground;
  auto* editor = new EkColorEditor(window.get(), "editor", EkValueBinding<EkColor>(EkColor{0x20, 0x80, 0xE0, 0xFF}));
  window->SetClientControl(editor);
  EXPECT_TRUE(EkTest::MatchesGolden(Render(*window), "skin_color_editor"));
}

TEST_F(ColorGoldenTest, ColorBoxAndButtons) {
  // Five cells of 44 pixels, each with a control 40 wide: right edges are inclusive, so the first
  // spans 2 to 41 and the last 178 to 217.
  auto window = EkTest::MakeTestWindow("w", 5 * 44, 28);
  window->controlType = EkControlType::NoBackground;
  auto* box = Place<EkColorBox>(window.get(), "box", {2, 2, 41, 25});
  box->cornerRadius = 4;
  auto* own = Place<EkColorBox>(window.get(), "own", {46, 2, 85, 25});
  own->styleOpacity = 0;
  own->ownColour = EkColor{0x00, 0x80, 0xFF, 0xC0};
  // The channels are listed blue, green, red, alpha, so this is opaque red.
  const EkColor red{0x00, 0x00, 0xFF, 0xFF};
  Place<EkColorButton>(window.get(), "idle", {90, 2, 129, 25}, EkValueBinding<EkColor>(red));
  auto* pressed = Place<EkColorSelectButton>(window.get(), "pressed", {134, 2, 173, 25}, EkValueBinding<EkColor>(red));
  pressed->Options() |= EkButton::HeldByPointer;
  pressed->SetFlag(EkControlFlag::hovered, true);
  Place<EkColorButton>(window.get(), "disabled", {178, 2, 217, 25}, EkValueBinding<EkColor>(red))->SetEnabled(false);
  EXPECT_TRUE(EkTest::MatchesGolden(Render(*window), "skin_color_buttons"));
}

}  // namespace

// The colour field (its components, images, marks and pointer input) and the
// colour button (bindings, XML, saved state).
#include "controls/ek_window.h"
#include "core/ek_enum_tables.h"
#include "raster/ek_system_event.h"
#include "streams/ek_xml_item.h"
#include "styleconfig/ek_color_button.h"
#include "styleconfig/ek_color_field.h"
#include "tests/common/ek_test_xml.h"
#include "tests/support/ek_test_place.h"
#include "tests/support/ek_test_style.h"

#include "styleconfig_test_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

using styleconfig_test::ChangeCounter;
using styleconfig_test::Hex;
using styleconfig_test::Rgb;

using Ev = EkSystemEvent;

class ColorFieldTest : public ::testing::Test {
 protected:
  ColorFieldTest() {
    window = EkTest::MakeTestWindow("w", 340, 280);
    field = EkTest::Place<EkColorEditorField>(window.get(), "field", {10, 10, 10 + 311, 10 + 255});
    window->ShowWindowTree();
    field->OnChanged.Connect(&changes, &ChangeCounter::Changed);
  }
  void Send(int32_t type, int32_t x, int32_t y, uint8_t modifiers = 0) {
    EkPoint at = field->GetAbsolutePosition();
    window->DispatchEvent(EkTest::MakeEvent(type, at.x + x, at.y + y, 0, 0, modifiers));
  }
  void Drag(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    Send(Ev::LeftDown, x0, y0, 1);
    Send(Ev::MouseMove, x1, y1, 1);
    Send(Ev::LeftUp, x1, y1);
  }
  EkColor FieldPixel(int32_t x, int32_t y) { return field->field.Pixels()[y * 256 + x]; }
  EkColor StripPixel(int32_t y) { return field->strip.Pixels()[y * 24]; }
  std::string Bytes() {
    return std::to_string(field->hue) + "," + std::to_string(field->saturation) + "," + std::to_string(field->value);
  }

  EkTest::EkTestControlHost host;
  std::unique_ptr<EkWindow> window;
  EkColorEditorField* field = nullptr;
  ChangeCounter changes;
};

TEST_F(ColorFieldTest, SetColorKeepsHueOfGreysAndHueAndSaturationOfBlack) {
  struct Case {
    uint32_t rgb;
    const char* bytes;  // hue, saturation, value after starting from 100, 200, 150
  } cases[] = {
      {0xFF0000, "0,255,255"}, {0x00FF00, "85,255,255"}, {0x000000, "100,200,0"},  // black: hue and saturation stay
      {0x808080, "100,0,128"},                                                     // grey: the hue stays
      {0xFFFFFF, "100,0,255"}, {0x804040, "0,127,128"},
  };
  for (const Case& c : cases) {
    field->hue = 100, field->saturation = 200, field->value = 150;
    field->PaintGradientB();
    EkBitmap before(field->field);
    field->SetColor(Rgb(c.rgb));
    EXPECT_EQ(Bytes(), c.bytes) << std::hex << c.rgb;
    if (c.rgb == 0) {  // black changes only the value: mode 0's field shows saturation x value at the kept hue
      EXPECT_EQ(std::memcmp(before.Pixels(), field->field.Pixels(), 256 * 256 * 4), 0);
    }
  }
}

TEST_F(ColorFieldTest, ImagesFollowTheStripComponent) {
  field->SetColor(Rgb(0xFF0000));
  // Mode 0: the strip runs the hue at full saturation and value, the field
  // saturation (x) by value (y, up) at the current hue.
  EXPECT_EQ(Hex(StripPixel(255)), "FF0000FF");       // hue 0 at the bottom
  EXPECT_EQ(Hex(FieldPixel(255, 0)), "FF0000FF");    // s 255, v 255
  EXPECT_EQ(Hex(FieldPixel(0, 0)), "FFFFFFFF");      // s 0, v 255
  EXPECT_EQ(Hex(FieldPixel(128, 255)), "000000FF");  // v 0

  field->SetStripComponent(2);  // value strip at (h, s); field hue by saturation
  EXPECT_EQ(Hex(StripPixel(0)), "FF0000FF");
  EXPECT_EQ(Hex(StripPixel(255)), "000000FF");
  EXPECT_EQ(Hex(FieldPixel(0, 255)), "FFFFFFFF");  // s 0 at the bottom
  EXPECT_EQ(Hex(FieldPixel(0, 0)), "FF0000FF");
  EXPECT_EQ(Hex(field->GetColor()), "FF0000FF");  // the colour stays through the switch

  field->SetStripComponent(1);  // saturation strip at (h, v); field hue by value
  EXPECT_EQ(Hex(StripPixel(0)), "FF0000FF");
  EXPECT_EQ(Hex(StripPixel(255)), "FFFFFFFF");
  EXPECT_EQ(Hex(FieldPixel(0, 255)), "000000FF");
}

TEST_F(ColorFieldTest, PressesAndDragsSetComponentsClamped) {
  struct Case {
    int32_t mode;
    int32_t x0, y0, x1, y1;  // press, then a held move (field coordinates)
    const char* bytes;
  } cases[] = {
      {0, 40, 55, 40, 55, "10,40,200"},      // saturation x, value 255 - y
      {0, 260, 0, 263, 0, "10,255,255"},     // the gap before the strip still sets the field, clamped
      {0, 264, 100, 264, 100, "155,20,30"},  // the strip's hit area: the hue
      {0, 280, 10, 280, 400, "0,20,30"},     // dragged below: clamped
      {0, 100, 100, -50, -60, "10,0,255"},   // dragged past the top left
      {1, 10, 5, 10, 5, "10,20,250"},        // mode 1: hue x, value
      {1, 300, 0, 300, 0, "10,255,30"},      // strip: saturation
      {2, 10, 5, 10, 5, "10,250,30"},        // mode 2: hue x, saturation
      {2, 290, 255, 290, 255, "10,20,0"},    // strip: value
  };
  for (const Case& c : cases) {
    field->SetStripComponent(c.mode);
    field->hue = 10, field->saturation = 20, field->value = 30;
    const int32_t before = changes.count;
    Drag(c.x0, c.y0, c.x1, c.y1);
    host.queue.Run();
    EXPECT_EQ(Bytes(), c.bytes) << c.mode << " " << c.x0 << "," << c.y0;
    EXPECT_GT(changes.count, before);
  }
}

TEST_F(ColorFieldTest, MovesWithoutTheButtonChangeNothing) {
  field->hue = 10, field->saturation = 20, field->value = 30;
  Send(Ev::MouseMove, 100, 100);
  host.queue.Run();
  EXPECT_EQ(Bytes(), "10,20,30");
  EXPECT_EQ(changes.count, 0);
}

// ---- The colour button.

class ColorButtonTest : public ::testing::Test {
 protected:
  EkTest::EkTestControlHost host;
  EkControl root{nullptr, "root"};
};

TEST_F(ColorButtonTest, BindingsCopyBindAndReturn) {
  EkColor outside = Rgb(0x112233);
  auto* button = new EkColorButton(&root, "b", EkValueBinding<EkColor>(&outside));
  EXPECT_EQ(Hex(button->GetColor()), "112233FF");
  button->SetValue(EkValueBinding<EkColor>(Rgb(0x445566)));  // a copy writes the variable
  EXPECT_EQ(Hex(outside), "445566FF");
  button->SetValue({});  // back to the own colour, which never saw the copy
  EXPECT_EQ(Hex(button->GetColor()), "00000000");
  button->SetValue(EkValueBinding<EkColor>(Rgb(0x778899)));
  EXPECT_EQ(Hex(outside), "445566FF");
  EXPECT_EQ(Hex(button->GetColor()), "778899FF");
}

TEST_F(ColorButtonTest, XmlAndSavedStateCarryTheColour) {
  auto* button = new EkColorButton(&root, "b", EkValueBinding<EkColor>(Rgb(0x123456)));
  auto element = EkTest::ParseXml("<colorselectbutton color=\"00FF00\"/>");
  button->LoadFromXml(*element);
  EXPECT_EQ(Hex(button->GetColor()), "00FF00FF");

  EkXmlItem state(nullptr, "state");
  button->SaveState(state);
  EXPECT_EQ(state.GetAttribute("color").Utf8(), "00FF00FF");
  state.SetAttribute("color", "FF000080");
  button->LoadState(state);
  EXPECT_EQ(Hex(button->GetColor()), "FF000080");
  EkXmlItem empty(nullptr, "state");
  button->LoadState(empty);  // no attribute: the colour stays
  EXPECT_EQ(Hex(button->GetColor()), "FF000080");
}

}  // namespace

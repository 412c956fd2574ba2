// Payloads of the colour, style and step-sequence presets and the contents that show them.
#include "presets/ek_preset_payload.h"

#include "controls/ek_content.h"
#include "platform/ek_bitmap.h"
#include "presets/ek_presets_file.h"
#include "tests/presets/preset_fixtures.h"
#include "tests/support/ek_test_style.h"

#include <gtest/gtest.h>

namespace {

using namespace EkPresetTest;
using Payload = EkPresetPayload;

// Compares alpha too. Being in the unnamed namespace, it is not found from inside gtest's
// templates, so the tests write EXPECT_TRUE(a == b) instead of EXPECT_EQ.
bool operator==(const EkColor& a, const EkColor& b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

EkColor Rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  EkColor c;
  c.r = r, c.g = g, c.b = b, c.a = a;
  return c;
}

// The cast relies on imageKind being ImageBitmap. The content owns the bitmap, so the returned
// reference is valid only while that content keeps its image.
const EkBitmap& IconOf(const EkContentHandle& content) {
  EXPECT_EQ(content->imageKind, EkContentData::ImageBitmap);
  EXPECT_EQ(content->ownedImage.get(), content->image);
  return *static_cast<const EkBitmap*>(content->image);
}

TEST(ColorPreset, KeepsAlphaAndReadsShortOrMissingValuesOpaque) {
  EkXmlItem preset(nullptr, "preset");
  Payload::WriteColor(preset, Rgba(0x11, 0x22, 0x33, 0x80));
  // Two hexadecimal digits per channel in the order red, green, blue, alpha, so 0x80 comes last.
  EXPECT_EQ(preset.GetAttribute("value").Utf8(), "11223380");
  EXPECT_TRUE(Payload::ReadColor(preset) == Rgba(0x11, 0x22, 0x33, 0x80));
  EXPECT_TRUE(Payload::ReadColor(*Xml("<preset/>")) == Rgba(0, 0, 0, 255));
  // Six digits leave out alpha, which then reads as 255. The upper-case VALUE shows that the
  // attribute is found whatever its case.
  EXPECT_TRUE(Payload::ReadColor(*Xml("<preset VALUE=\"112233\"/>")) == Rgba(0x11, 0x22, 0x33, 255));
}

TEST(ColorPreset, IconIsTheColourAtTheStylesScale) {
  EkTest::EkTestControlHost host;
  auto preset = Xml("<preset value=\"11223380\"/>");
  for (double scale : {1.0, 2.0}) {
    host.style.scaleX = host.style.scaleY = scale;
    EkContentHandle content = EkContentHandle::FromText("old");
    ASSERT_TRUE(Payload::MakeColorIcon(*preset, content, &host.style));
    const EkBitmap& icon = IconOf(content);
    // The icon measures 48 by 24 units times the style's scale, so scale 2 gives 96 by 48 pixels.
    // Its pixels hold the colour with its alpha unblended.
    EXPECT_EQ(icon.width, static_cast<int32_t>(48 * scale));
    EXPECT_EQ(icon.height, static_cast<int32_t>(24 * scale));
    for (int32_t i = 0; i < icon.width * icon.height; ++i)
      ASSERT_TRUE(icon.Pixels()[i] == Rgba(0x11, 0x22, 0x33, 0x80)) << i;
  }
}

TEST(StylePreset, MissingMainColoursStayAndShowBlack) {
  const EkColor colors[4] = {Rgba(1, 2, 3, 4), Rgba(5, 6, 7, 8), Rgba(9, 10, 11, 12), Rgba(13, 14, 15, 16)};
  EkXmlItem preset(nullptr, "preset");
  Payload::WriteMainColors(preset, colors);
  EXPECT_EQ(preset.GetAttribute("value3").Utf8(), "0D0E0F10");
  auto partial = Xml("<preset value0=\"01020304\" value1=\"05060708\" value3=\"0D0E0F10\"/>");

  // The third entry starts at 99 as a marker: value2 is missing from the partial preset, so
  // reading must leave that entry untouched rather than reset it.
  EkColor read[4] = {Rgba(0, 0, 0, 0), Rgba(0, 0, 0, 0), Rgba(99, 99, 99, 99), Rgba(0, 0, 0, 0)};
  Payload::ReadMainColors(*partial, read);
  for (int k : {0, 1, 3}) EXPECT_TRUE(read[k] == colors[k]) << k;
  EXPECT_TRUE(read[2] == Rgba(99, 99, 99, 99));

  EkTest::EkTestControlHost host;
  EkContentHandle content;
  ASSERT_TRUE(Payload::MakeMainColorsIcon(*partial, content, &host.style));
  const EkBitmap& icon = IconOf(content);
  ASSERT_EQ(icon.width, 96);
  ASSERT_EQ(icon.height, 24);
  // The icon shows four bands of 96 / 4 = 24 pixels, one per colour. At x = 50, 50 / 24 = 2 picks
  // the missing value2, which is drawn as opaque black although ReadMainColors leaves it alone.
  const EkColor expected[4] = {colors[0], colors[1], Rgba(0, 0, 0, 255), colors[3]};
  for (int32_t y = 0; y < 24; ++y)
    for (int32_t x = 0; x < 96; ++x) ASSERT_TRUE(icon.Pixels()[y * 96 + x] == expected[x / 24]) << x << "," << y;
}

TEST(StepPreset, WritesAllThirtyTwoItems) {
  float values[32] = {};
  values[0] = 0.5f;
  values[31] = 1.0f;
  EkXmlItem preset(nullptr, "preset");
  Payload::WriteSteps(preset, 4, values);
  EXPECT_EQ(preset.GetAttribute("Count").Utf8(), "4");
  // Count plus Item0 to Item31 makes 33 attributes. The step count of 4 does not shorten the list,
  // and unused steps are written as zeros.
  EXPECT_EQ(preset.Attributes().Count(), 33);
  EXPECT_EQ(preset.GetAttribute("Item0").Utf8(), "0.500000");
  EXPECT_EQ(preset.GetAttribute("Item1").Utf8(), "0.000000");
  EXPECT_EQ(preset.GetAttribute("Item31").Utf8(), "1.000000");
}

TEST(StepPreset, NameTextIsPlainAndAlsoShownWhenPacked) {
  struct Case {
    const char* preset;
    const char* text;  // null: no content
  };
  // An empty name gets a substitute text and still succeeds, while a missing name gives false and
  // leaves the old content as it was. Escaped mark-up in a name comes out as literal characters.
  for (const Case& c :
       {Case{"<preset name=\"Kick\" Count=\"4\"/>", "Kick"}, Case{"<preset name=\"\"/>", "Unnamed preset"},
        Case{"<preset name=\"&lt;b&gt;x\"/>", "<b>x"}, Case{"<preset Count=\"4\"/>", nullptr}}) {
    auto root = Xml(std::string("<r>") + c.preset + "</r>");
    for (bool packed : {false, true}) {
      // Packs the same tree in place, so the plain pass has to come first. Both passes expect the
      // same text.
      if (packed) EkPresetManagerBase::CompressPresets(*root);
      EkContentHandle content = EkContentHandle::FromText("old");
      EXPECT_EQ(Payload::MakeNameText(*root->SubItems()[0], content), c.text != nullptr) << c.preset;
      EXPECT_EQ(content->text.Utf8(), c.text != nullptr ? c.text : "old") << c.preset;
      EXPECT_EQ(content->stml, nullptr);
    }
  }
}

TEST(PresetContent, ASharedContentIsCopiedBeforeTheIconIsSet) {
  EkContentHandle held = EkContentHandle::FromText("row");
  // Both handles now share one content. Making the icon must give this handle its own copy, which
  // keeps the text "row" and gains the image, while the held one stays without an image.
  EkContentHandle content = held;
  ASSERT_TRUE(Payload::MakeColorIcon(*Xml("<preset value=\"FF0000FF\"/>"), content, nullptr));
  EXPECT_FALSE(content.SharesWith(held));
  EXPECT_EQ(held->image, nullptr);
  // Without a style the icon is made at scale 1, hence 48 pixels wide.
  EXPECT_EQ(IconOf(content).width, 48);
  EXPECT_EQ(content->text.Utf8(), "row");

  // The same rule for texts: the name goes into a separate copy, and the held content still reads
  // "row".
  EkContentHandle named = held;
  ASSERT_TRUE(Payload::MakeNameText(*Xml("<preset name=\"n\"/>"), named));
  EXPECT_FALSE(named.SharesWith(held));
  EXPECT_EQ(held->text.Utf8(), "row");
}

}  // namespace

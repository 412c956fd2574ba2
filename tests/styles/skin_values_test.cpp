// The value forms of the skin XML.
#include "styles/ek_skin_values.h"

#include "core/ek_enum_tables.h"
#include "streams/ek_xml_item.h"
#include "tests/common/ek_test_files.h"

#include <gtest/gtest.h>

namespace {

using EkTest::MessageOf;

// Returns the item it was given, so one call can set an attribute and pass the item straight to
// the reader under test. Attributes stay set between calls, so later lines still see earlier ones.
EkXmlItem& With(EkXmlItem& item, const char* name, const char* value) {
  item.SetAttribute(name, value);
  return item;
}

// Separates three inputs: a colour that is written, one that is empty and one that is absent. Six
// digits gain the alpha FF, and short text is padded with zeros on the left, so "abc" reads as
// 000ABC with alpha FF.
TEST(SkinValues, Colours) {
  EkXmlItem item;
  // The fields are in the order blue, green, red, alpha, while the hex text puts red first, so {1,
  // 2, 3, 4} prints as 03020104.
  const EkColor inherited{1, 2, 3, 4};
  const struct {
    const char* text;
    const char* color;       // Color, RRGGBBAA
    const char* stateColor;  // StateColor over the inherited 03020104
  } cases[] = {
      {"00FF00", "00FF00FF", "00FF00FF"},
      {"11223344", "11223344", "11223344"},
      {"", "000000FF", "03020104"},
      {"abc", "000ABCFF", "000ABCFF"},
  };
  for (const auto& c : cases) {
    // Written as "Color" but read as "color" below, so the lookup has to ignore case.
    With(item, "Color", c.text);
    EXPECT_EQ(EkColor::ToHexText(EkSkinValues::Color(item, "color", "FFFFFFFF")), c.color) << c.text;
    EXPECT_EQ(EkColor::ToHexText(EkSkinValues::StateColor(item, "color", inherited)), c.stateColor) << c.text;
  }
  // Only an absent attribute yields the default here; the empty text above gives opaque black
  // instead.
  EXPECT_EQ(EkColor::ToHexText(EkSkinValues::Color(item, "absent", "FFFFFFFF")), "FFFFFFFF");
  EXPECT_EQ(EkColor::ToHexText(EkSkinValues::StateColor(item, "absent", inherited)), "03020104");
}

// Empty and absent names both keep the default. An unknown operator or fill is an error that
// quotes the name, whereas an unknown font quietly becomes Normal.
TEST(SkinValues, OperatorsFillsAndFonts) {
  EkXmlItem item;
  EXPECT_EQ(EkSkinValues::Operator(With(item, "op", ""), "op", EkColorOp::Modulate), EkColorOp::Modulate);
  EXPECT_EQ(EkSkinValues::Operator(item, "absent", EkColorOp::Copy), EkColorOp::Copy);
  EXPECT_EQ(EkSkinValues::Operator(With(item, "op", "add"), "op", EkColorOp::Modulate), EkColorOp::Add);
  EXPECT_EQ(MessageOf([&] { EkSkinValues::Operator(With(item, "op", "Bogus"), "op", 1); }),
            "Invalid EkColorOp identifier to parse (Bogus).");
  EXPECT_EQ(EkSkinValues::Fill(With(item, "fill", ""), "fill", EkBitmapFill::VPattern), EkBitmapFill::VPattern);
  EXPECT_EQ(EkSkinValues::Fill(With(item, "fill", "Pattern"), "fill", 0), EkBitmapFill::Pattern);
  EXPECT_EQ(MessageOf([&] { EkSkinValues::Fill(With(item, "fill", "Tile"), "fill", 0); }),
            "Invalid EkBitmapFill identifier to parse (Tile).");
  EXPECT_EQ(EkSkinValues::Font(With(item, "captionfont", "huge"), "captionfont"), EkStdFont::Normal);
  EXPECT_EQ(EkSkinValues::Font(With(item, "captionfont", "Large2"), "captionfont"), EkStdFont::Large2);
}

// The default stands in only for an absent attribute: text that is no number reads as 0, not as
// the default 3.0 or 7.
TEST(SkinValues, NumbersAndIntegers) {
  EkXmlItem item;
  EXPECT_EQ(EkSkinValues::Number(item, "baseangle", 0.785398), 0.785398);
  EXPECT_EQ(EkSkinValues::Number(With(item, "n", "x"), "n", 3.0), 0.0);
  EXPECT_EQ(EkSkinValues::Integer(With(item, "i", "abc"), "i", 7), 0);
  EXPECT_EQ(EkSkinValues::Integer(item, "absent", -5), -5);
  EXPECT_EQ(EkSkinValues::Integer(With(item, "i", "-32768"), "i", 0), -32768);
  EXPECT_TRUE(EkSkinValues::Flag(With(item, "f", "2"), "f", false));
  EXPECT_TRUE(EkSkinValues::Flag(item, "absent", true));
  // Integers must fit a signed 16-bit range: -32768 passes above, while one step past either end
  // fails with a message naming the attribute, not the value.
  for (const char* hostile : {"99999999", "32768", "-32769"})
    EXPECT_EQ(MessageOf([&] { EkSkinValues::Integer(With(item, "buttonx", hostile), "buttonx", 0); }),
              "Invalid style value (buttonx).")
        << hostile;
}

}  // namespace

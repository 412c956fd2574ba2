// The plain style protocol: what EkStyle answers without tables, and the names
// of the enumerations that index the style tables.
#include "core/ek_enum_tables.h"
#include "core/ek_file_system.h"
#include "tests/common/ek_control_double.h"
#include "tests/common/ek_style_double.h"
#include "tests/common/ek_test_files.h"
#include "tests/styles/style_test_util.h"

#include <gtest/gtest.h>

namespace {

// The expected numbers are written out because these values index the style tables: renumbering an
// enumeration should fail here.
TEST(StyleNames, ParseIgnoresCaseAndUnknownNamesGiveZero) {
  EXPECT_EQ(EkControlType::Parse("Window"), 2);
  EXPECT_EQ(EkControlType::Parse("MENUBAR"), 20);
  EXPECT_EQ(EkStdIcon::Parse("Phone"), 52);
  using Parser = int32_t (*)(const EkString&);
  // One array can hold all the parsers only while their Parse functions share the same signature.
  const Parser parsers[] = {&EkControlType::Parse, &EkCaptionType::Parse, &EkStdSize::Parse,   &EkStdCursor::Parse,
                            &EkStdFont::Parse,     &EkStdColor::Parse,    &EkStdBitmap::Parse, &EkStdIcon::Parse};
  for (Parser parse : parsers) EXPECT_EQ(parse("nosuchname"), 0);
}

// Checks the answers that come from EkStyle itself, since PlainStyle overrides none of the methods
// called here. Scaling leaves values as they are, negative ones included.
TEST(PlainStyle, AnswersWithoutTables) {
  styles_test::PlainStyle style;
  EkTest::EkControlDouble control("c");
  EXPECT_EQ(style.GetTextShadowAlpha(&control), 255);
  EXPECT_EQ(style.GetTextShadowAlpha(nullptr), 255);
  EXPECT_EQ(style.ScaleX(-17), -17);
  EXPECT_EQ(style.ScaleY(40000), 40000);
  EXPECT_FALSE(style.ShowConfiguration(&control));
  EXPECT_EQ(style.GetRenderer(&control), nullptr);
  // The control only lends a distinct address to compare. It is no EkWindows object, so nothing
  // may be read through this pointer.
  auto* windows = reinterpret_cast<EkWindows*>(&control);
  style.LoadDefinition(windows);
  EXPECT_EQ(style.windows, windows);
}

TEST(PlainStyle, StylesDirectoryIsTheExplicitOneElseUnderTheDataFolder) {
  EkTest::TempSysroot sysroot;
  styles_test::PlainStyle style;
  EkString directory;
  // The directory comes back both in the argument and as the result; with none set, it is derived
  // from the data folder.
  EXPECT_EQ(style.GetStylesDirectory(directory),
            EkString::CombinePath(EkFileSystem::GetSystemPath(EkFileSystem::Folder::Data), "EkStyles"));
  // Asking for the path must not create the folder.
  EXPECT_FALSE(EkFileSystem::DirectoryExists(directory));
  style.stylesDirectory = "/elsewhere/skins";
  EXPECT_EQ(style.GetStylesDirectory(directory), "/elsewhere/skins");
}

// The flag is declared outside the inner block so that it outlives the style. Leaving the block
// destroys the style, which must delete the renderer it was handed, and the double reports that
// through the flag.
TEST(PlainStyle, OwnsItsRenderer) {
  bool destroyed = false;
  {
    styles_test::PlainStyle style;
    auto* renderer = new EkTest::EkRendererDouble;
    renderer->destroyed = &destroyed;
    style.renderer = renderer;
    EXPECT_EQ(style.GetRenderer(nullptr), renderer);
  }
  EXPECT_TRUE(destroyed);
}

}  // namespace

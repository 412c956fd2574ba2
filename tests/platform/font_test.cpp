// Fonts: the system font list, loading, synthetic styles, sizes, glyphs and measuring.
#include "platform/ek_font.h"

#include "core/ek_exception.h"
#include "platform/ek_bitmap.h"
#include "platform/ek_platform_startup.h"
#include "tests/common/ek_font_double.h"
#include "tests/common/ek_test_files.h"
#include "tests/platform/platform_test_util.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

// Host folder of the DejaVu faces, with a closing slash because file names are appended directly.
// The tests need these fonts installed on the machine: SetUp copies three of them, and other tests
// expect to find faces under /usr/share/fonts/ itself.
const char* const kFontSource = "/usr/share/fonts/truetype/dejavu/";

// Gives each test a fonts folder of its own inside a temporary sysroot, and a module that owns the
// system font list. A test may change the folder freely as long as it does so before its first
// lookup, because the list is not refreshed afterwards.
class FontTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(sysroot_.Host("usr/local/share/fonts"));
    // DejaVu Serif is left out on purpose of the copies, so a lookup for it can only be answered
    // from the system's own folders.
    for (const char* f : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSansMono.ttf"})
      std::filesystem::copy_file(std::string(kFontSource) + f, FontHost(f));
    module_ = std::make_unique<EkTest::TestModule>();
  }
  // The module goes first, while the sysroot still exists. A test that has already reset the
  // module is fine, since resetting an empty pointer does nothing.
  void TearDown() override { module_.reset(); }

  std::string FontHost(const std::string& name) const { return sysroot_.Host("usr/local/share/fonts/" + name); }
  // The same file as FontHost names, but as the program sees it: the sysroot is drive C:. Use
  // FontHost to write files and FontPath to compare a descriptor's filePath.
  static EkString FontPath(const char* name) {
    return EkString::FromUtf8(std::string("C:/usr/local/share/fonts/") + name);
  }

  // The mono font at 12 pixels.
  std::unique_ptr<EkFont> Mono() {
    auto font = std::make_unique<EkFont>();
    // "Book" belongs to the name because only plain style names are dropped from it. With the last
    // argument false, a face of another style is refused instead of adapted.
    font->LoadSystemFont("DejaVu Sans Mono Book", false, false, false);
    // Negative sizes are pixels and positive ones are points. The glyph tests rely on this size
    // for their advance of 7.
    font->SetSize(-12, -12);
    return font;
  }

  // Declared before module_, so it is destroyed after it even when TearDown is not reached.
  EkTest::TempSysroot sysroot_{"ek_fonts"};
  std::unique_ptr<EkTest::TestModule> module_;
};

// A style name that is just Regular, Bold or Italic, in any case, is left out of the font's name.
// Any other is appended whole, so "Narrow Bold" gives "F Narrow Bold" and still sets the bold bit.
// Bit 1 is italic and bit 2 is bold, which makes bold italic 3.
TEST(FontDescriptor, ParseNamesAndStyles) {
  struct Case {
    const char* family;
    const char* style;
    long flags;
    const char* name;
    uint8_t bits;
  } cases[] = {
      {"F", "Regular", 0, "F", 0},
      {"F", "Bold", FT_STYLE_FLAG_BOLD, "F", 2},
      {"F", "BOLD", FT_STYLE_FLAG_BOLD, "F", 2},
      {"F", "Italic", FT_STYLE_FLAG_ITALIC, "F", 1},
      {"F", "Condensed", 0, "F Condensed", 0},
      {"F", "Narrow Bold", FT_STYLE_FLAG_BOLD, "F Narrow Bold", 2},
      {"F", "Bold Italic", FT_STYLE_FLAG_BOLD | FT_STYLE_FLAG_ITALIC, "F Bold Italic", 3},
      {"F", "", 0, "F", 0},
  };
  for (const Case& c : cases) {
    // Parse needs only the two names and the style flags, so a zeroed record does and no FreeType
    // library is opened. The casts are there because FreeType declares the names as non-const.
    FT_FaceRec face{};
    face.family_name = const_cast<char*>(c.family);
    face.style_name = const_cast<char*>(c.style);
    face.style_flags = c.flags;
    EkFontDescriptor d;
    d.style = 0x80;  // a bit of its own, kept
    d.filePath = "C:/keep.ttf";
    d.Parse(&face);
    EXPECT_EQ(d.GetName(), c.name) << c.style;
    // Parse may only add its own bits: 0x80 with bold becomes 0x82.
    EXPECT_EQ(d.style, 0x80 | c.bits) << c.style;
    EXPECT_EQ(d.filePath, "C:/keep.ttf");
  }
}

// The name decides first and the style only breaks a tie. With both names equal, style 2 sorts
// after 0 and before 3.
TEST(FontDescriptor, CompareIgnoresCaseThenStyles) {
  EkFontDescriptor a, b;
  a.name = "abc";
  b.name = "ABD";
  EXPECT_LT(a.Compare(b), 0);
  b.name = "ABC";
  EXPECT_EQ(a.Compare(b), 0);
  a.style = 2;
  EXPECT_GT(a.Compare(b), 0);
  b.style = 3;
  EXPECT_LT(a.Compare(b), 0);
}

// A copy of a DejaVu face renamed "DejaVu Sanz" in its name table, a family
// that no system has.
std::string RenamedFace(const char* file) {
  std::string bytes = EkTest::ReadHost(std::string(kFontSource) + file);
  // Both names have the same length, so no byte after a match moves and the offsets in the font's
  // table directory stay right. The search goes on behind each replacement.
  auto replaceAll = [&](const std::string& from, const std::string& to) {
    for (size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + to.size()))
      bytes.replace(at, from.size(), to);
  };
  replaceAll("DejaVu Sans", "DejaVu Sanz");
  // The name table also holds the name in 16-bit characters, high byte first. The pattern runs
  // from the D to the last letter: 11 letters and the 10 zero bytes between them make 21. The
  // length must be given, or the string would end at the first zero.
  replaceAll(std::string("D\0e\0j\0a\0V\0u\0 \0S\0a\0n\0s", 21), std::string("D\0e\0j\0a\0V\0u\0 \0S\0a\0n\0z", 21));
  return bytes;
}

TEST_F(FontTest, SystemListHoldsTheInstalledFontsOnceSortedAndBuiltOnce) {
  // A lookup comes first, so that the list is built by the time it is read.
  EkFont::FindDescriptor("DejaVu Sans", true, false, false);
  const EkList<EkFontDescriptor, 2>& list = EkFont::SystemFonts();
  // Neighbours may compare equal, so the check is for not greater.
  for (int32_t i = 1; i < list.Count(); ++i) EXPECT_LE(list[i - 1]->Compare(*list[i]), 0) << i;
  // A face installed in the fonts folder and in the system's folders is listed
  // once, from the fonts folder. The regular faces' style name is "Book",
  // which stays in their names.
  EXPECT_EQ(EkFont::FindDescriptor("DejaVu Sans", true, false, false)->filePath, FontPath("DejaVuSans-Bold.ttf"));
  EXPECT_EQ(EkFont::FindDescriptor("DejaVu Sans Book", false, false, false)->filePath, FontPath("DejaVuSans.ttf"));
  int32_t books = 0;
  for (const EkFontDescriptor* d : list) books += d->name == "DejaVu Sans Book" ? 1 : 0;
  EXPECT_EQ(books, 1);
  // The system's fonts outside the fonts folder are there too.
  EXPECT_EQ(EkFont::FindDescriptor("DejaVu Serif", true, false, false)->filePath.Utf8().rfind("/usr/share/fonts/", 0),
            0u);

  // Built once: a font installed later is not seen until the list is built again,
  // and then without any other step.
  EkTest::WriteHost(FontHost("DejaVuSanz-Bold.ttf"), RenamedFace("DejaVuSans-Bold.ttf"));
  // Any style is allowed here, so the error can only mean that the name itself is not in the list.
  EXPECT_EQ(EkTest::MessageOf([] { EkFont::FindDescriptor("DejaVu Sanz", false, false, true); }),
            "Font DejaVu Sanz was not found in the system.");
  // Dropping the list is enough: the next lookup scans the folders again and now meets the renamed
  // face.
  EkFont::ReleaseSystemFonts();
  EXPECT_EQ(EkFont::FindDescriptor("DejaVu Sanz", true, false, false)->filePath, FontPath("DejaVuSanz-Bold.ttf"));
}

// The fonts the system has, with nothing in the fonts folder: no path is needed.
TEST_F(FontTest, SystemFontsAreFoundByNameAlone) {
  // SetUp has filled the folder, but no lookup has been made yet, so the scan finds it gone and
  // has to do with the system's folders.
  std::filesystem::remove_all(sysroot_.Host("usr/local/share/fonts"));
  EkFont font;
  font.LoadSystemFont("DejaVu Sans", true, false, false);
  ASSERT_NE(font.face, nullptr);
  EXPECT_EQ(font.GetName(), "DejaVu Sans");
  // Searching backwards from position 0 can only match at the start, so this asks whether the path
  // begins with the folder.
  EXPECT_EQ(font.filePath.Utf8().rfind("/usr/share/fonts/", 0), 0u) << font.filePath.Utf8();
  font.SetSize(-12, -12);
  EXPECT_GT(font.TextWidth("DejaVu"), 0);
  EXPECT_EQ(EkTest::MessageOf([&] { font.LoadSystemFont("No Such Family", false, false, true); }),
            "Font No Such Family was not found in the system.");
}

// A list of its own: family F has a regular and a bold face.
TEST_F(FontTest, FindDescriptorByStyle) {
  // Scans first, so that the list counts as built. The lookups below then use the entries put in
  // by hand and do not scan the real folders over them.
  EkFont::ReScanSystemFonts();
  EkFont::SystemFonts().RemoveAll();
  struct Face {
    const char* name;
    uint8_t style;
    const char* file;
  } faces[] = {{"G Condensed", 0, "g.ttf"}, {"F", 2, "f-bold.ttf"}, {"f", 0, "f.ttf"}, {"H", 1, "h-italic.ttf"}};
  for (const Face& f : faces) {
    // The list takes over each descriptor; the test keeps no pointer and deletes nothing.
    auto* d = new EkFontDescriptor();
    d->name = f.name;
    d->style = f.style;
    d->filePath = f.file;
    EkFont::SystemFonts().Add(d);
  }
  // Sorted by name without case and then by style, the order is f, F, G Condensed, H. The cases
  // below so reach both ends of the list.
  EkFont::SystemFonts().Sort();
  // A name must match whole: "G" does not find "G Condensed". A known family without the wanted
  // style gives a different error from an unknown name, and with any set the family's first face
  // is taken instead.
  struct Case {
    const char* name;
    bool bold, italic, any;
    const char* file;  // or the error
  } cases[] = {
      {"F", true, false, false, "f-bold.ttf"},
      {"F", false, false, false, "f.ttf"},
      {"f", false, true, true, "f.ttf"},  // the family's first face, entry 0 of the list
      {"g condensed", true, true, true, "g.ttf"},
      {"H", false, true, false, "h-italic.ttf"},  // the last entry
      {"F", false, true, false, "Font F was not found in the system with correct styles."},
      {"G", false, false, true, "Font G was not found in the system."},
      {"Zzz", false, false, true, "Font Zzz was not found in the system."},
  };
  for (const Case& c : cases) {
    // Takes either the path or the error text, so one column of the table can hold both outcomes.
    std::string got;
    try {
      got = EkFont::FindDescriptor(c.name, c.bold, c.italic, c.any)->filePath.Utf8();
    } catch (const EkException& e) {
      got = e.Message().Utf8();
    }
    EXPECT_EQ(got, c.file) << c.name << " " << c.bold << c.italic << c.any;
  }
}

TEST_F(FontTest, BadFilesAreRefusedAndLeaveTheFontEmpty) {
  const std::string ttf = EkTest::ReadHost(std::string(kFontSource) + "DejaVuSans.ttf");
  // 100 bytes hold the 12-byte header and five and a half of the 16-byte table records: enough to
  // be known as a font, too little to be used.
  const std::string cut = ttf.substr(0, 100);
  std::string text;
  while (text.size() < 1000) text += "This is no font at all, only lines of text.\n";
  EkTest::WriteHost(FontHost("cut.ttf"), cut);
  EkTest::WriteHost(FontHost("text.ttf"), text);
  // FreeType reads a cut face in memory as broken, but a cut file as of no known format.
  struct Case {
    const std::string* bytes;
    const char* file;
    const char* fromMemory;
    const char* fromFile;
  } cases[] = {
      {&cut, "cut.ttf", "Invalid file contents. Invalid font file format.",
       "Invalid file contents. Unknown font file format."},
      {&text, "text.ttf", "Invalid file contents. Unknown font file format.",
       "Invalid file contents. Unknown font file format."},
  };
  for (const Case& c : cases) {
    EkFont font;
    // A good face is loaded first, so the null face after the failure shows that a failed load
    // also drops the old one.
    font.LoadMemory(ttf.data(), static_cast<int32_t>(ttf.size()));
    ASSERT_NE(font.face, nullptr);
    try {
      font.LoadMemory(c.bytes->data(), static_cast<int32_t>(c.bytes->size()));
      ADD_FAILURE() << c.file;
    } catch (const EkException& e) {
      EXPECT_EQ(e.Message(), c.fromMemory);
      EXPECT_EQ(e.Code(), 256);
    }
    EXPECT_EQ(font.face, nullptr);
    EkFontDescriptor d;
    // LoadFile gets the path from a descriptor, and for this failure no other field has to be
    // filled.
    d.filePath = FontPath(c.file);
    EXPECT_EQ(EkTest::MessageOf([&] { font.LoadFile(d); }), c.fromFile);
    EXPECT_EQ(font.face, nullptr);
  }
  // The scan passes over files FreeType cannot open.
  EXPECT_EQ(EkFont::FindDescriptor("DejaVu Sans Book", false, false, false)->filePath, FontPath("DejaVuSans.ttf"));
  for (const EkFontDescriptor* d : EkFont::SystemFonts())
    EXPECT_TRUE(d->filePath != FontPath("cut.ttf") && d->filePath != FontPath("text.ttf")) << d->filePath.Utf8();
}

TEST_F(FontTest, SizesAndMetrics) {
  EkFont font;
  // Without a face there is nothing to scale, so SetSize throws.
  EXPECT_EQ(EkTest::MessageOf([&] { font.SetSize(12, 12); }), "Unable to accept required font size.");
  font.LoadFile(*EkFont::FindDescriptor("DejaVu Sans Book", false, false, false));
  EXPECT_EQ(font.filePath, FontPath("DejaVuSans.ttf"));
  // Loading alone sets no metrics; they come with the first SetSize.
  EXPECT_EQ(font.lineHeight, 0);
  font.SetSize(-12, -12);
  EXPECT_EQ(font.face->size->metrics.x_ppem, 12);
  EXPECT_EQ(font.face->size->metrics.y_ppem, 12);
  EXPECT_GT(font.ascent, 8);
  EXPECT_GT(font.descent, 1);
  EXPECT_GE(font.lineHeight, font.ascent + font.descent);
  // The height is kept as it was asked for, sign included, not as the resulting 12 pixels.
  EXPECT_EQ(font.requestedHeight, -12);
  font.SetSize(24, 0);  // points at 72 dpi; width follows the height
  EXPECT_EQ(font.face->size->metrics.y_ppem, 24);
  EXPECT_EQ(font.face->size->metrics.x_ppem, 24);
  const int32_t ascent = font.ascent;
  font.GetGlyph(u'A');
  // Drops the face and the cached glyphs with it. The next SetSize throws before it touches the
  // metrics, so the last ascent stays readable.
  font.Unload();
  EXPECT_EQ(font.glyphCount, 0);
  EXPECT_THROW(font.SetSize(-12, -12), EkException);
  EXPECT_EQ(font.ascent, ascent);  // kept
}

TEST_F(FontTest, SyntheticStylesStretchAndSlant) {
  auto advanceAndLeft = [](bool bold, bool italic) {
    EkFont font;
    // No bold or slanted face bears the "Book" name, so any must be true: the regular face is
    // accepted and the missing styles are made from it.
    font.LoadSystemFont("DejaVu Sans Mono Book", bold, italic, true);
    font.SetSize(-40, -40);
    // The glyph belongs to the font, which ends with this lambda, so its numbers are copied out.
    const EkFontGlyph* g = font.GetGlyph(u'l');
    return std::tuple<int32_t, int32_t, uint8_t>{g->advanceX, g->left, font.style};
  };
  auto advanceAndWidth = [](bool bold, bool italic) {
    EkFont font;
    font.LoadSystemFont("DejaVu Sans Mono Book", bold, italic, true);
    font.SetSize(-40, -40);
    const EkFontGlyph* g = font.GetGlyph(u'l');
    return std::tuple<int32_t, int32_t, uint8_t>{g->advanceX, g->mask != nullptr ? g->mask->width : 0, font.style};
  };
  auto [plain, plainWidth, plainStyle] = advanceAndWidth(false, false);
  auto [bold, boldWidth, boldStyle] = advanceAndWidth(true, false);
  auto [both, bothLeft, bothStyle] = advanceAndLeft(true, true);
  auto [_, boldLeft, __] = advanceAndLeft(true, false);
  EXPECT_EQ(plainStyle, 0);
  EXPECT_EQ(boldStyle, 2);
  EXPECT_EQ(bothStyle, 3);
  // Synthetic bold widens the advance by a quarter, so 24 would become 30. One pixel is left for
  // rounding.
  EXPECT_NEAR(bold, plain * 1.25, 1.0);
  // The slant moves pixels but not the advance, so text keeps its width.
  EXPECT_EQ(both, bold);
  EXPECT_GT(boldWidth, plainWidth);
  EXPECT_GT(bothLeft, boldLeft + 3);  // the slant moves the stem's mask to the right
  // A real bold face is not stretched again.
  EkFont real;
  real.LoadSystemFont("DejaVu Sans", true, false, false);
  EXPECT_EQ(real.filePath, FontPath("DejaVuSans-Bold.ttf"));
  EXPECT_EQ(real.style, 2);
}

TEST_F(FontTest, GlyphsAreRenderedOnceIntoMasksWithSpans) {
  auto font = Mono();
  EkFontGlyph* a = font->GetGlyph(u'A');
  ASSERT_EQ(a->valid, 1);
  ASSERT_NE(a->mask, nullptr);
  EXPECT_EQ(a->advanceX, 7);
  // FreeType has one glyph slot per face, overwritten by each load. The comparisons with
  // face->glyph therefore have to come before another character is requested. The top counts down
  // from the line's top, while bitmap_top counts up from the baseline, hence the subtraction.
  EXPECT_EQ(a->top, font->ascent - font->face->glyph->bitmap_top);
  EXPECT_EQ(a->mask->width, static_cast<int32_t>(font->face->glyph->bitmap.width));
  ASSERT_NE(a->mask->spans, nullptr);
  EXPECT_GT(a->mask->spans->Count(), 0);
  // Span ends are inclusive. This checks that spans cover only set pixels, not that every set
  // pixel lies in a span.
  for (const EkAlphaSpan& s : *a->mask->spans)
    for (int32_t x = s.x0; x <= s.x1; ++x) EXPECT_NE(a->mask->Get(x, s.y), 0);
  // Same bucket (low six bits), kept sorted; the blank has no pixels.
  EkFontGlyph* b = font->GetGlyph(u'A' + 64);
  EkFontGlyph* blank = font->GetGlyph(u' ');
  // Adding other glyphs must not move a cached one, so the same pointers come back.
  EXPECT_EQ(font->GetGlyph(u'A'), a);
  EXPECT_EQ(font->GetGlyph(u'A' + 64), b);
  // The blank counts too, although it has no mask; the repeated requests add nothing.
  EXPECT_EQ(font->glyphCount, 3);
  EXPECT_EQ(blank->mask, nullptr);
  EXPECT_EQ(blank->advanceX, 7);
  // 'A' is 65 and the other character 129, and both leave 1 in the low six bits.
  const auto& bucket = font->glyphCache.buckets[u'A' & 63];
  ASSERT_EQ(bucket.Count(), 2);
  EXPECT_EQ(bucket[0].character, u'A');
  EXPECT_EQ(bucket[1].character, u'A' + 64);
  // Clearing deletes every glyph with its mask (ASan sees any left) and frees the buckets.
  font->ClearGlyphCaches();
  EXPECT_EQ(font->glyphCount, 0);
  for (const auto& cleared : font->glyphCache.buckets) EXPECT_EQ(cleared.Capacity(), 0);
  // The pointers a, b and blank are dead after the clearing, so the glyph is requested anew.
  EXPECT_EQ(font->GetGlyph(u'A')->advanceX, 7);
  EXPECT_EQ(font->glyphCount, 1);
}

TEST_F(FontTest, AGlyphTheFaceCannotLoadIsEmpty) {
  EkFont font;
  font.LoadSystemFont("DejaVu Sans Mono Book", false, false, false);
  font.SetSize(-60000, -60000);  // too large to render
  EkFontGlyph* g = font.GetGlyph(u'A');
  // The valid flag is set even though nothing could be loaded, so it says nothing about pixels:
  // callers must test the mask.
  EXPECT_EQ(g->valid, 1);
  EXPECT_EQ(g->advanceX, 0);
  EXPECT_EQ(g->mask, nullptr);
  font.charSpacing = 2;
  // Two characters with advance 0 and spacing 2 each give 4.
  EXPECT_EQ(font.TextWidth("AA"), 4);
}

TEST_F(FontTest, Measuring) {
  auto font = Mono();
  const int32_t adv = font->GetGlyph(u'a')->advanceX;
  ASSERT_GT(adv, 0);
  // The methods return how many characters the line takes up and report the width it shows.
  // WordBreak counts the newline or the space it breaks at, but leaves it out of the width: "abcde
  // fghij" in 8 advances gives 6 characters and 5 advances. LineBreak stops before a newline and
  // otherwise cuts where the width ends, here after 8 characters.
  struct Case {
    const char16_t* text;
    bool word;
    int32_t width;
    int32_t count;
    int32_t used;
  } cases[] = {
      {u"ab\ncd", false, 1000, 2, 2 * adv},
      {u"ab\ncd", true, 1000, 3, 2 * adv},
      {u"abcde fghij", true, 8 * adv, 6, 5 * adv},
      {u"abcde fghij", false, 8 * adv, 8, 8 * adv},
      {u"abcdefghij", true, 8 * adv, 8, 8 * adv},  // no break opportunity
      {u"abc de", true, 1000, 6, 6 * adv},         // the whole text fits
      {u"a\x01"
       u"b",
       false, 1000, 3, 2 * adv},           // control characters take no width
      {u"a\tb", false, 1000, 3, 3 * adv},  // a tab is measured
      {u"abc", false, 0, 0, 0},
      {u"", true, 10, 0, 0},
  };
  for (const Case& c : cases) {
    // A value no measurement gives, so a method that leaves it unset fails, even for empty text.
    int32_t used = -1;
    const EkString text(c.text);
    const int32_t n = c.word ? font->WordBreak(text, c.width, &used) : font->LineBreak(text, c.width, &used);
    EXPECT_EQ(n, c.count) << text << " word " << c.word;
    EXPECT_EQ(used, c.used) << text << " word " << c.word;
  }
  EXPECT_EQ(font->TextWidth(""), 0);
  EXPECT_EQ(font->TextWidth("abc"), 3 * adv);
  font->charSpacing = 1;
  // Spacing follows each character, the last one included: with an advance of 7 that is 21 + 3.
  EXPECT_EQ(font->TextWidth("abc"), 3 * adv + 3);
  int32_t used = 0;
  // Two characters with their spacing fill the width exactly, which still counts as fitting.
  EXPECT_EQ(font->LineBreak("abc", 2 * adv + 2, &used), 2);
  EXPECT_EQ(used, 2 * adv + 2);
}

TEST_F(FontTest, TheModuleOwnsTheListAndTeardownFindsItEmpty) {
  {
    // Lives in the inner block, so its teardown runs at the closing brace, after the module has
    // already released the list.
    EkStartupGlobals globals(EkPlatformStartupSteps());
    auto font = Mono();
    font->GetGlyph(u'x');
    EXPECT_TRUE(EkFont::SystemFontsBuilt());
    // The font must go before the module: its face belongs to the FreeType library, which the
    // module closes.
    font.reset();
    module_.reset();
    EXPECT_FALSE(EkFont::SystemFontsBuilt());
    EXPECT_EQ(EkFreeTypeLibrary(), nullptr);
  }  // the start-up teardown frees nothing twice
  EXPECT_FALSE(EkFont::SystemFontsBuilt());
  // A new module builds the list again.
  module_ = std::make_unique<EkTest::TestModule>();
  EXPECT_EQ(EkFont::FindDescriptor("DejaVu Sans Mono Book", false, false, false)->filePath,
            FontPath("DejaVuSansMono.ttf"));
}

}  // namespace

namespace {

TEST(FontDouble, RectangularGlyphsMeasuredOnce) {
  EkTest::EkFontDouble font(5, 8);
  const EkFontGlyph* g = font.GetGlyph(u'W');
  ASSERT_NE(g->mask, nullptr);
  EXPECT_EQ(g->mask->width, 5);
  EXPECT_EQ(g->mask->height, 8);
  ASSERT_NE(g->mask->spans, nullptr);
  EXPECT_EQ(g->mask->spans->Count(), 8);
  // Each of the 8 rows is one span, and its inclusive end in a mask 5 wide is column 4.
  EXPECT_EQ((*g->mask->spans)[7].x1, 4);
  EXPECT_EQ(font.GetGlyph(u' ')->mask, nullptr);
  EXPECT_EQ(font.TextWidth("WW W"), 20);
  // W and the blank were rendered once each, however often they were measured. The blank advances
  // by 5 as well, so four characters make 20.
  EXPECT_EQ(font.rendered, 2);
  int32_t used = 0;
  // "ab" takes 10 of the 12 pixels. The space would reach 15, but as the break it is counted and
  // not measured.
  EXPECT_EQ(font.WordBreak("ab cd", 12, &used), 3);
  EXPECT_EQ(used, 10);
}

}  // namespace

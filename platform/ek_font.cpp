/*
 * Finds installed fonts, opens them through FreeType and turns characters into cached glyph masks
 * that the measuring functions build on. The library must be initialized first, then a font is
 * loaded, then given a size; glyphs are placed relative to the ascent that sizing sets. A change
 * of face, style or size empties the glyph cache, so glyph pointers do not outlive it. Characters
 * the face lacks are borrowed from other faces, which get the same size and transform before use.
 */
#include "platform/ek_font.h"

#include "core/ek_exception.h"
#include "core/ek_formatter.h"
#include "os/ek_os_fonts.h"
#include "platform/ek_bitmap.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

namespace {

FT_Library gFreeType = nullptr;
EkList<EkFontDescriptor, 2>* gSystemFonts = nullptr;
// Kept apart from the list pointer, because an existing list may not have been scanned yet.
bool gSystemFontsBuilt = false;

constexpr int32_t kStyleFileFormatCode = 256;

// These styles are carried by the style bits alone; another style name becomes part of the font
// name, as in a family "Foo" with style "Narrow" listed as "Foo Narrow".
bool IsPlainStyleName(const EkString& style) {
  return style.IsEmpty() || style.EqualsNoCase("regular") || style.EqualsNoCase("italic") || style.EqualsNoCase("bold");
}

[[noreturn]] void ThrowFontFile(const char* detail) {
  throw EkException(EkTranslate("Invalid file contents. ") + EkTranslate(detail), kStyleFileFormatCode);
}

}  // namespace

FT_LibraryRec_* EkFreeTypeLibrary() { return gFreeType; }

bool EkFreeTypeInitialize() {
  if (gFreeType != nullptr) return true;
  return FT_Init_FreeType(&gFreeType) == 0;
}

// FT_Done_FreeType also destroys the faces opened from the library, so fonts must be unloaded
// before this; their destructors would otherwise close dead faces.
void EkFreeTypeRelease() {
  if (gFreeType == nullptr) return;
  FT_Done_FreeType(gFreeType);
  gFreeType = nullptr;
}

// The caller owns the returned face and closes it with FT_Done_Face. The error is set on each
// path, and starts as "cannot open" for a missing library or an unresolved path.
FT_FaceRec_* EkFontNewFace(const EkString& logicalPath, int* error) {
  std::string host;
  FT_Face face = nullptr;
  *error = FT_Err_Cannot_Open_Resource;
  if (gFreeType == nullptr || !ekos::FontFileHostPath(logicalPath.Utf8(), &host)) return nullptr;
  *error = FT_New_Face(gFreeType, host.c_str(), 0, &face);
  return *error == 0 ? face : nullptr;
}

// ---- Descriptors

void EkFontDescriptor::Parse(FT_FaceRec_* f) {
  name = EkString::FromUtf8(f->family_name != nullptr ? f->family_name : "");
  EkString styleName = EkString::FromUtf8(f->style_name != nullptr ? f->style_name : "");
  if (!IsPlainStyleName(styleName)) name.Append(u' ').Append(styleName);
  // Clears the two bits before setting them, since a font object can be loaded again with another
  // face; other bits survive.
  style = static_cast<uint8_t>(style & ~(StyleItalic | StyleBold));
  if ((f->style_flags & FT_STYLE_FLAG_ITALIC) != 0) style |= StyleItalic;
  if ((f->style_flags & FT_STYLE_FLAG_BOLD) != 0) style |= StyleBold;
}

int32_t EkFontDescriptor::Compare(const EkFontDescriptor& other) const {
  int32_t c = name.CompareNoCase(other.name);
  if (c != 0) return c;
  // Compares how many of the two low bits are set, so styles 1 and 2 tie: (1 - 0) + (0 - 1) = 0.
  // Code searching the list must not expect a fixed order among them.
  return ((style & 1) - (other.style & 1)) + (((style >> 1) & 1) - ((other.style >> 1) & 1));
}

// ---- The system font list

EkList<EkFontDescriptor, 2>& EkFont::SystemFonts() {
  if (gSystemFonts == nullptr) gSystemFonts = new EkList<EkFontDescriptor, 2>();
  return *gSystemFonts;
}

bool EkFont::SystemFontsBuilt() { return gSystemFontsBuilt; }

// Descriptors and list references handed out earlier must not be used after this. The next
// FindDescriptor scans again.
void EkFont::ReleaseSystemFonts() {
  delete gSystemFonts;
  gSystemFonts = nullptr;
  gSystemFontsBuilt = false;
}

void EkFont::ReScanSystemFonts() {
  // Set before the scan, so one that ends early still counts as built and is not repeated for each
  // lookup.
  gSystemFontsBuilt = true;
  EkList<EkFontDescriptor, 2>& list = SystemFonts();
  EkCatchAll("EkFont::ReScanSystemFonts", [&] {
    // A face installed in several places (the fonts folder first) is listed once.
    auto before = [](const std::pair<EkString, uint8_t>& a, const std::pair<EkString, uint8_t>& b) {
      int32_t c = a.first.CompareNoCase(b.first);
      return c != 0 ? c < 0 : a.second < b.second;
    };
    // Keyed by name without case plus the bold and italic bits, so the same name in another style
    // is a separate entry.
    std::set<std::pair<EkString, uint8_t>, decltype(before)> listed(before);
    for (const std::string& path : ekos::FontFiles()) {
      EkString file = EkString::FromUtf8(path);
      int error = 0;
      FT_Face f = EkFontNewFace(file, &error);
      if (f == nullptr) continue;
      auto* descriptor = new EkFontDescriptor();
      descriptor->filePath = file;
      descriptor->Parse(f);
      // The face is needed just for its names and flags; LoadFile opens the file again when the
      // font is used.
      FT_Done_Face(f);
      // The first file with a given name and style wins; later ones are dropped.
      if (!listed.emplace(descriptor->name, static_cast<uint8_t>(descriptor->style & (StyleBold | StyleItalic)))
               .second) {
        delete descriptor;
        continue;
      }
      list.Add(descriptor);
    }
  });
  // FindDescriptor bisects by name, which needs this order.
  list.Sort();
}

EkFontDescriptor* EkFont::FindDescriptor(const EkString& fontName, bool bold, bool italic, bool anyStyle) {
  if (!gSystemFontsBuilt) ReScanSystemFonts();
  EkList<EkFontDescriptor, 2>& list = SystemFonts();
  // Bisection may land anywhere in a run of equal names. If the run is 3 to 5 and it hits 4, the
  // step back reaches 3 and the loop then tries 3, 4 and 5.
  int32_t at =
      EkListDetail::Bisect(0, list.Count() - 1, [&](int32_t i) { return list[i]->name.CompareNoCase(fontName); });
  if (at < 0) throw EkException(EkFormat(EkTranslate("Font {0} was not found in the system."), fontName));
  while (at > 0 && list[at - 1]->name.CompareNoCase(fontName) == 0) --at;
  for (int32_t i = at; i < list.Count() && list[i]->name.CompareNoCase(fontName) == 0; ++i) {
    const uint8_t s = list[i]->style;
    if (((s & StyleBold) != 0) == bold && ((s & StyleItalic) != 0) == italic) return list[i];
  }
  // No style matched, so the first entry of the name serves; LoadSystemFont then synthesizes what
  // is missing.
  if (anyStyle) return list[at];
  throw EkException(EkFormat(EkTranslate("Font {0} was not found in the system with correct styles."), fontName));
}

// ---- Fonts

EkFontGlyph::~EkFontGlyph() { delete mask; }

// The faces a font borrows glyphs from. A face is opened once per file and
// face index; each block of 128 characters remembers the face its first
// missing character came from (null: none has it).
struct EkFont::Fallbacks {
  // A null face is kept too, so a file that failed to open is not tried again.
  std::map<std::pair<std::string, int>, FT_Face> faces;
  std::unordered_map<int32_t, FT_Face> byBlock;
  // Entries are 16.16 fixed point, where 65536 is 1.0; this is the identity.
  FT_Matrix transform{65536, 0, 0, 65536};
  bool transformed = false;
};

EkFont::~EkFont() {
  ClearGlyphCaches();
  ReleaseFallbacks();
  if (face != nullptr) FT_Done_Face(face);
  face = nullptr;
}

void EkFont::ReleaseFallbacks() {
  if (fallbacks_ == nullptr) return;
  for (auto& [key, f] : fallbacks_->faces)
    if (f != nullptr) FT_Done_Face(f);
  delete fallbacks_;
  fallbacks_ = nullptr;
}

// Returns the font's own face whenever it has the character, otherwise a borrowed one prepared for
// loading. When nothing suitable is found the own face is returned, and its missing-glyph shape is
// drawn. The result belongs to this font.
FT_FaceRec_* EkFont::FaceFor(char16_t character) {
  if (face == nullptr || character < 32 || FT_Get_Char_Index(face, character) != 0 || gFreeType == nullptr) return face;
  if (fallbacks_ == nullptr) fallbacks_ = new Fallbacks;
  auto open = [&](char32_t c) -> FT_Face {
    std::string host;
    int index = 0;
    if (!ekos::FontFaceForCharacter(c, &host, &index)) return nullptr;
    // The null placeholder goes in first, and the face is opened only when the key is new.
    auto [at, added] = fallbacks_->faces.emplace(std::make_pair(host, index), nullptr);
    if (added && FT_New_Face(gFreeType, host.c_str(), index, &at->second) != 0) at->second = nullptr;
    return at->second;
  };
  // U+4E2D is 20013, and 20013 >> 7 = 156, the block from 19968 to 20095.
  const int32_t block = character >> 7;
  auto known = fallbacks_->byBlock.find(block);
  FT_Face other = known != fallbacks_->byBlock.end() ? known->second : (fallbacks_->byBlock[block] = open(character));
  // A block's face may lack this one character: ask for the character itself.
  if (other == nullptr || FT_Get_Char_Index(other, character) == 0) other = open(character);
  if (other == nullptr || FT_Get_Char_Index(other, character) == 0) return face;
  FT_Error error = 0;
  // The borrowed face follows the sign rule of SetSize. It is sized on each use, as it may have
  // been opened under an earlier size.
  if (requestedHeight >= 0 && requestedWidth >= 0)
    error = FT_Set_Char_Size(other, static_cast<FT_F26Dot6>(requestedWidth * 64),
                             static_cast<FT_F26Dot6>(requestedHeight * 64), 0, 0);
  else
    error = FT_Set_Pixel_Sizes(other, static_cast<FT_UInt>(static_cast<int64_t>(-requestedWidth)),
                               static_cast<FT_UInt>(static_cast<int64_t>(-requestedHeight)));
  if (error != 0) return face;  // a face of fixed sizes only
  // Null resets the transform, so an unstyled font does not slant its borrowed glyphs.
  FT_Set_Transform(other, fallbacks_->transformed ? &fallbacks_->transform : nullptr, nullptr);
  return other;
}

void EkFont::ClearGlyphCaches() {
  glyphCount = 0;
  for (EkList<EkFontGlyphEntry>& bucket : glyphCache.buckets) {
    for (EkFontGlyphEntry& entry : bucket) delete entry.glyph;
    bucket.RemoveAll();
  }
}

// Dropping the fallbacks also drops the stored transform, so a synthetic style does not carry over
// to the next face.
void EkFont::Unload() {
  ClearGlyphCaches();
  ReleaseFallbacks();
  if (face != nullptr) FT_Done_Face(face);
  face = nullptr;
}

void EkFont::LoadSystemFont(const EkString& fontName, bool bold, bool italic, bool anyStyle) {
  // May pick a face lacking the wanted style when anyStyle is set; the next call then adds slant
  // or width.
  LoadFile(*FindDescriptor(fontName, bold, italic, anyStyle));
  ApplySyntheticStyle(bold, italic);
}

void EkFont::AfterLoad(int error) {
  if (error != 0) {
    face = nullptr;
    ThrowFontFile(error == FT_Err_Unknown_File_Format ? "Unknown font file format." : "Invalid font file format.");
  }
  Parse(face);
  // The metrics of the former face no longer hold; they stay zero until SetSize succeeds.
  ascent = descent = lineHeight = 0;
}

void EkFont::LoadFile(const EkFontDescriptor& descriptor) {
  EkString path = descriptor.filePath;  // the descriptor may be this font
  Unload();
  int error = 0;
  face = EkFontNewFace(path, &error);
  AfterLoad(error);
  filePath = path;
}

// FreeType reads from the given memory for as long as the face is open and makes no copy, so the
// data must outlive the face.
void EkFont::LoadMemory(const void* data, int32_t size) {
  Unload();
  if (gFreeType == nullptr || data == nullptr || size <= 0) ThrowFontFile("Invalid font file format.");
  FT_Face f = nullptr;
  int error = FT_New_Memory_Face(gFreeType, static_cast<const FT_Byte*>(data), size, 0, &f);
  face = f;
  AfterLoad(error);
}

// Imitates styles the face lacks by a matrix. The style bits are updated as well, so repeating the
// call with the same arguments changes nothing more.
void EkFont::ApplySyntheticStyle(bool bold, bool italic) {
  ClearGlyphCaches();
  if (face == nullptr) return;
  FT_Matrix m{65536, 0, 0, 65536};
  bool transform = false;
  if (italic && (style & StyleItalic) == 0) {
    style |= StyleItalic;
    // 16384 / 65536 = 0.25: a point 20 units above the baseline moves 5 units to the right.
    m.xy = 16384;
    transform = true;
    if (bold && (style & StyleBold) == 0) {
      style |= StyleBold;
      // 81920 / 65536 = 1.25, so bold is imitated by width: 8 units become 10.
      m.xx = 81920;
    }
  } else if (bold && (style & StyleBold) == 0) {
    style |= StyleBold;
    m.xx = 81920;
    transform = true;
  }
  if (transform) {
    FT_Set_Transform(face, &m, nullptr);
    // The matrix is stored even before any glyph is borrowed, so that FaceFor can give later faces
    // the same look.
    if (fallbacks_ == nullptr) fallbacks_ = new Fallbacks;
    fallbacks_->transform = m;
    fallbacks_->transformed = true;
  }
}

// Sizes of zero or more are points, passed in 1/64 units (12.5 becomes 800) at the default 72 dpi;
// negative ones are whole pixels, so -20 means 20. Zero for one dimension takes the other's value.
// Throws when the face is missing or refuses the size.
void EkFont::SetSize(double height, double width) {
  ClearGlyphCaches();
  // Starts as a failure, so a font without a face ends in the same exception.
  FT_Error error = 1;
  if (face != nullptr) {
    if (height >= 0 && width >= 0)
      error = FT_Set_Char_Size(face, static_cast<FT_F26Dot6>(width * 64), static_cast<FT_F26Dot6>(height * 64), 0, 0);
    else
      error = FT_Set_Pixel_Sizes(face, static_cast<FT_UInt>(static_cast<int64_t>(-width)),
                                 static_cast<FT_UInt>(static_cast<int64_t>(-height)));
  }
  if (error != 0 || face->size == nullptr || face->size->metrics.height <= 0)
    throw EkException(EkTranslate("Unable to accept required font size."));
  const FT_Size_Metrics& metrics = face->size->metrics;
  // Metrics are in 1/64 pixel and the descender is negative. An ascender of 950, descender of -230
  // and height of 1200 give 14, 3 and max(17, 18) = 18.
  ascent = static_cast<int32_t>(metrics.ascender / 64);
  descent = -static_cast<int32_t>(metrics.descender / 64);
  lineHeight = std::max(ascent + descent, static_cast<int32_t>(metrics.height / 64));
  // Recorded after success only, as FaceFor sizes borrowed faces by these values.
  requestedHeight = height;
  requestedWidth = width;
}

// Keeps the line metrics at least as large as the scaled-up metrics of the unscaled size, so text
// laid out at that size still fits. A scale of 1, zero, below zero or NaN means plain sizing.
void EkFont::SetScaledSize(double height, double width, double scale) {
  if (scale == 1.0 || !(scale > 0)) {
    SetSize(height, width);
    return;
  }
  SetSize(height / scale, width / scale);
  const int32_t unscaledAscent = ascent, unscaledDescent = descent, unscaledLine = lineHeight;
  // The real size must be set last, since the face has to stay at it for rendering.
  SetSize(height, width);
  // Rounds up, but forgives floating-point noise: 110 * 1.1 comes out just above 121 and would
  // otherwise become 122.
  auto up = [scale](int32_t length) { return static_cast<int32_t>(std::ceil(length * scale - 1e-9)); };
  ascent = std::max(ascent, up(unscaledAscent));
  descent = std::max(descent, up(unscaledDescent));
  lineHeight = std::max({lineHeight, ascent + descent, up(unscaledLine)});
}

void EkFont::RenderGlyph(char16_t character, EkFontGlyph& glyph) {
  // Set before anything can fail: a character that cannot be loaded becomes a glyph with no mask
  // and no advance, and is cached like others.
  glyph.valid = 1;
  glyph.advanceX = glyph.advanceY = glyph.left = glyph.top = 0;
  delete glyph.mask;
  glyph.mask = nullptr;
  FT_Face from = FaceFor(character);
  if (from == nullptr || FT_Load_Char(from, character, FT_LOAD_RENDER | FT_LOAD_FORCE_AUTOHINT) != 0) return;
  // The slot belongs to the face and is overwritten by the next load, so its pixels are copied.
  FT_GlyphSlot slot = from->glyph;
  const FT_Bitmap& bitmap = slot->bitmap;
  // A space has no pixels: its mask stays null while its advance still counts.
  if (bitmap.width > 0 && bitmap.rows > 0 && bitmap.buffer != nullptr) {
    auto* mask = new EkAlphaMask();
    const int32_t w = static_cast<int32_t>(bitmap.width);
    const int32_t h = static_cast<int32_t>(bitmap.rows);
    mask->Allocate(w, h);
    for (int32_t y = 0; y < h; ++y) {
      // Rows are pitch bytes apart, which may exceed the width: with a pitch of 8, row 2 starts at
      // byte 16.
      const uint8_t* row = bitmap.buffer + static_cast<ptrdiff_t>(y) * bitmap.pitch;
      for (int32_t x = 0; x < w; ++x) mask->Set(x, y, row[x]);
    }
    mask->BuildSpans();
    glyph.mask = mask;
  }
  glyph.advanceX = static_cast<int32_t>(slot->advance.x / 64);
  glyph.advanceY = static_cast<int32_t>(slot->advance.y / 64);
  glyph.left = slot->bitmap_left;
  // Measured down from the top of the line: ascent 14 and bitmap_top 10 give 4. The ascent is this
  // font's own for borrowed glyphs too, so they share the baseline.
  glyph.top = ascent - slot->bitmap_top;
}

// Returns the cached glyph or renders it on first use; the cache owns it. The low six bits choose
// the bucket, so 65 and 129 both go to bucket 1, where entries are kept sorted by character for
// the bisection.
EkFontGlyph* EkFont::GetGlyph(char16_t character) {
  EkList<EkFontGlyphEntry>& bucket = glyphCache.buckets[character & 63];
  int32_t first = 0;
  int32_t last = bucket.Count() - 1;
  while (first <= last) {
    const int32_t mid = EkListDetail::BisectMiddle(first, last);
    if (bucket[mid].character == character) {
      if (bucket[mid].glyph != nullptr) return bucket[mid].glyph;
      first = mid;
      break;
    }
    if (bucket[mid].character < character)
      first = mid + 1;
    else
      last = mid - 1;
  }
  auto* glyph = new EkFontGlyph();
  RenderGlyph(character, *glyph);
  // After a miss, first is the place that keeps the order: looking for 129 among 65 and 193 ends
  // at 1. An entry found without a glyph is filled in place.
  if (first < bucket.Count() && bucket[first].character == character) {
    bucket[first].glyph = glyph;
  } else {
    bucket.InsertAt(first, EkFontGlyphEntry{static_cast<uint16_t>(character), glyph});
  }
  ++glyphCount;
  return glyph;
}

// ---- Measuring

int32_t EkFont::TextWidth(const EkString& text) {
  int32_t width = 0;
  // Spacing follows the last character too: advances 7 and 8 with spacing 1 give 17.
  for (int32_t i = 0; i < text.Length(); ++i) width += GetGlyph(text[i])->advanceX + charSpacing;
  return width;
}

// Returns the index of the first character that does not go on the line. It may be 0 when even the
// first is too wide, so a caller looping over lines must ensure progress itself. With advances of
// 8 and a width of 20, two characters fit and used is 16.
int32_t EkFont::LineBreak(const EkString& text, int32_t width, int32_t* used) {
  int32_t sum = 0;
  int32_t i = 0;
  for (; i < text.Length(); ++i) {
    const char16_t c = text[i];
    // The line feed is not consumed here, unlike in WordBreak.
    if (c == u'\n') break;
    // Other control characters take no room and are passed over.
    if (c < 32 && c != u'\t') continue;
    const int32_t w = GetGlyph(c)->advanceX + charSpacing;
    if (sum + w > width) break;
    sum += w;
  }
  if (used != nullptr) *used = sum;
  return i;
}

int32_t EkFont::WordBreak(const EkString& text, int32_t width, int32_t* used) {
  int32_t sum = 0;
  int32_t breakAt = -1;
  int32_t breakWidth = 0;
  bool overflow = false;
  int32_t i = 0;
  for (; i < text.Length(); ++i) {
    const char16_t c = text[i];
    if (c <= 32) {
      // Noted before the blank is measured, so a blank that overflows still ends its line. The
      // width excludes this blank, which is not counted at a line's end.
      breakAt = i + 1;
      breakWidth = sum;
      if (c == u'\n') {
        ++i;  // the line feed belongs to the line
        break;
      }
      if (c != u' ' && c != u'\t') continue;
    }
    const int32_t w = GetGlyph(c)->advanceX + charSpacing;
    if (sum + w > width) {
      overflow = true;
      break;
    }
    sum += w;
  }
  // For "ab cd" with advances of 8 and width 36, d overflows at 40; the line ends at index 3 with
  // 16 used. Without a blank the word itself is split, and the result can be 0.
  if (overflow && breakAt >= 0) {
    if (used != nullptr) *used = breakWidth;
    return breakAt;
  }
  if (used != nullptr) *used = sum;
  return i;
}

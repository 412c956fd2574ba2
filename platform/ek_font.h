// Fonts: descriptors of font files, the process-wide list of the system's fonts,
// FreeType faces with size, metrics, synthetic styles and a glyph cache, and
// text measuring. The FreeType library handle belongs to the application
// module (platform/ek_module.h).
#pragma once

#include "core/ek_geometry.h"
#include "core/ek_list.h"
#include "core/ek_object.h"
#include "core/ek_string.h"

#include <cstdint>

class EkAlphaMask;
struct FT_FaceRec_;
struct FT_LibraryRec_;

class EkFontDescriptor : public EkObject {
 public:
  enum : uint8_t { StyleItalic = 1, StyleBold = 2 };

  EkFontDescriptor() = default;
  ~EkFontDescriptor() override = default;

  // Name and style from a face: the family name, plus " " and the style name
  // unless that is empty or "regular", "italic" or "bold" (case ignored); style
  // bits from the face's flags. Bits other than italic and bold are kept.
  virtual void Parse(FT_FaceRec_* face);
  // Names (case ignored), then italic and bold bits.
  int32_t Compare(const EkFontDescriptor& other) const;
  EkString GetName() const { return name; }

  EkString filePath;
  EkString name;
  uint8_t style = 0;
};

template <>
struct EkListOrder<EkFontDescriptor> {
  static int32_t Compare(const EkFontDescriptor& a, const EkFontDescriptor& b) { return a.Compare(b); }
};

struct EkFontGlyph {
  int32_t valid = 0;
  int32_t advanceX = 0;
  int32_t advanceY = 0;
  int32_t left = 0;             // mask offset from the pen position
  int32_t top = 0;              // mask's first row from the line's top: ascent - bitmap top
  EkAlphaMask* mask = nullptr;  // owned; null for glyphs without pixels

  EkFontGlyph() = default;
  EkFontGlyph(const EkFontGlyph&) = delete;
  EkFontGlyph& operator=(const EkFontGlyph&) = delete;
  ~EkFontGlyph();
};

struct EkFontGlyphEntry {
  uint16_t character = 0;
  EkFontGlyph* glyph = nullptr;  // owned by the cache
};

// 64 buckets by the character's low six bits, each sorted by character.
struct EkFontGlyphCache {
  EkList<EkFontGlyphEntry> buckets[64];
};

class EkFont : public EkFontDescriptor {
 public:
  EkFont() = default;
  EkFont(const EkFont&) = delete;
  EkFont& operator=(const EkFont&) = delete;
  ~EkFont() override;

  virtual void ClearGlyphCaches();
  virtual void Unload();
  // FindDescriptor, LoadFile, ApplySyntheticStyle.
  virtual void LoadSystemFont(const EkString& fontName, bool bold, bool italic, bool anyStyle);
  virtual void LoadFile(const EkFontDescriptor& descriptor);
  // The bytes must stay alive while the font uses them.
  virtual void LoadMemory(const void* data, int32_t size);
  virtual void ApplySyntheticStyle(bool bold, bool italic);
  // Both 0 or more: points; either negative: pixels (negated). Throws
  // "Unable to accept required font size." and keeps the old metrics.
  virtual void SetSize(double height, double width);
  // SetSize for a desktop scaled by scale: the ascent, descent and line height
  // are at least scale times those at the size over scale (rounded up), so at
  // a whole scale lines are exactly scale times as tall as unscaled.
  void SetScaledSize(double height, double width, double scale);
  // Never throws: a character the face cannot load gets an empty glyph. A
  // character the face has no glyph for is drawn from the face fontconfig
  // names for it, at the same size and on the same baseline (its face found
  // once per block of 128 characters, kept while the font lives); only when
  // no installed face has it does the face's own missing-glyph box show.
  virtual void RenderGlyph(char16_t character, EkFontGlyph& glyph);
  virtual EkFontGlyph* GetGlyph(char16_t character);

  int32_t TextWidth(const EkString& text);
  // Characters of the first line that fit width, and their width.
  int32_t LineBreak(const EkString& text, int32_t width, int32_t* used);
  // As LineBreak, breaking after the last blank or control character when a
  // character does not fit.
  int32_t WordBreak(const EkString& text, int32_t width, int32_t* used);
  // Widest line and total height; lines end only at line feeds
  // (platform/ek_text_layout.cpp).
  EkSize GetTextExtent(const EkString& text);

  // The system font list, built once (sorted by name, case ignored).
  static void ReScanSystemFonts();
  // Throws "Font {0} was not found in the system." or "Font {0} was not found in
  // the system with correct styles.". The descriptor stays the list's.
  static EkFontDescriptor* FindDescriptor(const EkString& fontName, bool bold, bool italic, bool anyStyle);
  static EkList<EkFontDescriptor, 2>& SystemFonts();
  static bool SystemFontsBuilt();
  // Deletes every descriptor and forgets that the list was built.
  static void ReleaseSystemFonts();

  FT_FaceRec_* face = nullptr;
  double requestedHeight = 0;
  double requestedWidth = 0;
  EkFontGlyphCache glyphCache;
  int32_t glyphCount = 0;
  int32_t ascent = 0;
  int32_t descent = 0;
  int32_t lineHeight = 0;
  int32_t charSpacing = 0;

 private:
  struct Fallbacks;
  void AfterLoad(int error);
  // The face to draw a character from: this font's, else a fallback face
  // sized as this one; null without any face.
  FT_FaceRec_* FaceFor(char16_t character);
  void ReleaseFallbacks();

  Fallbacks* fallbacks_ = nullptr;
};

// The process-wide FreeType library: initialised by the application module's
// constructor, released by its destructor; null outside a module's life.
FT_FaceRec_* EkFontNewFace(const EkString& logicalPath, int* error);
FT_LibraryRec_* EkFreeTypeLibrary();
bool EkFreeTypeInitialize();
void EkFreeTypeRelease();

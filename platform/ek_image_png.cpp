// PNG images through libpng. Reading turns every image into 8-bit samples:
// 16-bit samples are stripped to their high byte, palette indices below 8 bits
// are unpacked to one byte, grey below 8 bits is scaled to 0-255, grey with
// alpha becomes R, G, B, A, RGB gets alpha 255, and interlaced images are
// combined pass by pass. Palette and grey images become palette bitmaps (grey:
// the grey ramp), the others 32-bit bitmaps. Rows go straight into the
// bitmap's rows, once libpng's row size is known to be exactly theirs.
//
// libpng reports errors by a long jump; the functions that set a jump point
// hold no object with a destructor, and the stream callbacks never let an
// exception pass through libpng.
#include "platform/ek_image.h"

#include "core/ek_exception.h"
#include "platform/ek_bitmap.h"
#include "streams/ek_file_stream.h"
#include "streams/ek_stream.h"

#include <png.h>

#include <csetjmp>
#include <cstring>

namespace {

[[noreturn]] void Throw(const char* text) { throw EkException(EkTranslate(text)); }

void PngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWarning(png_structp, png_const_charp) {}

// Owns the libpng structs of one read or write.
struct PngStructs {
  explicit PngStructs(bool writing) : writing(writing) {
    png = writing ? png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning)
                  : png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    if (png == nullptr) Throw("Could not initialize libpng.");
    info = png_create_info_struct(png);
    if (info == nullptr) {
      Destroy();
      Throw("Could not initialize libpng info structure.");
    }
  }
  ~PngStructs() { Destroy(); }
  void Destroy() {
    if (png == nullptr) return;
    if (writing)
      png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
    else
      png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
    png = nullptr;
    info = nullptr;
  }
  bool writing;
  png_structp png = nullptr;
  png_infop info = nullptr;
};

// What a stream callback caught, for the caller to throw after the long jump.
struct PngIo {
  EkStream* stream;
  bool failed = false;
  EkException caught{EkString()};
};

// The header and the transforms; false after a libpng error.
bool ReadHeader(png_structp png, png_infop info, png_uint_32* width, png_uint_32* height, int* colorType, int* passes) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_info(png, info);
  int depth = 0, interlace = 0;
  png_get_IHDR(png, info, width, height, &depth, colorType, &interlace, nullptr, nullptr);
  if (depth == 16) png_set_strip_16(png);
  if (*colorType == PNG_COLOR_TYPE_PALETTE && depth < 8) png_set_packing(png);
  if (*colorType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (*colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  if (*colorType == PNG_COLOR_TYPE_RGB || *colorType == PNG_COLOR_TYPE_GRAY_ALPHA ||
      *colorType == PNG_COLOR_TYPE_RGB_ALPHA)
    png_set_bgr(png);
  if (*colorType == PNG_COLOR_TYPE_RGB) png_set_filler(png, 255, PNG_FILLER_AFTER);
  *passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  return true;
}

// Every pass of every row into rows of rowBytes bytes; false after a libpng
// error or when libpng's rows differ in size.
bool ReadRows(png_structp png, png_infop info, uint8_t* first, size_t rowBytes, png_uint_32 height, int passes) {
  if (setjmp(png_jmpbuf(png))) return false;
  if (png_get_rowbytes(png, info) != rowBytes) return false;
  for (int pass = 0; pass < passes; ++pass)
    for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, first + y * rowBytes, nullptr);
  return true;
}

bool WriteImage(png_structp png, png_infop info, const EkBitmap& bitmap) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_compression_level(png, 9);
  const bool palette = bitmap.IsPalette();
  png_set_IHDR(png, info, static_cast<png_uint_32>(bitmap.width), static_cast<png_uint_32>(bitmap.height), 8,
               palette ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  const uint8_t* rows = nullptr;
  size_t rowBytes = 0;
  if (palette) {
    png_color entries[256];
    png_byte alphas[256];
    bool translucent = false;
    const EkColor* p = bitmap.Palette();
    for (int i = 0; i < 256; ++i) {
      entries[i] = png_color{p[i].r, p[i].g, p[i].b};
      alphas[i] = p[i].a;
      translucent |= p[i].a != 255;
    }
    png_set_PLTE(png, info, entries, 256);
    if (translucent) png_set_tRNS(png, info, alphas, 256, nullptr);
    rows = bitmap.Indices();
    rowBytes = static_cast<size_t>(bitmap.width);
  } else {
    png_set_bgr(png);
    rows = reinterpret_cast<const uint8_t*>(bitmap.Pixels());
    rowBytes = static_cast<size_t>(bitmap.width) * 4;
  }
  png_write_info(png, info);
  for (int32_t y = 0; y < bitmap.height; ++y) png_write_row(png, rows + y * rowBytes);
  png_write_end(png, nullptr);
  return true;
}

PngIo& Io(png_structp png) { return *static_cast<PngIo*>(png_get_io_ptr(png)); }

}  // namespace

void EkThrowInvalidImage(const char* text) {
  throw EkException(EkString(), EkTranslate("Invalid file contents. ") + EkTranslate(text), EkErrStream);
}

void EkCheckImageSize(int64_t width, int64_t height) {
  if (width > kEkImageMaxSide || height > kEkImageMaxSide || width * height > kEkImageMaxPixels)
    EkThrowInvalidImage("Image too large.");
}

namespace {
// Runs one stream call for libpng: an EkException is kept for the caller (no
// exception may cross libpng), and a call that did not succeed ends libpng's
// work through png_error.
template <typename Call>
void StreamCall(png_struct_def* png, const char* failure, Call call) {
  PngIo& io = Io(png);
  bool done = false;
  try {
    done = call(*io.stream);
  } catch (const EkException& e) {
    io.failed = true;
    io.caught = e;
  }
  if (!done) png_error(png, failure);
}
}  // namespace

void EkPngReadCallback(png_struct_def* png, uint8_t* data, size_t count) {
  StreamCall(png, "read error", [&](EkStream& s) {
    return count <= INT32_MAX && s.Read(data, static_cast<int32_t>(count)) == static_cast<int32_t>(count);
  });
}

void EkPngWriteCallback(png_struct_def* png, uint8_t* data, size_t count) {
  StreamCall(png, "write error", [&](EkStream& s) {
    if (count > INT32_MAX) return false;
    s.Write(data, static_cast<int32_t>(count));
    return true;
  });
}

void EkPngFlushCallback(png_struct_def* png) {
  StreamCall(png, "flush error", [](EkStream& s) {
    s.Flush();
    return true;
  });
}

void EkBitmap::LoadPng(EkStream& stream) {
  FreeBuffer();
  PngStructs s(false);
  PngIo io{&stream};
  png_set_read_fn(s.png, &io, EkPngReadCallback);
  png_uint_32 w = 0, h = 0;
  int colorType = 0, passes = 1;
  if (!ReadHeader(s.png, s.info, &w, &h, &colorType, &passes)) Throw("Error loading a PNG file.");
  EkCheckImageSize(w, h);
  const int32_t width = static_cast<int32_t>(w), height = static_cast<int32_t>(h);
  auto readRows = [&](uint8_t* rows, size_t rowBytes) {
    if (!ReadRows(s.png, s.info, rows, rowBytes, h, passes)) Throw("Error loading a PNG file.");
  };
  if (colorType == PNG_COLOR_TYPE_PALETTE || colorType == PNG_COLOR_TYPE_GRAY) {
    EkColor palette[256] = {};
    if (colorType == PNG_COLOR_TYPE_GRAY) {
      for (int i = 0; i < 256; ++i) palette[i] = EkColor{uint8_t(i), uint8_t(i), uint8_t(i), 255};
    } else {
      png_colorp entries = nullptr;
      int count = 0;
      if (png_get_PLTE(s.png, s.info, &entries, &count) != PNG_INFO_PLTE || count > 256)
        Throw("Error loading PNG palette.");
      for (int i = 0; i < count; ++i) palette[i] = EkColor{entries[i].blue, entries[i].green, entries[i].red, 255};
      png_bytep alphas = nullptr;
      int alphaCount = 0;
      if (png_get_tRNS(s.png, s.info, &alphas, &alphaCount, nullptr) == PNG_INFO_tRNS && alphas != nullptr)
        for (int i = 0; i < alphaCount && i < 256; ++i) palette[i].a = alphas[i];
    }
    CreatePaletteSystemBitmap(width, height, palette,
                              [&](uint8_t* indices) { readRows(indices, static_cast<size_t>(width)); });
  } else {
    CreateSystemBitmap(width, height, true);
    readRows(reinterpret_cast<uint8_t*>(Pixels()), static_cast<size_t>(width) * 4);
  }
  ResetClipRect();
}

void EkBitmap::SavePng(EkStream& stream) const {
  if (width < 1 || height < 1 || pixels == nullptr) Throw("Empty image cannot be saved to PNG.");
  PngStructs s(true);
  PngIo io{&stream};
  png_set_write_fn(s.png, &io, EkPngWriteCallback, EkPngFlushCallback);
  if (WriteImage(s.png, s.info, *this)) return;
  if (io.failed) throw io.caught;
  Throw("Error saving a PNG file.");
}

void EkBitmap::LoadPngFile(const EkString& path) {
  EkStdFileStream file(path, EkFileRead);
  LoadPng(file);
  file.Close();
}

void EkBitmap::SavePngFile(const EkString& path) const {
  EkStdFileStream file(path, EkFileWrite | EkFileCreate);
  SavePng(file);
  file.Close();
}

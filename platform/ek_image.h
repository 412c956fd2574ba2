// Image files: TGA images (read) and PNG images (read and written) as EkBitmap
// (EkBitmap::LoadTGA, LoadTGAResource, LoadPng, SavePng, LoadPngFile,
// SavePngFile), and the stream functions libpng calls.
//
// Images over kEkImageMaxSide pixels per side or kEkImageMaxPixels pixels are
// refused with "Invalid file contents. Image too large." (code 256). Palette
// entries a file does not define are 0 (transparent black).
#pragma once

#include <cstddef>
#include <cstdint>

struct png_struct_def;

constexpr int32_t kEkImageMaxSide = 16384;
constexpr int64_t kEkImageMaxPixels = int64_t{1} << 28;

// libpng I/O on the EkStream that is libpng's I/O pointer. The reader calls
// png_error("read error") when fewer bytes come or the stream throws; the
// writer and flusher call png_error when the stream throws.
void EkPngReadCallback(png_struct_def* png, uint8_t* data, size_t count);
void EkPngWriteCallback(png_struct_def* png, uint8_t* data, size_t count);
void EkPngFlushCallback(png_struct_def* png);

// Throws "Invalid file contents. " + text (code 256).
[[noreturn]] void EkThrowInvalidImage(const char* text);
// Refuses sizes above the limits with "Image too large.".
void EkCheckImageSize(int64_t width, int64_t height);

class EkStream;
// Width and height from a TGA header at the stream's position (0 x 0 for a
// stream too short to hold one, and for the sizes LoadTGA reads as empty).
void EkReadTGASize(EkStream& stream, int32_t& width, int32_t& height);

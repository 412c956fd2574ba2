// The TGA reader. All numbers little-endian:
//
//   offset  size  field
//   0       1     identification length: bytes skipped after the header
//   1       1     colour-map type: non-zero is a colour-mapped image
//   2       1     image type: bit 3 (8) set is run-length encoded pixel data
//   3       2     first colour-map entry (ignored)
//   5       2     colour-map length: at most 256 entries (unsigned)
//   7       1     colour-map entry size: 24 (B, G, R) or 32 (B, G, R, A) bits
//   8       4     x and y origin (ignored)
//   12      2     width (signed)
//   14      2     height (signed)
//   16      1     pixel depth of true-colour and grey images: 8, 16, 24 or 32
//   17      1     descriptor: bit 5 (32) set: the first stored row is the top one
//   18      ...   identification, colour map, pixel data
//
// Pixels: 32 B, G, R, A; 24 B, G, R (alpha 255); 16 a word v: B = (v & 31) << 3,
// G = ((v >> 5) & 31) << 3, R = ((v >> 10) & 31) << 3, A = 128 when bit 15 is
// set, else 0; 8 one grey byte (alpha 255). Colour-mapped images store one
// index byte per pixel. Run-length packets: a byte h, then with bit 7 a run of
// (h & 127) + 1 copies of one value, else h + 1 values. Packets reaching past the
// last pixel are cut there.
#include "platform/ek_image.h"

#include "core/ek_exception.h"
#include "platform/ek_bitmap.h"
#include "streams/ek_resource_library.h"
#include "streams/ek_stream.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kHeaderBytes = 18;

struct TgaHeader {
  uint8_t idLength, mapType, imageType;
  uint16_t mapLength;
  uint8_t entryBits;
  int16_t width, height;
  uint8_t depth, descriptor;
};

uint16_t Word(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

TgaHeader ParseHeader(const uint8_t (&b)[kHeaderBytes]) {
  TgaHeader h;
  h.idLength = b[0];
  h.mapType = b[1];
  h.imageType = b[2];
  h.mapLength = Word(b + 5);
  h.entryBits = b[7];
  h.width = static_cast<int16_t>(Word(b + 12));
  h.height = static_cast<int16_t>(Word(b + 14));
  h.depth = b[16];
  h.descriptor = b[17];
  return h;
}

EkColor ToColor(const uint8_t* p, int32_t bytes) {
  switch (bytes) {
    case 4: return EkColor{p[0], p[1], p[2], p[3]};
    case 3: return EkColor{p[0], p[1], p[2], 255};
    case 2: {
      uint16_t v = Word(p);
      return EkColor{static_cast<uint8_t>((v & 31) << 3), static_cast<uint8_t>(((v >> 5) & 31) << 3),
                     static_cast<uint8_t>(((v >> 10) & 31) << 3), static_cast<uint8_t>(v & 0x8000 ? 128 : 0)};
    }
    default: return EkColor{p[0], p[0], p[0], 255};
  }
}

// Run-length decoding of count values of the given size; emit(index, bytes)
// receives every value that lands inside the image.
template <class Emit>
void ReadPackets(EkStream& stream, int64_t count, int32_t bytes, Emit emit) {
  uint8_t values[128 * 4];
  int64_t done = 0;
  while (done < count) {
    uint8_t h = 0;
    stream.ReadExactly(&h, 1);
    int64_t n = std::min<int64_t>((h & 127) + 1, count - done);
    if ((h & 128) != 0) {
      stream.ReadExactly(values, bytes);
      for (int64_t i = 0; i < n; ++i) emit(done + i, values);
    } else {
      stream.ReadExactly(values, static_cast<int32_t>(n * bytes));
      for (int64_t i = 0; i < n; ++i) emit(done + i, values + i * bytes);
    }
    done += n;
  }
}

}  // namespace

void EkBitmap::LoadTGA(EkStream& stream, bool direct) {
  FreeBuffer();
  uint8_t raw[kHeaderBytes];
  if (stream.Read(raw, kHeaderBytes) != kHeaderBytes) EkThrowInvalidImage("No TGA header present.");
  const TgaHeader h = ParseHeader(raw);
  if (h.idLength != 0) stream.Seek(h.idLength, EkSeekCurrent);
  const bool mapped = h.mapType != 0;
  if (mapped && (h.mapLength > 256 || (h.entryBits != 24 && h.entryBits != 32)))
    EkThrowInvalidImage("Invalid TGA header.");
  if (h.width <= 0 || h.height <= 0) return;
  if (!mapped && h.depth != 8 && h.depth != 16 && h.depth != 24 && h.depth != 32)
    EkThrowInvalidImage("Invalid TGA header.");
  EkCheckImageSize(h.width, h.height);
  const bool encoded = (h.imageType & 8) != 0;
  const int64_t count = int64_t{h.width} * h.height;
  const bool flip = (h.descriptor & 32) == 0;  // rows stored bottom-up

  if (mapped) {
    EkColor palette[256] = {};
    const int32_t entryBytes = h.entryBits / 8;
    uint8_t entry[4];
    for (int32_t i = 0; i < h.mapLength; ++i) {
      stream.ReadExactly(entry, entryBytes);
      palette[i] = ToColor(entry, entryBytes);
    }
    // The rows are read and turned before a system bitmap copies them.
    CreatePaletteSystemBitmap(h.width, h.height, palette, [&](uint8_t* indices) {
      if (encoded)
        ReadPackets(stream, count, 1, [indices](int64_t i, const uint8_t* v) { indices[i] = *v; });
      else
        stream.Read(indices, static_cast<int32_t>(count));  // a short block leaves index 0
      if (flip) FlipVertical();
    });
  } else {
    CreateSystemBitmap(h.width, h.height, direct);
    EkColor* to = Pixels();
    const int32_t bytes = h.depth / 8;
    if (encoded) {
      ReadPackets(stream, count, bytes, [to, bytes](int64_t i, const uint8_t* v) { to[i] = ToColor(v, bytes); });
    } else {
      uint8_t row[kEkImageMaxSide * 4];
      const int32_t rowBytes = h.width * bytes;
      for (int64_t y = 0; y < h.height; ++y, to += h.width) {
        stream.ReadExactly(row, rowBytes);
        for (int32_t x = 0; x < h.width; ++x) to[x] = ToColor(row + x * bytes, bytes);
      }
    }
    if (flip) FlipVertical();
  }
  ResetClipRect();
}

void EkReadTGASize(EkStream& stream, int32_t& width, int32_t& height) {
  width = height = 0;
  uint8_t raw[kHeaderBytes];
  if (stream.Read(raw, kHeaderBytes) != kHeaderBytes) return;
  const TgaHeader h = ParseHeader(raw);
  if (h.width <= 0 || h.height <= 0) return;
  width = h.width;
  height = h.height;
}

void EkBitmap::LoadTGAResource(EkResource& resource, bool direct) { LoadTGA(resource.Open(), direct); }

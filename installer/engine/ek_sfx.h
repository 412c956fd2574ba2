// EkSfx: the payload appended behind the program's own executable.
//
//   offset 0          P bytes   the program image as built
//   offset P          S bytes   the payload (a large resource library)
//   offset P + S      8 bytes   magic "KSFXKSFX"
//   offset P + S + 8  8 bytes   S, unsigned 64-bit little-endian
//   offset P + S + 16 72 bytes  optional: a signature trailer ("EKSIG001" last,
//                               installer/engine/ek_signature.h), passed over unchecked
//
// The stream is the window [P, P + S) of the file; IsOpen tells whether the
// program carries a payload. P is where the program's ELF image ends (the
// furthest of its program headers, sections and section header table): a
// file longer than that without a trailer that reads is a damaged installer
// (cut short on its way, say), not a program without a payload.
#pragma once

#include "streams/ek_file_stream.h"
#include "streams/ek_size_stream.h"

// What a damaged installer (EkSfx::Damaged) is told as.
inline constexpr char kEkSfxDamaged[] =
    "The file is not the program alone, yet no payload ends it: it was cut short or damaged on its way.";

class EkSfx : public EkSizeStream {
 public:
  // Opens the program's own file and looks for the trailer.
  EkSfx();
  // Opens the given file instead (the packing tool and tests).
  explicit EkSfx(const EkString& path);
  ~EkSfx() override;

  // 0 when the trailer was found and the window set; nonzero otherwise.
  int CheckTrailer(const EkString& path);
  // Whether the file is not its ELF image alone yet has no payload trailer
  // that reads (cut short on its way, or its trailer damaged): a damaged
  // installer. Never for a program as built, nor for a file that is no ELF
  // image.
  bool Damaged() const { return damaged_; }
  // Where the ELF image at the start of stream (size bytes) ends, past size
  // when the stream was cut inside it; -1 when it is no ELF image (nor a
  // little-endian one).
  static int64_t ElfImageEnd(EkStream& stream, int64_t size);
  // Reads the payload trailer that ends the first `end` bytes of stream:
  // 0 with the payload's start and size when found, nonzero otherwise.
  // Throws when the stated size reaches past the stream's start.
  static int FindPayload(EkStream& stream, int64_t end, int64_t* start, int64_t* size);
  // A new stream (owned by the caller) over the program image without the
  // payload; the whole file when there is none. It cannot seek.
  EkStream* OpenProgramImage();

  static const char kMagic[9];

 private:
  EkStdFileStream file_;
  bool damaged_ = false;
};

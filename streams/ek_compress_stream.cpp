/*
 * Passes bytes through zlib or libbz2 in fixed-size buffers. Init closes the previous use,
 * attaches the other stream and creates the library state; Write or Read then drive that state,
 * and Terminate writes out the compressor's tail and frees it. A null state_ therefore means not
 * initialized or already finished, which is how Close tells a terminated writer from an open one.
 * EkInflateLimited runs a zlib reader to its end under a size cap.
 */
#include "streams/ek_compress_stream.h"

#include "core/ek_exception.h"
#include "streams/ek_memory_stream.h"

#include <bzlib.h>
#include <zlib.h>

#include <cstring>

namespace {
[[noreturn]] void Throw(const char* message, int32_t code, bool translate) {
  throw EkException(EkString(), translate ? EkTranslate(message) : EkString(message), code);
}
[[noreturn]] void InvalidContent(int32_t code) { Throw("Source compressed stream has invalid content.", code, true); }
}  // namespace

int EkCompressStreamBase::LevelForQuality(int quality) {
  // Ten qualities share a level: 55 gives 54 / 10 = 5 and 100 gives 9. Quality 101 gives 10, which
  // is held to 9, and negative results become 0.
  int level = (quality - 1) / 10;
  return level < 0 ? 0 : level > 9 ? 9 : level;
}

bool EkCompressStreamBase::Attach(EkStream* other, bool writing) {
  writing_ = writing;
  other_ = other;
  total_ = 0;
  atEnd_ = false;
  return other != nullptr;
}

void EkCompressStreamBase::ThrowInitFailed(bool writing) {
  Throw(writing ? "Could not initialize deflating." : "Could not initialize inflating.", EkErrOpen, true);
}

void EkCompressStreamBase::Flush() {
  if (other_ != nullptr) other_->Flush();
}

// ---- zlib ------------------------------------------------------------------

struct EkZLibStream::State {
  z_stream z{};
};

EkZLibStream::EkZLibStream(EkStream* other, bool writing, int quality) { Init(other, writing, quality); }

EkZLibStream::~EkZLibStream() {
  // Never throws: an unterminated compressor is simply released.
  FreeState();
  other_ = nullptr;
}

void EkZLibStream::FreeState() {
  if (state_ == nullptr) return;
  if (writing_)
    deflateEnd(&state_->z);
  else
    inflateEnd(&state_->z);
  delete state_;
  state_ = nullptr;
}

void EkZLibStream::Init(EkStream* other, bool writing, int quality) {
  // Must run before Attach overwrites writing_ and other_: FreeState picks the library's end call
  // by the old direction, and an unterminated writer throws here with its state intact. In the
  // constructor other_ is still null, so nothing happens.
  Close();
  if (!Attach(other, writing)) return;
  state_ = new State;
  if (writing) {
    if (deflateInit(&state_->z, LevelForQuality(quality)) != Z_OK) {
      delete state_;
      state_ = nullptr;
      ThrowInitFailed(true);
    }
  } else if (inflateInit(&state_->z) != Z_OK) {
    delete state_;
    state_ = nullptr;
    ThrowInitFailed(false);
  }
}

void EkZLibStream::Write(const void* data, int32_t count) {
  if (count <= 0) return;
  if (state_ == nullptr || !writing_) ThrowNotImplemented("write to stream");
  z_stream& z = state_->z;
  z.next_in = static_cast<Bytef*>(const_cast<void*>(data));
  z.avail_in = static_cast<uInt>(count);
  // A completely filled buffer may mean that more output is pending, so deflate is called again
  // until it leaves room; by then it has also taken all the input. After exactly 4096 bytes of
  // output, the extra round produces 0 and ends the loop.
  do {
    z.next_out = output_;
    z.avail_out = sizeof output_;
    deflate(&z, Z_NO_FLUSH);
    uInt produced = sizeof output_ - z.avail_out;
    if (produced > 0) other_->Write(output_, static_cast<int32_t>(produced));
  } while (z.avail_out == 0);
  // Counts uncompressed bytes, as Read does, so GetPosition refers to the plain data in both
  // directions.
  total_ += count;
}

void EkZLibStream::Terminate() {
  if (state_ == nullptr || !writing_) return;
  z_stream& z = state_->z;
  z.next_in = nullptr;
  z.avail_in = 0;
  uint8_t local[4096];
  // With Z_FINISH and no input, deflate emits what it still buffers and then the checksum; room
  // left in the buffer shows that it is done.
  do {
    z.next_out = local;
    z.avail_out = sizeof local;
    deflate(&z, Z_FINISH);
    uInt produced = sizeof local - z.avail_out;
    if (produced > 0) other_->Write(local, static_cast<int32_t>(produced));
  } while (z.avail_out == 0);
  FreeState();
}

int32_t EkZLibStream::Read(void* buffer, int32_t count) {
  if (count <= 0 || atEnd_) return 0;
  if (state_ == nullptr || writing_) ThrowNotImplemented("read from stream");
  z_stream& z = state_->z;
  z.next_out = static_cast<Bytef*>(buffer);
  z.avail_out = static_cast<uInt>(count);
  for (;;) {
    // Input left over from an earlier Read is used up first. Fetching up to 4096 bytes at once can
    // leave other_ past the end of the compressed data.
    if (z.avail_in == 0) {
      int32_t got = other_->Read(input_, sizeof input_);
      // Running dry before Z_STREAM_END means a truncated stream, so it is an error and not a
      // short read.
      if (got <= 0) InvalidContent(EkErrGeneral);
      z.next_in = input_;
      z.avail_in = static_cast<uInt>(got);
    }
    int rc = inflate(&z, Z_SYNC_FLUSH);
    if (rc == Z_STREAM_END) {
      atEnd_ = true;
      int32_t produced = count - static_cast<int32_t>(z.avail_out);
      total_ += produced;
      return produced;
    }
    if (rc == Z_NEED_DICT || rc == Z_DATA_ERROR || rc == Z_MEM_ERROR) InvalidContent(EkErrStream);
    if (z.avail_out == 0) {
      total_ += count;
      return count;
    }
  }
}

bool EkZLibStream::IsEnd() { return other_ == nullptr || other_->IsEnd(); }

void EkZLibStream::Close() {
  if (other_ == nullptr) return;
  if (writing_ && state_ != nullptr) Throw("ZLIB stream has not been terminated.", EkErrStream, false);
  FreeState();
  other_ = nullptr;
}

// ---- bzip2 -----------------------------------------------------------------

struct EkBZIPStream::State {
  bz_stream bz{};
};

EkBZIPStream::EkBZIPStream(EkStream* other, bool writing, int quality) { Init(other, writing, quality); }

// Does not go through Close, whose exception for an unterminated writer must not leave a
// destructor.
EkBZIPStream::~EkBZIPStream() {
  FreeState();
  other_ = nullptr;
}

void EkBZIPStream::FreeState() {
  if (state_ == nullptr) return;
  if (writing_)
    BZ2_bzCompressEnd(&state_->bz);
  else
    BZ2_bzDecompressEnd(&state_->bz);
  delete state_;
  state_ = nullptr;
}

void EkBZIPStream::Init(EkStream* other, bool writing, int quality) {
  Close();
  if (!Attach(other, writing)) return;
  state_ = new State;
  if (writing) {
    if (BZ2_bzCompressInit(&state_->bz, LevelForQuality(quality), 0, 30) != BZ_OK) {
      delete state_;
      state_ = nullptr;
      ThrowInitFailed(true);
    }
  } else if (BZ2_bzDecompressInit(&state_->bz, 0, 0) != BZ_OK) {
    delete state_;
    state_ = nullptr;
    ThrowInitFailed(false);
  }
}

void EkBZIPStream::Write(const void* data, int32_t count) {
  if (count <= 0) return;
  if (state_ == nullptr || !writing_) ThrowNotImplemented("write to stream");
  bz_stream& bz = state_->bz;
  bz.next_in = static_cast<char*>(const_cast<void*>(data));
  bz.avail_in = static_cast<unsigned>(count);
  // Stops once the input is taken, unlike the zlib loop: libbz2 gathers a whole block before
  // compressing it, so many calls produce nothing, and pending output follows in a later Write or
  // in Terminate.
  do {
    bz.next_out = reinterpret_cast<char*>(output_);
    bz.avail_out = sizeof output_;
    if (BZ2_bzCompress(&bz, BZ_RUN) < 0) Throw("Data could not be compressed.", EkErrStream, false);
    unsigned produced = sizeof output_ - bz.avail_out;
    if (produced > 0) other_->Write(output_, static_cast<int32_t>(produced));
  } while (bz.avail_in > 0);
  total_ += count;
}

void EkBZIPStream::Terminate() {
  if (state_ == nullptr || !writing_) return;
  bz_stream& bz = state_->bz;
  bz.next_in = nullptr;
  bz.avail_in = 0;
  uint8_t* local = output_;
  // Room left in the buffer is no sign of the end here; BZ_STREAM_END is. An error leaves state_
  // set, so a later Close throws too.
  for (;;) {
    bz.next_out = reinterpret_cast<char*>(local);
    bz.avail_out = sizeof output_;
    int rc = BZ2_bzCompress(&bz, BZ_FINISH);
    if (rc < 0) Throw("Data could not be compressed.", EkErrGeneral, false);
    unsigned produced = sizeof output_ - bz.avail_out;
    if (produced > 0) other_->Write(local, static_cast<int32_t>(produced));
    if (rc == BZ_STREAM_END) break;
  }
  FreeState();
}

int32_t EkBZIPStream::Read(void* buffer, int32_t count) {
  if (count <= 0 || atEnd_) return 0;
  if (state_ == nullptr || writing_) ThrowNotImplemented("read from stream");
  bz_stream& bz = state_->bz;
  bz.next_out = static_cast<char*>(buffer);
  bz.avail_out = static_cast<unsigned>(count);
  for (;;) {
    if (bz.avail_in == 0) {
      int32_t got = other_->Read(input_, sizeof input_);
      if (got <= 0) InvalidContent(EkErrStream);
      bz.next_in = reinterpret_cast<char*>(input_);
      bz.avail_in = static_cast<unsigned>(got);
    }
    int rc = BZ2_bzDecompress(&bz);
    if (rc == BZ_STREAM_END) {
      atEnd_ = true;
      int32_t produced = count - static_cast<int32_t>(bz.avail_out);
      total_ += produced;
      return produced;
    }
    if (rc < 0) InvalidContent(EkErrStream);
    if (bz.avail_out == 0) {
      total_ += count;
      return count;
    }
  }
}

void EkBZIPStream::Close() {
  if (other_ == nullptr) return;
  if (writing_ && state_ != nullptr) Throw("BZIP2 stream has not been terminated.", EkErrStream, false);
  FreeState();
  other_ = nullptr;
}

bool EkInflateLimited(EkStream& bytes, EkMemoryStream& inflated, int64_t limit, bool& tooLarge) {
  tooLarge = false;
  try {
    EkZLibStream inflate(&bytes, false, 100);
    uint8_t block[16384];
    for (;;) {
      int32_t got = inflate.Read(block, sizeof block);
      if (got <= 0) break;
      // Tested before the write, so this call does not grow inflated past limit; bytes it already
      // held count too. With an empty target and limit 20000, a first block of 16384 passes, while
      // a second full one would make 32768 and stops the loop.
      if (static_cast<int64_t>(inflated.Size()) + got > limit) {
        tooLarge = true;
        return false;
      }
      inflated.Write(block, got);
      // Read returns a short block only at the stream's end. Output of exactly 32768 bytes gives
      // two full blocks, then a Read of 0.
      if (got < static_cast<int32_t>(sizeof block)) break;
    }
    inflate.Close();
  } catch (const EkException&) {
    // Corrupt or truncated input ends here with tooLarge still false; blocks already written stay
    // in inflated.
    return false;
  }
  return true;
}

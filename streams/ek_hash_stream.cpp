/*
 * Computes MD5 and RIPEMD-160 over data that arrives in pieces of any size. The base class gathers
 * bytes in block_ and passes each full block to ProcessBlock, the path RIPEMD-160 takes. MD5 gives
 * the base a block size of 0 and replaces Write with its own, which keeps a buffer and a bit
 * count. In both, Compress folds 64 bytes into the chaining state, Finish adds the padding and the
 * message length, and WriteDigest stores the state low byte first. A digest read before Finish
 * lacks the bytes still buffered.
 */
#include "streams/ek_hash_stream.h"

#include "core/ek_bytes.h"
#include "core/ek_exception.h"
#include "streams/ek_memory_stream.h"

#include <cstring>

namespace {
// n must be 1 to 31: with 0 the right shift would be by 32, which is undefined for a 32-bit value.
// The amounts used here run from 4 to 23.
inline uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }
}  // namespace

// ---- base ------------------------------------------------------------------

EkHashStream::EkHashStream(int32_t blockSize) : blockSize_(blockSize), block_(blockSize > 0 ? blockSize : 0) {}

// Between calls pending_ stays below blockSize_, because a block is processed as soon as it is
// full. With blocks of 64, 60 bytes pending and 10 more written, 4 complete the block and 6 become
// the new pending_.
void EkHashStream::Write(const void* data, int32_t count) {
  if (blockSize_ <= 0) throw EkException(EkTranslate("Cryptographic hash stream has not been initialized."));
  const auto* p = static_cast<const uint8_t*>(data);
  while (count >= blockSize_ - pending_) {
    int32_t take = blockSize_ - pending_;
    std::memcpy(block_.data() + pending_, p, take);
    ProcessBlock(block_.data());
    pending_ = 0;
    p += take;
    count -= take;
  }
  if (count > 0) {
    std::memcpy(block_.data() + pending_, p, count);
    pending_ += count;
  }
}

// The old bytes in block_ can stay, since only the first pending_ of them count.
void EkHashStream::Reset() { pending_ = 0; }

// Both hashes here override this, because their padding needs a marker byte and the message length
// and not just zeros.
void EkHashStream::Finish() {
  if (pending_ > 0) {
    std::memset(block_.data() + pending_, 0, blockSize_ - pending_);
    ProcessBlock(block_.data());
    pending_ = 0;
  }
}

// Does nothing by default, so a stream that compresses from its own Write, as MD5 does, need not
// define it.
void EkHashStream::ProcessBlock(const uint8_t*) {}

// Goes through the virtual WriteDigest, so the text length follows the digest: 32 digits for MD5,
// 40 for RIPEMD-160. It does not call Finish.
EkString EkHashStream::ToHexText() {
  EkMemoryStream digest;
  WriteDigest(digest);
  return digest.ToHexText(true);
}

// ---- MD5 -------------------------------------------------------------------

namespace {
// Multipliers of the seed for the four initial words (any fixed odd values).
const uint32_t kSeedMultipliers[4] = {0x9E3779B1u, 0x85EBCA77u, 0xC2B2AE3Du, 0x27D4EB2Fu};
// The standard MD5 starting state, which seed 0 leaves unchanged.
const uint32_t kMd5Init[4] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u};
}  // namespace

// With block size 0 the base's block_ stays empty. seed_ is set before the body runs, as Reset
// reads it.
EkMD5Stream::EkMD5Stream(int32_t seed) : EkHashStream(0), seed_(seed) { Reset(); }

void EkMD5Stream::Reset() {
  EkHashStream::Reset();
  bitsLow_ = bitsHigh_ = 0;
  // Unsigned arithmetic wraps modulo 2^32: seed 1 makes the first word 0x67452301 + 0x9E3779B1 =
  // 0x057C9CB2.
  for (int i = 0; i < 4; ++i) state_[i] = kMd5Init[i] + static_cast<uint32_t>(seed_) * kSeedMultipliers[i];
}

// The rounds are written out so that every rotation amount and constant is an
// immediate, and each step adds its message word and constant, and every term
// of its function that does not depend on the previous step's result, before
// that result is ready: only the last operation of each function sits on the
// chain from one step to the next.
#define EK_MD5_STEP_F(a, b, c, d, x, k, s) \
  a += (x) + (k);                          \
  a += (d) ^ ((b) & ((c) ^ (d)));          \
  a = Rotl(a, s) + (b);
// G(b, c, d) = (b & d) | (c & ~d); the two halves never share a bit, so they add.
#define EK_MD5_STEP_G(a, b, c, d, x, k, s) \
  a += (x) + (k);                          \
  a += (c) & ~(d);                         \
  a += (b) & (d);                          \
  a = Rotl(a, s) + (b);
// b is the previous step's result, so c ^ d is grouped to be ready before it.
#define EK_MD5_STEP_H(a, b, c, d, x, k, s) \
  a += (x) + (k);                          \
  a += (b) ^ ((c) ^ (d));                  \
  a = Rotl(a, s) + (b);
// Here b sits inside the OR, so ~d is the part that can be ready early.
#define EK_MD5_STEP_I(a, b, c, d, x, k, s) \
  a += (x) + (k);                          \
  a += (c) ^ ((b) | ~(d));                 \
  a = Rotl(a, s) + (b);

// Runs the 64 MD5 steps on one 64-byte block and adds the result to the state. The arguments shift
// by one place per step instead of the values being moved, so after four steps each variable is
// back in its place. The word order in the four groups is i, 5i + 1, 3i + 5 and 7i, modulo 16;
// step 3 of the third group takes word 14.
void EkMD5Stream::Compress(const uint8_t* block) {
  uint32_t m[16];
  // MD5 takes its words low byte first whatever the machine's order: bytes 01 02 03 04 give
  // 0x04030201.
  for (int i = 0; i < 16; ++i) m[i] = EkLoadLe32(block + 4 * i);
  uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
  EK_MD5_STEP_F(a, b, c, d, m[0], 0xd76aa478u, 7)
  EK_MD5_STEP_F(d, a, b, c, m[1], 0xe8c7b756u, 12)
  EK_MD5_STEP_F(c, d, a, b, m[2], 0x242070dbu, 17)
  EK_MD5_STEP_F(b, c, d, a, m[3], 0xc1bdceeeu, 22)
  EK_MD5_STEP_F(a, b, c, d, m[4], 0xf57c0fafu, 7)
  EK_MD5_STEP_F(d, a, b, c, m[5], 0x4787c62au, 12)
  EK_MD5_STEP_F(c, d, a, b, m[6], 0xa8304613u, 17)
  EK_MD5_STEP_F(b, c, d, a, m[7], 0xfd469501u, 22)
  EK_MD5_STEP_F(a, b, c, d, m[8], 0x698098d8u, 7)
  EK_MD5_STEP_F(d, a, b, c, m[9], 0x8b44f7afu, 12)
  EK_MD5_STEP_F(c, d, a, b, m[10], 0xffff5bb1u, 17)
  EK_MD5_STEP_F(b, c, d, a, m[11], 0x895cd7beu, 22)
  EK_MD5_STEP_F(a, b, c, d, m[12], 0x6b901122u, 7)
  EK_MD5_STEP_F(d, a, b, c, m[13], 0xfd987193u, 12)
  EK_MD5_STEP_F(c, d, a, b, m[14], 0xa679438eu, 17)
  EK_MD5_STEP_F(b, c, d, a, m[15], 0x49b40821u, 22)

  EK_MD5_STEP_G(a, b, c, d, m[1], 0xf61e2562u, 5)
  EK_MD5_STEP_G(d, a, b, c, m[6], 0xc040b340u, 9)
  EK_MD5_STEP_G(c, d, a, b, m[11], 0x265e5a51u, 14)
  EK_MD5_STEP_G(b, c, d, a, m[0], 0xe9b6c7aau, 20)
  EK_MD5_STEP_G(a, b, c, d, m[5], 0xd62f105du, 5)
  EK_MD5_STEP_G(d, a, b, c, m[10], 0x02441453u, 9)
  EK_MD5_STEP_G(c, d, a, b, m[15], 0xd8a1e681u, 14)
  EK_MD5_STEP_G(b, c, d, a, m[4], 0xe7d3fbc8u, 20)
  EK_MD5_STEP_G(a, b, c, d, m[9], 0x21e1cde6u, 5)
  EK_MD5_STEP_G(d, a, b, c, m[14], 0xc33707d6u, 9)
  EK_MD5_STEP_G(c, d, a, b, m[3], 0xf4d50d87u, 14)
  EK_MD5_STEP_G(b, c, d, a, m[8], 0x455a14edu, 20)
  EK_MD5_STEP_G(a, b, c, d, m[13], 0xa9e3e905u, 5)
  EK_MD5_STEP_G(d, a, b, c, m[2], 0xfcefa3f8u, 9)
  EK_MD5_STEP_G(c, d, a, b, m[7], 0x676f02d9u, 14)
  EK_MD5_STEP_G(b, c, d, a, m[12], 0x8d2a4c8au, 20)

  EK_MD5_STEP_H(a, b, c, d, m[5], 0xfffa3942u, 4)
  EK_MD5_STEP_H(d, a, b, c, m[8], 0x8771f681u, 11)
  EK_MD5_STEP_H(c, d, a, b, m[11], 0x6d9d6122u, 16)
  EK_MD5_STEP_H(b, c, d, a, m[14], 0xfde5380cu, 23)
  EK_MD5_STEP_H(a, b, c, d, m[1], 0xa4beea44u, 4)
  EK_MD5_STEP_H(d, a, b, c, m[4], 0x4bdecfa9u, 11)
  EK_MD5_STEP_H(c, d, a, b, m[7], 0xf6bb4b60u, 16)
  EK_MD5_STEP_H(b, c, d, a, m[10], 0xbebfbc70u, 23)
  EK_MD5_STEP_H(a, b, c, d, m[13], 0x289b7ec6u, 4)
  EK_MD5_STEP_H(d, a, b, c, m[0], 0xeaa127fau, 11)
  EK_MD5_STEP_H(c, d, a, b, m[3], 0xd4ef3085u, 16)
  EK_MD5_STEP_H(b, c, d, a, m[6], 0x04881d05u, 23)
  EK_MD5_STEP_H(a, b, c, d, m[9], 0xd9d4d039u, 4)
  EK_MD5_STEP_H(d, a, b, c, m[12], 0xe6db99e5u, 11)
  EK_MD5_STEP_H(c, d, a, b, m[15], 0x1fa27cf8u, 16)
  EK_MD5_STEP_H(b, c, d, a, m[2], 0xc4ac5665u, 23)

  EK_MD5_STEP_I(a, b, c, d, m[0], 0xf4292244u, 6)
  EK_MD5_STEP_I(d, a, b, c, m[7], 0x432aff97u, 10)
  EK_MD5_STEP_I(c, d, a, b, m[14], 0xab9423a7u, 15)
  EK_MD5_STEP_I(b, c, d, a, m[5], 0xfc93a039u, 21)
  EK_MD5_STEP_I(a, b, c, d, m[12], 0x655b59c3u, 6)
  EK_MD5_STEP_I(d, a, b, c, m[3], 0x8f0ccc92u, 10)
  EK_MD5_STEP_I(c, d, a, b, m[10], 0xffeff47du, 15)
  EK_MD5_STEP_I(b, c, d, a, m[1], 0x85845dd1u, 21)
  EK_MD5_STEP_I(a, b, c, d, m[8], 0x6fa87e4fu, 6)
  EK_MD5_STEP_I(d, a, b, c, m[15], 0xfe2ce6e0u, 10)
  EK_MD5_STEP_I(c, d, a, b, m[6], 0xa3014314u, 15)
  EK_MD5_STEP_I(b, c, d, a, m[13], 0x4e0811a1u, 21)
  EK_MD5_STEP_I(a, b, c, d, m[4], 0xf7537e82u, 6)
  EK_MD5_STEP_I(d, a, b, c, m[11], 0xbd3af235u, 10)
  EK_MD5_STEP_I(c, d, a, b, m[2], 0x2ad7d2bbu, 15)
  EK_MD5_STEP_I(b, c, d, a, m[9], 0xeb86d391u, 21)
  state_[0] += a;
  state_[1] += b;
  state_[2] += c;
  state_[3] += d;
}

#undef EK_MD5_STEP_F
#undef EK_MD5_STEP_G
#undef EK_MD5_STEP_H
#undef EK_MD5_STEP_I

void EkMD5Stream::Write(const void* data, int32_t count) {
  if (count <= 0) return;
  // The fill of buffer_ is not stored but derived from the bit count: after 100 bytes, 800 >> 3 is
  // 100 and 100 & 63 is 36. It must be read before the count is raised.
  uint32_t used = (bitsLow_ >> 3) & 63;
  uint32_t add = static_cast<uint32_t>(count) << 3;
  bitsLow_ += add;
  // An unsigned sum smaller than what was added has wrapped, so one is carried.
  if (bitsLow_ < add) ++bitsHigh_;
  // Adds the three top bits that the shift by 3 dropped: for 0x20000000 bytes, add is 0 and this
  // adds 1.
  bitsHigh_ += static_cast<uint32_t>(count) >> 29;
  const auto* p = static_cast<const uint8_t*>(data);
  uint32_t n = static_cast<uint32_t>(count);
  if (used > 0) {
    uint32_t take = 64 - used;
    // Still no full block, so the bytes just wait in buffer_.
    if (n < take) {
      std::memcpy(buffer_ + used, p, n);
      return;
    }
    std::memcpy(buffer_ + used, p, take);
    Compress(buffer_);
    p += take;
    n -= take;
  }
  // Whole blocks are compressed straight from the caller's memory; only the rest, under 64 bytes,
  // is copied to the start of buffer_.
  while (n >= 64) {
    Compress(p);
    p += 64;
    n -= 64;
  }
  std::memcpy(buffer_, p, n);
}

void EkMD5Stream::Finish() {
  // Saved first, because the padding goes through Write, which counts it, while the stored length
  // must cover the message alone.
  uint32_t low = bitsLow_, high = bitsHigh_;
  uint32_t r = (bitsLow_ >> 3) & 63;
  static const uint8_t kPad[64] = {0x80};
  // Fills up to byte 56 of a block, leaving 8 for the length. With r = 3 that takes 53 bytes; with
  // r = 60 it takes 60, running into a further block. The count is 1 to 64, so the 0x80 marker is
  // always written and kPad is long enough.
  Write(kPad, static_cast<int32_t>(r < 56 ? 56 - r : 120 - r));
  uint8_t length[8];
  EkStoreLe32(length, low);
  EkStoreLe32(length + 4, high);
  // Put in place directly and not through Write; these 8 bytes complete the block that Compress
  // then takes.
  std::memcpy(buffer_ + 56, length, 8);
  Compress(buffer_);
  // Keep the counters as they were before the length block so a second Finish is not expected.
  bitsLow_ = low;
  bitsHigh_ = high;
}

void EkMD5Stream::WriteDigest(EkStream& target) {
  uint8_t digest[16];
  for (int i = 0; i < 4; ++i) EkStoreLe32(digest + 4 * i, state_[i]);
  target.Write(digest, 16);
}

// ---- RIPEMD-160 ------------------------------------------------------------

namespace {
// The message word each of the 80 steps takes, for the left line here and the right line below.
// Each run of 16 entries holds 0 to 15 once, so each round uses the whole block.
const int kRl[80] = {0,  1, 2,  3,  4, 5,  6,  7,  8, 9, 10, 11, 12, 13, 14, 15, 7, 4,  13, 1, 10, 6, 15, 3,  12, 0, 9,
                     5,  2, 14, 11, 8, 3,  10, 14, 4, 9, 15, 8,  1,  2,  7,  0,  6, 13, 11, 5, 12, 1, 9,  11, 10, 0, 8,
                     12, 4, 13, 3,  7, 15, 14, 5,  6, 2, 4,  0,  5,  9,  7,  12, 2, 10, 14, 1, 3,  8, 11, 6,  15, 13};
const int kRr[80] = {5,  14, 7, 0,  9, 2,  11, 4, 13, 6,  15, 8,  1,  10, 3, 12, 6, 11, 3, 7, 0,  13, 5, 10, 14, 15, 8,
                     12, 4,  9, 1,  2, 15, 5,  1, 3,  7,  14, 6,  9,  11, 8, 12, 2, 10, 0, 4, 13, 8,  6, 4,  1,  3,  11,
                     15, 0,  5, 12, 2, 13, 9,  7, 10, 14, 12, 15, 10, 4,  1, 5,  8, 7,  6, 2, 13, 14, 0, 3,  9,  11};
// Rotation amounts per step for the left and right lines, all from 5 to 15 and so within what Rotl
// accepts.
const int kSl[80] = {11, 14, 15, 12, 5, 8,  7,  9,  11, 13, 14, 15, 6,  7,  9,  8,  7,  6,  8,  13,
                     11, 9,  7,  15, 7, 12, 15, 9,  11, 7,  13, 12, 11, 13, 6,  7,  14, 9,  13, 15,
                     14, 8,  13, 6,  5, 12, 7,  5,  11, 12, 14, 15, 14, 15, 9,  8,  9,  14, 5,  6,
                     8,  6,  5,  12, 9, 15, 5,  11, 6,  8,  13, 12, 5,  12, 13, 14, 11, 8,  5,  6};
const int kSr[80] = {8,  9,  9,  11, 13, 15, 15, 5, 7,  7,  8,  11, 14, 14, 12, 6,  9,  13, 15, 7,
                     12, 8,  9,  11, 7,  7,  12, 7, 6,  15, 13, 11, 9,  7,  15, 11, 8,  6,  6,  14,
                     12, 13, 5,  14, 13, 13, 7,  5, 15, 5,  8,  11, 14, 14, 6,  14, 6,  9,  12, 9,
                     12, 5,  15, 8,  8,  5,  12, 9, 12, 5,  14, 6,  8,  13, 6,  5,  15, 13, 11, 11};
// One added constant per round of 16 steps, indexed by j / 16. The left line has its zero in the
// first round, the right line in the last.
const uint32_t kKl[5] = {0x00000000u, 0x5A827999u, 0x6ED9EBA1u, 0x8F1BBCDCu, 0xA953FD4Eu};
const uint32_t kKr[5] = {0x50A28BE6u, 0x5C4DD124u, 0x6D703EF3u, 0x7A6D76E9u, 0x00000000u};

// j must be 0 to 79 and picks one function per 16 steps. The right line passes 79 - j and so goes
// through the five functions in reverse order.
inline uint32_t RipeF(int j, uint32_t x, uint32_t y, uint32_t z) {
  switch (j / 16) {
    case 0: return x ^ y ^ z;
    case 1: return (x & y) | (~x & z);
    case 2: return (x | ~y) ^ z;
    case 3: return (x & z) | (y & ~z);
    default: return x ^ (y | ~z);
  }
}
}  // namespace

EkRIPEMDStream::EkRIPEMDStream() : EkHashStream(64) { Reset(); }

void EkRIPEMDStream::Reset() {
  EkHashStream::Reset();
  h_[0] = 0x67452301u;
  h_[1] = 0xEFCDAB89u;
  h_[2] = 0x98BADCFEu;
  h_[3] = 0x10325476u;
  h_[4] = 0xC3D2E1F0u;
  // This count is in bytes, unlike MD5's, and becomes bits only in Finish.
  bytesLow_ = bytesHigh_ = 0;
}

// Two separate lines of 80 steps start from the same state and read the same 16 words in different
// orders; they meet only in the sums at the end.
void EkRIPEMDStream::Compress(const uint32_t* x) {
  uint32_t al = h_[0], bl = h_[1], cl = h_[2], dl = h_[3], el = h_[4];
  uint32_t ar = al, br = bl, cr = cl, dr = dl, er = el;
  for (int j = 0; j < 80; ++j) {
    // t is computed from the old registers before they move down by one place; the assignments
    // below run in an order where each value is read before it is overwritten.
    uint32_t t = Rotl(al + RipeF(j, bl, cl, dl) + x[kRl[j]] + kKl[j / 16], kSl[j]) + el;
    al = el;
    el = dl;
    dl = Rotl(cl, 10);
    cl = bl;
    bl = t;
    t = Rotl(ar + RipeF(79 - j, br, cr, dr) + x[kRr[j]] + kKr[j / 16], kSr[j]) + er;
    ar = er;
    er = dr;
    dr = Rotl(cr, 10);
    cr = br;
    br = t;
  }
  // Each new word adds the next old state word and one register from each line. The new h_[0]
  // waits in t because h_[4] still needs the old one.
  uint32_t t = h_[1] + cl + dr;
  h_[1] = h_[2] + dl + er;
  h_[2] = h_[3] + el + ar;
  h_[3] = h_[4] + al + br;
  h_[4] = h_[0] + bl + cr;
  h_[0] = t;
}

void EkRIPEMDStream::ProcessBlock(const uint8_t* block) {
  uint32_t x[16];
  for (int i = 0; i < 16; ++i) x[i] = EkLoadLe32(block + 4 * i);
  Compress(x);
  // Counted here and not in Compress, so the padding blocks that Finish compresses do not enter
  // the length. A sum below 64 means the low word wrapped.
  bytesLow_ += 64;
  if (bytesLow_ < 64) ++bytesHigh_;
}

void EkRIPEMDStream::Finish() {
  uint32_t before = bytesLow_;
  // Full blocks were counted by ProcessBlock; the bytes still pending are added now.
  bytesLow_ += static_cast<uint32_t>(pending_);
  if (bytesLow_ < before) ++bytesHigh_;
  uint8_t last[64] = {};
  std::memcpy(last, block_.data(), pending_);
  last[pending_] = 0x80;
  uint32_t x[16];
  // The marker byte and the 8 length bytes need 9 free places, so 55 pending bytes just fit (55 +
  // 1 + 8 = 64). From 56 on, this block goes out without the length and a zeroed one follows to
  // hold it.
  if (pending_ > 55) {
    for (int i = 0; i < 16; ++i) x[i] = EkLoadLe32(last + 4 * i);
    Compress(x);
    std::memset(last, 0, sizeof last);
  }
  for (int i = 0; i < 16; ++i) x[i] = EkLoadLe32(last + 4 * i);
  // The length in bits, low word first. For 3 bytes the words are 24 and 0; for 0x20000000 bytes
  // they are 0 and 1.
  x[14] = bytesLow_ << 3;
  x[15] = (bytesLow_ >> 29) | (bytesHigh_ << 3);
  Compress(x);
  pending_ = 0;
}

void EkRIPEMDStream::WriteDigest(EkStream& target) {
  uint8_t digest[20];
  for (int i = 0; i < 5; ++i) EkStoreLe32(digest + 4 * i, h_[i]);
  target.Write(digest, 20);
}

// ---- helpers ---------------------------------------------------------------

EkString MD5OfData(const void* data, int32_t count) {
  // A count of zero or less adds nothing, so the result is then the digest of the empty message.
  EkMD5Stream md5(0);
  md5.Reset();
  md5.Write(data, count);
  md5.Finish();
  return md5.ToHexText();
}

EkString EkMD5::HashString(const EkString& text) {
  EkSharedBuffer narrow = text.ToNarrow(false);
  return MD5OfData(narrow.Data(), narrow.Size());
}

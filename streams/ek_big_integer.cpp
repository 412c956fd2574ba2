#include "streams/ek_big_integer.h"

#include "core/ek_exception.h"
#include "core/ek_formatter.h"
#include "os/ek_os_random.h"
#include "streams/ek_stream.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr int32_t kMax = EkBigInteger::kMaxWords;

// The odd primes below 108, used for trial division.
const uint32_t kSmallPrimes[27] = {3,  5,  7,  11, 13, 17, 19, 23, 29, 31, 37,  41,  43, 47,
                                   53, 59, 61, 67, 71, 73, 79, 83, 89, 97, 101, 103, 107};

void CheckCount(int32_t count, int32_t limit) {
  if (count > limit)
    throw EkException(EkFormat(EkTranslate("Big integer of {0} words exceeds the supported {1} words."), count, limit),
                      EkErrGeneral);
}

// Words in use: the count without leading zero words.
int32_t Digits(const uint32_t* a, int32_t count) {
  while (count > 0 && a[count - 1] == 0) --count;
  return count;
}

int32_t BitLength(uint32_t w) { return w == 0 ? 0 : 32 - __builtin_clz(w); }

void RandomWords(uint32_t* out, int32_t count) {
  if (count > 0 && !ekos::SecureRandom(out, static_cast<size_t>(count) * sizeof(uint32_t)))
    throw EkException(EkTranslate("The system's secure random source failed."), EkErrGeneral);
}

bool IsOneWord(const uint32_t* a, int32_t count, uint32_t value) {
  if (count <= 0) return value == 0;
  if (a[0] != value) return false;
  for (int32_t i = 1; i < count; ++i)
    if (a[i] != 0) return false;
  return true;
}

}  // namespace

// ---- word layer --------------------------------------------------------------

uint32_t EkBigInteger::AddWords(uint32_t* out, const uint32_t* a, const uint32_t* b, int32_t count) {
  uint64_t carry = 0;
  for (int32_t i = 0; i < count; ++i) {
    carry += static_cast<uint64_t>(a[i]) + b[i];
    out[i] = static_cast<uint32_t>(carry);
    carry >>= 32;
  }
  return static_cast<uint32_t>(carry);
}

uint32_t EkBigInteger::SubtractWords(uint32_t* out, const uint32_t* a, const uint32_t* b, int32_t count) {
  uint32_t borrow = 0;
  for (int32_t i = 0; i < count; ++i) {
    uint64_t d = static_cast<uint64_t>(a[i]) - b[i] - borrow;
    out[i] = static_cast<uint32_t>(d);
    borrow = static_cast<uint32_t>(d >> 63);
  }
  return borrow;
}

uint32_t EkBigInteger::SubtractWord(uint32_t* out, const uint32_t* a, uint32_t word, int32_t count) {
  uint32_t borrow = word;
  for (int32_t i = 0; i < count; ++i) {
    uint64_t d = static_cast<uint64_t>(a[i]) - borrow;
    out[i] = static_cast<uint32_t>(d);
    borrow = static_cast<uint32_t>(d >> 63);
  }
  return borrow;
}

int32_t EkBigInteger::CompareWords(const uint32_t* a, const uint32_t* b, int32_t count) {
  for (int32_t i = count - 1; i >= 0; --i) {
    if (a[i] != b[i]) return a[i] > b[i] ? 1 : -1;
  }
  return 0;
}

void EkBigInteger::SetWords(uint32_t* out, uint32_t word, int32_t count) {
  if (count <= 0) return;
  out[0] = word;
  for (int32_t i = 1; i < count; ++i) out[i] = 0;
}

void EkBigInteger::CopyWords(uint32_t* out, const uint32_t* a, int32_t count) {
  if (count > 0 && out != a) std::memmove(out, a, static_cast<size_t>(count) * sizeof(uint32_t));
}

uint32_t EkBigInteger::ShiftLeftWords(uint32_t* out, const uint32_t* a, int32_t bits, int32_t count) {
  if (bits < 0 || bits > 31) return 0;
  if (bits == 0) {
    CopyWords(out, a, count);
    return 0;
  }
  uint32_t carry = 0;
  for (int32_t i = 0; i < count; ++i) {
    uint32_t w = a[i];
    out[i] = (w << bits) | carry;
    carry = w >> (32 - bits);
  }
  return carry;
}

uint32_t EkBigInteger::ShiftRightWords(uint32_t* out, const uint32_t* a, int32_t bits, int32_t count) {
  if (bits < 0 || bits > 31) return 0;
  if (bits == 0) {
    CopyWords(out, a, count);
    return 0;
  }
  uint32_t carry = 0;
  for (int32_t i = count - 1; i >= 0; --i) {
    uint32_t w = a[i];
    out[i] = (w >> bits) | carry;
    carry = w << (32 - bits);
  }
  return carry;
}

void EkBigInteger::MultiplyWord(uint32_t out[2], uint32_t a, uint32_t b) {
  uint64_t p = static_cast<uint64_t>(a) * b;
  out[0] = static_cast<uint32_t>(p);
  out[1] = static_cast<uint32_t>(p >> 32);
}

void EkBigInteger::Multiply(uint32_t* out, const uint32_t* a, const uint32_t* b, int32_t count) {
  if (count <= 0) return;
  SetWords(out, 0, 2 * count);
  int32_t na = Digits(a, count), nb = Digits(b, count);
  for (int32_t i = 0; i < na; ++i) {
    uint64_t carry = 0;
    uint64_t ai = a[i];
    for (int32_t j = 0; j < nb; ++j) {
      uint64_t t = ai * b[j] + out[i + j] + carry;
      out[i + j] = static_cast<uint32_t>(t);
      carry = t >> 32;
    }
    out[i + nb] = static_cast<uint32_t>(carry);
  }
}

uint32_t EkBigInteger::MultiplySubtract(const uint32_t* a, uint32_t word, uint32_t borrow, uint32_t* r, int32_t count) {
  uint64_t carry = borrow;  // what is still to be taken from r, in words
  for (int32_t i = 0; i < count; ++i) {
    uint64_t product = static_cast<uint64_t>(word) * a[i] + carry;
    uint32_t low = static_cast<uint32_t>(product);
    carry = product >> 32;
    if (r[i] < low) ++carry;
    r[i] -= low;
  }
  return static_cast<uint32_t>(carry);
}

void EkBigInteger::DivEstimate(uint32_t* quotient, uint32_t* remainder, const uint32_t dividend[2], uint32_t divisor) {
  uint64_t n = (static_cast<uint64_t>(dividend[1]) << 32) | dividend[0];
  if (divisor == 0) {
    *quotient = 0xFFFFFFFFu;
    *remainder = 0;
    return;
  }
  uint64_t q = n / divisor;
  if (q > 0xFFFFFFFFu) q = 0xFFFFFFFFu;
  *quotient = static_cast<uint32_t>(q);
  *remainder = static_cast<uint32_t>(n - q * divisor);
}

uint32_t EkBigInteger::ModWord(uint32_t* quotient, const uint32_t* a, uint32_t word, int32_t count) {
  if (count <= 0) return 0;
  if (word == 0) {
    if (quotient != nullptr) SetWords(quotient, 0, count);
    return 0;
  }
  uint64_t r = 0;
  for (int32_t i = count - 1; i >= 0; --i) {
    uint64_t n = (r << 32) | a[i];
    if (quotient != nullptr) quotient[i] = static_cast<uint32_t>(n / word);
    r = n % word;
  }
  return static_cast<uint32_t>(r);
}

int32_t EkBigInteger::DivMod(uint32_t* quotient, uint32_t* remainder, const uint32_t* a, int32_t countA,
                             const uint32_t* m, int32_t countM) {
  CheckCount(countA, 2 * kMax);
  CheckCount(countM, kMax);
  countA = std::max(countA, 0);
  countM = std::max(countM, 0);
  int32_t na = Digits(a, countA), nm = Digits(m, countM);
  if (nm == 0) {
    if (quotient != nullptr) SetWords(quotient, 0, countA);
    SetWords(remainder, 0, countM);
    return -1;
  }
  uint32_t u[2 * kMax + 1];
  uint32_t v[kMax];
  uint32_t q[2 * kMax];
  if (na < nm || (na == nm && CompareWords(a, m, na) < 0)) {
    // a < m: quotient 0, remainder a.
    CopyWords(u, a, na);
    if (quotient != nullptr) SetWords(quotient, 0, countA);
    SetWords(remainder, 0, countM);
    CopyWords(remainder, u, na);
    return 0;
  }
  if (nm == 1) {
    uint32_t r = ModWord(q, a, m[0], na);
    if (quotient != nullptr) {
      SetWords(quotient, 0, countA);
      CopyWords(quotient, q, na);
    }
    SetWords(remainder, 0, countM);
    remainder[0] = r;
    return 0;
  }
  // Knuth's algorithm D: normalise so that the divisor's top bit is set.
  int32_t shift = 32 - BitLength(m[nm - 1]);
  ShiftLeftWords(v, m, shift, nm);
  u[na] = ShiftLeftWords(u, a, shift, na);
  const uint64_t base = 1ull << 32;
  const uint32_t v1 = v[nm - 1], v2 = v[nm - 2];
  for (int32_t j = na - nm; j >= 0; --j) {
    uint64_t top = (static_cast<uint64_t>(u[j + nm]) << 32) | u[j + nm - 1];
    uint64_t qhat = top / v1;
    uint64_t rhat = top % v1;
    while (qhat >= base || qhat * v2 > ((rhat << 32) | u[j + nm - 2])) {
      --qhat;
      rhat += v1;
      if (rhat >= base) break;
    }
    uint32_t borrow = MultiplySubtract(v, static_cast<uint32_t>(qhat), 0, u + j, nm);
    if (u[j + nm] < borrow) {
      // The estimate was one too large: add the divisor back.
      --qhat;
      u[j + nm] = u[j + nm] - borrow + AddWords(u + j, u + j, v, nm);
    } else {
      u[j + nm] -= borrow;
    }
    q[j] = static_cast<uint32_t>(qhat);
  }
  if (quotient != nullptr) {
    SetWords(quotient, 0, countA);
    CopyWords(quotient, q, na - nm + 1);
  }
  ShiftRightWords(u, u, shift, nm);  // u[nm] is 0 after the last step
  SetWords(remainder, 0, countM);
  CopyWords(remainder, u, nm);
  return 0;
}

void EkBigInteger::ModMultiply(uint32_t* out, const uint32_t* a, const uint32_t* b, const uint32_t* m, int32_t count) {
  CheckCount(count, kMax);
  if (count <= 0) return;
  uint32_t t[2 * kMax];
  Multiply(t, a, b, count);
  DivMod(nullptr, out, t, 2 * count, m, count);
}

void EkBigInteger::ModInverse(uint32_t* out, const uint32_t* a, const uint32_t* m, int32_t count) {
  CheckCount(count, kMax);
  if (count <= 0) return;
  // Extended Euclid on unsigned numbers: the coefficient of a alternates in sign.
  uint32_t u1[kMax], v1[kMax], u3[kMax], v3[kMax], q[kMax], t1[kMax], t3[kMax], w[2 * kMax];
  SetWords(u1, 1, count);
  SetWords(v1, 0, count);
  CopyWords(u3, a, count);
  CopyWords(v3, m, count);
  bool negative = false;
  while (Digits(v3, count) != 0) {
    DivMod(q, t3, u3, count, v3, count);
    Multiply(w, q, v1, count);
    AddWords(t1, u1, w, count);
    CopyWords(u1, v1, count);
    CopyWords(v1, t1, count);
    CopyWords(u3, v3, count);
    CopyWords(v3, t3, count);
    negative = !negative;
  }
  if (!IsOneWord(u3, count, 1)) {
    SetWords(out, 0, count);  // no inverse
    return;
  }
  if (negative)
    SubtractWords(out, m, u1, count);
  else
    CopyWords(out, u1, count);
  if (CompareWords(out, m, count) >= 0) SetWords(out, 0, count);  // only for m = 1
}

void EkBigInteger::ModPowWords(uint32_t* out, const uint32_t* a, const uint32_t* x, const uint32_t* m, int32_t count) {
  CheckCount(count, kMax);
  if (count <= 0) return;
  uint32_t base[kMax], result[kMax], one[kMax];
  DivMod(nullptr, base, a, count, m, count);
  int32_t nx = Digits(x, count);
  if (nx == 0) {
    SetWords(one, 1, count);
    DivMod(nullptr, out, one, count, m, count);
    return;
  }
  CopyWords(result, base, count);
  int32_t topBit = BitLength(x[nx - 1]) - 1;
  for (int32_t i = nx - 1; i >= 0; --i) {
    for (int32_t bit = (i == nx - 1 ? topBit - 1 : 31); bit >= 0; --bit) {
      ModMultiply(result, result, result, m, count);
      if ((x[i] >> bit) & 1) ModMultiply(result, result, base, m, count);
    }
  }
  CopyWords(out, result, count);
}

uint32_t RandomInRange(uint32_t low, uint32_t span) {
  if (span == 0) return low;
  // Rejection keeps the draw uniform.
  uint64_t limit = (1ull << 32) - ((1ull << 32) % span);
  for (;;) {
    uint32_t r;
    RandomWords(&r, 1);
    if (r < limit) return low + r % span;
  }
}

bool EkBigInteger::IsProbablePrime(const uint32_t* n, int32_t count, int32_t iterations) {
  CheckCount(count, kMax);
  count = Digits(n, std::max(count, 0));
  if (count == 0) return false;
  if (count == 1 && n[0] < 108) {
    // Small numbers: the answer is the table itself.
    if (n[0] == 2) return true;
    for (uint32_t p : kSmallPrimes)
      if (n[0] == p) return true;
    return false;
  }
  if ((n[0] & 1) == 0) return false;
  for (uint32_t p : kSmallPrimes)
    if (ModWord(nullptr, n, p, count) == 0) return false;

  // n - 1 = d x 2^s with d odd.
  uint32_t nMinus1[kMax], d[kMax], y[kMax], base[kMax];
  SubtractWord(nMinus1, n, 1, count);
  CopyWords(d, nMinus1, count);
  int32_t s = 0;
  while ((d[0] & 1) == 0) {
    int32_t zeroWords = 0;
    while (d[zeroWords] == 0) ++zeroWords;
    if (zeroWords > 0) {
      std::memmove(d, d + zeroWords, static_cast<size_t>(count - zeroWords) * sizeof(uint32_t));
      SetWords(d + count - zeroWords, 0, zeroWords);
      s += 32 * zeroWords;
      continue;
    }
    int32_t bits = __builtin_ctz(d[0]);
    ShiftRightWords(d, d, bits, count);
    s += bits;
  }
  // Bases 2 .. n - 2 for a one-word n, else one-word bases 2 .. 2^32 - 1.
  uint32_t span = count == 1 ? n[0] - 3 : 0xFFFFFFFEu;
  for (int32_t it = 0; it < iterations; ++it) {
    SetWords(base, RandomInRange(2, span), count);
    ModPowWords(y, base, d, n, count);
    if (IsOneWord(y, count, 1) || CompareWords(y, nMinus1, count) == 0) continue;
    bool passed = false;
    for (int32_t r = 1; r < s; ++r) {
      ModMultiply(y, y, y, n, count);
      if (CompareWords(y, nMinus1, count) == 0) {
        passed = true;
        break;
      }
      if (IsOneWord(y, count, 1)) return false;
    }
    if (!passed) return false;
  }
  return true;
}

// ---- numbers -----------------------------------------------------------------

EkBigInteger::EkBigInteger(const EkBigInteger& other) {
  SetSize(other.size_);
  CopyWords(words_, other.words_, size_);
}

EkBigInteger& EkBigInteger::operator=(const EkBigInteger& other) {
  if (this != &other) {
    SetSize(other.size_);
    CopyWords(words_, other.words_, size_);
  }
  return *this;
}

EkBigInteger::~EkBigInteger() { delete[] words_; }

void EkBigInteger::SetSize(int32_t count) {
  if (count < 0) count = 0;
  if (count > capacity_) {
    auto* grown = new uint32_t[count];
    CopyWords(grown, words_, size_);
    delete[] words_;
    words_ = grown;
    capacity_ = count;
  }
  if (count > size_) SetWords(words_ + size_, 0, count - size_);
  size_ = count;
}

void EkBigInteger::SetWord(uint32_t value) {
  if (size_ < 1) SetSize(1);
  SetWords(words_, value, size_);
}

int32_t EkBigInteger::Compare(const EkBigInteger& other) const {
  int32_t common = std::min(size_, other.size_);
  for (int32_t i = size_ - 1; i >= common; --i)
    if (words_[i] != 0) return 1;
  for (int32_t i = other.size_ - 1; i >= common; --i)
    if (other.words_[i] != 0) return -1;
  return CompareWords(words_, other.words_, common);
}

bool EkBigInteger::IsZero() const { return Digits(words_, size_) == 0; }

void EkBigInteger::PowMod(EkBigInteger& result, EkBigInteger& base, EkBigInteger& exponent, EkBigInteger& modulus) {
  int32_t count = std::max({result.size_, base.size_, exponent.size_, modulus.size_});
  CheckCount(count, kMax);
  result.SetSize(count);
  base.SetSize(count);
  exponent.SetSize(count);
  modulus.SetSize(count);
  ModPowWords(result.words_, base.words_, exponent.words_, modulus.words_, count);
}

void EkBigInteger::Randomize() { RandomWords(words_, size_); }

void EkBigInteger::GeneratePrime(int32_t iterations) {
  if (size_ == 0) throw EkException("Big integer object has not been initialized.", EkErrGeneral);
  CheckCount(size_, kMax);
  Randomize();
  words_[0] |= 1;
  const uint32_t two[1] = {2};
  for (;;) {
    // The word count stays fixed: a carry out of the top word is dropped, and
    // the top bits are set again below.
    uint32_t carry = AddWords(words_, words_, two, 1);
    for (int32_t i = 1; carry != 0 && i < size_; ++i) {
      uint64_t t = static_cast<uint64_t>(words_[i]) + carry;
      words_[i] = static_cast<uint32_t>(t);
      carry = static_cast<uint32_t>(t >> 32);
    }
    words_[size_ - 1] |= 0xC0000000u;
    if (IsProbablePrime(words_, size_, iterations)) return;
  }
}

void EkBigInteger::Write(EkStream& stream) const {
  if (size_ <= 0) return;
  uint8_t bytes[4 * kMax];
  for (int32_t done = 0; done < size_;) {
    int32_t n = std::min(size_ - done, kMax);
    for (int32_t i = 0; i < n; ++i) {
      uint32_t w = words_[done + i];
      bytes[4 * i] = static_cast<uint8_t>(w);
      bytes[4 * i + 1] = static_cast<uint8_t>(w >> 8);
      bytes[4 * i + 2] = static_cast<uint8_t>(w >> 16);
      bytes[4 * i + 3] = static_cast<uint8_t>(w >> 24);
    }
    stream.Write(bytes, 4 * n);
    done += n;
  }
}

void EkBigInteger::Read(EkStream& stream) {
  uint8_t bytes[4];
  for (int32_t i = 0; i < size_; ++i) {
    int32_t got = 0;
    while (got < 4) {
      int32_t n = stream.Read(bytes + got, 4 - got);
      if (n <= 0) EkStream::ThrowReadError();
      got += n;
    }
    words_[i] = static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
                (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
  }
}

EkString EkBigInteger::ToHexText() const {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(static_cast<size_t>(size_) * 8);
  for (int32_t i = size_ - 1; i >= 0; --i)
    for (int shift = 28; shift >= 0; shift -= 4) text.push_back(kDigits[(words_[i] >> shift) & 15]);
  return EkString::CopyOfNarrow(text.data(), static_cast<int32_t>(text.size()));
}

// EkBigInteger, an unsigned multi-precision integer: an array of 32-bit words,
// least significant first, with the arithmetic RSA needs.
//
// A number has a fixed word count chosen by its user; leading zero words are
// kept. The word layer works on arrays of a given count and writes results to
// an output array; unless said otherwise an output may be one of the inputs.
//
// The modular operations, the inverse and the prime test work in fixed arrays
// on the stack sized for kMaxWords words (6400 bits); a larger count throws
// EkException instead of overrunning them. Division takes a dividend of up to
// 2 x kMaxWords words.
//
// Random words (Randomize, prime candidates, Miller-Rabin bases) come from the
// operating system's secure source. The prime test is probabilistic
// (Miller-Rabin with the requested number of random one-word bases); nothing
// here runs in constant time, so timings can reveal operands.
#pragma once

#include "core/ek_string.h"

#include <cstdint>

class EkStream;

class EkBigInteger {
 public:
  static constexpr int32_t kMaxWords = 200;

  EkBigInteger() = default;
  explicit EkBigInteger(int32_t size) { SetSize(size); }
  EkBigInteger(const EkBigInteger& other);
  EkBigInteger& operator=(const EkBigInteger& other);
  ~EkBigInteger();

  // ---- word layer ----
  static uint32_t AddWords(uint32_t* out, const uint32_t* a, const uint32_t* b, int32_t count);
  static uint32_t SubtractWords(uint32_t* out, const uint32_t* a, const uint32_t* b, int32_t count);
  static uint32_t SubtractWord(uint32_t* out, const uint32_t* a, uint32_t word, int32_t count);
  static int32_t CompareWords(const uint32_t* a, const uint32_t* b, int32_t count);
  static void SetWords(uint32_t* out, uint32_t word, int32_t count);
  static void CopyWords(uint32_t* out, const uint32_t* a, int32_t count);
  // Shifts by 0 to 31 bits and returns the bits shifted out (as the low bits
  // for a left shift, the high bits for a right shift); more bits do nothing.
  static uint32_t ShiftLeftWords(uint32_t* out, const uint32_t* a, int32_t bits, int32_t count);
  static uint32_t ShiftRightWords(uint32_t* out, const uint32_t* a, int32_t bits, int32_t count);
  // out[0] = low word, out[1] = high word of a x b.
  static void MultiplyWord(uint32_t out[2], uint32_t a, uint32_t b);
  // out (2 x count words, not one of the inputs) = a x b.
  static void Multiply(uint32_t* out, const uint32_t* a, const uint32_t* b, int32_t count);
  // r[0..count) -= word x a[0..count) + borrow; returns the borrow out of the top.
  static uint32_t MultiplySubtract(const uint32_t* a, uint32_t word, uint32_t borrow, uint32_t* r, int32_t count);
  // One quotient word of the two-word dividend (low, high) by a divisor whose top
  // bit is set; the high word must be below the divisor (else the quotient is
  // capped at 0xFFFFFFFF and the remainder is the low word of what is left).
  static void DivEstimate(uint32_t* quotient, uint32_t* remainder, const uint32_t dividend[2], uint32_t divisor);
  // quotient (count words) = a / word; returns a mod word. A word of 0 or a
  // count of 0 returns 0 (the quotient is then zero).
  static uint32_t ModWord(uint32_t* quotient, const uint32_t* a, uint32_t word, int32_t count);
  // quotient (countA words; may be null) and remainder (countM words) of a / m.
  // Returns 0, or -1 for a divisor of 0 (both results zero).
  static int32_t DivMod(uint32_t* quotient, uint32_t* remainder, const uint32_t* a, int32_t countA, const uint32_t* m,
                        int32_t countM);
  static void ModMultiply(uint32_t* out, const uint32_t* a, const uint32_t* b, const uint32_t* m, int32_t count);
  // out = a^-1 mod m in 0 .. m - 1; 0 when a has no inverse (gcd(a, m) != 1).
  static void ModInverse(uint32_t* out, const uint32_t* a, const uint32_t* m, int32_t count);
  // out = a^x mod m; an exponent of 0 gives 1 mod m.
  static void ModPowWords(uint32_t* out, const uint32_t* a, const uint32_t* x, const uint32_t* m, int32_t count);
  static bool IsProbablePrime(const uint32_t* n, int32_t count, int32_t iterations);

  // ---- numbers ----
  int32_t Size() const { return size_; }
  uint32_t* Words() { return words_; }
  const uint32_t* Words() const { return words_; }
  uint32_t Word(int32_t index) const { return words_[index]; }

  // Reallocates when the capacity is smaller; new words are zero.
  void SetSize(int32_t count);
  // Size at least 1, the lowest word = value, the others zero.
  void SetWord(uint32_t value);
  // Numeric comparison; extra high words of the longer number count only when not zero.
  int32_t Compare(const EkBigInteger& other) const;
  bool IsZero() const;
  // result = base^exponent mod modulus; all four are first brought to the
  // largest word count among them.
  static void PowMod(EkBigInteger& result, EkBigInteger& base, EkBigInteger& exponent, EkBigInteger& modulus);
  // Every word from the secure random source.
  void Randomize();
  // A random probable prime of the current word count with its two top bits set.
  // A size of 0 throws "Big integer object has not been initialized.".
  void GeneratePrime(int32_t iterations);
  // Each word as 4 little-endian bytes, least significant first; no count.
  void Write(EkStream& stream) const;
  // Size() words as written by Write; a short read throws.
  void Read(EkStream& stream);
  // 8 upper-case hexadecimal digits per word, most significant first.
  EkString ToHexText() const;

 private:
  uint32_t* words_ = nullptr;
  int32_t size_ = 0;
  int32_t capacity_ = 0;
};

// low + a value in 0 .. span - 1 (32-bit wrap), uniform, from the secure
// random source; a span of 0 gives low. Draws the prime test's bases.
uint32_t RandomInRange(uint32_t low, uint32_t span);

/*
 * Checks big-number arithmetic on hand-picked edge values: operands of unequal word counts, bits
 * that cross a word, zero divisors, the largest size and known primes and composites. Small
 * helpers build numbers from word lists, least significant word first. Some tests work on
 * EkBigInteger objects, others call the static functions on raw arrays with a word count. Where
 * the result is random, only its properties are checked.
 */
#include "core/ek_exception.h"
#include "streams/ek_big_integer.h"
#include "streams/ek_memory_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using B = EkBigInteger;

// The first element is the least significant word, so {0xDEADBEEF, 0xA} stands for 0xADEADBEEF.
EkBigInteger FromWords(std::vector<uint32_t> w) {
  EkBigInteger n(static_cast<int32_t>(w.size()));
  for (size_t i = 0; i < w.size(); ++i) n.Words()[i] = w[i];
  return n;
}

// 2^bits - 1 in words.
std::vector<uint32_t> Mersenne(int bits) {
  // Rounds up to whole words: 61 bits take two.
  std::vector<uint32_t> w((bits + 31) / 32, 0xFFFFFFFFu);
  // Trims the top word to the bits left over: for 61 bits, 29 remain and the word is 0x1FFFFFFF. A
  // multiple of 32 must skip this, as the mask would come out as 0 and clear a full word.
  if (bits % 32) w.back() = (1u << (bits % 32)) - 1;
  return w;
}

bool Prime(const std::vector<uint32_t>& w) { return B::IsProbablePrime(w.data(), static_cast<int32_t>(w.size()), 20); }

}  // namespace

TEST(EkBigIntegerTest, NumbersCompareAndPrintRegardlessOfWordCount) {
  EkBigInteger five(1), wideFive(2), one(2);
  five.SetWord(5);
  wideFive.SetWord(5);
  EXPECT_EQ(five.Compare(wideFive), 0);
  EXPECT_EQ(wideFive.Compare(five), 0);
  // Now 2^32 + 5, so the word that five lacks decides the comparison.
  wideFive.Words()[1] = 1;
  EXPECT_EQ(five.Compare(wideFive), -1);
  EXPECT_EQ(wideFive.Compare(five), 1);
  one.SetWord(1);
  // Every word prints as eight digits, the highest first, so two words give 16 digits with the
  // leading zeros kept.
  EXPECT_EQ(one.ToHexText().Utf8(), "0000000000000001");
  EXPECT_EQ(FromWords({0xDEADBEEF, 0xA}).ToHexText().Utf8(), "0000000ADEADBEEF");

  EkBigInteger grown = FromWords({7, 8});
  grown.SetSize(1);
  grown.SetSize(3);  // words that come back into use are zero
  EXPECT_EQ(grown.ToHexText().Utf8(), "000000000000000000000007");
}

TEST(EkBigIntegerTest, WriteAndReadAreLittleEndianWords) {
  EkBigInteger n = FromWords({0x04030201, 0x08070605});
  EkMemoryStream s;
  n.Write(s);
  ASSERT_EQ(s.Size(), 8);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(s.Data()[i], i + 1);
  s.Seek(0, EkSeekBegin);
  EkBigInteger back(2);
  back.Read(s);
  EXPECT_EQ(back.Compare(n), 0);
  // Four of the eight bytes remain, and a two-word number needs all eight.
  s.Seek(4, EkSeekBegin);
  EXPECT_THROW(back.Read(s), EkException);  // only one word left
}

TEST(EkBigIntegerTest, WordLayerEdges) {
  uint32_t a[2] = {0x80000001u, 0xFFFFFFFFu}, out[4];
  // The return value is the bit pushed out of the top word. The top bit of a[0] moves into a[1],
  // which becomes 0xFFFFFFFE | 1.
  EXPECT_EQ(B::ShiftLeftWords(out, a, 1, 2), 1u);
  EXPECT_EQ(out[0], 2u);
  EXPECT_EQ(out[1], 0xFFFFFFFFu);
  // The bits that fall off the low end come back at the top of a word: the low four bits of a[0]
  // are 1, and 1 << 28 is 0x10000000.
  EXPECT_EQ(B::ShiftRightWords(out, a, 4, 2), 0x10000000u);
  EXPECT_EQ(B::ShiftLeftWords(out, a, 32, 2), 0u);  // more than 31 bits: nothing

  uint32_t product[2];
  // (2^32 - 1)^2 = 2^64 - 2^33 + 1, so the low word is 1 and the high word 0xFFFFFFFE.
  B::MultiplyWord(product, 0xFFFFFFFFu, 0xFFFFFFFFu);
  EXPECT_EQ(product[0], 1u);
  EXPECT_EQ(product[1], 0xFFFFFFFEu);

  // The low word comes first, so the dividend is 0x7FFFFFFF12345678. Divided by 2^31 it gives
  // 0x7FFFFFFF * 2 = 0xFFFFFFFE and leaves the low word. The high word is below the divisor, so
  // the quotient fits in one word.
  uint32_t q = 0, r = 0, dividend[2] = {0x12345678u, 0x7FFFFFFFu};
  B::DivEstimate(&q, &r, dividend, 0x80000000u);
  EXPECT_EQ(q, 0xFFFFFFFEu);
  EXPECT_EQ(r, 0x12345678u);

  // The nines show that a refused division clears both outputs and does not just leave them alone.
  uint32_t zero[2] = {0, 0}, quotient[2] = {9, 9}, remainder[2] = {9, 9};
  EXPECT_EQ(B::DivMod(quotient, remainder, a, 2, zero, 2), -1);
  EXPECT_EQ(quotient[0] | quotient[1] | remainder[0] | remainder[1], 0u);
  EXPECT_EQ(B::ModWord(quotient, a, 0, 2), 0u);
  EXPECT_EQ(B::DivMod(quotient, remainder, a, 2, a, 2), 0);  // a = m: 1 and 0
  EXPECT_EQ(quotient[0], 1u);
  EXPECT_EQ(remainder[0] | remainder[1], 0u);

  // No inverse when gcd(a, m) > 1.
  uint32_t six[1] = {6}, nine[1] = {9}, inverse[1] = {5};
  B::ModInverse(inverse, six, nine, 1);
  EXPECT_EQ(inverse[0], 0u);
}

TEST(EkBigIntegerTest, SizesBeyondTheWorkArraysAreRefused) {
  const int32_t big = B::kMaxWords + 1;
  std::vector<uint32_t> a(2 * big + 2, 3), b(big, 5), m(big, 7), out(2 * big + 2);
  EXPECT_THROW(B::ModMultiply(out.data(), a.data(), b.data(), m.data(), big), EkException);
  EXPECT_THROW(B::ModInverse(out.data(), a.data(), m.data(), big), EkException);
  EXPECT_THROW(B::ModPowWords(out.data(), a.data(), b.data(), m.data(), big), EkException);
  EXPECT_THROW(B::IsProbablePrime(m.data(), big, 1), EkException);
  // The dividend may have twice as many words as the divisor, so its limit is tested apart from
  // the divisor's on the next line.
  EXPECT_THROW(B::DivMod(out.data(), out.data(), a.data(), 2 * B::kMaxWords + 1, m.data(), 2), EkException);
  EXPECT_THROW(B::DivMod(out.data(), out.data(), a.data(), 4, m.data(), big), EkException);
  EkBigInteger r(1), x(big), e(1), n(1);
  EXPECT_THROW(EkBigInteger::PowMod(r, x, e, n), EkException);
  EkBigInteger p(big);
  EXPECT_THROW(p.GeneratePrime(1), EkException);

  // The largest size is accepted.
  EkBigInteger r2(1), x2(B::kMaxWords), e2(1), n2(B::kMaxWords);
  x2.SetWord(3);
  e2.SetWord(5);
  // The modulus is a single bit in the top word, far above 3^5, so the result stays 243. The
  // result object starts with one word and must take the size of the modulus.
  n2.Words()[B::kMaxWords - 1] = 1;
  EkBigInteger::PowMod(r2, x2, e2, n2);
  EXPECT_EQ(r2.Size(), B::kMaxWords);
  EXPECT_EQ(r2.Word(0), 243u);
}

TEST(EkBigIntegerTest, ProbablePrimeTest) {
  // Small numbers, answered from the table of primes below 108.
  for (uint32_t v : {2u, 3u, 5u, 97u, 101u, 103u, 107u, 109u, 65521u}) EXPECT_TRUE(Prime({v})) << v;
  // 561 = 3 x 11 x 17 and 41041 = 7 x 11 x 13 x 41 are Carmichael numbers, which pass a plain
  // Fermat test for every base that shares no factor with them.
  for (uint32_t v : {0u, 1u, 4u, 9u, 91u, 105u, 111u, 561u, 41041u, 65535u}) EXPECT_FALSE(Prime({v})) << v;
  // Mersenne primes 2^31-1, 2^61-1, 2^89-1, 2^127-1, 2^521-1; 2^67-1 is composite.
  for (int bits : {31, 61, 89, 127, 521}) EXPECT_TRUE(Prime(Mersenne(bits))) << bits;
  EXPECT_FALSE(Prime(Mersenne(67)));
  // A product of two primes beyond trial division: (2^31-1)(2^61-1).
  std::vector<uint32_t> product(4);
  // Multiply takes one word count for both factors, so the shorter prime is padded with a zero
  // word; the product needs twice that count.
  std::vector<uint32_t> p31 = {0x7FFFFFFFu, 0}, p61 = Mersenne(61);
  B::Multiply(product.data(), p31.data(), p61.data(), 2);
  EXPECT_FALSE(Prime(product));
  // 3215031751 = 151 x 751 x 28351 passes Miller-Rabin for bases 2, 3, 5 and 7;
  // random bases still expose it.
  EXPECT_FALSE(Prime({3215031751u}));
  // Even and trial-divisible numbers of several words.
  EXPECT_FALSE(Prime({0x00000002u, 0x10000000u}));
  // The product 107000321 fits in the lowest word. The zero words above it must not change the
  // answer.
  EXPECT_FALSE(Prime({107u * 1000003u, 0, 0}));
}

TEST(EkBigIntegerTest, GeneratePrimeAndRandomize) {
  EkBigInteger empty;
  try {
    empty.GeneratePrime(5);
    FAIL() << "no exception";
  } catch (const EkException& e) {
    EXPECT_EQ(e.Message().Utf8(), "Big integer object has not been initialized.");
    EXPECT_EQ(e.Code(), EkErrGeneral);
  }
  for (int32_t words : {1, 4}) {
    EkBigInteger p(words);
    p.GeneratePrime(20);
    EXPECT_EQ(p.Size(), words);
    // With both bits set the prime is at least 3/4 of the range, so the product of two such primes
    // fills twice the words (9/16 is over a half).
    EXPECT_EQ(p.Word(words - 1) >> 30, 3u);  // the two top bits set
    EXPECT_TRUE(B::IsProbablePrime(p.Words(), words, 20));
  }
  EkBigInteger r1(8), r2(8);
  r1.Randomize();
  r2.Randomize();
  EXPECT_NE(r1.Compare(r2), 0);
  EXPECT_FALSE(r1.IsZero());
  // Five values starting at 2 are accepted, that is 2 to 6: the second argument acts as a count,
  // not as the upper bound.
  for (int i = 0; i < 1000; ++i) {
    uint32_t v = RandomInRange(2, 5);
    ASSERT_GE(v, 2u);
    ASSERT_LE(v, 6u);
  }
}

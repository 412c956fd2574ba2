// The word arithmetic of EkBigInteger against Python's integers: a script
// generates random cases (10,000 per operation, up to the largest word counts)
// with Python's results, and each is recomputed here.
#include "streams/ek_big_integer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Words = std::vector<uint32_t>;

// Walks the digits from the last to the first, four bits each, so w[0] is the least significant
// word: "1A" puts A at bit 0 and 1 at bit 4. A count of 0 still gives one zero word, so data()
// points at something.
Words FromHex(const std::string& hex, int32_t count) {
  Words w(count > 0 ? count : 1, 0);
  int32_t bit = 0;
  for (size_t i = hex.size(); i > 0; --i, bit += 4) {
    char c = hex[i - 1];
    // Digits sort below letters in ASCII, and setting bit 0x20 folds upper case to lower, so 'A'
    // and 'a' both give 10. No other character is checked for.
    uint32_t digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
    // Leading zeros beyond the word count are tolerated, but a nonzero digit there is a failure.
    // The continue also keeps the index below inside w.
    if (bit / 32 >= count) {
      EXPECT_EQ(digit, 0u) << "number wider than its count: " << hex.substr(0, 80);
      continue;
    }
    w[bit / 32] |= digit << (bit % 32);
  }
  return w;
}

// Only the top word prints unpadded and the rest take eight digits, so the words {5, 1} give
// "100000005". One word is kept even when all are zero, which prints "0".
std::string ToHex(const uint32_t* w, int32_t count) {
  while (count > 1 && w[count - 1] == 0) --count;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%X", count > 0 ? w[count - 1] : 0u);
  std::string s = buf;
  for (int32_t i = count - 2; i >= 0; --i) {
    std::snprintf(buf, sizeof buf, "%08X", w[i]);
    s += buf;
  }
  return s;
}

// Brings the script's text to the form ToHex prints: "000F" becomes "F" and "000" becomes "0". The
// comparison is of text, so the script must write upper-case digits.
std::string Trim(const std::string& hex) {
  size_t i = hex.find_first_not_of('0');
  return i == std::string::npos ? "0" : hex.substr(i);
}

// Recomputes one case; an empty result means it agrees.
std::string Check(const std::string& line, std::string& op) {
  std::istringstream in(line);
  in >> op;
  using B = EkBigInteger;
  auto expect = [&](const uint32_t* got, int32_t count, const std::string& want) -> std::string {
    std::string g = ToHex(got, count);
    return g == Trim(want) ? std::string() : "got " + g;
  };
  if (op == "add" || op == "sub") {
    int32_t n;
    std::string a, b, r;
    uint32_t carry;
    in >> n >> a >> b >> r >> carry;
    Words x = FromHex(a, n), y = FromHex(b, n), out(n);
    // The carry or borrow out of the top word is the return value and is compared apart from the n
    // result words.
    uint32_t c = op == "add" ? B::AddWords(out.data(), x.data(), y.data(), n)
                             : B::SubtractWords(out.data(), x.data(), y.data(), n);
    if (c != carry) return "carry " + std::to_string(c);
    // The output may be an input.
    op == "add" ? B::AddWords(x.data(), x.data(), y.data(), n) : B::SubtractWords(x.data(), x.data(), y.data(), n);
    if (x != out) return "in-place result differs";
    return expect(out.data(), n, r);
  }
  if (op == "mul") {
    int32_t n;
    std::string a, b, r;
    in >> n >> a >> b >> r;
    Words x = FromHex(a, n), y = FromHex(b, n), out(2 * n);
    B::Multiply(out.data(), x.data(), y.data(), n);
    return expect(out.data(), 2 * n, r);
  }
  if (op == "div" || op == "mod") {
    int32_t na, nm;
    std::string a, m, q, r;
    in >> na >> nm >> a >> m;
    // A "mod" line carries no quotient, so only its remainder is compared.
    if (op == "div") in >> q;
    in >> r;
    // The fill pattern makes a word that DivMod leaves unwritten show up as a wrong digit. The
    // quotient has as many words as the dividend, the remainder as many as the divisor.
    Words x = FromHex(a, na), y = FromHex(m, nm), quotient(na, 0xCCCCCCCCu), remainder(nm, 0xCCCCCCCCu);
    if (B::DivMod(quotient.data(), remainder.data(), x.data(), na, y.data(), nm) != 0) return "refused";
    std::string e = expect(remainder.data(), nm, r);
    if (e.empty() && op == "div") e = expect(quotient.data(), na, q);
    // A one-word divisor runs the same case through ModWord as well, which writes its quotient
    // over the one just checked.
    if (e.empty() && nm == 1) {
      uint32_t rw = B::ModWord(quotient.data(), x.data(), y[0], na);
      if (ToHex(&rw, 1) != Trim(r)) return "ModWord remainder";
      if (op == "div") e = expect(quotient.data(), na, q);
    }
    return e;
  }
  if (op == "modmul") {
    int32_t n;
    std::string a, b, m, r;
    in >> n >> a >> b >> m >> r;
    Words x = FromHex(a, n), y = FromHex(b, n), z = FromHex(m, n);
    // The result goes over the first factor, so each case also tests that the output may be an
    // input.
    B::ModMultiply(x.data(), x.data(), y.data(), z.data(), n);
    return expect(x.data(), n, r);
  }
  if (op == "inv") {
    int32_t n;
    std::string a, m, r;
    in >> n >> a >> m >> r;
    Words x = FromHex(a, n), z = FromHex(m, n), out(n);
    B::ModInverse(out.data(), x.data(), z.data(), n);
    return expect(out.data(), n, r);
  }
  if (op == "pow") {
    int32_t n;
    std::string a, xe, m, r;
    in >> n >> a >> xe >> m >> r;
    Words x = FromHex(a, n), e = FromHex(xe, n), z = FromHex(m, n), out(n);
    B::ModPowWords(out.data(), x.data(), e.data(), z.data(), n);
    return expect(out.data(), n, r);
  }
  return "unknown operation";
}

}  // namespace

// The sanitizer build checks memory use on a quarter of the table.
#if defined(__SANITIZE_ADDRESS__)
constexpr const char* kDefaultCases = "2500";
#else
// Kept as text because it goes into the command line as it is, like the environment value that can
// replace it; the test turns it into a number later.
constexpr const char* kDefaultCases = "10000";
#endif

// Reads the script's output through a pipe, one case to a line, and lets Check recompute each.
// Afterwards the counts per operation are compared with the number asked for, since a script that
// left out an operation would otherwise pass without a single comparison.
TEST(EkBigIntegerPythonTest, WordOperationsAgreeWithPythonIntegers) {
  const char* cases = std::getenv("EK_BIGINT_CASES");
  if (cases == nullptr) cases = kDefaultCases;
  std::string command =
      std::string("python3 ") + EK_SOURCE_DIR + "/tests/streams/data/bigint_cases.py " + cases + " 18";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::map<std::string, int> counts, failures;
  std::string line;
  std::vector<char> chunk(1 << 16);
  auto run = [&](const std::string& text) {
    std::string op;
    std::string problem = Check(text, op);
    ++counts[op];
    // Every failure is counted, but only the first three of an operation are printed, with the
    // line cut to 400 characters.
    if (!problem.empty() && ++failures[op] <= 3) ADD_FAILURE() << problem << "\n  case: " << text.substr(0, 400);
  };
  while (std::fgets(chunk.data(), static_cast<int>(chunk.size()), pipe) != nullptr) {
    // A line longer than the chunk arrives in several pieces, so pieces are joined until one ends
    // in a newline.
    line += chunk.data();
    if (!line.empty() && line.back() == '\n') {
      line.pop_back();
      run(line);
      line.clear();
    }
  }
  // The last line may end without a newline.
  if (!line.empty()) run(line);
  // Zero means the script ran to its end and exited with success.
  ASSERT_EQ(::pclose(pipe), 0) << "the case generator failed";
  int expected = std::atoi(cases);
  for (const char* op : {"add", "sub", "mul", "div", "mod", "modmul", "inv", "pow"}) {
    EXPECT_EQ(counts[op], expected) << op;
    EXPECT_EQ(failures[op], 0) << op;
  }
}

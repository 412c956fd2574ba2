// EkFormatter builds texts from a format with numbered placeholders; EkScanner
// matches a text against such a format and reads the captured pieces back.
//
// Placeholder syntax: "{" up to three decimal digits (the index, 0 when absent),
// then format characters up to "}":
//   "x"      hexadecimal (upper case)
//   "+"      a "+" before positive numbers
//   "0"      zero fill, the up to two digits right after it are the width
//   " "      blank fill, the up to two digits right after it are the width
//   "."      the up to two digits right after it are the decimals of a double
// Every other format character (";" and ":" as separators) is ignored.
// Outside placeholders "{{" stands for "{" and "}c" for c ("}}" for "}").
//
// Arguments fill the placeholders by index in call order: the first call fills
// {0}, the second {1}, whatever their order in the text.
//
//   EkFormatter("{0} of {1}").Argument(3).Argument(7).Result()   -> "3 of 7"
//   EkFormat("{0x;02}", 10)                                      -> "0A"
#pragma once

#include "core/ek_object.h"
#include "core/ek_string.h"

#include <cstdint>
#include <type_traits>

class EkFormatter {
 public:
  static constexpr int32_t kSlots = 32;

  // Parses the format; throws EkException "Formatting string ends in an
  // argument specification." when it ends inside a placeholder.
  explicit EkFormatter(const EkString& format);
  EkFormatter(const EkFormatter& other);
  EkFormatter& operator=(const EkFormatter& other);
  ~EkFormatter();

  // A text, inserted as it is (no width, fill or flags). A null narrow text is empty.
  EkFormatter& Argument(const EkString& text);
  EkFormatter& Argument(const char* text);
  // Decimals from the placeholder's precision (4 unless given); "+" before values above 1e-20.
  EkFormatter& Argument(double value);
  // Integers of every width (char16_t and bool included) are numbers: signed
  // types are widened to int64, unsigned ones to uint64. Enumerations give
  // their underlying number.
  template <class T>
  requires(std::is_integral_v<T> || std::is_enum_v<T>) EkFormatter& Argument(T value) {
    if constexpr (std::is_enum_v<T>) {
      return Argument(static_cast<std::underlying_type_t<T>>(value));
    } else if constexpr (std::is_signed_v<T>) {
      return ArgumentInt64(static_cast<int64_t>(value));
    } else {
      return ArgumentUInt64(static_cast<uint64_t>(value));
    }
  }
  EkFormatter& ArgumentInt64(int64_t value);
  EkFormatter& ArgumentUInt64(uint64_t value);

  // A copy of the text built so far.
  EkString Result() const;

 private:
  struct Block;
  void Parse(const EkString& format);
  void Insert(const EkString& text);

  EkRefHandle<Block> h_;
};

// Formats in one call: EkFormat("{0} of {1}", done, total).
template <class... Args>
EkString EkFormat(const EkString& format, const Args&... args) {
  EkFormatter f(format);
  (f.Argument(args), ...);
  return f.Result();
}

class EkScanner {
 public:
  static constexpr int32_t kSlots = 32;

  // Matches text against format at once; stops quietly at the first mismatch.
  // Throws like EkFormatter for a format that ends inside a placeholder.
  EkScanner(const EkString& format, const EkString& text);
  EkScanner(const EkScanner& other);
  EkScanner& operator=(const EkScanner& other);
  ~EkScanner();

  // Reads the next slot as an integer (radix 16 for "x" placeholders). A 64-bit
  // target always takes the value; a narrower one is cut to its width, and when
  // the slot holds no digits it is left unchanged and every later read does
  // nothing. Reads past the placeholders met leave the target unchanged.
  template <class T>
  requires std::is_integral_v<T> EkScanner& Read(T& target) {
    int64_t value = 0;
    if (ReadInteger(value, sizeof(T) >= 8)) target = static_cast<T>(value);
    return *this;
  }
  // Reads the next slot's text as a floating-point number.
  EkScanner& Read(double& target);
  EkScanner& Read(float& target);

  // Number of placeholders matched against the text.
  int32_t Count() const;
  // The text captured for a placeholder index ("" when none).
  EkString CapturedText(int32_t index) const;

 private:
  struct Block;
  void Parse(const EkString& format);
  bool ReadInteger(int64_t& value, bool wide);

  EkRefHandle<Block> h_;
};

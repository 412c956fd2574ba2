// Character filters: which characters an edit accepts, and the classes of
// characters a filter lets through (for hints and input methods).
#pragma once

#include <cstdint>

namespace EkCharFilter {

// Class bits of GetCharClasses.
enum : uint8_t {
  ClassLetters = 1,
  ClassDigits = 2,
  ClassSigns = 4,  // space, "-" and "."
  ClassHexLetters = 8,
  ClassOther = 16,
};

class Interface {
 public:
  virtual bool Accepts(char16_t ch) const = 0;
  virtual uint8_t GetCharClasses() const = 0;
  virtual ~Interface() = default;
};

// Every character.
class AllFilter : public Interface {
 public:
  bool Accepts(char16_t ch) const override;
  uint8_t GetCharClasses() const override { return 23; }
};

// A-Z, a-z.
class LettersFilter : public Interface {
 public:
  bool Accepts(char16_t ch) const override;
  uint8_t GetCharClasses() const override { return 1; }
};

// A-Z, a-z, 0-9, space, "-", ".".
class AlphaFilter : public Interface {
 public:
  bool Accepts(char16_t ch) const override;
  uint8_t GetCharClasses() const override { return 7; }
};

// A-Z, a-z, 0-9.
class AlphaStrictFilter : public Interface {
 public:
  bool Accepts(char16_t ch) const override;
  uint8_t GetCharClasses() const override { return 3; }
};

// 0-9, "-".
class IntegerFilter : public Interface {
 public:
  bool Accepts(char16_t ch) const override;
  uint8_t GetCharClasses() const override { return 2; }
};

// 0-9, a-f, A-F.
class IntegerHexaFilter : public Interface {
 public:
  bool Accepts(char16_t ch) const override;
  uint8_t GetCharClasses() const override { return 10; }
};

// 0-9, "-", ".".
class FloatFilter : public Interface {
 public:
  bool Accepts(char16_t ch) const override;
  uint8_t GetCharClasses() const override { return 6; }
};

// The one instance of a filter class the whole program shares; controls point
// at it and never delete it.
template <class F>
const F& Shared() {
  static const F instance;
  return instance;
}

}  // namespace EkCharFilter

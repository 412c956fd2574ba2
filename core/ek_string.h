// EkString, the framework's one text type, and the byte buffers through which
// text reaches codecs, files and sockets.
//
// An EkString is {data, length, flags}. With flag bit 0 set, data points at a
// static zero-terminated narrow text that the string does not own. Otherwise data
// points 8 bytes into a heap block laid out as
//
//   +0  int32  capacity of the block in bytes, header included
//   +4  int32  reference count (atomic)
//   +8  char16_t[length + 1]  UTF-16 code units and a terminating zero
//
// A block with a count of 1 may be written in place; a shared block is copied
// before it is written. Narrow bytes read as characters are sign-extended, so the
// byte 0xE9 reads as U+FFE9 in either storage form.
#pragma once

#include "core/ek_list_fwd.h"

#include <climits>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

class EkStream;
namespace EkCharFilter {
class Interface;
}

// {data, size, flags}: bit 0 set means the data is not owned.
struct EkBuffer {
  uint8_t* data = nullptr;
  int32_t size = 0;
  uint8_t flags = 0;

  EkBuffer() = default;
  EkBuffer(const EkBuffer& other);
  EkBuffer& operator=(const EkBuffer&) = delete;
  ~EkBuffer();
  void Resize(int32_t n);
  bool IsOwned() const { return (flags & 1) == 0; }
  // Sizes differ: this size minus the other's; else 0, 1 or -1 by the first
  // differing byte (unsigned).
  int32_t Compare(const EkBuffer& other) const;
};

// A reference-counted handle to an EkBuffer, copied on write.
class EkSharedBuffer {
 public:
  EkSharedBuffer();
  EkSharedBuffer(const EkSharedBuffer& other) noexcept;
  EkSharedBuffer& operator=(const EkSharedBuffer& other) noexcept;
  ~EkSharedBuffer();

  // A buffer holding a private copy of the bytes.
  static EkSharedBuffer FromBytes(const void* data, int32_t size);
  // A buffer that refers to bytes it does not own; they must outlive it.
  static EkSharedBuffer FromExternal(const void* data, int32_t size);

  const uint8_t* Data() const;
  int32_t Size() const;
  bool IsOwned() const;
  int32_t ShareCount() const;

  // Writing access: detaches a shared record first.
  uint8_t* WritableData();
  // Writing access that keeps borrowed bytes in place: detaches a shared record only.
  uint8_t* DetachedData();
  const EkBuffer& Buffer() const;
  void Resize(int32_t n);
  void Append(const void* data, int32_t size);

 private:
  struct Record;
  void Detach();
  void Release() noexcept;
  Record* rec_;
};

class EkString {
 public:
  EkString() noexcept;
  EkString(const char* literal) noexcept;  // NOLINT: wraps static narrow text without copying
  EkString(const char16_t* text);          // NOLINT: heap copy of zero-terminated UTF-16
  EkString(const char16_t* text, int32_t count);
  EkString(const EkString& other) noexcept;
  EkString(EkString&& other) noexcept;
  ~EkString();

  EkString& operator=(const EkString& other) noexcept;
  EkString& operator=(EkString&& other) noexcept;
  EkString& operator=(const char* literal) noexcept {
    AssignStaticNarrow(literal);
    return *this;
  }
  void AssignStaticNarrow(const char* literal) noexcept;
  void Copy(const EkString& other) noexcept { *this = other; }
  void Clear() noexcept;

  static EkString CopyOfNarrow(const char* text);
  static EkString CopyOfNarrow(const char* text, int32_t count);
  static EkString FromChar(char16_t ch);
  static EkString FromPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
  // UTF-8 from the operating system (file names, environment); invalid bytes become U+FFFD.
  static EkString FromUtf8(std::string_view utf8);
  // The units in a block just large enough (8-byte steps) for text that is kept
  // as it is, such as parsed values; appending grows it by the usual rule.
  static EkString Compact(const char16_t* units, int32_t count);

  // Block size in bytes for room for `units` code units, terminator included.
  static int32_t GrowCapacity(int32_t units);

  // Reading.
  int32_t Length() const { return length_; }
  bool IsEmpty() const { return length_ == 0; }
  bool IsStaticNarrow() const { return (flags_ & 1) != 0; }
  char16_t CharAt(int32_t index) const {
    return IsStaticNarrow() ? static_cast<char16_t>(static_cast<int16_t>(
                                  static_cast<signed char>(static_cast<const char*>(data_)[index])))
                            : static_cast<const char16_t*>(data_)[index];
  }
  char16_t operator[](int32_t index) const { return CharAt(index); }
  const char* NarrowData() const { return IsStaticNarrow() ? static_cast<const char*>(data_) : nullptr; }
  const char16_t* WideData() const { return IsStaticNarrow() ? nullptr : static_cast<const char16_t*>(data_); }
  int32_t BlockCapacity() const;  // bytes of the heap block, 0 for static text
  int32_t ShareCount() const;     // reference count of the heap block, 0 for static text
  bool SharesBlockWith(const EkString& other) const { return !IsStaticNarrow() && data_ == other.data_; }

  EkString Mid(int32_t index, int32_t count) const;
  int32_t IndexOf(char16_t ch, int32_t start = 0) const;
  int32_t LastIndexOf(char16_t ch, int32_t pos = INT32_MAX) const;

  // Editing; each makes the string the owner of a writable heap block first.
  void Reserve(int32_t units);
  EkString& Append(const char* text);
  EkString& Append(const EkString& text);
  EkString& Append(char16_t ch, int32_t count = 1);
  EkString& Append(const char16_t* text, int32_t count);
  EkString& AppendLineFeed() { return Append(u'\n'); }
  EkString& Insert(int32_t index, char16_t ch);
  EkString& Insert(int32_t index, const EkString& text);
  EkString& Delete(int32_t index, int32_t count);
  EkString& operator+=(const EkString& text) { return Append(text); }
  EkString& operator+=(const char* text) { return Append(text); }
  EkString& operator+=(char16_t ch) { return Append(ch); }

  // Byte buffers.
  void AssignNarrowBuffer(const EkSharedBuffer& buffer);
  void AssignWideBuffer(const EkSharedBuffer& buffer);
  static EkString FromWideBuffer(const EkSharedBuffer& buffer);
  EkSharedBuffer ToWideBuffer(bool terminate) const;
  EkSharedBuffer ToNarrow(bool terminate) const;
  EkSharedBuffer ToUtf8(bool terminate) const;
  // The ASCII codec's encoding: accents folded, then each character cut to 8 bits.
  EkSharedBuffer ToAsciiBuffer(bool terminate) const;
  // The UTF-16 units; heap text is passed as the string's own storage (not
  // owned: valid while the string is alive and unchanged).
  EkSharedBuffer GetWideBuffer(bool terminate) const;
  // The text as UTF-8 for the operating system, tests and diagnostics.
  std::string Utf8() const;
  std::u16string ToU16() const;

  // Comparison (accents folded; CompareNoCase also lowers A-Z).
  int32_t Compare(int32_t offset, const EkString& other, int32_t otherOffset, int32_t maxCount = INT32_MAX) const;
  int32_t CompareNoCase(int32_t offset, const EkString& other, int32_t otherOffset, int32_t maxCount = INT32_MAX) const;
  int32_t Compare(const EkString& other) const { return Compare(0, other, 0); }
  int32_t CompareNoCase(const EkString& other) const { return CompareNoCase(0, other, 0); }
  bool EqualsNoCase(const EkString& other) const { return CompareNoCase(other) == 0; }
  // Exact equality of the code units, whatever the storage forms.
  bool operator==(const EkString& other) const;
  bool operator==(const char* other) const { return *this == EkString(other); }
  // Case-folding hash of the hash tables: reads at most the first 16 characters.
  int32_t HashNoCase() const;

  // Search, replace, split and join (ASCII case ignored; no accent folding).
  int32_t Find(const EkString& needle, int32_t start = 0) const;
  int32_t Replace(const EkString& find, const EkString& replacement);
  // Passes repeat until one replaces nothing, at most maxPasses of them, so that
  // replacements leading back to their own search text cannot loop forever.
  int32_t ReplaceList(const EkList<EkString>& findList, const EkList<EkString>& replaceList, int32_t maxPasses = 16);
  int32_t ReplaceChar(char16_t ch, const EkString& replacement);
  EkString ToLower() const;
  void Split(char16_t separator, EkList<EkString>& list) const;
  static EkString Join(const EkList<EkString>& list, const EkString& separator);

  // Trimming and filtering, in place.
  void TrimLeft();
  void TrimRight();
  void Trim();
  void RemoveControlChars();
  int32_t RemoveLineFeeds();
  int32_t StripLineFeeds();
  void ControlCharsToSpaces();
  void Filter(const EkCharFilter::Interface& filter);

  // Path pieces ("/" and "\\" separate; a backslash wins when the last separator is sought).
  EkString FileDirectory() const;
  EkString FileName() const;
  EkString FileBaseName() const;
  EkString FileExtension() const;
  EkString PathWithoutExtension() const;
  static EkString ReplaceExtension(const EkString& path, const EkString& extension);
  static EkString CombinePath(const EkString& directory, const EkString& name);
  static EkString RelativePath(const EkString& path, const EkString& base);
  static EkString ReplaceFileName(const EkString& path, const EkString& name);

  // Number texts.
  static EkString FromInt64(int64_t value, int radix = 10, int minWidth = 0, char16_t fill = u' ');
  static EkString FromUInt64(uint64_t value, int radix = 10, int minWidth = 0, char16_t fill = u' ');
  static EkString FromInteger(int64_t value, int radix = 10, int minWidth = 0, char16_t fill = u' ') {
    return FromInt64(value, radix, minWidth, fill);
  }
  static EkString FromInt32(int32_t value, int radix = 10, int minWidth = 0, char16_t fill = u' ') {
    return FromInt64(value, radix, minWidth, fill);
  }
  static EkString FromUnsigned(uint64_t value, int radix = 10, int minWidth = 0, char16_t fill = u' ') {
    return FromUInt64(value, radix, minWidth, fill);
  }
  static EkString ToHex8(int32_t value);
  static EkString FromUInt16(uint16_t value);
  static EkString FromDouble(double value, int decimals);
  int64_t ToInteger(int radix = 10, int32_t* consumed = nullptr) const;
  double ToDouble() const;
  uint32_t ToFourCC() const;

  // Releases the string's block without touching the text; used by owners of raw storage.
  void ReleaseBuffer() noexcept;

 private:
  struct Header;
  Header* HeaderPtr() const;
  char16_t* Units() { return static_cast<char16_t*>(data_); }
  void MakeHeap(const char16_t* units, int32_t count);
  void MakeHeap(const char16_t* units, int32_t count, int32_t capacity);
  void SetEmpty() noexcept;

  void* data_;
  int32_t length_;
  uint8_t flags_;
};

EkString operator+(const EkString& left, const EkString& right);
EkString operator+(const char* left, const EkString& right);

// gtest and stream printing as UTF-8.
std::ostream& operator<<(std::ostream& os, const EkString& s);
void PrintTo(const EkString& s, std::ostream* os);

// The translation hook for fixed user-visible texts; no dictionary is installed,
// so it gives the text back.
EkString EkTranslate(const EkString& text, const EkString& context = EkString());

// A byte count as "10239 B", "10 kB", "10 MB" or "10 GB".
EkString FormatByteSize(int64_t value);

// The check text of the feedback note: the current UTC year times the multiplier
// shared with the receiving server, as a signed 32-bit decimal text.
EkString YearCheckText();
int32_t EkYearCheckMultiplier();
void EkSetYearCheckMultiplier(int32_t multiplier);

namespace EkHex {
// Writes one byte per pair of hexadecimal digits (high digit first) to stream;
// a last unpaired digit is ignored. Throws on a character that is no digit.
void Decode(const EkString& text, EkStream& stream);
}  // namespace EkHex

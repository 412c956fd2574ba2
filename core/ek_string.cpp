/*
 * Implements a string with two representations: a borrowed, zero-terminated narrow literal (flags_
 * 1), or a reference-counted heap block of UTF-16 units (flags_ 0) with a header in front of the
 * text. Copies share the block and only raise its count. Methods that edit the text in place first
 * call Reserve, which leaves the string with a wide block of its own, and only then write through
 * Units(). Lengths leave out the terminator, while Reserve and GrowCapacity count it.
 */
#include "core/ek_string.h"

#include "core/ek_checked_size.h"
#include "core/ek_memory.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ostream>

namespace {
const char kEmptyText[] = "";

// Sign-extends the byte: 'A' stays 0x0041, but 0xE9 becomes 0xFFE9. Narrow text is thus widened,
// not decoded; FromUtf8 is the way in for encoded text.
inline char16_t Widen(char c) { return static_cast<char16_t>(static_cast<int16_t>(static_cast<signed char>(c))); }
}  // namespace

// Lies directly before the text, and data_ points just past it. The capacity is the size of the
// whole block in bytes, header included, not a number of units.
struct EkString::Header {
  int32_t capacity;
  std::atomic<int32_t> refs;
};
static_assert(sizeof(std::atomic<int32_t>) == 4, "the block header is two 32-bit words");

// Valid only for a heap string; a literal has no header in front of it.
EkString::Header* EkString::HeaderPtr() const {
  return reinterpret_cast<Header*>(static_cast<char*>(data_) - sizeof(Header));
}

// Gives the block size in bytes for this many units, terminator included: two bytes each plus the
// 8-byte header, rounded up to a power of two. Six units need 20 bytes and get 32. The sum is made
// in 64 bits so that it cannot overflow before the limit is checked.
int32_t EkString::GrowCapacity(int32_t units) {
  int64_t b = 2 * static_cast<int64_t>(units) + 8;
  if (b <= 2) return static_cast<int32_t>(b);
  // The block size is a power of two held in an int32_t: 2^30 bytes at most.
  if (b > (int64_t{1} << 30)) EkMemory::OutOfMemory();
  int64_t p = 1;
  while (p < b) p <<= 1;
  return static_cast<int32_t>(p);
}

void EkString::SetEmpty() noexcept {
  data_ = const_cast<char*>(kEmptyText);
  length_ = 0;
  flags_ = 1;
}

void EkString::MakeHeap(const char16_t* units, int32_t count) {
  MakeHeap(units, count, GrowCapacity(EkMemory::CheckedSum(count, 1)));
}

// Overwrites the fields without releasing anything, so the string must not hold a block yet. cap
// must cover the header, count units and the terminator.
void EkString::MakeHeap(const char16_t* units, int32_t count, int32_t cap) {
  auto* h = static_cast<Header*>(EkMemory::Allocate(cap));
  h->capacity = cap;
  new (&h->refs) std::atomic<int32_t>(1);
  auto* text = reinterpret_cast<char16_t*>(h + 1);
  if (count > 0) std::memcpy(text, units, sizeof(char16_t) * count);
  text[count] = 0;
  data_ = text;
  length_ = count;
  flags_ = 0;
}

// For text that is not expected to grow: rounds the size up to a multiple of 8 instead of a power
// of two. Twenty units need 2 * 21 + 8 = 50 bytes and get 56, where MakeHeap alone would take 64.
EkString EkString::Compact(const char16_t* units, int32_t count) {
  EkString s;
  if (count <= 0) return s;
  const int32_t rule = GrowCapacity(EkMemory::CheckedSum(count, 1));  // refuses what no block can hold
  const int64_t exact = (2 * (int64_t{count} + 1) + 8 + 7) & ~int64_t{7};
  s.MakeHeap(units, count, exact < rule ? static_cast<int32_t>(exact) : rule);
  return s;
}

// Leaves data_ pointing at a block that may be gone, so every caller except the destructor must
// set the fields afterwards.
void EkString::ReleaseBuffer() noexcept {
  if (IsStaticNarrow()) return;
  Header* h = HeaderPtr();
  // The only holder frees without a locked decrement: no other thread can take
  // a reference to a block it does not hold.
  if (h->refs.load(std::memory_order_acquire) <= 1 || h->refs.fetch_sub(1, std::memory_order_acq_rel) <= 1)
    EkMemory::Free(h);
}

EkString::EkString() noexcept { SetEmpty(); }

// Keeps the pointer and copies nothing, so the characters must outlive this string and every copy
// that still refers to them. Use CopyOfNarrow for a temporary buffer.
EkString::EkString(const char* literal) noexcept {
  if (literal == nullptr) {
    SetEmpty();
    return;
  }
  data_ = const_cast<char*>(literal);
  length_ = static_cast<int32_t>(std::strlen(literal));
  flags_ = 1;
}

EkString::EkString(const char16_t* text) {
  if (text == nullptr) {
    SetEmpty();
    return;
  }
  int32_t n = 0;
  while (text[n] != 0) ++n;
  MakeHeap(text, n);
}

EkString::EkString(const char16_t* text, int32_t count) {
  if (text == nullptr || count <= 0) {
    SetEmpty();
    return;
  }
  MakeHeap(text, count);
}

EkString::EkString(const EkString& other) noexcept
    : data_(other.data_), length_(other.length_), flags_(other.flags_ & 1) {
  // Relaxed order is enough: the other string's own reference keeps the block alive during the
  // copy.
  if (!IsStaticNarrow()) HeaderPtr()->refs.fetch_add(1, std::memory_order_relaxed);
}

// Takes over the other string's reference without touching the count, then empties the source so
// that its destructor releases nothing.
EkString::EkString(EkString&& other) noexcept : data_(other.data_), length_(other.length_), flags_(other.flags_ & 1) {
  other.SetEmpty();
}

EkString::~EkString() { ReleaseBuffer(); }

EkString& EkString::operator=(const EkString& other) noexcept {
  // Strings that already share the same text need no change to the count.
  if (this == &other || (data_ == other.data_ && flags_ == other.flags_ && length_ == other.length_)) return *this;
  if (!other.IsStaticNarrow()) other.HeaderPtr()->refs.fetch_add(1, std::memory_order_relaxed);
  ReleaseBuffer();
  data_ = other.data_;
  length_ = other.length_;
  flags_ = other.flags_ & 1;
  return *this;
}

EkString& EkString::operator=(EkString&& other) noexcept {
  if (this == &other) return *this;
  ReleaseBuffer();
  data_ = other.data_;
  length_ = other.length_;
  flags_ = other.flags_ & 1;
  other.SetEmpty();
  return *this;
}

void EkString::AssignStaticNarrow(const char* literal) noexcept {
  ReleaseBuffer();
  if (literal == nullptr) {
    SetEmpty();
    return;
  }
  data_ = const_cast<char*>(literal);
  length_ = static_cast<int32_t>(std::strlen(literal));
  flags_ = 1;
}

void EkString::Clear() noexcept {
  ReleaseBuffer();
  SetEmpty();
}

EkString EkString::CopyOfNarrow(const char* text) {
  if (text == nullptr) return EkString();
  return CopyOfNarrow(text, static_cast<int32_t>(std::strlen(text)));
}

EkString EkString::CopyOfNarrow(const char* text, int32_t count) {
  EkString s;
  if (text == nullptr || count <= 0) return s;
  // Replaces the empty literal by a wide block of its own; Units() must not be written before
  // this.
  s.Reserve(EkMemory::CheckedSum(count, 1));
  for (int32_t i = 0; i < count; ++i) s.Units()[i] = Widen(text[i]);
  s.Units()[count] = 0;
  s.length_ = count;
  return s;
}

EkString EkString::FromChar(char16_t ch) { return EkString(&ch, 1); }

EkString EkString::FromPrintf(const char* format, ...) {
  char buffer[8192];
  va_list args;
  va_start(args, format);
  // Output beyond 8191 characters is cut off.
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  buffer[sizeof buffer - 1] = 0;
  return CopyOfNarrow(buffer);
}

// Malformed input never fails. A bad lead byte or a broken sequence gives one U+FFFD and skips a
// single byte, so decoding resumes at the very next one: E2 82 41 yields U+FFFD, U+FFFD, 'A'.
EkString EkString::FromUtf8(std::string_view in) {
  std::u16string out;
  // Enough for any input, since no byte yields more than one unit; four bytes make at most two.
  out.reserve(in.size());
  size_t i = 0;
  while (i < in.size()) {
    auto b = static_cast<unsigned char>(in[i]);
    uint32_t cp;
    int extra;
    if (b < 0x80) {
      cp = b;
      extra = 0;
    } else if ((b & 0xE0) == 0xC0) {
      cp = b & 0x1F;
      extra = 1;
    } else if ((b & 0xF0) == 0xE0) {
      cp = b & 0x0F;
      extra = 2;
    } else if ((b & 0xF8) == 0xF0) {
      cp = b & 0x07;
      extra = 3;
    } else {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      if (i + k >= in.size() || (static_cast<unsigned char>(in[i + k]) & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      // Each continuation byte adds six bits: E2 82 AC goes from 0x2 through 0x82 to 0x20AC.
      cp = (cp << 6) | (static_cast<unsigned char>(in[i + k]) & 0x3F);
    }
    if (!ok) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    i += extra + 1;
    // Values above the 16-bit range become a surrogate pair: 0x1F600 leaves 0xF600, which gives
    // 0xD83D and 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return EkString(out.data(), static_cast<int32_t>(out.size()));
}

int32_t EkString::BlockCapacity() const { return IsStaticNarrow() ? 0 : HeaderPtr()->capacity; }

int32_t EkString::ShareCount() const {
  return IsStaticNarrow() ? 0 : HeaderPtr()->refs.load(std::memory_order_relaxed);
}

// Makes the text writable with room for n units, terminator included. A literal is widened into a
// new block, a sole holder grows its block if needed, and a shared block is copied and its
// reference dropped. Pass at least length_ + 1 to keep the whole text. Earlier pointers into the
// text may be stale afterwards.
void EkString::Reserve(int32_t n) {
  if (n < 1) n = 1;
  if (IsStaticNarrow()) {
    const char* literal = static_cast<const char*>(data_);
    int32_t c = length_ < n - 1 ? length_ : n - 1;
    int32_t cap = GrowCapacity(n);
    auto* h = static_cast<Header*>(EkMemory::Allocate(cap));
    h->capacity = cap;
    new (&h->refs) std::atomic<int32_t>(1);
    auto* text = reinterpret_cast<char16_t*>(h + 1);
    for (int32_t i = 0; i < c; ++i) text[i] = Widen(literal[i]);
    text[c] = 0;
    data_ = text;
    length_ = c;
    flags_ = 0;
    return;
  }
  Header* h = HeaderPtr();
  // A count of one means no other string can see the change. The acquire pairs with the release in
  // ReleaseBuffer, so former holders have finished with the block.
  if (h->refs.load(std::memory_order_acquire) <= 1) {
    int32_t cap = GrowCapacity(n);
    if (cap > h->capacity) {
      h = static_cast<Header*>(EkMemory::Reallocate(h, cap));
      h->capacity = cap;
      // The block may have moved, so the text pointer is derived again.
      data_ = h + 1;
    }
    return;
  }
  int32_t c = length_ < n - 1 ? length_ : n - 1;
  const char16_t* old = WideData();
  int32_t cap = GrowCapacity(n);
  auto* nh = static_cast<Header*>(EkMemory::Allocate(cap));
  nh->capacity = cap;
  new (&nh->refs) std::atomic<int32_t>(1);
  auto* text = reinterpret_cast<char16_t*>(nh + 1);
  std::memcpy(text, old, sizeof(char16_t) * c);
  text[c] = 0;
  // Only now, because old points into this block and another holder may let go of it at the same
  // time.
  ReleaseBuffer();
  data_ = text;
  length_ = c;
  flags_ = 0;
}

EkString& EkString::Append(const char* text) {
  if (text == nullptr) return *this;
  const size_t length = std::strlen(text);
  if (length == 0) return *this;
  // Checked before the cast, which would otherwise turn a huge length into a wrong int32_t.
  if (length > INT32_MAX) EkMemory::OutOfMemory();
  int32_t add = static_cast<int32_t>(length);
  int32_t n = EkMemory::CheckedSum(length_, add);
  Reserve(EkMemory::CheckedSum(n, 1));
  for (int32_t i = 0; i < add; ++i) Units()[length_ + i] = Widen(text[i]);
  Units()[n] = 0;
  length_ = n;
  return *this;
}

EkString& EkString::Append(const EkString& text) {
  if (text.IsEmpty()) return *this;
  if (text.IsStaticNarrow()) return Append(text.NarrowData());
  // Reserve may move or free the block that text points into, as in s.Append(s), so the units are
  // copied out first.
  if (&text == this || SharesBlockWith(text)) {
    EkString copy(text.WideData(), text.Length());
    return Append(copy.WideData(), copy.Length());
  }
  return Append(text.WideData(), text.Length());
}

EkString& EkString::Append(char16_t ch, int32_t count) {
  if (count <= 0) return *this;
  int32_t n = EkMemory::CheckedSum(length_, count);
  Reserve(EkMemory::CheckedSum(n, 1));
  for (int32_t i = length_; i < n; ++i) Units()[i] = ch;
  Units()[n] = 0;
  length_ = n;
  return *this;
}

// text must not point into this string's own block, since Reserve may move it before the copy; the
// EkString overload takes care of that case.
EkString& EkString::Append(const char16_t* text, int32_t count) {
  if (text == nullptr || count <= 0) return *this;
  int32_t n = EkMemory::CheckedSum(length_, count);
  Reserve(EkMemory::CheckedSum(n, 1));
  std::memmove(Units() + length_, text, sizeof(char16_t) * count);
  Units()[n] = 0;
  length_ = n;
  return *this;
}

EkString& EkString::Insert(int32_t index, char16_t ch) {
  // An index outside the text is clamped, so a large one appends and a negative one inserts at the
  // front.
  if (index > length_) index = length_;
  if (index < 0) index = 0;
  int32_t n = EkMemory::CheckedSum(length_, 1);
  Reserve(EkMemory::CheckedSum(n, 1));
  // The extra unit carries the terminator along: inserting at 1 in "abc" moves 'b', 'c' and the
  // zero.
  std::memmove(Units() + index + 1, Units() + index, sizeof(char16_t) * (length_ - index + 1));
  Units()[index] = ch;
  length_ = n;
  return *this;
}

EkString& EkString::Insert(int32_t index, const EkString& text) {
  if (text.IsEmpty()) return *this;
  if (index > length_) index = length_;
  if (index < 0) index = 0;
  EkString src = text;  // keeps the text alive while this block moves
  if (src.SharesBlockWith(*this)) src = EkString(text.WideData(), text.Length());
  int32_t add = src.Length();
  int32_t n = EkMemory::CheckedSum(length_, add);
  Reserve(EkMemory::CheckedSum(n, 1));
  std::memmove(Units() + index + add, Units() + index, sizeof(char16_t) * (length_ - index + 1));
  for (int32_t i = 0; i < add; ++i) Units()[index + i] = src.CharAt(i);
  length_ = n;
  return *this;
}

EkString& EkString::Delete(int32_t index, int32_t count) {
  if (index < 0 || count < 1 || index >= length_) return *this;
  // Compared by subtraction, because index + count could overflow for a very large count.
  if (count > length_ - index) count = length_ - index;
  int32_t n = length_ - count;
  // Asks for no extra room; it gives the string its own wide block, so other holders and literals
  // stay unchanged.
  Reserve(length_ + 1);
  // Closes the gap, terminator included: deleting 2 units at 1 in "abcdef" moves "def" and its
  // zero down to index 1.
  std::memmove(Units() + index, Units() + index + count, sizeof(char16_t) * (length_ - index - count + 1));
  length_ = n;
  // An empty result gives its block back and returns to the static empty text.
  if (n == 0) Clear();
  return *this;
}

EkString EkString::Mid(int32_t index, int32_t count) const {
  if (index < 0 || count < 0 || index >= length_) return EkString();
  if (count > length_ - index) count = length_ - index;
  if (count == 0) return EkString();
  // The whole text can share the block. A true part is copied, because a heap string's data_ must
  // sit right behind a header.
  if (index == 0 && count == length_) return *this;
  if (IsStaticNarrow()) return CopyOfNarrow(NarrowData() + index, count);
  return EkString(WideData() + index, count);
}

int32_t EkString::IndexOf(char16_t ch, int32_t start) const {
  if (start < 0) start = 0;
  if (IsStaticNarrow()) {
    for (int32_t i = start; i < length_; ++i)
      if (CharAt(i) == ch) return i;
    return -1;
  }
  // One representation per loop, so the wide one is a plain scan.
  const char16_t* units = WideData();
  for (int32_t i = start; i < length_; ++i)
    if (units[i] == ch) return i;
  return -1;
}

int32_t EkString::LastIndexOf(char16_t ch, int32_t pos) const {
  if (pos < 0) return -1;
  // For an empty string this makes pos -1, so the loop does not run.
  if (pos > length_ - 1) pos = length_ - 1;
  for (int32_t i = pos; i >= 0; --i)
    if (CharAt(i) == ch) return i;
  return -1;
}

bool EkString::operator==(const EkString& other) const {
  if (length_ != other.length_) return false;
  if (data_ == other.data_ && flags_ == other.flags_) return true;
  // Compares through CharAt, so a literal and a heap string with the same text are equal.
  for (int32_t i = 0; i < length_; ++i)
    if (CharAt(i) != other.CharAt(i)) return false;
  return true;
}

EkString operator+(const EkString& left, const EkString& right) {
  // Shares the left block at first; Append then moves r to a block of its own, leaving left as it
  // was.
  EkString r = left;
  r.Append(right);
  return r;
}

EkString operator+(const char* left, const EkString& right) {
  // Borrows left until Append copies it. With an empty right nothing is appended, and the result
  // still refers to the caller's characters.
  EkString r(left);
  r.Append(right);
  return r;
}

// ---- byte buffers ----------------------------------------------------------

void EkString::AssignNarrowBuffer(const EkSharedBuffer& buffer) {
  const auto* bytes = buffer.Data();
  // Ends at the first zero byte or at the buffer's end, so the bytes need no terminator.
  int32_t n = 0;
  while (n < buffer.Size() && bytes[n] != 0) ++n;
  *this = CopyOfNarrow(reinterpret_cast<const char*>(bytes), n);
}

void EkString::AssignWideBuffer(const EkSharedBuffer& buffer) {
  // An odd last byte is ignored.
  int32_t units = buffer.Size() / 2;
  std::u16string text;
  for (int32_t i = 0; i < units; ++i) {
    // Puts the low byte first whatever the machine's byte order: 41 00 is 'A'.
    char16_t u = static_cast<char16_t>(buffer.Data()[2 * i] | (buffer.Data()[2 * i + 1] << 8));
    if (u == 0) break;
    text.push_back(u);
  }
  *this = EkString(text.data(), static_cast<int32_t>(text.size()));
}

EkString EkString::FromWideBuffer(const EkSharedBuffer& buffer) {
  EkString s;
  s.AssignWideBuffer(buffer);
  return s;
}

EkSharedBuffer EkString::ToWideBuffer(bool terminate) const {
  EkSharedBuffer b;
  // The optional terminator is one zero unit, two bytes: "ab" takes 4 bytes, or 6 with it.
  b.Resize(length_ * 2 + (terminate ? 2 : 0));
  uint8_t* out = b.WritableData();
  for (int32_t i = 0; i < length_; ++i) {
    char16_t c = CharAt(i);
    out[2 * i] = static_cast<uint8_t>(c & 0xFF);
    out[2 * i + 1] = static_cast<uint8_t>(c >> 8);
  }
  if (terminate) out[2 * length_] = out[2 * length_ + 1] = 0;
  return b;
}

std::u16string EkString::ToU16() const {
  std::u16string s;
  s.reserve(length_);
  for (int32_t i = 0; i < length_; ++i) s.push_back(CharAt(i));
  return s;
}

std::string EkString::Utf8() const {
  // ASCII text, the common case of paths and names, is copied unit by unit.
  if (const char16_t* wide = WideData()) {
    const int32_t n = Length();
    std::string ascii(static_cast<size_t>(n), '\0');
    int32_t i = 0;
    for (; i < n && wide[i] < 0x80; ++i) ascii[static_cast<size_t>(i)] = static_cast<char>(wide[i]);
    // If the scan stopped early, the partial copy is dropped and ToUtf8 converts the text from the
    // start.
    if (i == n) return ascii;
  }
  EkSharedBuffer bytes = ToUtf8(false);
  return std::string(reinterpret_cast<const char*>(bytes.Data()), static_cast<size_t>(bytes.Size()));
}

std::ostream& operator<<(std::ostream& os, const EkString& s) { return os << s.Utf8(); }

void PrintTo(const EkString& s, std::ostream* os) { *os << '"' << s.Utf8() << '"'; }

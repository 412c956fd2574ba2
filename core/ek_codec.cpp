/*
 * Converts between UTF-16 text and encoded bytes, as whole buffers or line by line through the
 * buffered records. The single-byte codecs share loops that take a byte-to-character map, UTF-8
 * has one decoder and one encoder fed by callbacks, and UTF-16 leaves whole buffers to EkString.
 * FindCodec folds the name and builds the code-page registry on first need; a page's encode index
 * waits for its first encoding. Headers bypass the buffered records, so they come before any
 * buffered reading or writing. Written bytes may stay pending until WritePending or Flush.
 */
#include "core/ek_codec.h"

#include "core/ek_char.h"
#include "core/ek_char_list.h"
#include "core/ek_exception.h"
#include "core/ek_formatter.h"
#include "core/ek_memory.h"

#include <algorithm>
#include <emmintrin.h>
#include <mutex>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------
// Buffered records

bool EkBufferedReader::Refill() {
  // When nothing more comes, the bytes held stay as they are (all read).
  position = count;
  if (source == nullptr || buffer.size <= 0) return false;
  int32_t n = source->ReadBytes(buffer.data, buffer.size);
  if (n <= 0) return false;
  ++refills;
  position = 0;
  count = n;
  return true;
}

void EkBufferedWriter::WritePending() {
  if (target != nullptr && count > 0) {
    int32_t n = count;
    // Cleared before the call: if WriteBytes throws, these bytes are not sent a second time by a
    // later Flush.
    count = 0;
    target->WriteBytes(buffer.data, n);
  }
}

// Ends the writer's use of its buffer: with size 0 a later Put finds no room and drops its byte.
// Memory that is not owned is only let go, not freed here.
void EkBufferedWriter::Flush() {
  WritePending();
  if (buffer.IsOwned() && buffer.data != nullptr) EkMemory::Free(buffer.data);
  buffer.data = nullptr;
  buffer.size = 0;
  count = 0;
}

namespace EkEncoding {

void SourceExhausted() { throw EkException(EkString(), EkTranslate("No more data in source stream."), EkErrStream); }

void Codec::ReadHeader(ByteSource&) const {}
void Codec::WriteHeader(ByteSink&) const {}

// The line feed passes through the codec's own WriteText, so it gets the encoding's width: 0A in
// UTF-8, 0A 00 in UTF-16.
void Codec::WriteLine(EkBufferedWriter& writer, const EkString& text) const {
  WriteText(writer, text);
  WriteText(writer, EkString("\n"));
}

namespace {

// Bytes from 0x80 up land at U+FF80..U+FFFF: 0xE9 becomes U+FFE9. The low byte is kept, so
// ASCIICodec::WriteText, which masks with 0xFF, gives the same byte back.
char16_t SignExtend(uint8_t b) { return static_cast<char16_t>(static_cast<int16_t>(static_cast<int8_t>(b))); }

// Collects one line: carriage returns are skipped, a line feed or zero ends the
// line; characters are staged 64 at a time.
class LineBuilder {
 public:
  explicit LineBuilder(EkString& line) : line_(line) { line_.Clear(); }
  // False when the character ended the line.
  bool Add(char16_t c) {
    if (c == u'\r') return true;
    if (c == u'\n' || c == 0) return false;
    // Unstages before storing, so the 65th character cannot write past the array. Up to 64
    // characters stay staged until Finish, so a line is incomplete without that call.
    if (staged_ == 64) Unstage();
    stage_[staged_++] = c;
    return true;
  }
  // The line is complete (true), or the data ended: true when something was read.
  bool Finish(bool lineEnded) {
    Unstage();
    return lineEnded || !line_.IsEmpty();
  }

 private:
  void Unstage() {
    if (staged_ > 0) line_.Append(stage_, staged_);
    staged_ = 0;
  }
  EkString& line_;
  char16_t stage_[64];
  int32_t staged_ = 0;
};

// Bytes of a growing encode result; sized for the worst case up front.
class ByteBuilder {
 public:
  explicit ByteBuilder(int64_t capacity) {
    if (capacity > INT32_MAX) capacity = INT32_MAX;
    buffer_.Resize(static_cast<int32_t>(capacity));
    data_ = buffer_.WritableData();
  }
  // No bounds check: the capacity given to the constructor must cover every byte put, including
  // the zeros Finish adds.
  void Put(uint8_t b) { data_[n_++] = b; }
  EkSharedBuffer Finish(bool terminate, int32_t zeroBytes) {
    if (terminate)
      for (int32_t i = 0; i < zeroBytes; ++i) data_[n_++] = 0;
    buffer_.Resize(n_);
    return buffer_;
  }

 private:
  EkSharedBuffer buffer_;
  uint8_t* data_ = nullptr;
  int32_t n_ = 0;
};

// UTF-8 decoding. next() gives a byte or -1; emit(c) returns false to stop.
// Returns true when emit stopped the loop, false when the bytes ran out.
template <class Next, class Emit>
bool DecodeUtf8(Next next, Emit emit) {
  // expected counts the continuation bytes still due and value gathers their bits, six per byte.
  // For E2 82 AC, E2 gives value 2 and expected 2, 82 makes the value 0x82, and AC makes it
  // 0x20AC.
  int expected = 0;
  uint32_t value = 0;
  for (;;) {
    int b = next();
    if (b < 0) return false;  // a sequence still open is dropped
    if (expected == 0) {
      if (b < 0x80) {
        if (!emit(static_cast<char16_t>(b))) return true;
      } else if ((b & 0xE0) == 0xC0) {
        value = b & 0x1F;
        expected = 1;
      } else if ((b & 0xF0) == 0xE0) {
        value = b & 0x0F;
        expected = 2;
      } else if ((b & 0xF8) == 0xF0) {
        value = b & 0x07;
        expected = 3;
      }
      // a stray continuation byte or 11111xxx is dropped
      continue;
    }
    if ((b & 0xC0) != 0x80) {
      // broken sequence: U+0001 in its place, the byte is dropped
      expected = 0;
      if (!emit(u'\x01')) return true;
      continue;
    }
    value = (value << 6) | static_cast<uint32_t>(b & 0x3F);
    if (--expected > 0) continue;
    if (value < 0x10000) {
      // Dropped at every position, not just at the start, so a byte order mark EF BB BF leaves no
      // character.
      if (value == 0xFEFF) continue;
      if (!emit(static_cast<char16_t>(value))) return true;
    } else {
      // Splits into a surrogate pair: U+1F600 gives v = 0xF600, v / 1024 = 0x3D and v % 1024 =
      // 0x200, hence D83D DE00.
      uint32_t v = value - 0x10000;
      if (!emit(static_cast<char16_t>(v / 1024 + 0xD800))) return true;
      if (!emit(static_cast<char16_t>(v % 1024 + 0xDC00))) return true;
    }
  }
}

// UTF-8 encoding of the text's units through put(byte).
template <class Put>
void EncodeUtf8(const EkString& text, Put put) {
  int32_t n = text.Length();
  for (int32_t i = 0; i < n; ++i) {
    uint32_t u = text[i];
    uint32_t cp = u;
    if (u >= 0xDC00 && u <= 0xDFFF) continue;  // low surrogate without a high one
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 1 >= n) continue;  // high surrogate at the very end
      uint32_t low = text[++i];
      if (low < 0xDC00 || low > 0xDFFF) continue;  // both units are dropped
      // D83D DE00 gives 0x10000 + 0x3D * 1024 + 0x200 = 0x1F600, which leaves below as F0 9F 98
      // 80.
      cp = 0x10000 + (u - 0xD800) * 1024 + (low - 0xDC00);
    }
    if (cp < 0x80) {
      put(static_cast<uint8_t>(cp));
    } else if (cp < 0x800) {
      put(static_cast<uint8_t>(0xC0 | (cp >> 6)));
      put(static_cast<uint8_t>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      put(static_cast<uint8_t>(0xE0 | (cp >> 12)));
      put(static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F)));
      put(static_cast<uint8_t>(0x80 | (cp & 0x3F)));
    } else if (cp >= 0x10FE01 && cp <= 0x10FEFF) {
      // A code point in this range leaves as its low eight bits alone, not as a four-byte
      // sequence: U+10FE41 gives the single byte 41.
      put(static_cast<uint8_t>(cp & 0xFF));
    } else {
      put(static_cast<uint8_t>(0xF0 | (cp >> 18)));
      put(static_cast<uint8_t>(0x80 | ((cp >> 12) & 0x3F)));
      put(static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F)));
      put(static_cast<uint8_t>(0x80 | (cp & 0x3F)));
    }
  }
}

// Byte-per-character decoding through a map function, for ASCII and the tables.
template <class Map>
EkString DecodeBytes(const EkSharedBuffer& bytes, Map map) {
  // Text ends at the first zero byte or at the buffer's end, so a terminated and an unterminated
  // buffer decode alike.
  const uint8_t* data = bytes.Data();
  int32_t n = 0;
  while (n < bytes.Size() && data[n] != 0) ++n;
  EkString text;
  text.Reserve(n + 1);
  char16_t chunk[256];
  for (int32_t i = 0; i < n;) {
    int32_t k = std::min<int32_t>(n - i, 256);
    for (int32_t j = 0; j < k; ++j) chunk[j] = map(data[i + j]);
    text.Append(chunk, k);
    i += k;
  }
  return text;
}

// The line-end test sees the mapped character, not the byte; map must therefore keep 0x0A, 0x0D
// and 0 as they are, as SignExtend and ToChar do.
template <class Map>
bool ReadBytesAsLine(EkBufferedReader& reader, EkString& line, Map map) {
  LineBuilder builder(line);
  for (;;) {
    int b = reader.NextByte();
    if (b < 0) return builder.Finish(false);
    if (!builder.Add(map(static_cast<uint8_t>(b)))) return builder.Finish(true);
  }
}

class ASCIICodec final : public Codec {
 public:
  EkString GetName() const override { return "ascii"; }
  EkString Decode(const EkSharedBuffer& bytes) const override { return DecodeBytes(bytes, SignExtend); }
  EkSharedBuffer Encode(const EkString& text, bool terminate) const override {
    int32_t n = text.Length();
    ByteBuilder out(static_cast<int64_t>(n) + 1);
    for (int32_t i = 0; i < n; ++i) out.Put(static_cast<uint8_t>(EkChar::FoldAccent(text[i]) & 0xFF));
    return out.Finish(terminate, 1);
  }
  bool ReadText(EkBufferedReader& reader, EkString& line) const override {
    return ReadBytesAsLine(reader, line, SignExtend);
  }
  // No folding here, unlike Encode: each unit leaves as its low byte, so U+00E9 goes out as E9.
  void WriteText(EkBufferedWriter& writer, const EkString& text) const override {
    for (int32_t i = 0; i < text.Length(); ++i) writer.Put(static_cast<uint8_t>(text[i] & 0xFF));
  }
};

class UTF8Codec final : public Codec {
 public:
  EkString GetName() const override { return "utf8"; }
  EkString Decode(const EkSharedBuffer& bytes) const override {
    const uint8_t* data = bytes.Data();
    int32_t size = bytes.Size(), i = 0;
    EkString text;
    text.Reserve(size + 1);
    std::u16string units;
    // No sequence gives more units than it has bytes (four bytes give two units), so this
    // reservation is never exceeded.
    units.reserve(static_cast<size_t>(size));
    DecodeUtf8([&] { return i < size ? static_cast<int>(data[i++]) : -1; },
               [&](char16_t c) {
                 if (c == 0) return false;
                 units.push_back(c);
                 return true;
               });
    text.Append(units.data(), static_cast<int32_t>(units.size()));
    return text;
  }
  EkSharedBuffer Encode(const EkString& text, bool terminate) const override {
    // Worst case is three bytes per unit: a surrogate pair takes four bytes for two units.
    ByteBuilder out(3 * static_cast<int64_t>(text.Length()) + 1);
    EncodeUtf8(text, [&](uint8_t b) { out.Put(b); });
    return out.Finish(terminate, 1);
  }
  bool ReadText(EkBufferedReader& reader, EkString& line) const override {
    LineBuilder builder(line);
    bool ended = DecodeUtf8([&] { return reader.NextByte(); }, [&](char16_t c) { return builder.Add(c); });
    return builder.Finish(ended);
  }
  // Runs of ASCII go straight into the buffer; from the first other unit on,
  // the general encoder takes the rest.
  void WriteText(EkBufferedWriter& writer, const EkString& text) const override {
    const int32_t n = text.Length();
    int32_t i = 0;
    while (i < n) {
      if (writer.count >= writer.buffer.size) {
        writer.WritePending();
        // Still full means no target or a buffer of size 0. The loop ends, and the general
        // encoder's Put then drops the bytes.
        if (writer.count >= writer.buffer.size) break;
      }
      // One pass stops at the end of the text or of the free space: with 20 units left and 6 bytes
      // free it takes at most 6, and the next pass writes the buffer out first.
      const int32_t end = std::min(n, i + (writer.buffer.size - writer.count));
      uint8_t* out = writer.buffer.data + writer.count;
      int32_t j = i;
      if (const char16_t* wide = text.WideData()) {
        // Eight units at a time while all are ASCII, then one by one.
        for (; j + 8 <= end; j += 8, out += 8) {
          const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(wide + j));
          // A unit below 0x80 has none of the bits in 0xFF80. The compare gives each such unit two
          // set mask bits, so 0xFFFF means all eight are ASCII.
          const __m128i high = _mm_and_si128(units, _mm_set1_epi16(static_cast<int16_t>(0xFF80)));
          if (_mm_movemask_epi8(_mm_cmpeq_epi16(high, _mm_setzero_si128())) != 0xFFFF) break;
          // Stores the low eight bytes only, so nothing is written past the room that j + 8 <= end
          // has checked.
          _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(units, units));
        }
        for (; j < end && wide[j] < 0x80; ++j) *out++ = static_cast<uint8_t>(wide[j]);
      } else {
        for (char16_t c; j < end && (c = text.CharAt(j)) < 0x80; ++j) *out++ = static_cast<uint8_t>(c);
      }
      writer.count += j - i;
      i = j;
      if (j < end) break;
    }
    // Cutting at i cannot split a surrogate pair, since every unit before i is below 0x80.
    if (i < n) EncodeUtf8(i == 0 ? text : text.Mid(i, n - i), [&](uint8_t b) { writer.Put(b); });
  }
};

class UTF16Codec final : public Codec {
 public:
  EkString GetName() const override { return "utf16"; }
  EkString Decode(const EkSharedBuffer& bytes) const override { return EkString::FromWideBuffer(bytes); }
  EkSharedBuffer Encode(const EkString& text, bool terminate) const override { return text.ToWideBuffer(terminate); }
  void ReadHeader(ByteSource& source) const override {
    uint8_t first = 0, second = 0;
    // Read byte by byte, because ReadBytes may deliver fewer than asked. The bytes come from the
    // source itself, so this has to precede the first Refill of a reader on it.
    if (source.ReadBytes(&first, 1) < 1 || source.ReadBytes(&second, 1) < 1)
      throw EkException(EkString(), EkTranslate("Could not read required data from stream."), EkErrStream);
    if (first != 0xFF || second != 0xFE) throw EkException(EkString(), "Invalid UTF8 header.", EkErrGeneral);
  }
  void WriteHeader(ByteSink& sink) const override {
    const uint8_t ff = 0xFF, fe = 0xFE;
    sink.WriteBytes(&ff, 1);
    sink.WriteBytes(&fe, 1);
  }
  bool ReadText(EkBufferedReader& reader, EkString& line) const override {
    LineBuilder builder(line);
    for (;;) {
      int lo = reader.NextByte();
      int hi = lo < 0 ? -1 : reader.NextByte();
      if (hi < 0) return builder.Finish(false);  // an odd last byte is dropped
      if (!builder.Add(static_cast<char16_t>(lo | (hi << 8)))) return builder.Finish(true);
    }
  }
  void WriteText(EkBufferedWriter& writer, const EkString& text) const override {
    for (int32_t i = 0; i < text.Length(); ++i) {
      // Makes room for both bytes of the unit, so that with a buffer of two bytes or more a unit
      // is not split between two WriteBytes calls.
      if (writer.buffer.size - writer.count < 2) writer.WritePending();
      char16_t u = text[i];
      writer.Put(static_cast<uint8_t>(u & 0xFF));
      writer.Put(static_cast<uint8_t>(u >> 8));
    }
  }
};

// The encoding index of one code page: 32 buckets by code point AND 31.
struct EncodeIndex {
  std::once_flag built;
  EkCharList<uint8_t> buckets[32];
  int32_t entryCount = 0;
};

class TableCodec final : public Codec {
 public:
  // Must run before any other method: page_ and index_ are null until then. Both are borrowed and
  // have to outlive the codec.
  void Bind(const EkCodePageData* page, EncodeIndex* index) {
    page_ = page;
    index_ = index;
  }
  EkString GetName() const override { return page_->names[0]; }
  EkString Decode(const EkSharedBuffer& bytes) const override {
    return DecodeBytes(bytes, [this](uint8_t b) { return ToChar(b); });
  }
  EkSharedBuffer Encode(const EkString& text, bool terminate) const override {
    BuildEncodeIndex();
    ByteBuilder out(static_cast<int64_t>(text.Length()) + 1);
    for (int32_t i = 0; i < text.Length(); ++i) {
      int b = ToByte(text[i]);
      if (b >= 0) out.Put(static_cast<uint8_t>(b));
    }
    return out.Finish(terminate, 1);
  }
  bool ReadText(EkBufferedReader& reader, EkString& line) const override {
    return ReadBytesAsLine(reader, line, [this](uint8_t b) { return ToChar(b); });
  }
  void WriteText(EkBufferedWriter& writer, const EkString& text) const override {
    BuildEncodeIndex();
    for (int32_t i = 0; i < text.Length(); ++i) {
      int b = ToByte(text[i]);
      if (b >= 0) writer.Put(static_cast<uint8_t>(b));
    }
  }

 private:
  char16_t ToChar(uint8_t b) const { return b < 0x80 ? static_cast<char16_t>(b) : page_->codePoints[b - 0x80]; }
  // The byte of a character, or -1 when the page has none.
  int ToByte(char16_t c) const {
    if (c < 0x80) return c;
    const EkCharList<uint8_t>& bucket = index_->buckets[c & 31];
    int32_t at = bucket.Find(c);
    return at < 0 ? -1 : bucket[at].value;
  }
  // Filled once, on first use for encoding.
  void BuildEncodeIndex() const {
    // Threads that meet here wait until the buckets are full; afterwards the buckets are only
    // read, so ToByte needs no lock as long as this call comes first.
    std::call_once(index_->built, [this] {
      for (int i = 0; i < 128; ++i) {
        uint16_t c = page_->codePoints[i];
        // i = 0x20 is byte 0xA0. Undefined bytes share the code point U+FFFD and all land in
        // bucket 29, where Find may return any one of them.
        index_->buckets[c & 31].InsertSorted({c, static_cast<uint8_t>(0x80 + i)});
        ++index_->entryCount;
      }
    });
  }

  const EkCodePageData* page_ = nullptr;
  EncodeIndex* index_ = nullptr;
};

// Names compare without regard to ASCII case and accents.
std::u16string FoldName(const EkString& name) {
  std::u16string key;
  key.reserve(static_cast<size_t>(name.Length()));
  for (int32_t i = 0; i < name.Length(); ++i) {
    char16_t c = EkChar::FoldAccent(name[i]);
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    key.push_back(c);
  }
  return key;
}

struct NamedCodec {
  std::u16string key;
  const Codec* codec;
};

// The code-page codecs and their name table, built on the first lookup.
struct CodePageRegistry {
  // Codecs hold pointers into indexes, and names holds pointers into codecs. Both vectors get
  // their full size in the constructor and must not grow later, or these pointers would dangle.
  std::vector<TableCodec> codecs;
  std::vector<EncodeIndex> indexes;
  std::vector<NamedCodec> names;  // sorted by key

  CodePageRegistry() : codecs(static_cast<size_t>(kEkCodePageCount)), indexes(static_cast<size_t>(kEkCodePageCount)) {
    for (int32_t k = 0; k < kEkCodePageCount; ++k) {
      codecs[k].Bind(&kEkCodePages[k], &indexes[k]);
      for (const char* name : kEkCodePages[k].names) {
        if (name == nullptr) break;
        // Keys are folded exactly as FindCodec folds its argument; otherwise the exact comparison
        // there would miss.
        std::u16string key = FoldName(EkString(name));
        auto at = std::lower_bound(names.begin(), names.end(), key,
                                   [](const NamedCodec& e, const std::u16string& k2) { return e.key < k2; });
        if (at != names.end() && at->key == key)
          at->codec = &codecs[k];  // a name inserted again replaces the earlier entry
        else
          names.insert(at, {key, &codecs[k]});
      }
    }
  }
};

const CodePageRegistry& Registry() {
  static const CodePageRegistry* registry = new CodePageRegistry;  // lives for the whole run
  return *registry;
}

bool IsName(const std::u16string& key, const char16_t* a, const char16_t* b) { return key == a || key == b; }

}  // namespace

const Codec& ASCII() {
  static const ASCIICodec codec;
  return codec;
}

const Codec& UTF8() {
  static const UTF8Codec codec;
  return codec;
}

const Codec& UTF16() {
  static const UTF16Codec codec;
  return codec;
}

const Codec& FindCodec(const EkString& name) {
  if (name.IsEmpty()) return ASCII();
  std::u16string key = FoldName(name);
  // Tested before the registry, so these names do not build it and win over a code page of the
  // same name.
  if (IsName(key, u"utf8", u"utf-8")) return UTF8();
  if (IsName(key, u"utf16", u"utf-16")) return UTF16();
  const CodePageRegistry& registry = Registry();
  auto at = std::lower_bound(registry.names.begin(), registry.names.end(), key,
                             [](const NamedCodec& e, const std::u16string& k) { return e.key < k; });
  if (at != registry.names.end() && at->key == key) return *at->codec;
  throw EkException(EkString(), EkFormat("No codec found for encoding {0}.", name), EkErrGeneral);
}

}  // namespace EkEncoding

// ---------------------------------------------------------------------------
// String conversions that go through the codecs

EkSharedBuffer EkString::ToAsciiBuffer(bool terminate) const { return EkEncoding::ASCII().Encode(*this, terminate); }

EkSharedBuffer EkString::GetWideBuffer(bool terminate) const {
  if (IsStaticNarrow()) return ToWideBuffer(terminate);
  // Sizes are in bytes, two per unit: length 3 with terminate gives 8. The terminated size counts
  // on a zero unit after the last character of WideData.
  return EkSharedBuffer::FromExternal(WideData(), (length_ + (terminate ? 1 : 0)) * 2);
}

// The scanners of the markup state, the entity table and the XML parser.
#include "core/ek_codec.h"
#include "core/ek_exception.h"
#include "core/ek_formatter.h"
#include "streams/ek_clipboard.h"
#include "streams/ek_compress_stream.h"
#include "streams/ek_memory_stream.h"
#include "streams/ek_ml_parser.h"
#include "streams/ek_text_io.h"
#include "streams/ek_xml_item.h"

#include <algorithm>
#include <emmintrin.h>
#include <cstring>
#include <vector>

// ---- state -----------------------------------------------------------------
//
// The line is always held as UTF-16 units (a literal given to the text form is
// widened once), so the scanners walk a plain pointer. Tokens and values are
// built straight from the line; short ones are shared through a small cache, so
// the names and words a document repeats take one block each.

EkMLParserState::EkMLParserState(EkTextReader* r) : reader(r) { SetCharClasses(); }

EkMLParserState::EkMLParserState(const EkString& text) : reader(nullptr), line(text) {
  if (line.IsStaticNarrow() && !line.IsEmpty()) line.Reserve(line.Length() + 1);
  SetCharClasses();
}

void EkMLParserState::SetCharClasses(const char* extraSeparators, const char* specials) {
  for (int c = 0; c < 256; ++c) classes[c] = c <= 32 ? 1 : 0;
  for (const char* p = extraSeparators; *p != 0; ++p) classes[static_cast<uint8_t>(*p)] = 1;
  for (const char* p = specials; *p != 0; ++p) classes[static_cast<uint8_t>(*p)] = 2;
}

void EkMLParserState::Fail(const char* reason) {
  throw EkException(EkString(), EkTranslate("Invalid file contents. ") + EkTranslate(reason), EkErrStream);
}

EkString EkMLParserState::Share(const char16_t* units, int32_t count) {
  if (count <= 0) return EkString();
  if (count > kSharedPieceLength) return EkString::Compact(units, count);
  // Four units at a time: the slot only has to spread the pieces.
  uint64_t hash = static_cast<uint64_t>(count) * 0x9E3779B97F4A7C15u;
  int32_t i = 0;
  for (; i + 4 <= count; i += 4) {
    uint64_t word;
    std::memcpy(&word, units + i, sizeof word);
    hash = (hash ^ word) * 0x100000001B3u;
    hash ^= hash >> 29;
  }
  for (; i < count; ++i) hash = (hash ^ units[i]) * 0x100000001B3u;
  const size_t k = (hash ^ (hash >> 32)) % kSharedPieces;
  hash |= 1;
  EkString& slot = shared_[k];
  if (heldHash_[k] == hash && slot.Length() == count &&
      std::memcmp(slot.WideData(), units, sizeof(char16_t) * count) == 0)
    return slot;
  if (seenHash_[k] != hash) {
    seenHash_[k] = hash;
    return EkString::Compact(units, count);
  }
  slot = EkString::Compact(units, count);
  heldHash_[k] = hash;
  return slot;
}

bool EkMLParserState::Fill(bool skipBlanks) {
  if (position < line.Length()) return true;
  if (reader != nullptr) {
    ++lineNumber;  // an error while reading names the line being read
    if (reader->ReadLine(line, skipBlanks)) {
      position = 0;
      return true;
    }
    --lineNumber;
  }
  line.Clear();
  position = 0;
  endOfData = true;
  return false;
}

char16_t EkMLParserState::NextSpecial() {
  for (;;) {
    if (!Fill()) return 0;
    const char16_t* u = line.WideData();
    const int32_t n = line.Length();
    while (position < n) {
      char16_t c = u[position];
      int k = Class(c);
      if (k == 0) return 0;
      ++position;
      if (k == 2) return c;
    }
  }
}

char16_t EkMLParserState::NextNonSpace() {
  for (;;) {
    if (!Fill()) return 0;
    const char16_t* u = line.WideData();
    const int32_t n = line.Length();
    while (position < n) {
      char16_t c = u[position++];
      if (c > 32) return c;
    }
  }
}

bool EkMLParserState::ReadTokenUnits(const char16_t*& units, int32_t& count) {
  for (;;) {
    if (!Fill()) return false;
    const char16_t* u = line.WideData();
    const int32_t n = line.Length();
    while (position < n && Class(u[position]) == 1) ++position;
    if (position >= n) continue;
    units = u + position;
    // A special character is the token, and stays to be read.
    if (Class(u[position]) == 2) {
      count = 1;
      return true;
    }
    int32_t start = position;
    while (position < n && Class(u[position]) == 0) ++position;
    textHasReferences = true;
    count = position - start;
    if (position >= n || Class(u[position]) == 1) ++position;
    return true;
  }
}

EkString EkMLParserState::ReadToken() {
  const char16_t* units = nullptr;
  int32_t count = 0;
  if (!ReadTokenUnits(units, count)) return EkString();
  if (count == 1 && Class(units[0]) == 2) return EkString::FromChar(units[0]);
  return Share(units, count);
}

namespace {

// The index of the first delimiter from u[i] (n when none), or with kBlank of
// the first unit of 32 or below too; sets references when it passes "&" or the
// own escape's character.
template <bool kBlank>
int32_t ScanTo(const char16_t* u, int32_t i, int32_t n, char16_t delimiter, bool& references) {
  const __m128i blank = _mm_set1_epi16(32);
  const __m128i stop = _mm_set1_epi16(static_cast<int16_t>(delimiter));
  const __m128i amp = _mm_set1_epi16(u'&');
  const __m128i own = _mm_set1_epi16(static_cast<int16_t>(kXmlOwnEscape));
  for (; i + 8 <= n; i += 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + i));
    __m128i ends = _mm_cmpeq_epi16(v, stop);
    if constexpr (kBlank) ends = _mm_or_si128(ends, _mm_cmpeq_epi16(_mm_subs_epu16(v, blank), _mm_setzero_si128()));
    const int end = _mm_movemask_epi8(ends);
    const int marks = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(v, amp), _mm_cmpeq_epi16(v, own)));
    if (end != 0) {
      const int at = __builtin_ctz(static_cast<unsigned>(end)) / 2;
      if ((marks & ((1 << (2 * at)) - 1)) != 0) references = true;
      return i + at;
    }
    if (marks != 0) references = true;
  }
  for (; i < n && (!kBlank || u[i] > 32) && u[i] != delimiter; ++i)
    if (u[i] == u'&' || u[i] == kXmlOwnEscape) references = true;
  return i;
}

}  // namespace

EkString EkMLParserState::Normalised(char16_t delimiter, bool failAtEnd) {
  // Words are joined by one space; a stretch of the line that already has that
  // form is taken whole.
  EkString result;
  textHasReferences = false;
  for (;;) {
    bool skipped = false;
    for (;;) {
      // Texts are trimmed and blank runs folded: blanks that begin a line count
      // for nothing, unless they would be the space before the first word.
      if (!Fill(trimText)) {
        if (failAtEnd) Fail("No ending delimiter found.");
        return result;
      }
      const char16_t* u = line.WideData();
      const int32_t n = line.Length();
      if (n == 0) {
        // An empty line reads as its terminating zero: a separator.
        ++position;
        skipped = true;
        continue;
      }
      while (position < n && u[position] <= 32) {
        ++position;
        skipped = true;
      }
      if (position < n) break;
    }
    const char16_t* u = line.WideData();
    const int32_t n = line.Length();
    if (u[position] == delimiter) {
      ++position;
      if (skipped && !trimText) result.Append(u' ');
      return result;
    }
    if (!result.IsEmpty() || (skipped && !trimText)) result.Append(u' ');
    int32_t start = position;
    for (;;) {
      position = ScanTo<true>(u, position, n, delimiter, textHasReferences);
      // One plain space between two words stays in the stretch.
      if (position + 1 < n && u[position] == u' ' && u[position + 1] > 32 && u[position + 1] != delimiter) {
        ++position;
        continue;
      }
      break;
    }
    if (result.IsEmpty() && start == 0 && position == n && n > kSharedPieceLength && reader != nullptr) {
      // A long text that is the whole line: the line's block becomes the text.
      result = std::move(line);
      line = EkString();
      position = 0;
      continue;
    }
    if (result.IsEmpty())
      result = Share(u + start, position - start);
    else
      result.Append(u + start, position - start);
    if (position < n && u[position] == delimiter) {
      ++position;
      return result;
    }
  }
}

EkString EkMLParserState::ReadTextUntil(char16_t delimiter) { return Normalised(delimiter, false); }

EkString EkMLParserState::ReadUntilDelimiter(char16_t delimiter, bool normalise) {
  if (!Fill()) return EkString();
  if (normalise) return Normalised(delimiter, true);
  EkString result;
  textHasReferences = false;
  for (;;) {
    if (!Fill()) Fail("No ending delimiter found.");
    const char16_t* u = line.WideData();
    const int32_t n = line.Length();
    int32_t start = position;
    position = ScanTo<false>(u, position, n, delimiter, textHasReferences);
    if (result.IsEmpty())
      result = Share(u + start, position - start);
    else
      result.Append(u + start, position - start);
    if (position < n) {
      ++position;  // the delimiter
      return result;
    }
  }
}

EkString EkMLParserState::ReadUntilString(const EkString& terminator) {
  if (!Fill()) return EkString();
  EkString result;
  for (;;) {
    for (;;) {
      if (!Fill()) Fail("No ending delimiter found.");
      if (position < line.Length() && line.WideData()[position] > 32) break;
      ++position;
    }
    const char16_t* u = line.WideData();
    const int32_t n = line.Length();
    int32_t start = position;
    while (position < n && u[position] > 32) ++position;
    const int32_t length = position - start;
    const int32_t t = terminator.Length();
    int32_t at = -1;
    for (int32_t i = 0; i + t <= length; ++i) {
      int32_t k = 0;
      while (k < t && u[start + i + k] == terminator.CharAt(k)) ++k;
      if (k == t) {
        at = i;
        break;
      }
    }
    if (!result.IsEmpty()) result.Append(u' ');
    if (at >= 0) {
      result.Append(u + start, at);
      position = start + at + t;
      return result;
    }
    result.Append(u + start, length);
  }
}

void EkMLApplyEncoding(EkMLParserState& state, const EkString& encoding) {
  if (state.reader == nullptr) return;
  // Declarations written by other tools often quote with apostrophes, which the
  // tokenizer keeps together with a closing "?"; the name is looked up without them.
  EkString name = encoding;
  if (name.Length() >= 3 && name.CharAt(name.Length() - 1) == u'?' && name.CharAt(0) == u'\'')
    name = name.Mid(0, name.Length() - 1);
  if (name.Length() >= 2 && name.CharAt(0) == u'\'' && name.CharAt(name.Length() - 1) == u'\'')
    name = name.Mid(1, name.Length() - 2);
  EkString rest;
  if (state.reader->SwitchCodecWithinLine(EkEncoding::FindCodec(name), state.position, rest)) {
    // What follows the declaration on its line is decoded again with the new codec.
    state.line = std::move(rest);
    state.position = 0;
  }
}

const EkXmlEntityTable& EkMLEntities() {
  static const EkXmlEntityTable table;
  return table;
}

// ---- entity table ----------------------------------------------------------

const EkXmlEntityTable::Entity EkXmlEntityTable::kEntities[6] = {
    {38, "amp"}, {60, "lt"}, {62, "gt"}, {39, "apos"}, {34, "quot"}, {10, "#10"},
};

struct EkXmlEntityTable::Lookup {
  uint8_t flags[256];
  EkString replacement[256];
  // The characters to replace, for a scan eight units at a time; empty when
  // there are more than fit.
  char16_t special[8];
  int32_t specialCount = 0;
};

EkXmlEntityTable::EkXmlEntityTable() : count_(6), entities_(kEntities) {}

EkXmlEntityTable::~EkXmlEntityTable() { FreeLookup(); }

void EkXmlEntityTable::BuildLookup() {
  FreeLookup();
  lookup_ = new Lookup;
  std::memset(lookup_->flags, 0, sizeof lookup_->flags);
  for (int32_t i = 0; i < count_; ++i) {
    int32_t c = entities_[i].character;
    if (lookup_->flags[c]) continue;
    lookup_->flags[c] = 1;
    if (lookup_->specialCount >= 0 && lookup_->specialCount < 8)
      lookup_->special[lookup_->specialCount++] = static_cast<char16_t>(c);
    else
      lookup_->specialCount = -1;
    EkString r("&");
    r.Append(entities_[i].name);
    r.Append(";");
    lookup_->replacement[c] = r;
  }
}

void EkXmlEntityTable::FreeLookup() {
  delete lookup_;
  lookup_ = nullptr;
}

EkString EkXmlEntityTable::Decode(const EkString& input) const {
  int32_t i = input.IndexOf(u'&');
  if (i < 0) return input;
  // One pass: the text up to each "&" is copied in runs; a known name after it (and
  // the one character that closes it) becomes its character. The text put in is
  // never searched again.
  EkString source = input;
  if (source.IsStaticNarrow()) source.Reserve(source.Length() + 1);
  const char16_t* u = source.WideData();
  const int32_t n = source.Length();
  EkString text;
  text.Reserve(n + 1);
  int32_t copied = 0;
  while (i >= 0) {
    for (int32_t row = 0; row < count_; ++row) {
      EkString name(entities_[row].name);
      if (n - (i + 1) < name.Length()) continue;
      if (source.CompareNoCase(i + 1, name, 0, name.Length()) != 0) continue;
      text.Append(u + copied, i - copied);
      text.Append(static_cast<char16_t>(entities_[row].character));
      copied = std::min(n, i + name.Length() + 2);
      break;
    }
    i = source.IndexOf(u'&', std::max(copied, i + 1));
  }
  text.Append(u + copied, n - copied);
  return text;
}

namespace {

// How many units from the start hold none of the special characters, counted
// in whole blocks of eight: the scalar scan goes on from there.
int32_t SkipPlain(const char16_t* text, int32_t length, const char16_t* special, int32_t count) {
  if (count <= 0) return 0;
  __m128i wanted[8];
  for (int32_t k = 0; k < count; ++k) wanted[k] = _mm_set1_epi16(static_cast<int16_t>(special[k]));
  int32_t i = 0;
  for (; i + 8 <= length; i += 8) {
    const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
    __m128i hit = _mm_cmpeq_epi16(units, wanted[0]);
    for (int32_t k = 1; k < count; ++k) hit = _mm_or_si128(hit, _mm_cmpeq_epi16(units, wanted[k]));
    if (_mm_movemask_epi8(hit) != 0) break;
  }
  return i;
}

}  // namespace

EkString EkXmlEntityTable::Escape(const EkString& text) const {
  if (lookup_ == nullptr) {
    EkString result = text;
    for (int32_t row = 0; row < count_; ++row) {
      EkString r("&");
      r.Append(entities_[row].name);
      r.Append(";");
      result.ReplaceChar(static_cast<char16_t>(entities_[row].character), r);
    }
    return result;
  }
  // Most texts need nothing replaced: they are handed back as they are.
  const int32_t length = text.Length();
  int32_t first = 0;
  if (const char16_t* wide = text.WideData()) {
    first = SkipPlain(wide, length, lookup_->special, lookup_->specialCount);
    const auto& flags = lookup_->flags;
    while (first < length && !(wide[first] < 256 && flags[wide[first]])) ++first;
  } else {
    while (first < length && !(text.CharAt(first) < 256 && lookup_->flags[text.CharAt(first)])) ++first;
  }
  if (first == length) return text;
  EkString result;
  char16_t staging[1024];
  int32_t staged = 0;
  auto flush = [&] {
    result.Append(staging, staged);
    staged = 0;
  };
  for (int32_t i = 0; i < text.Length(); ++i) {
    char16_t c = text.CharAt(i);
    if (c < 256 && lookup_->flags[c]) {
      flush();
      result.Append(lookup_->replacement[c]);
    } else {
      if (staged == 1024) flush();
      staging[staged++] = c;
    }
  }
  flush();
  return result;
}

// ---- XML text decoding and names ------------------------------------------

namespace {

int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// A numeric character reference at u[i] ("&#...;"): its code point, and in end the
// index after the ";"; -1 when there is none.
int32_t NumericReference(const char16_t* u, int32_t n, int32_t i, int32_t& end) {
  int32_t j = i + 2;
  if (j >= n || u[i + 1] != u'#') return -1;
  const bool hex = u[j] == u'x' || u[j] == u'X';
  if (hex) ++j;
  const int32_t digits = j;
  uint32_t value = 0;
  for (; j < n; ++j) {
    int d = hex ? HexDigit(u[j]) : (u[j] >= u'0' && u[j] <= u'9' ? u[j] - u'0' : -1);
    if (d < 0) break;
    value = value * (hex ? 16 : 10) + static_cast<uint32_t>(d);
    if (value > 0x10FFFF) return -1;
  }
  if (j == digits || j >= n || u[j] != u';') return -1;
  if (value >= 0xD800 && value <= 0xDFFF) return -1;
  end = j + 1;
  return static_cast<int32_t>(value);
}

// The unit of the own escape at u[i], -1 when there is none.
int32_t OwnEscape(const char16_t* u, int32_t n, int32_t i) {
  if (i + 4 >= n) return -1;
  uint32_t value = 0;
  for (int32_t k = 1; k <= 4; ++k) {
    const char16_t c = u[i + k];
    if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F'))) return -1;
    value = value * 16 + static_cast<uint32_t>(HexDigit(c));
  }
  return EkXmlNeedsOwnEscape(value) ? static_cast<int32_t>(value) : -1;
}

}  // namespace

namespace {

// Units below 128 a name cannot hold: blanks, controls and < > " / ! =.
struct NotInName {
  bool unit[128] = {};
  constexpr NotInName() {
    for (int c = 0; c <= 32; ++c) unit[c] = true;
    for (char c : {'<', '>', '"', '/', '!', '='}) unit[static_cast<uint8_t>(c)] = true;
  }
};
constexpr NotInName kNotInName;

}  // namespace

namespace {

// unit(i): the name's unit at i.
template <class At>
bool WritableName(At unit, int32_t n) {
  if (n == 0 || unit(0) == u'?') return false;
  for (int32_t i = 0; i < n; ++i) {
    const char16_t c = unit(i);
    if (c < 128) {
      if (kNotInName.unit[c]) return false;
      continue;
    }
    if (c == 0xFEFF) return false;
    if (c >= 0xDC00 && c <= 0xDFFF) return false;
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 >= n) return false;
      const char16_t low = unit(++i);
      if (low < 0xDC00 || low > 0xDFFF) return false;
      const uint32_t cp = 0x10000 + (uint32_t(c) - 0xD800) * 1024 + (low - 0xDC00);
      if (cp >= 0x10FE01 && cp <= 0x10FEFF) return false;  // UTF-8 writes these as one raw byte
    }
  }
  return true;
}

}  // namespace

bool EkXmlWritableName(const EkString& name) {
  if (const char16_t* wide = name.WideData()) return WritableName([wide](int32_t i) { return wide[i]; }, name.Length());
  return WritableName([&name](int32_t i) { return name.CharAt(i); }, name.Length());
}

namespace {

// Decodes the wide source from its first reference at i on into out, which takes
// runs of units (Run) and single units (Unit); nothing put in is read again. The
// result is never longer than the source.
template <class Out>
void DecodeInto(const EkString& source, int32_t i, Out& out) {
  const char16_t* u = source.WideData();
  const int32_t n = source.Length();
  int32_t copied = 0;
  const EkXmlEntityTable::Entity* rows = EkXmlEntityTable::kEntities;
  while (i < n) {
    const char16_t c = u[i];
    if (c == kXmlOwnEscape) {
      const int32_t unit = OwnEscape(u, n, i);
      if (unit >= 0) {
        out.Run(u + copied, i - copied);
        out.Unit(static_cast<char16_t>(unit));
        copied = i = i + 5;
        continue;
      }
    } else if (c == u'&') {
      int32_t end = 0;
      const int32_t cp = NumericReference(u, n, i, end);
      if (cp >= 0) {
        out.Run(u + copied, i - copied);
        if (cp < 0x10000) {
          out.Unit(static_cast<char16_t>(cp));
        } else {
          out.Unit(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
          out.Unit(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        }
        copied = i = end;
        continue;
      }
      // The six rows, leniently: a known name and the one character after it.
      bool matched = false;
      for (int32_t row = 0; row < 6 && !matched; ++row) {
        const EkString name(rows[row].name);
        const int32_t length = name.Length();
        if (n - (i + 1) < length || source.CompareNoCase(i + 1, name, 0, length) != 0) continue;
        out.Run(u + copied, i - copied);
        out.Unit(static_cast<char16_t>(rows[row].character));
        copied = std::min(n, i + length + 2);
        matched = true;
      }
      if (matched) {
        i = copied;
        continue;
      }
    }
    ++i;
    while (i < n && u[i] != u'&' && u[i] != kXmlOwnEscape) ++i;
  }
  out.Run(u + copied, n - copied);
}

int32_t FirstReference(const char16_t* u, int32_t n) {
  int32_t i = 0;
  while (i < n && u[i] != u'&' && u[i] != kXmlOwnEscape) ++i;
  return i;
}

}  // namespace

EkString EkXmlDecode(const EkString& input) {
  EkString source = input;
  if (source.IsStaticNarrow()) {
    if (source.IndexOf(u'&') < 0) return input;
    source.Reserve(source.Length() + 1);
  }
  const int32_t n = source.Length();
  const int32_t i = FirstReference(source.WideData(), n);
  if (i == n) return input;
  struct Appender {
    EkString text;
    void Run(const char16_t* units, int32_t count) { text.Append(units, count); }
    void Unit(char16_t unit) { text.Append(unit); }
  } out;
  out.text.Reserve(n + 1);
  DecodeInto(source, i, out);
  return std::move(out.text);
}

// ---- XML parser ------------------------------------------------------------

namespace EkLibraryInternals {

class EkXMLParser : public EkMLParser<EkAttribute, EkList<EkAttribute, 2>> {
 public:
  // A closing element that closes no open element, or another than the
  // innermost: it names both (and the open one's line, where lines are kept).
  [[noreturn]] void FailClosing(const EkString& closing) const {
    EkString problem = EkTranslate("Invalid closing element name.");
    if (current_ == nullptr) {
      problem += EkFormat(EkTranslate(" </{0}> closes no open element."), closing);
    } else {
      EkString line;
      if (lines_ != nullptr)
        if (auto at = lines_->find(current_); at != lines_->end())
          line = EkFormat(EkTranslate(" (line {0})"), at->second);
      problem += EkFormat(EkTranslate(" </{0}> stands where <{1}>{2} is still open; it needs its </{3}> first."),
                          closing, current_->Name(), line, current_->Name());
    }
    throw EkException(EkString(), EkTranslate("Invalid file contents. ") + problem, EkErrStream);
  }

  EkXMLParser(EkXmlItem* root, EkMLParserState* state, EkXmlLines* lines) : root_(root), state_(state), lines_(lines) {}
  // The innermost element still open, null when every element was closed.
  EkXmlItem* Open() const { return current_; }

  bool OnElement(const EkString& name, EkList<EkAttribute, 2>& attributes, bool closing) override {
    if (!closing) {
      // A name the writer could not write back is refused here: names have no escape.
      bool writable = Writable(name);
      for (int32_t i = 0; writable && i < attributes.Count(); ++i) writable = Writable(attributes[i]->name);
      if (!writable) EkMLParserState::Fail("Element or attribute name that cannot be written found.");
    }
    // An empty element's closing name is its opening one.
    if (closing)
      return Close(
          current_ != nullptr && (current_->Name().SharesBlockWith(name) || current_->Name().CompareNoCase(name) == 0),
          name);
    if (current_ != nullptr) {
      if (current_->GetDepth() + 1 >= kMaxXmlDepth) EkMLParserState::Fail("Elements are nested too deeply.");
      current_ = new EkXmlItem(current_, name);
    } else {
      current_ = root_;
      root_->SetName(name);
    }
    if (lines_ != nullptr) (*lines_)[current_] = state_->lineNumber;
    // Already sorted: hand the records over in order.
    EkList<EkAttribute, 2>& target = current_->Attributes();
    if (target.IsEmpty()) {
      target = std::move(attributes);
    } else {
      for (EkAttribute* a : attributes) target.Add(a);
      attributes.Clear(true);
    }
    if (repeatedNames_) KeepOnePerName(*current_);
    target.Fit();
    return false;
  }

  // The state trims texts (so a written "&#32;" at an end stays) and tells
  // whether there is anything to decode.
  void DecodeText(EkString& text) override {
    if (state_->textHasReferences) Decode(text);
  }
  // The value's scan tells whether there is anything to decode.
  void DecodeValue(EkString& raw) override {
    if (state_->textHasReferences) Decode(raw);
  }

  // The closing name is matched where it stands in the line: most are the
  // opening name unit for unit.
  bool OnClosingTag(EkMLParserState& state) override {
    const char16_t* units = nullptr;
    int32_t count = 0;
    state.ReadTokenUnits(units, count);
    bool matches = false;
    if (current_ != nullptr) {
      const EkString& open = current_->Name();
      matches = (open.Length() == count && open.WideData() != nullptr &&
                 std::memcmp(open.WideData(), units, sizeof(char16_t) * count) == 0) ||
                open.CompareNoCase(EkString(units, count)) == 0;
    }
    if (state.NextSpecial() != u'>') EkMLParserState::Fail("Invalid closing element syntax.");
    return matches ? Close(true, EkString()) : Close(false, EkString(units, count));
  }

  bool OnText(const EkString& text) override {
    if (text.IsEmpty()) return false;
    if (current_ == nullptr) throw EkException(EkTranslate("Text outside of any element."));
    if (current_->Text().IsEmpty()) {
      current_->Text() = std::move(text);
    } else {
      current_->Text().Append(u' ');
      current_->Text().Append(text);
    }
    return false;
  }

 private:
  // A name given more than once keeps one attribute: the one a look-up by that
  // name finds among them all, so GetAttribute answers as it did; what is
  // written then reads back the same.
  static void KeepOnePerName(EkXmlItem& item) {
    const std::vector<bool> keep = EkXmlKeptAttributes(item);
    if (keep.empty()) return;
    EkList<EkAttribute, 2>& list = item.Attributes();
    const int32_t n = list.Count();
    std::vector<EkAttribute*> kept;
    kept.reserve(static_cast<size_t>(n));
    for (int32_t k = 0; k < n; ++k) {
      if (keep[static_cast<size_t>(k)])
        kept.push_back(list[k]);
      else
        delete list[k];
    }
    list.Clear(true);
    for (EkAttribute* a : kept) list.Add(a);
  }

  // A short text is decoded on the stack and shared like the pieces it came
  // from, so a repeated text with a reference takes one block.
  void Decode(EkString& text) {
    const int32_t n = text.Length();
    if (n > EkMLParserState::kSharedPieceLength || text.IsStaticNarrow()) {
      text = EkXmlDecode(text);
      return;
    }
    const int32_t i = FirstReference(text.WideData(), n);
    if (i == n) return;
    struct Buffer {
      char16_t units[EkMLParserState::kSharedPieceLength];
      int32_t count = 0;
      void Run(const char16_t* from, int32_t k) {
        std::memcpy(units + count, from, sizeof(char16_t) * static_cast<size_t>(k));
        count += k;
      }
      void Unit(char16_t unit) { units[count++] = unit; }
    } out;
    DecodeInto(text, i, out);
    text = state_->Share(out.units, out.count);
  }

  // closing: the closing element's name, told when it does not match.
  bool Close(bool nameMatches, const EkString& closing) {
    if (!nameMatches) FailClosing(closing);
    current_->SubItems().Fit();
    current_ = current_ == root_ ? nullptr : current_->GetParent();
    return current_ == nullptr;
  }

  // The names' cache hands a repeated name the block it gave before, so a name
  // whose block was checked is not checked again; the slots hold their blocks.
  bool Writable(const EkString& name) {
    EkString& slot = checked_[(reinterpret_cast<uintptr_t>(name.WideData()) >> 4) % kCheckedNames];
    if (slot.SharesBlockWith(name) && slot.Length() == name.Length()) return true;
    if (!EkXmlWritableName(name)) return false;
    slot = name;
    return true;
  }

  static constexpr int32_t kCheckedNames = 64;
  EkString checked_[kCheckedNames];
  EkXmlItem* root_;
  EkMLParserState* state_;
  EkXmlLines* lines_;
  EkXmlItem* current_ = nullptr;
};

}  // namespace EkLibraryInternals

bool EkXmlItem::Parse(EkStream& stream, EkXmlLines* lines) {
  attributes_.Clear();
  text_.Clear();
  subItems_.Clear();
  cachedAttribute_ = nullptr;
  cachedSubItem_ = nullptr;
  EkXmlArenaScope arena;
  EkTextReader reader(&stream, "utf-8", 64 * 1024);
  EkMLParserState state(&reader);
  state.trimText = true;
  EkLibraryInternals::EkXMLParser parser(this, &state, lines);
  if (lines == nullptr) {
    if (!parser.Parse(state)) return false;
  } else {
    // The strict form: errors name their line, and every element must be closed.
    bool parsed = false;
    try {
      parsed = parser.Parse(state);
    } catch (const EkException& e) {
      throw EkException(EkFormat(EkTranslate("Line {0}: {1}"), state.lineNumber, e.Message()), e.Code());
    }
    if (!parsed) return false;
    if (EkXmlItem* open = parser.Open())
      throw EkException(
          EkFormat(EkTranslate("Line {0}: the element \"{1}\" is not closed."), (*lines)[open], open->GetName()),
          EkErrStream);
  }
  if (name_.IsEmpty()) throw EkException(EkTranslate("The XML does not contain any elements."));
  return true;
}

void EkXmlItem::LoadZLib(EkStream& stream) {
  int64_t start = stream.GetPosition();
  try {
    EkZLibStream inflate(&stream, false, 100);
    if (!Parse(inflate)) throw EkException("No document in the packed data.");
    inflate.Close();
    return;
  } catch (const EkException&) {
  }
  stream.Seek(start, EkSeekBegin);
  Parse(stream);
}

void EkXmlItem::LoadFromClipboard(uint32_t format) {
  EkMemoryStream data;
  EkClipboard::GetData(format, data);
  data.Seek(0, EkSeekBegin);
  Parse(data);
}

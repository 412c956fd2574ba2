/*
 * Formatting first strips the placeholders from the format and notes where each one stood, then
 * inserts the arguments at those places. Parse leaves the literal text and one slot per index in a
 * Block; each argument call converts its value by the next slot's settings and hands the text to
 * Insert, which steps to the following slot and moves the places still to be filled. Scanning runs
 * the other way: the constructor walks format and text together and captures pieces, which the
 * Read calls later convert in index order.
 */
#include "core/ek_formatter.h"

#include "core/ek_color.h"
#include "core/ek_exception.h"

#include <atomic>

namespace {

const char kEndsInSpecification[] = "Formatting string ends in an argument specification.";

enum : uint8_t { kFlagHex = 1, kFlagSign = 2 };

// One placeholder as written in a format.
struct Spec {
  int32_t index = 0;
  uint8_t flags = 0;
  uint8_t width = 0;
  char16_t fill = u' ';
  uint8_t precision = 4;
};

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Reads up to `maxDigits` decimal digits at i.
int32_t ReadDigits(const EkString& f, int32_t& i, int32_t maxDigits) {
  // With no digit at i the result is 0 and i stays put. The callers' limits of 2 and 3 digits keep
  // the value at 999 or less, so it cannot overflow.
  int32_t value = 0;
  for (int32_t n = 0; n < maxDigits && i < f.Length() && IsDigit(f[i]); ++n, ++i) value = value * 10 + (f[i] - u'0');
  return value;
}

// Reads a placeholder whose "{" is at i - 1; returns the position after its "}".
int32_t ReadPlaceholder(const EkString& f, int32_t i, Spec& spec) {
  // Index digits are taken first, so a width needs something in between: "{0;05}" is index 0 with
  // width 5, while "{005}" is index 5.
  spec.index = ReadDigits(f, i, 3);
  for (;;) {
    if (i >= f.Length()) throw EkException(kEndsInSpecification);
    char16_t c = f[i++];
    switch (c) {
      case u'}': return i;
      case u'x': spec.flags |= kFlagHex; break;
      case u'+': spec.flags |= kFlagSign; break;
      case u'0':
      case u' ':
        spec.fill = c;
        spec.width = static_cast<uint8_t>(ReadDigits(f, i, 2));
        break;
      case u'.': spec.precision = static_cast<uint8_t>(ReadDigits(f, i, 2)); break;
      default: break;
    }
  }
}

}  // namespace

// ---------------------------------------------------------------- EkFormatter

struct EkFormatter::Block {
  struct Slot {
    int32_t position = -1;
    uint8_t flags = 0;
    uint8_t width = 0;
    char16_t fill = u' ';
    uint8_t precision = 4;
    // Rank among slots that share a position, following their order in the format.
    int8_t order = 0;
  };
  std::atomic<int32_t> refs{1};
  Slot slots[kSlots];
  EkString result;
  int32_t slotCount = 0;
  int32_t next = 0;
};

EkFormatter::EkFormatter(const EkString& format) : h_(new Block) { Parse(format); }
EkFormatter::EkFormatter(const EkFormatter& other) = default;
EkFormatter& EkFormatter::operator=(const EkFormatter& other) = default;
EkFormatter::~EkFormatter() = default;

void EkFormatter::Parse(const EkString& format) {
  Block& b = *h_.Get();
  // Literal text is gathered here and appended 255 units at a time.
  char16_t chars[256];
  int32_t count = 0;
  auto put = [&](char16_t c) {
    chars[count++] = c;
    if (count == 255) {
      b.result.Append(chars, count);
      count = 0;
    }
  };
  const int32_t n = format.Length();
  int32_t i = 0;
  while (i < n) {
    char16_t c = format[i];
    if (c == u'}') {
      // "}c" stands for c; a "}" that ends the format stands for itself.
      put(i + 1 < n ? format[i + 1] : c);
      i += 2;
    } else if (c != u'{') {
      put(c);
      ++i;
    } else if (i + 1 < n && format[i + 1] == u'{') {
      put(u'{');
      i += 2;
    } else {
      Spec spec;
      i = ReadPlaceholder(format, i + 1, spec);
      if (spec.index >= kSlots) continue;  // no slot for it: the placeholder vanishes
      if (spec.index + 1 > b.slotCount) b.slotCount = spec.index + 1;
      Block::Slot& slot = b.slots[spec.index];
      // Characters still in the buffer are not in result yet, so their count is added. An index
      // named twice overwrites its slot, and only the last place gets the argument.
      slot.position = b.result.Length() + count;
      slot.order = 0;
      // Adjacent placeholders share a position and order tells them apart: in "{1}{0}" both stand
      // at 0, slot 1 with order 0 and slot 0 with order 1.
      for (int32_t k = 0; k < b.slotCount; ++k) {
        if (k != spec.index && b.slots[k].position == slot.position) ++slot.order;
      }
      slot.flags = spec.flags;
      slot.width = spec.width;
      slot.fill = spec.fill;
      slot.precision = spec.precision;
    }
  }
  b.result.Append(chars, count);
}

void EkFormatter::Insert(const EkString& text) {
  Block& b = *h_.Get();
  if (b.next >= kSlots) return;
  int32_t index = b.next++;
  const Block::Slot& slot = b.slots[index];
  // The argument is used up although nothing is inserted: with "{1}" the first argument vanishes
  // and the second is shown.
  if (slot.position < 0) return;
  b.result.Insert(slot.position, text);
  const int32_t n = text.Length();
  // Lower slots are already filled, so only later ones move. With "{1}{0}", filling slot 0 leaves
  // slot 1 at position 0 because its order is smaller, and the second argument then lands in front
  // of the first.
  for (int32_t k = index + 1; k < b.slotCount; ++k) {
    Block::Slot& other = b.slots[k];
    if (other.position > slot.position || (other.position == slot.position && other.order > slot.order))
      other.position += n;
  }
}

EkFormatter& EkFormatter::Argument(const EkString& text) {
  Insert(text);
  return *this;
}

EkFormatter& EkFormatter::Argument(const char* text) {
  Insert(text == nullptr ? EkString() : EkString(text));
  return *this;
}

EkFormatter& EkFormatter::ArgumentInt64(int64_t value) {
  Block& b = *h_.Get();
  // Without a placeholder there are no settings to convert by; the empty insert just moves on to
  // the next slot.
  if (b.next >= kSlots || b.slots[b.next].position < 0) {
    Insert(EkString());
    return *this;
  }
  const Block::Slot& slot = b.slots[b.next];
  EkString text;
  // The plus is added outside the width given to the conversion, and zero gets none.
  if ((slot.flags & kFlagSign) != 0 && value > 0) text.Append(u'+');
  text.Append(EkString::FromInt64(value, (slot.flags & kFlagHex) != 0 ? 16 : 10, slot.width, slot.fill));
  Insert(text);
  return *this;
}

EkFormatter& EkFormatter::ArgumentUInt64(uint64_t value) {
  Block& b = *h_.Get();
  if (b.next >= kSlots || b.slots[b.next].position < 0) {
    Insert(EkString());
    return *this;
  }
  const Block::Slot& slot = b.slots[b.next];
  EkString text;
  if ((slot.flags & kFlagSign) != 0 && value != 0) text.Append(u'+');
  text.Append(EkString::FromUInt64(value, (slot.flags & kFlagHex) != 0 ? 16 : 10, slot.width, slot.fill));
  Insert(text);
  return *this;
}

EkFormatter& EkFormatter::Argument(double value) {
  Block& b = *h_.Get();
  if (b.next >= kSlots || b.slots[b.next].position < 0) {
    Insert(EkString());
    return *this;
  }
  const Block::Slot& slot = b.slots[b.next];
  EkString text;
  if ((slot.flags & kFlagSign) != 0 && value > 1e-20) text.Append(u'+');
  // Width, fill and the hex flag have no effect on a double.
  text.Append(EkString::FromDouble(value, slot.precision));
  Insert(text);
  return *this;
}

EkString EkFormatter::Result() const { return h_->result; }

// ---------------------------------------------------------------- EkScanner

struct EkScanner::Block {
  struct Slot {
    EkString text;
    int32_t flags = 0;
  };
  std::atomic<int32_t> refs{1};
  Slot slots[kSlots];
  EkString input;
  int32_t met = 0;
  int32_t highest = 0;
  int32_t next = 0;
  bool stopped = false;  // a narrow read found no digits
};

EkScanner::EkScanner(const EkString& format, const EkString& text) : h_(new Block) {
  h_->input = text;
  Parse(format);
}
EkScanner::EkScanner(const EkScanner& other) = default;
EkScanner& EkScanner::operator=(const EkScanner& other) = default;
EkScanner::~EkScanner() = default;

void EkScanner::Parse(const EkString& format) {
  Block& b = *h_.Get();
  const EkString& text = b.input;
  const int32_t fn = format.Length();
  const int32_t tn = text.Length();
  int32_t i = 0;
  int32_t j = 0;
  // Either side running out ends the match, so "{0},{1}" against "3," counts one placeholder.
  while (i < fn && j < tn) {
    char16_t c = format[i];
    if (c == u'{' && !(i + 1 < fn && format[i + 1] == u'{')) {
      Spec spec;
      i = ReadPlaceholder(format, i + 1, spec);
      ++b.met;
      if (spec.index + 1 > b.highest) b.highest = spec.index + 1;
      int32_t end = j;
      // A visible character after the placeholder is its delimiter: "{0},{1}" against "12,34"
      // captures "12" first. If the delimiter does not occur, the rest of the text is taken. With
      // a blank or nothing after the placeholder, the capture ends at the next character of code
      // 32 or below.
      if (i < fn && format[i] > 32) {
        end = text.IndexOf(format[i], j);
        if (end < 0) end = tn;
      } else {
        while (end < tn && text[end] > 32) ++end;
      }
      if (spec.index < kSlots) {
        b.slots[spec.index].text = text.Mid(j, end - j);
        b.slots[spec.index].flags = spec.flags;
      }
      j = end;
    } else if (c <= 32) {
      // A run of blanks in the format needs at least one in the text, then matches a run of any
      // length.
      if (text[j] > 32) return;
      while (i < fn && format[i] <= 32) ++i;
      while (j < tn && text[j] <= 32) ++j;
    } else {
      // "{{" means "{", "}c" means c, anything else itself.
      char16_t want = c;
      int32_t step = 1;
      if (c == u'{' || (c == u'}' && i + 1 < fn)) {
        want = format[i + 1];
        step = 2;
      }
      if (text[j] != want) return;
      i += step;
      ++j;
    }
  }
}

bool EkScanner::ReadInteger(int64_t& value, bool wide) {
  Block& b = *h_.Get();
  if (b.stopped || b.next >= b.met || b.next >= kSlots) return false;
  const Block::Slot& slot = b.slots[b.next++];
  int32_t consumed = 0;
  value = slot.text.ToInteger((slot.flags & kFlagHex) != 0 ? 16 : 10, &consumed);
  if (!wide) {
    // A lone "-" is consumed but holds no number, so it stops the scan just as an empty slot does.
    bool digits = consumed > 0 && !(consumed == 1 && slot.text[0] == u'-');
    if (!digits) {
      b.stopped = true;
      return false;
    }
  }
  return true;
}

EkScanner& EkScanner::Read(double& target) {
  Block& b = *h_.Get();
  if (b.stopped || b.next >= b.met || b.next >= kSlots) return *this;
  target = b.slots[b.next++].text.ToDouble();
  return *this;
}

EkScanner& EkScanner::Read(float& target) {
  // Starting from the current value means that a skipped read writes the same number back.
  double value = target;
  Read(value);
  target = static_cast<float>(value);
  return *this;
}

int32_t EkScanner::Count() const { return h_->met; }

EkString EkScanner::CapturedText(int32_t index) const {
  if (index < 0 || index >= kSlots) return EkString();
  return h_->slots[index].text;
}

// ---------------------------------------------------------------- colour text

EkString EkColor::ToHexText(const EkColor& color) {
  // Channels 10, 0, 255, 255 give "0A00FFFF"; the zero fill to two digits keeps each channel at a
  // fixed place.
  return EkFormat("{0x;02}{1x;02}{2x;02}{3x;02}", color.r, color.g, color.b, color.a);
}

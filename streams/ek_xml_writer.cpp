// Writing XML item trees: the indented form (people) and the compact form
// (zlib-packed documents). Lines end with a line feed alone.
#include "core/ek_exception.h"
#include "core/ek_formatter.h"
#include "streams/ek_clipboard.h"
#include "streams/ek_compress_stream.h"
#include "streams/ek_memory_stream.h"
#include "streams/ek_text_io.h"
#include "streams/ek_xml_item.h"

#include <vector>

namespace {

const int32_t kWrapColumn = 60;
const int32_t kMaxIndent = 32;

// What a unit below 256 needs: 0 nothing, 1 an entity row or reference, 2 a space
// (only in texts, at an end or after another space).
uint8_t kUnitKind[256];
const bool kUnitKindsReady = [] {
  for (int c = 0; c < 0x20; ++c) kUnitKind[c] = 1;
  for (char c : {'&', '<', '>', '\'', '"'}) kUnitKind[static_cast<uint8_t>(c)] = 1;
  kUnitKind[static_cast<uint8_t>(' ')] = 2;
  return true;
}();

bool NeedsWork(char16_t c) {
  return c < 256 ? kUnitKind[c] != 0
                 : (c >= 0xD800 && (c <= 0xDFFF || c == kXmlOwnEscape || c == 0xFEFF || c >= 0xFFFE));
}

// The code point of the surrogate pair at u[i], 0 when none starts there.
uint32_t PairAt(const char16_t* u, int32_t i, int32_t n) {
  if (u[i] < 0xD800 || u[i] > 0xDBFF || i + 1 >= n || u[i + 1] < 0xDC00 || u[i + 1] > 0xDFFF) return 0;
  return 0x10000 + (uint32_t(u[i]) - 0xD800) * 1024 + (u[i + 1] - 0xDC00);
}
// The code points the UTF-8 encoder writes as one raw byte.
bool RawByte(uint32_t cp) { return cp >= 0x10FE01 && cp <= 0x10FEFF; }

void AppendHex(EkString& out, uint32_t value, int32_t digits) {
  static const char kDigits[] = "0123456789ABCDEF";
  for (int32_t k = digits - 1; k >= 0; --k) out.Append(static_cast<char16_t>(kDigits[(value >> (4 * k)) & 15]));
}

// A text or value as the reader gives it back (docs/xml-format.md): the entity
// rows as ever; tab and carriage return, and in a text a space at an end or after
// another space, as numeric references (a normalised reading keeps them); units
// XML cannot hold in the own escape; the escape's character, U+FEFF (which the
// UTF-8 reader drops) and the code points UTF-8 writes as a raw byte as
// hexadecimal references. A text needing none of it is handed back as it is.
EkString Escape(const EkString& input, bool text) {
  EkString source = input;
  const int32_t n = source.Length();
  if (n == 0) return input;
  if (source.IsStaticNarrow()) source.Reserve(n + 1);
  const char16_t* u = source.WideData();
  int32_t first = 0;
  for (; first < n; ++first) {
    const char16_t c = u[first];
    if (!NeedsWork(c)) continue;
    if (c == u' ' && !(text && (first == 0 || first == n - 1 || u[first - 1] == u' '))) continue;
    if (const uint32_t cp = PairAt(u, first, n); cp != 0 && !RawByte(cp)) {
      ++first;
      continue;
    }
    break;
  }
  if (first == n) return input;
  EkString out;
  out.Reserve(n + 16);
  out.Append(u, first);
  for (int32_t i = first; i < n; ++i) {
    const char16_t c = u[i];
    switch (c) {
      case u'&': out.Append("&amp;"); continue;
      case u'<': out.Append("&lt;"); continue;
      case u'>': out.Append("&gt;"); continue;
      case u'\'': out.Append("&apos;"); continue;
      case u'"': out.Append("&quot;"); continue;
      case u'\n': out.Append("&#10;"); continue;
      case u'\t': out.Append("&#9;"); continue;
      case u'\r': out.Append("&#13;"); continue;
      case u' ':
        if (text && (i == 0 || i == n - 1 || u[i - 1] == u' '))
          out.Append("&#32;");
        else
          out.Append(c);
        continue;
      case kXmlOwnEscape: out.Append("&#xE000;"); continue;
      case 0xFEFF: out.Append("&#xFEFF;"); continue;
      default: break;
    }
    if (const uint32_t cp = PairAt(u, i, n); cp != 0) {
      if (RawByte(cp)) {
        out.Append("&#x");
        AppendHex(out, cp, 6);
        out.Append(u';');
      } else {
        out.Append(u + i, 2);
      }
      ++i;
      continue;
    }
    if (EkXmlNeedsOwnEscape(c)) {
      out.Append(kXmlOwnEscape);
      AppendHex(out, c, 4);
      continue;
    }
    out.Append(c);
  }
  return out;
}

class Writer {
 public:
  Writer(EkStream& stream, const EkString& encoding) : out_(&stream, encoding) {}

  void Declaration(const EkString& encoding) {
    out_.WriteLine(EkFormat("<?xml version=\"1.0\" encoding=\"{0}\"?>", encoding));
  }

  // Both forms walk the tree with a stack of open items, never recursing per level.
  void Indented(const EkXmlItem& root) {
    Walk(
        root,
        [this](const EkXmlItem& item, int32_t level) {
          int32_t n = level < kMaxIndent ? level : kMaxIndent;
          CheckName(item);
          out_.WriteText(Indent(n) + "<" + item.GetName());
          Attributes(item);
          if (item.SubItems().IsEmpty() && item.GetText().IsEmpty()) {
            out_.WriteLine("/>");
            return false;
          }
          out_.WriteLine(">");
          if (!item.GetText().IsEmpty()) {
            EkString text = Escape(item.GetText(), true);
            EkString indent = Indent(n + 1);
            int32_t a = 0;
            for (;;) {
              int32_t space = text.IndexOf(u' ', a + kWrapColumn);
              if (space < 0) {
                out_.WriteText(indent);
                out_.WriteLine(a == 0 ? text : text.Mid(a, text.Length() - a));
                break;
              }
              out_.WriteLine(indent + text.Mid(a, space - a));
              a = space + 1;
            }
          }
          return true;
        },
        [this](const EkXmlItem& item, int32_t level) {
          out_.WriteLine(EkFormat("{0}</{1}>", Indent(level < kMaxIndent ? level : kMaxIndent), item.GetName()));
        });
  }

  void Compact(const EkXmlItem& root) {
    Walk(
        root,
        [this](const EkXmlItem& item, int32_t level) {
          CheckName(item);
          out_.WriteText("<" + item.GetName());
          Attributes(item);
          if (item.SubItems().IsEmpty() && item.GetText().IsEmpty()) {
            out_.WriteText("/>");
            if (level <= 1) out_.WriteLine(EkString());
            return false;
          }
          out_.WriteText(">");
          if (!item.GetText().IsEmpty()) out_.WriteText(Escape(item.GetText(), true));
          return true;
        },
        [this](const EkXmlItem& item, int32_t level) {
          out_.WriteText(EkFormat("</{0}>", item.GetName()));
          if (level <= 1) out_.WriteLine(EkString());
        });
  }

  void Close() { out_.Close(); }

 private:
  static void CheckName(const EkXmlItem& item) {
    if (item.GetName().IsEmpty()) throw EkException(EkTranslate("XML entity cannot have empty name."));
  }
  static EkString Indent(int32_t n) {
    EkString s;
    s.Append(u'\t', n);
    return s;
  }
  // Calls open(item, level) in document order; when it returns true the item's
  // sub-items follow and then close(item, level).
  template <class Open, class CloseItem>
  static void Walk(const EkXmlItem& root, Open&& open, CloseItem&& close) {
    struct Level {
      const EkXmlItem* item;
      int32_t next;
    };
    if (!open(root, 0)) return;
    std::vector<Level> stack{{&root, 0}};
    while (!stack.empty()) {
      Level& top = stack.back();
      if (top.next == top.item->SubItems().Count()) {
        close(*top.item, static_cast<int32_t>(stack.size()) - 1);
        stack.pop_back();
        continue;
      }
      const EkXmlItem* sub = top.item->SubItems()[top.next++];
      if (open(*sub, static_cast<int32_t>(stack.size()))) stack.push_back(Level{sub, 0});
    }
  }

  // A name given more than once is written once, with the value the reader
  // keeps (the one GetAttribute answers).
  void Attributes(const EkXmlItem& item) {
    if (item.Attributes().IsEmpty()) return;
    const std::vector<bool> kept = EkXmlKeptAttributes(item);
    EkString line;
    for (int32_t i = 0; i < item.Attributes().Count(); ++i) {
      if (!kept.empty() && !kept[static_cast<size_t>(i)]) continue;
      const EkAttribute* a = item.Attributes()[i];
      line.Append(" ").Append(a->name).Append("=\"").Append(Escape(a->value, false)).Append("\"");
    }
    out_.WriteText(line);
  }

  EkTextWriter out_;
};

}  // namespace

void EkXmlItem::Write(EkStream& stream, bool compact, const EkString& encoding) const {
  Writer writer(stream, encoding);
  writer.Declaration(encoding);
  if (compact)
    writer.Compact(*this);
  else
    writer.Indented(*this);
  writer.Close();
}

void EkXmlItem::SaveZLib(EkStream& stream, const EkString& encoding) const {
  EkZLibStream deflate(&stream, true, 100);
  Write(deflate, true, encoding);
  deflate.Terminate();
  deflate.Close();
}

void EkXmlItem::SaveToClipboard(uint32_t format) const {
  EkMemoryStream data;
  Write(data, false, "utf-8");
  EkClipboard::SetData(format, data);
}

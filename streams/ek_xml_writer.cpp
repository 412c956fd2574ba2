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

class Writer {
 public:
  Writer(EkStream& stream, const EkString& encoding) : out_(&stream, encoding) { entities_.BuildLookup(); }

  void Declaration(const EkString& encoding) {
    out_.WriteLine(EkFormat("<?xml version=\"1.0\" encoding=\"{0}\"?>", encoding));
  }

  // Both forms walk the tree with a stack of open items, never recursing per level.
  void Indented(const EkXmlItem& root) {
    Walk(root, [this](const EkXmlItem& item, int32_t level) {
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
        EkString text = entities_.Escape(item.GetText());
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
    }, [this](const EkXmlItem& item, int32_t level) {
      out_.WriteLine(EkFormat("{0}</{1}>", Indent(level < kMaxIndent ? level : kMaxIndent), item.GetName()));
    });
  }

  void Compact(const EkXmlItem& root) {
    Walk(root, [this](const EkXmlItem& item, int32_t level) {
      CheckName(item);
      out_.WriteText("<" + item.GetName());
      Attributes(item);
      if (item.SubItems().IsEmpty() && item.GetText().IsEmpty()) {
        out_.WriteText("/>");
        if (level <= 1) out_.WriteLine(EkString());
        return false;
      }
      out_.WriteText(">");
      if (!item.GetText().IsEmpty()) out_.WriteText(entities_.Escape(item.GetText()));
      return true;
    }, [this](const EkXmlItem& item, int32_t level) {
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

  void Attributes(const EkXmlItem& item) {
    if (item.Attributes().IsEmpty()) return;
    EkString line;
    for (const EkAttribute* a : item.Attributes())
      line.Append(" ").Append(a->name).Append("=\"").Append(entities_.Escape(a->value)).Append("\"");
    out_.WriteText(line);
  }

  EkTextWriter out_;
  EkXmlEntityTable entities_;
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

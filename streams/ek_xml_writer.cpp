// Writing XML item trees: the indented form (people) and the compact form
// (zlib-packed documents). Lines end with a line feed alone.
#include "core/ek_exception.h"
#include "core/ek_formatter.h"
#include "streams/ek_clipboard.h"
#include "streams/ek_compress_stream.h"
#include "streams/ek_memory_stream.h"
#include "streams/ek_text_io.h"
#include "streams/ek_xml_item.h"

namespace {

const int32_t kWrapColumn = 60;
const int32_t kMaxIndent = 32;

class Writer {
 public:
  Writer(EkStream& stream, const EkString& encoding) : out_(&stream, encoding) { entities_.BuildLookup(); }

  void Declaration(const EkString& encoding) {
    out_.WriteLine(EkFormat("<?xml version=\"1.0\" encoding=\"{0}\"?>", encoding));
  }

  void Indented(const EkXmlItem& item, int32_t n) {
    CheckName(item);
    out_.WriteText(Indent(n) + "<" + item.GetName());
    Attributes(item);
    if (item.SubItems().IsEmpty() && item.GetText().IsEmpty()) {
      out_.WriteLine("/>");
      return;
    }
    out_.WriteLine(">");
    if (!item.GetText().IsEmpty()) {
      EkString text = entities_.Escape(item.GetText());
      EkString indent = Indent(n + 1);
      int32_t a = 0;
      for (;;) {
        int32_t space = text.IndexOf(u' ', a + kWrapColumn);
        if (space < 0) {
          out_.WriteLine(indent + text.Mid(a, text.Length() - a));
          break;
        }
        out_.WriteLine(indent + text.Mid(a, space - a));
        a = space + 1;
      }
    }
    int32_t childIndent = n + 1 < kMaxIndent ? n + 1 : kMaxIndent;
    for (const EkXmlItem* sub : item.SubItems()) Indented(*sub, childIndent);
    out_.WriteLine(EkFormat("{0}</{1}>", Indent(n), item.GetName()));
  }

  void Compact(const EkXmlItem& item, int32_t level) {
    CheckName(item);
    out_.WriteText("<" + item.GetName());
    Attributes(item);
    if (item.SubItems().IsEmpty() && item.GetText().IsEmpty()) {
      out_.WriteText("/>");
      if (level <= 1) out_.WriteLine(EkString());
      return;
    }
    out_.WriteText(">");
    if (!item.GetText().IsEmpty()) out_.WriteText(entities_.Escape(item.GetText()));
    for (const EkXmlItem* sub : item.SubItems()) Compact(*sub, level + 1);
    out_.WriteText(EkFormat("</{0}>", item.GetName()));
    if (level <= 1) out_.WriteLine(EkString());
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
  void Attributes(const EkXmlItem& item) {
    for (const EkAttribute* a : item.Attributes())
      out_.WriteText(EkFormat(" {0}=\"{1}\"", a->name, entities_.Escape(a->value)));
  }

  EkTextWriter out_;
  EkXmlEntityTable entities_;
};

}  // namespace

void EkXmlItem::Write(EkStream& stream, bool compact, const EkString& encoding) const {
  Writer writer(stream, encoding);
  writer.Declaration(encoding);
  if (compact)
    writer.Compact(*this, 0);
  else
    writer.Indented(*this, 0);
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

// Every tree the XML reader accepts, or the setters build, is written back so
// that it reads again unchanged; names the writer cannot write are refused on
// reading; an encoding declaration applies from the byte after it.
#include "core/ek_codec.h"
#include "core/ek_exception.h"
#include "streams/ek_memory_stream.h"
#include "streams/ek_xml_item.h"
#include "tests/streams/xml_tree_dump.h"

#include <gtest/gtest.h>

#ifdef EK_HAVE_LIBXML2
#include <libxml/parser.h>
#include <libxml/tree.h>
#endif

#include <memory>
#include <string>
#include <vector>

namespace {

std::string Bytes(const EkMemoryStream& s) { return std::string(reinterpret_cast<const char*>(s.Data()), s.Size()); }

std::unique_ptr<EkXmlItem> Read(const std::string& bytes, bool packed = false) {
  EkMemoryStream in;
  in.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
  in.Seek(0, EkSeekBegin);
  auto item = std::make_unique<EkXmlItem>();
  if (packed)
    item->LoadZLib(in);
  else
    item->Parse(in);
  return item;
}

enum Form { kIndented, kCompact, kZLib };

std::string Write(const EkXmlItem& item, Form form) {
  EkMemoryStream out;
  if (form == kZLib)
    item.SaveZLib(out);
  else
    item.Write(out, form == kCompact);
  return Bytes(out);
}

EkString Units(std::u16string_view units) { return EkString(units.data(), static_cast<int32_t>(units.size())); }

// A tree holding s as the root's text, as a value and as a child's text.
std::unique_ptr<EkXmlItem> TreeOf(const EkString& s) {
  auto root = std::make_unique<EkXmlItem>();
  root->SetName("r");
  root->SetAttribute("v", s);
  root->SetAttribute("w", "plain");
  root->SetText(s);
  EkXmlItem* child = new EkXmlItem(root.get(), "c", s);
  child->SetAttribute("V", s);
  return root;
}

#ifdef EK_HAVE_LIBXML2
// The root's text and its "v" value as libxml2 reads the compact form; empty
// optional when it refuses the file.
struct PeerReading {
  bool ok = false;
  std::string text, value;
};
PeerReading LibXml2Reads(const std::string& bytes) {
  PeerReading r;
  xmlDocPtr doc = xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), "t.xml", nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (doc == nullptr) return r;
  r.ok = true;
  xmlNodePtr root = xmlDocGetRootElement(doc);
  for (xmlNodePtr n = root->children; n != nullptr && n->type != XML_ELEMENT_NODE; n = n->next)
    if (n->type == XML_TEXT_NODE) r.text += reinterpret_cast<const char*>(n->content);
  if (xmlChar* v = xmlGetProp(root, BAD_CAST "v")) {
    r.value = reinterpret_cast<const char*>(v);
    xmlFree(v);
  }
  xmlFreeDoc(doc);
  return r;
}
#endif

// Whether XML 1.0 can hold every unit of s as it is (no own escape needed).
bool XmlHolds(const EkString& s) {
  for (int32_t i = 0; i < s.Length(); ++i) {
    char16_t c = s.CharAt(i);
    if (c == u'\t' || c == u'\n' || c == u'\r') continue;
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.Length() && s.CharAt(i + 1) >= 0xDC00 && s.CharAt(i + 1) <= 0xDFFF) {
      ++i;
      continue;
    }
    if (EkXmlNeedsOwnEscape(c)) return false;
  }
  return true;
}

void ExpectRoundTrip(const EkXmlItem& tree, const std::string& label) {
  const std::string dump = EkTest::DumpTree(tree);
  for (Form form : {kIndented, kCompact, kZLib}) {
    SCOPED_TRACE(label + " form " + std::to_string(form));
    const std::string first = Write(tree, form);
    std::unique_ptr<EkXmlItem> back;
    try {
      back = Read(first, form == kZLib);
    } catch (const EkException& e) {
      ADD_FAILURE() << e.Message().Utf8() << "\n" << first;
      continue;
    }
    EXPECT_EQ(EkTest::DumpTree(*back), dump) << first;
    EXPECT_EQ(Write(*back, form), first);
#ifdef EK_HAVE_LIBXML2
    if (form != kZLib) {
      PeerReading peer = LibXml2Reads(first);
      EXPECT_TRUE(peer.ok) << first;
      // Compared as units: the project's UTF-8 form of a few code points is a raw byte.
      auto units = [](const std::string& utf8) { return EkTest::DumpUnits(EkString::FromUtf8(utf8)); };
      if (peer.ok && form == kCompact && XmlHolds(tree.GetText())) {
        EXPECT_EQ(units(peer.text), EkTest::DumpUnits(tree.GetText()));
      }
      if (peer.ok && form == kCompact && XmlHolds(tree.GetAttribute("v"))) {
        EXPECT_EQ(units(peer.value), EkTest::DumpUnits(tree.GetAttribute("v")));
      }
    }
#endif
  }
}

}  // namespace

TEST(EkXmlRoundTripTest, WhatIsReadOrBuiltIsWrittenSoThatItReadsBack) {
  // Documents as read.
  const char* documents[] = {
      "<a x=\"1\" X=\"2\"/>",                                // a repeated name in another case
      "<a b=\"1\" x=\"1\" X=\"2\" x=\"3\" c=\"4\"/>",        // three of one name among others
      "<a \xC3\xA9=\"1\" e=\"2\" E=\"3\" \xC3\x89=\"4\"/>",  // and with accents
      "<a\xC3"
      "b c\xE2\x82"
      "d=\"1\">t\xF0\x9F</a>",                                   // names and text from broken UTF-8
      "<a v=\"&#1;&#x1F;\">&#32;x&#32;&#32;&#9;&#13;&#10;</a>",  // references to what normalising changes
      "<a v=\"\xEE\x80\x80"
      "0001\">\xEE\x80\x80"
      "001F and \xEE\x80\x80"
      "zz</a>",  // the own escape, read
  };
  for (const char* d : documents) {
    std::unique_ptr<EkXmlItem> tree;
    try {
      tree = Read(d);
    } catch (const EkException& e) {
      ADD_FAILURE() << d << ": " << e.Message().Utf8();
      continue;
    }
    ExpectRoundTrip(*tree, d);
  }

  // Texts and values given to the setters.
  std::vector<std::u16string> texts = {
      u"a  b", u" lead", u"trail ", u"  ", u" ", u"a \t b", u"\t\r\n",
  };
  texts.push_back(std::u16string(u"x") + u'\0' + u"y");
  std::u16string controls;
  for (char16_t c = 0; c < 32; ++c) controls += c;
  texts.push_back(controls);
  texts.push_back(u"a" + controls + u"b");
  for (char16_t s : {char16_t(0xD800), char16_t(0xDBFF), char16_t(0xDC00), char16_t(0xDFFF)}) {
    texts.push_back(std::u16string(1, s));
    texts.push_back(u"a" + std::u16string(1, s) + u"b");
  }
  texts.push_back(u"\xDC00\xD800");               // a low before a high: both unpaired
  texts.push_back(u"\xD83C\xDFB5 \xDBFF\xDFFF");  // pairs stay
  texts.push_back(u"\xDBFF\xDE01 \xDBFF\xDEFF");  // pairs UTF-8 writes as one raw byte
  texts.push_back(u"\xFFFE\xFFFF\xFEFF");
  texts.push_back(u"\xE000");  // the escape's character, literal
  texts.push_back(
      u"\xE000"
      u"0001 \xE000"
      u"001F");  // ... followed by what an escape looks like
  texts.push_back(
      u"&#32; &amp; \xE000"
      u"0020");
  // Such characters at the 60-column wrap points of the indented form.
  std::u16string words;
  for (int i = 0; i < 16; ++i) words += std::u16string(i ? u" " : u"") + u"abcdefgh" + char16_t(u'a' + i);
  for (int at : {58, 59, 60, 61, 69, 70}) {
    for (std::u16string put :
         {std::u16string(u"\x01"), std::u16string(u"  "), std::u16string(u"\t"), std::u16string(u" \xD800 ")}) {
      std::u16string t = words;
      t.replace(static_cast<size_t>(at), 1, put);
      texts.push_back(t);
    }
  }
  for (const std::u16string& t : texts) {
    auto tree = TreeOf(Units(t));
    ExpectRoundTrip(*tree, EkTest::DumpUnits(Units(t)));
  }
}

TEST(EkXmlRoundTripTest, TreesWithoutSuchCharactersAreWrittenAsBefore) {
  auto tree = TreeOf(EkString::FromUtf8("one two & <three> \"q\" 'a' \xC3\xA9\n"));
  EXPECT_EQ(Write(*tree, kCompact),
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
            "<r v=\"one two &amp; &lt;three&gt; &quot;q&quot; &apos;a&apos; \xC3\xA9&#10;\" w=\"plain\">"
            "one two &amp; &lt;three&gt; &quot;q&quot; &apos;a&apos; \xC3\xA9&#10;"
            "<c V=\"one two &amp; &lt;three&gt; &quot;q&quot; &apos;a&apos; \xC3\xA9&#10;\">"
            "one two &amp; &lt;three&gt; &quot;q&quot; &apos;a&apos; \xC3\xA9&#10;</c>\n</r>\n");
}

TEST(EkXmlRoundTripTest, NamesTheWriterCannotWriteAreRefused) {
  const char* documents[] = {
      "<a \xED\xA0\x80=\"v\"/>",    // an attribute name of one unpaired surrogate (written empty)
      "<a x\xED\xB0\x80y=\"v\"/>",  // one inside a name
      "<\xED\xA0\x80/>",            // an element name of one
      "<a><b\xED\xBF\xBF></b\xED\xBF\xBF></a>",
      "<a \xF4\x8F\xB8\x81=\"v\"/>",  // a code point UTF-8 writes as one raw byte
      "<a\xF7\xBF\xBF\xBF/>",         // beyond U+10FFFF: units that are no pair
  };
  for (const char* d : documents) {
    try {
      Read(d);
      ADD_FAILURE() << "read: " << d;
    } catch (const EkException& e) {
      EXPECT_EQ(e.Message(), "Invalid file contents. Element or attribute name that cannot be written found.") << d;
    }
  }
}

TEST(EkXmlRoundTripTest, EncodingDeclarationAppliesFromTheByteAfterIt) {
  for (int32_t page = 0; page < kEkCodePageCount; ++page) {
    const char* name = kEkCodePages[page].names[0];
    const EkString expected = Units(std::u16string{kEkCodePages[page].codePoints[0xE9 - 0x80]});
    const EkString text = Units(
        std::u16string{kEkCodePages[page].codePoints[0xC0 - 0x80], u' ', kEkCodePages[page].codePoints[0xFF - 0x80]});
    std::string dumps[2];
    for (int next = 0; next < 2; ++next) {
      std::string doc = std::string("<?xml version=\"1.0\" encoding=\"") + name + "\"?>" + (next ? "\n" : "") +
                        "<root a=\"\xE9\">\xC0 \xFF</root>";
      SCOPED_TRACE(doc);
      try {
        auto tree = Read(doc);
        EXPECT_EQ(tree->GetAttribute("a"), expected);
        EXPECT_EQ(tree->GetText(), text);
        dumps[next] = EkTest::DumpTree(*tree);
      } catch (const EkException& e) {
        ADD_FAILURE() << e.Message().Utf8();
      }
    }
    EXPECT_EQ(dumps[0], dumps[1]) << name;
  }
}

// Names such as "a)" are not XML names to other readers: only this reader's
// reading back is checked.
static void ExpectReadsBack(const EkXmlItem& tree) {
  for (Form form : {kIndented, kCompact, kZLib}) {
    const std::string first = Write(tree, form);
    std::unique_ptr<EkXmlItem> back;
    ASSERT_NO_THROW(back = Read(first, form == kZLib)) << first;
    EXPECT_EQ(EkTest::DumpTree(*back), EkTest::DumpTree(tree)) << first;
  }
}

// A tag giving names more than once keeps one attribute per name, one of the
// values given for it, without touching a record it has let go; what is kept
// writes and reads back the same.
TEST(EkXmlRoundTripTest, RepeatedAttributeNamesKeepOneEach) {
  // Each case is a list of names (UTF-8); the i-th gets the value "i".
  const std::vector<std::vector<std::string>> cases = {
      {"x", "X"},
      {"b", "a", "b", "a"},
      {"a", "a", "a", "b", "b", "c", "c", "c", "c"},
      {"h", "g", "f", "e", "d", "c", "b", "a", "a", "b", "c", "d", "e", "f", "g", "h", "h", "a"},
      {"\xC3\xA9", "e", "E", "\xC3\x89", "f", "F"},  // accents fold to their base
      {"a", "a)", "a", "a)", "a))", "a)"},           // ")" taken into the name
      {"\xD8\xA9", "a", "\xD8\xA9)", "a)", "\xD8\x89", "\xD8\xA9", "\xD8\xA9)", "\xD8\xA9"},
      {"\xE6\x97\xA5", "\xE6\x97\xA5", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80)", "z"},
  };
  for (const std::vector<std::string>& names : cases) {
    std::string doc = "<x";
    for (size_t i = 0; i < names.size(); ++i) doc += " " + names[i] + "=\"" + std::to_string(i) + "\"";
    doc += "/>";
    SCOPED_TRACE(doc);
    std::unique_ptr<EkXmlItem> tree;
    ASSERT_NO_THROW(tree = Read(doc));
    const EkList<EkAttribute, 2>& kept = tree->Attributes();
    for (int32_t i = 0; i < kept.Count(); ++i) {
      // The value names the given attribute it came from: the same name.
      const size_t from = static_cast<size_t>(kept[i]->value.ToInteger(10));
      ASSERT_LT(from, names.size());
      EXPECT_EQ(kept[i]->name.CompareNoCase(EkString::FromUtf8(names[from])), 0) << kept[i]->name.Utf8();
      if (i > 0) {
        EXPECT_LT(kept[i - 1]->name.CompareNoCase(kept[i]->name), 0);
      }
      EXPECT_EQ(tree->GetAttribute(kept[i]->name), kept[i]->value);
    }
    // Every name given is still found.
    for (const std::string& n : names) EXPECT_GE(tree->FindAttributeIndex(EkString::FromUtf8(n)), 0) << n;
    ExpectReadsBack(*tree);
  }
}

// The file that once made the reader read an attribute it had already let go.
TEST(EkXmlRoundTripTest, RepeatedNamesFileOfSixtyOneBytes) {
  const std::string doc =
      "<x \xD8\xA9=\"0\" a=\"1\" \xD8\xA9)=\"2\" a)=\"3\" \xD8\x89=\"4\" \xD8\xA9=\"5\" \xD8\xA9)=\"6\" "
      "\xD8\xA9=\"7\"/>";
  ASSERT_EQ(doc.size(), 61u);
  std::unique_ptr<EkXmlItem> tree;
  ASSERT_NO_THROW(tree = Read(doc));
  EXPECT_EQ(tree->Attributes().Count(), 5);
  ExpectReadsBack(*tree);
}

namespace {

// A tree built in code whose elements give names more than once (inserted
// records of one name): written, it reads back with the value GetAttribute
// answered, and writing what was read gives the same bytes.
TEST(EkXmlRoundTripTest, RepeatedNamesBuiltInCodeWriteWhatReadsBack) {
  const std::vector<std::vector<std::string>> cases = {
      {"a", "a"},
      {"b", "a", "b", "a", "c"},
      {"a", "A", "a", "b", "B", "c", "c", "c", "c"},
      {"\xC3\xA9", "e", "E", "\xC3\x89", "f", "F"},
  };
  for (const std::vector<std::string>& names : cases) {
    EkXmlItem tree;
    tree.SetName("x");
    EkXmlItem* inner = new EkXmlItem(&tree, "y");
    for (size_t i = 0; i < names.size(); ++i) {
      const EkString name = EkString::FromUtf8(names[i]);
      tree.InsertAttribute(new EkAttribute{name, EkString::FromInt64(static_cast<int64_t>(i))});
      inner->InsertAttribute(new EkAttribute{name, EkString::FromInt64(static_cast<int64_t>(i))});
    }
    for (Form form : {kIndented, kCompact, kZLib}) {
      SCOPED_TRACE(names.size() * 10 + form);
      const std::string first = Write(tree, form);
      std::unique_ptr<EkXmlItem> back;
      ASSERT_NO_THROW(back = Read(first, form == kZLib)) << first;
      for (const std::string& n : names) {
        const EkString name = EkString::FromUtf8(n);
        EXPECT_EQ(back->GetAttribute(name).Utf8(), tree.GetAttribute(name).Utf8()) << n;
        EXPECT_EQ(back->GetRequiredSubItem("y")->GetAttribute(name).Utf8(), inner->GetAttribute(name).Utf8()) << n;
      }
      EXPECT_EQ(Write(*back, form), first);
    }
  }
}

}  // namespace

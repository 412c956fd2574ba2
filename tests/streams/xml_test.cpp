/*
 * Exercises the XML element tree together with its parser, writer, iterators, hex data and
 * clipboard use. Most tests feed a string through a memory stream into a new root element, then
 * check the tree or write it out again and compare the bytes. Parser failures come as exceptions,
 * which a helper turns into their message so that they can be compared as text. Two tests run
 * xmllint and python3 through the shell and fail where these are not installed. The clipboard
 * provider is state shared by the whole process, so the test that sets it also clears it.
 */
#include "core/ek_exception.h"
#include "streams/ek_clipboard.h"
#include "streams/ek_memory_stream.h"
#include "streams/ek_ml_parser.h"
#include "streams/ek_xml_item.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// The caller owns the stream. Writing leaves the position at the end, so without the rewind a
// parser would find nothing to read.
EkMemoryStream* StreamOf(const std::string& bytes) {
  auto* s = new EkMemoryStream;
  s->Write(bytes.data(), static_cast<int32_t>(bytes.size()));
  s->Seek(0, EkSeekBegin);
  return s;
}

// The stream is freed on return, so the tree must not depend on it. The result of Parse is not
// looked at: empty input gives an element without a name, not a failure.
std::unique_ptr<EkXmlItem> ParseText(const std::string& xml) {
  std::unique_ptr<EkMemoryStream> s(StreamOf(xml));
  auto item = std::make_unique<EkXmlItem>();
  item->Parse(*s);
  return item;
}

// A text that parses gives "(no error)", which lets a table of cases list accepted input beside
// refused input.
std::string ParseError(const std::string& xml) {
  try {
    ParseText(xml);
  } catch (const EkException& e) {
    return e.Message().Utf8();
  }
  return "(no error)";
}

std::string Written(const EkXmlItem& item, bool compact) {
  EkMemoryStream out;
  item.Write(out, compact, "utf-8");
  return std::string(reinterpret_cast<const char*>(out.Data()), out.Size());
}

}  // namespace

TEST(EkXmlItemTest, AttributesStaySortedAndCaseInsensitive) {
  EkXmlItem item;
  item.SetAttribute("Name", "a");
  item.SetAttribute("NAME", "b");
  ASSERT_EQ(item.Attributes().Count(), 1);
  // The second call found the attribute under its other spelling: the value is replaced, the name
  // keeps the form it was first given.
  EXPECT_EQ(item.Attributes()[0]->name, "Name");
  EXPECT_EQ(item.Attributes()[0]->value, "b");
  EkXmlItem sorted;
  for (const char* n : {"beta", "Gamma", "alpha"}) sorted.SetAttribute(n, "x");
  // A plain comparison of character codes would put "Gamma" first, since capitals come before
  // small letters.
  EXPECT_EQ(sorted.Attributes()[0]->name, "alpha");
  EXPECT_EQ(sorted.Attributes()[1]->name, "beta");
  EXPECT_EQ(sorted.Attributes()[2]->name, "Gamma");
  EXPECT_EQ(sorted.GetAttribute("missing", "def"), "def");
  EXPECT_TRUE(sorted.HasAttribute("GAMMA"));
  // HasAttribute remembers what it found, and GetCachedAttribute answers from that without a name.
  // A failed HasAttribute clears the memory, so the next call throws instead of giving the older
  // value.
  EXPECT_EQ(sorted.GetCachedAttribute(), "x");
  EXPECT_FALSE(sorted.HasAttribute("missing"));
  try {
    sorted.GetCachedAttribute();
    FAIL();
  } catch (const EkException& e) {
    EXPECT_EQ(e.Message(),
              "There is no attribute in the cache. Previous call to HasAttribute probably did not succeed.");
  }
  try {
    sorted.GetRequiredAttribute("size");
    FAIL();
  } catch (const EkException& e) {
    EXPECT_EQ(e.Message(), "Could not find required attribute (size).");
  }
  item.SetAttributeInteger("i", -12);
  item.SetAttributeDouble("d", 0.5);
  item.SetAttributeFloat("f", 0.25f);
  EXPECT_EQ(item.GetAttribute("i"), "-12");
  // A double is written with twelve decimals and a float with six. Both 0.5 and 0.25 are exact in
  // binary, so no rounding shows.
  EXPECT_EQ(item.GetAttribute("d"), "0.500000000000");
  EXPECT_EQ(item.GetAttribute("f"), "0.250000");
}

TEST(EkXmlItemTest, SubItemsIteratorsAndCollect) {
  EkXmlItem root;
  root.SetName("r");
  // The constructor attaches the new element to the end of its parent's list, and the parent then
  // owns it, which is why these pointers are not deleted here.
  EkXmlItem* x = new EkXmlItem(&root, "x");
  EkXmlItem* y = new EkXmlItem(&root, "y");
  EXPECT_EQ(x->GetNextSibling(), y);
  EXPECT_EQ(y->GetPreviousSibling(), x);
  EXPECT_EQ(y->GetDepth(), 1);
  // "Y" finds the existing y because case is ignored; "z" is not there yet and is added at the
  // end.
  EXPECT_EQ(root.GetOrAddSubItem("Y"), y);
  EkXmlItem* z = root.GetOrAddSubItem("z");
  EXPECT_EQ(root.SubItems()[2], z);
  EXPECT_EQ(y->GetNextSibling(), z);
  try {
    root.GetRequiredSubItem("w");
    FAIL();
  } catch (const EkException& e) {
    EXPECT_EQ(e.Message(), "Could not find required subitem (w).");
  }

  EkXmlItem list;
  for (const char* n : {"item", "other", "Item", "ITEM", "resource1", "resourc", "xresource", "ResourceX"})
    new EkXmlItem(&list, n);
  EkXmlItemIterator it(&list, "item");
  int found = 0;
  while (it.Next() != nullptr) ++found;
  // "item", "Item" and "ITEM" match. Once the end is reached, Next goes on giving null and Current
  // throws.
  EXPECT_EQ(found, 3);
  EXPECT_EQ(it.Next(), nullptr);
  EXPECT_THROW(it.Current(), EkException);
  EkXmlItemIterator prefix(&list, "resource");
  std::string names;
  while (EkXmlItem* p = prefix.NextPrefix()) names += p->GetName().Utf8() + ",";
  // "resourc" is shorter than the prefix, and "xresource" holds it but not at the start;
  // "ResourceX" matches whatever its case.
  EXPECT_EQ(names, "resource1,ResourceX,");

  EkXmlItem r;
  EkXmlItem* a = new EkXmlItem(&r, "a");
  EkXmlItem* inner = new EkXmlItem(a, "a");
  EkXmlItem* b = new EkXmlItem(&r, "b");
  EkXmlItem* underB = new EkXmlItem(b, "a");
  EkList<EkXmlItem*> collected;
  // Matches come in document order, a parent before its children, and the search goes on below a
  // match, so the inner "a" follows the outer one.
  r.CollectByName("a", collected);
  ASSERT_EQ(collected.Count(), 3);
  EXPECT_EQ(collected[0], a);
  EXPECT_EQ(collected[1], inner);
  EXPECT_EQ(collected[2], underB);
}

TEST(EkXmlItemTest, CopyDeleteAndTreeIterator) {
  auto src = ParseText("<r><a x='1'><b/><c>t</c></a><d/></r>");
  EkXmlItem top;
  top.SetName("top");
  EkXmlItem* mid = new EkXmlItem(&top, "mid");
  EkXmlItem* deep = new EkXmlItem(mid, "deep");
  // The copy takes over name, attributes and children but stays where it is in the target tree.
  // The source stood at depth 1; here it gets depth 2 and its children 3.
  deep->CopyFrom(*src->FindSubItem("a"));
  EXPECT_EQ(deep->GetName(), "a");
  EXPECT_EQ(deep->GetDepth(), 2);
  EXPECT_EQ(deep->SubItems()[0]->GetDepth(), 3);
  EXPECT_EQ(deep->SubItems()[1]->GetText(), "t");
  EXPECT_EQ(deep->GetParent(), mid);

  std::string order;
  EkXmlTreeIterator walk;
  walk.Begin(src.get());
  while (EkXmlItem* i = walk.Next()) order += i->GetName().Utf8();
  // The element given to Begin is not returned itself, only what lies below it, so one without
  // children ends the walk at once.
  EXPECT_EQ(order, "abcd");
  EkXmlItem empty;
  walk.Begin(&empty);
  EXPECT_EQ(walk.Next(), nullptr);

  // Deleting the current element during a walk.
  auto doc = ParseText("<r><a><a1/></a><b/><c/></r>");
  order.clear();
  walk.Begin(doc.get());
  while (EkXmlItem* i = walk.Next()) {
    order += i->GetName().Utf8() + ",";
    if (i->GetName() == "a") {
      // SkipNext must come before Delete: the walk still stands on this element and has to move
      // off it while it exists. The child a1 goes with its parent and is never visited.
      walk.SkipNext();
      i->Delete();
    }
  }
  EXPECT_EQ(order, "a,b,c,");
  EXPECT_EQ(doc->SubItems().Count(), 2);
  // Deleting the first child also mends the links of the next one, which now has nothing before
  // it.
  EXPECT_EQ(doc->SubItems()[0]->GetPreviousSibling(), nullptr);

  auto doc2 = ParseText("<r><p><x/><y/></p></r>");
  order.clear();
  walk.Begin(doc2.get());
  while (EkXmlItem* i = walk.Next()) {
    order += i->GetName().Utf8() + ",";
    if (i->GetName() == "x") {
      walk.SkipNext();
      i->Delete();
    }
  }
  EXPECT_EQ(order, "p,x,p,y,");  // the parent comes again, then the sibling that moved up
}

TEST(EkXmlItemTest, HexDataRoundTrips) {
  for (bool compressed : {false, true}) {
    for (int size : {0, 1, 1000}) {
      EkMemoryStream source;
      for (int i = 0; i < size; ++i) {
        // The cast keeps the low eight bits, so 37 * 7 = 259 becomes 3. As 7 is odd, the first 256
        // bytes of the longest case take every byte value once.
        uint8_t b = static_cast<uint8_t>(i * 7);
        source.Write(&b, 1);
      }
      EkXmlItem item;
      item.SetHexData(source, compressed);
      if (!compressed) {
        // Two hex digits stand for each byte. The source was left at its end, so this length also
        // shows that the whole stream is taken, not just what follows the position.
        EXPECT_EQ(item.GetText().Length(), 2 * size);
      }
      EkMemoryStream back;
      back.Write("zz", 2);
      item.GetHexData(back, compressed);
      // The data is put after the two bytes already there, and the position returns to where it
      // starts, so that a caller can read it straight away.
      EXPECT_EQ(back.GetPosition(), 2);
      ASSERT_EQ(back.Size(), size + 2);
      if (size > 0) {
        EXPECT_EQ(0, memcmp(back.Data() + 2, source.Data(), size));
      }
    }
  }
}

TEST(EkXmlParserTest, DocumentsOfTheFormat) {
  auto a = ParseText("<a> x <b/> y </a>");
  EXPECT_EQ(a->GetName(), "a");
  // Text on both sides of a child is joined into one string, trimmed at the ends, with a single
  // space between the pieces.
  EXPECT_EQ(a->GetText(), "x y");
  ASSERT_EQ(a->SubItems().Count(), 1);
  EXPECT_EQ(a->SubItems()[0]->GetText(), "");

  auto e = ParseText("<e x=1 y=\"two words\" z=\"\"/>");
  EXPECT_EQ(e->GetAttribute("x"), "1");
  EXPECT_EQ(e->GetAttribute("y"), "two words");
  EXPECT_TRUE(e->HasAttribute("z"));
  // An attribute that is present but empty gives its empty value; the default is only for a
  // missing one.
  EXPECT_EQ(e->GetAttribute("z", "d"), "");

  EXPECT_EQ(ParseText("<v a=\"&lt;&AMP;&#10;\"/>")->GetAttribute("a"), "<&\n");
  // References are decoded in one pass: the "&" that comes out of "&amp;" does not start a new one
  // with the "lt;" after it.
  EXPECT_EQ(ParseText("<v a=\"&amp;lt;\"/>")->GetAttribute("a"), "&lt;");
  EXPECT_EQ(ParseText("<v a=\"&#9;&ltx\"/>")->GetAttribute("a"), "\t<");
  // A numeric reference that is never closed stays as the text it was written with.
  EXPECT_EQ(ParseText("<v a=\"&#x41;&#66;&#9\"/>")->GetAttribute("a"), "AB&#9");
  // A line end inside a value vanishes, whereas in element text it separates words.
  EXPECT_EQ(ParseText("<v a=\"one\ntwo\"/>")->GetAttribute("a"), "onetwo");
  EXPECT_EQ(ParseText("<v><![CDATA[  a <b>  ]]></v>")->GetText(), "a <b>");
  EXPECT_EQ(ParseText("<a><b></B></A>")->SubItems().Count(), 1);
  // Elements still open at the end of the input are accepted, which the nesting test further down
  // relies on.
  auto unclosed = ParseText("<a><b>");
  EXPECT_EQ(unclosed->SubItems()[0]->GetName(), "b");
  auto second = ParseText("<a/><b/>");
  EXPECT_EQ(second->GetName(), "a");
  auto decl = ParseText("<?xml version=\"1.0\"?>\n<!DOCTYPE x>\n<!-- note -- here -->\n<root k='v'>text</root>");
  EXPECT_EQ(decl->GetName(), "root");
  // Only double quotes delimit a value. Single quotes are ordinary characters and stay part of it.
  EXPECT_EQ(decl->GetAttribute("k"), "'v'");
  EXPECT_EQ(decl->GetText(), "text");
}

TEST(EkXmlParserTest, RepeatedNamesValuesAndTextsReadBackWhateverTheirOrder) {
  // More distinct short pieces than the reader shares at once, met once, twice
  // and many times in shifting company; texts with a reference around the
  // length up to which decoded texts are shared; closing names in another case,
  // some after a line end.
  const int kDistinct = 1500;
  // 100003 is prime and k stays far below it, so different k give different values. For example, k
  // = 1 gives "v7919" and k = 13 gives 102947 - 100003, "v2944".
  auto value = [](int k) { return "v" + std::to_string(k * 7919 % 100003); };
  // Written and read forms of a text 25 to 36 units long as written.
  auto text = [](int k, bool written) {
    // For k = 7 the run is six times "c": 27 units as written, 15 once the three references are
    // decoded.
    const std::string run(static_cast<size_t>(5 + k % 6), static_cast<char>('a' + k % 5));
    return written ? "&amp;" + run + "&lt;" + run + "&#x41;" : "&" + run + "<" + run + "A";
  };
  std::string doc = "<r>\n";
  std::vector<int> order;
  for (int k = 0; k < kDistinct; ++k) order.push_back(k);
  for (int k = 0; k < kDistinct; k += 3) order.push_back(k);
  // Squares modulo the prime 97 take only 49 different values, so these 4000 elements repeat a
  // small set in changing order. With the 1500 and 500 before them, the document has 6000
  // elements.
  for (int k = 0; k < 4000; ++k) order.push_back(k * k % 97);
  for (size_t i = 0; i < order.size(); ++i) {
    const int k = order[i];
    const std::string name = "e" + std::to_string(k % 40);
    // The value of b is left unquoted. Even positions close with a capital E, and every fifth puts
    // a line end before the closing bracket.
    doc += "<" + name + " a" + std::to_string(k % 3) + "=\"" + value(k) + "\" b=" + value(k + 1) + ">" + text(k, true) +
           "</" + (i % 2 ? name : "E" + name.substr(1)) + (i % 5 ? ">" : "\n>") + "\n";
  }
  doc += "</r>\n";
  auto root = ParseText(doc);
  ASSERT_EQ(root->SubItems().Count(), static_cast<int32_t>(order.size()));
  for (size_t i = 0; i < order.size(); ++i) {
    const int k = order[i];
    const EkXmlItem* e = root->SubItems()[static_cast<int32_t>(i)];
    ASSERT_EQ(e->GetName(), EkString::FromUtf8("e" + std::to_string(k % 40))) << i;
    ASSERT_EQ(e->GetAttribute(EkString::FromUtf8("a" + std::to_string(k % 3))), EkString::FromUtf8(value(k))) << i;
    ASSERT_EQ(e->GetAttribute("b"), EkString::FromUtf8(value(k + 1))) << i;
    ASSERT_EQ(e->GetText(), EkString::FromUtf8(text(k, false))) << i;
  }
}

TEST(EkXmlParserTest, ErrorsOfTheFormat) {
  // In the third-last group of such cases the position of the fault decides the message. In "<a
  // x='1 2'/>" the value ends at the space, as single quotes do not hold it together, and the "2"
  // then stands where a name should begin.
  struct {
    std::string xml;
    std::string message;
  } cases[] = {
      {"<?xml version=\"1.0\"?>", "The XML does not contain any elements."},
      {"<!-- only -->", "The XML does not contain any elements."},
      {"plain text", "Text outside of any element."},
      {"<a><b></a>",
       "Invalid file contents. Invalid closing element name. </a> stands where <b> is still open; it needs its </b> "
       "first."},
      {"<a x='1 2'/>", "Invalid file contents. Invalid character found where attribute expected."},
      {"<a/ >x", "(no error)"},
      {"<a /x>", "Invalid file contents. Invalid element finishing sequence."},
      {"<a =>", "Invalid file contents. Special character found where attribute expected."},
      {"<a x=\"open", "Invalid file contents. No ending delimiter found."},
      {"<a><!-- open", "Invalid file contents. No ending delimiter found."},
      {"<a></a x>", "Invalid file contents. Invalid closing element syntax."},
      {"<a ? x>", "Invalid file contents. Invalid special element sequence."},
      {"<", "Invalid file contents. No element name found."},
      {"<?xml encoding=\"nope\"?><a/>", "No codec found for encoding nope."},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseError(c.xml), c.message) << c.xml;
  EkXmlItem item;
  EkMemoryStream empty;
  // A stream without bytes is reported by the return value and leaves the element untouched, while
  // input that has bytes but no element throws.
  EXPECT_FALSE(item.Parse(empty));
  EXPECT_TRUE(item.GetName().IsEmpty());
}

TEST(EkXmlParserTest, EncodingDeclarationSwitchesTheFollowingLines) {
  // 0x8A is S-caron in windows-1250 and in windows-1252 alike; 0xA5 differs (A-ogonek vs yen).
  std::string doc = "<?xml version=\"1.0\" encoding=\"windows-1250\"?>\n<a t=\"\xA5\"/>";
  // 0x0104 is the windows-1250 reading; had the declaration been ignored in favour of
  // windows-1252, the unit would be 0x00A5.
  EXPECT_EQ(ParseText(doc)->GetAttribute("t").CharAt(0), 0x0104);
}

TEST(EkXmlWriterTest, IndentedAndCompactForms) {
  EkXmlItem r;
  r.SetName("r");
  EXPECT_EQ(Written(r, false), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<r/>\n");
  r.SetAttribute("b", "2");
  r.SetAttribute("A", "1");
  EXPECT_EQ(Written(r, false), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<r A=\"1\" b=\"2\"/>\n");
  EkXmlItem e;
  e.SetName("e");
  e.SetAttribute("v", EkString::FromUtf8("\"'\n\t\r"));
  // Line ends and tabs are written as numeric references because a raw line end in a value would
  // be lost on reading.
  EXPECT_EQ(Written(e, false), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<e v=\"&quot;&apos;&#10;&#9;&#13;\"/>\n");

  EkXmlItem c;
  c.SetName("c");
  new EkXmlItem(&c, "one");
  EkXmlItem* two = new EkXmlItem(&c, "two", "t");
  new EkXmlItem(two, "three");
  // The compact form ends a line only after the root and its direct children; "three" lies deeper
  // and gets none.
  EXPECT_EQ(Written(c, true), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<c><one/>\n<two>t<three/></two>\n</c>\n");
}

TEST(EkXmlWriterTest, LongValuesAreEscapedAndEncodedWhereverTheirSpecialUnitsStand) {
  // Specials and non-ASCII units at the edges of the eight-unit blocks the
  // scans take at once, and in the tail after the last whole block.
  for (size_t at : {size_t{0}, size_t{7}, size_t{8}, size_t{15}, size_t{16}, size_t{37}, size_t{38}}) {
    for (const std::string& unit : {std::string("<"), std::string("\n"), std::string("\xC3\xA9"),
                                    std::string("\xE2\x82\xAC"), std::string("\xF0\x9F\x8E\xB5")}) {
      // The 39 units make four blocks of eight and a tail of seven, so 37 and 38 fall in the tail.
      // The last unit tried is a surrogate pair: placed at 7, it lies across the edge between two
      // blocks.
      std::string value(39, 'x');
      value.replace(at, 1, unit);
      EkXmlItem e;
      e.SetName("e");
      e.SetAttribute("v", EkString::FromUtf8(value));
      std::string escaped = value;
      // Only "x" stands before the position, so the byte index here and the unit index in the
      // element agree.
      if (unit == "<") escaped.replace(at, 1, "&lt;");
      if (unit == "\n") escaped.replace(at, 1, "&#10;");
      EXPECT_EQ(Written(e, true), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<e v=\"" + escaped + "\"/>\n")
          << at << " " << unit;
    }
  }
}

TEST(EkXmlWriterTest, WrappingAndIndentCap) {
  EkXmlItem w;
  w.SetName("w");
  std::string words;
  for (int i = 0; i < 20; ++i) words += (i ? " " : "") + std::string("abcdefgh") + static_cast<char>('a' + i);
  w.SetText(EkString::FromUtf8(words));
  std::string out = Written(w, false);
  // Lines break at the first space at or after each 60-character mark: 7 words (69 chars) per line.
  std::string expectedFirst = "\t" + words.substr(0, 69) + "\n";
  // Each word has nine letters, so spaces stand at 9, 19 and on to 59 and 69. The one at 59 is
  // just short of the mark, and the line runs on to 69.
  EXPECT_NE(out.find(expectedFirst), std::string::npos) << out;
  EkXmlItem longText;
  longText.SetName("l");
  longText.SetText(EkString::FromUtf8(std::string(150, 'x')));
  // Without a space there is nowhere to break, so the text stays on one line however long it is.
  EXPECT_NE(Written(longText, false).find("\t" + std::string(150, 'x') + "\n"), std::string::npos);

  EkXmlItem deep;
  deep.SetName("d0");
  EkXmlItem* cur = &deep;
  for (int i = 1; i <= 40; ++i) cur = new EkXmlItem(cur, EkString::FromUtf8("d" + std::to_string(i)));
  out = Written(deep, false);
  // Indentation stops growing at 32 tabs, though d40 lies 40 levels down.
  EXPECT_NE(out.find("\n" + std::string(32, '\t') + "<d40/>\n"), std::string::npos);
  EXPECT_EQ(out.find(std::string(33, '\t')), std::string::npos);

  EkXmlItem bad;
  bad.SetName("ok");
  new EkXmlItem(&bad, "");
  EkMemoryStream partial;
  try {
    bad.Write(partial, false, "utf-8");
    FAIL();
  } catch (const EkException& ex) {
    EXPECT_EQ(ex.Message(), "XML entity cannot have empty name.");
  }
  // What was written before the bad child was met stays in the stream. A caller that catches the
  // exception holds an incomplete document.
  EXPECT_GT(partial.Size(), 0);
}

TEST(EkXmlWriterTest, ZLibAndRoundTripAndXmllint) {
  auto doc = ParseText(
      "<install name=\"Sample &amp; Co\" version='2'><files path=\"a/b\"><file name=\"x.dll\" size=\"10\"/>"
      "<file name=\"y&lt;z\">some text here</file></files><empty/></install>");
  EkMemoryStream packed;
  doc->SaveZLib(packed);
  packed.Seek(0, EkSeekBegin);
  EkXmlItem back;
  back.LoadZLib(packed);
  EXPECT_EQ(Written(back, false), Written(*doc, false));
  // Plain XML in LoadZLib falls back to parsing it as it is.
  std::unique_ptr<EkMemoryStream> plain(StreamOf(Written(*doc, false)));
  EkXmlItem fallback;
  fallback.LoadZLib(*plain);
  EXPECT_EQ(Written(fallback, true), Written(*doc, true));

  for (bool compact : {false, true}) {
    std::string path = std::string(testing::TempDir()) + "/ek_xmllint_" + std::to_string(getpid()) + ".xml";
    // The temporary file object is destroyed at the end of the statement, which closes the file
    // before xmllint opens it.
    std::ofstream(path, std::ios::binary) << Written(*doc, compact);
    EXPECT_EQ(std::system(("xmllint --noout " + path).c_str()), 0);
    std::remove(path.c_str());
  }
}

TEST(EkXmlParserTest, ReadsWhatPythonEtreeWrites) {
  std::string path = std::string(testing::TempDir()) + "/ek_etree_" + std::to_string(getpid()) + ".xml";
  std::string script =
      "import xml.etree.ElementTree as E\n"
      "r=E.Element('root',{'b':'x&y','a':'<1>'})\n"
      "c=E.SubElement(r,'child',{'q':'say \"hi\"'}); c.text='one & two'\n"
      "d=E.SubElement(c,'deep'); d.text='3 < 4'\n"
      "E.SubElement(r,'empty')\n"
      "E.ElementTree(r).write('" +
      path + "',encoding='utf-8',xml_declaration=True)\n";
  std::string scriptPath = path + ".py";
  std::ofstream(scriptPath) << script;
  ASSERT_EQ(std::system(("python3 " + scriptPath).c_str()), 0);
  std::remove(scriptPath.c_str());
  std::ifstream f(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // Both files are removed before the checks, so a failing comparison leaves nothing behind.
  std::remove(path.c_str());
  auto doc = ParseText(text);
  EXPECT_EQ(doc->GetName(), "root");
  EXPECT_EQ(doc->GetAttribute("a"), "<1>");
  EXPECT_EQ(doc->GetAttribute("b"), "x&y");
  EkXmlItem* child = doc->GetRequiredSubItem("child");
  EXPECT_EQ(child->GetText(), "one & two");
  EXPECT_EQ(child->GetAttribute("q"), "say \"hi\"");
  EXPECT_EQ(child->GetRequiredSubItem("deep")->GetText(), "3 < 4");
  EXPECT_NE(doc->FindSubItem("empty"), nullptr);
}

TEST(EkXmlItemTest, ClipboardGoesThroughTheProvider) {
  struct Fake : EkClipboardProvider {
    std::string stored;
    void GetData(uint32_t, EkMemoryStream& s) override { s.Write(stored.data(), static_cast<int32_t>(stored.size())); }
    void SetData(uint32_t, const EkMemoryStream& s) override {
      stored.assign(reinterpret_cast<const char*>(s.Data()), s.Size());
    }
  } fake;
  EkXmlItem item;
  item.SetName("clip");
  // Needs a state in which no provider is set; saving then throws instead of dropping the data.
  EXPECT_THROW(item.SaveToClipboard(5), EkException);
  EkClipboard::SetProvider(&fake);
  item.SaveToClipboard(5);
  EkXmlItem back;
  // The fake leaves the stream at its end after filling it, so rewinding is up to the loading side
  // and not the provider.
  back.LoadFromClipboard(5);
  EXPECT_EQ(back.GetName(), "clip");
  // The fake is a local object, so leaving it set would give later users of the clipboard a
  // dangling pointer.
  EkClipboard::SetProvider(nullptr);
}

// Trees far deeper than any stack are freed, copied, searched and written
// without recursion; the parser refuses documents nested beyond its limit.
TEST(EkXmlItemTest, DeepTreesNeedNoStack) {
  const int32_t levels = 1000000;
  auto root = std::make_unique<EkXmlItem>();
  root->SetName("a");
  EkXmlItem* leaf = root.get();
  for (int32_t i = 1; i < levels; ++i) leaf = new EkXmlItem(leaf, "a");
  leaf->SetAttribute("x", "1");
  EXPECT_EQ(leaf->GetDepth(), levels - 1);

  EkXmlItem copy;
  copy.CopyFrom(*root);
  EkList<EkXmlItem*> found;
  copy.CollectByName("a", found);
  // The element the search starts from is not counted, hence one less than the number of levels.
  // The deepest one comes last because parents precede children.
  ASSERT_EQ(found.Count(), levels - 1);
  EXPECT_EQ(found.Last()->GetAttribute("x"), "1");
  EXPECT_EQ(found.Last()->GetDepth(), levels - 1);

  std::string compact = Written(*root, true);
  // The declaration line, "<a>...</a>" per level with the leaf "<a x="1"/>", and
  // the line ends after the first two levels.
  EXPECT_EQ(compact.size(), 39 + 7 * static_cast<size_t>(levels - 1) + 10 + 2);
  EXPECT_NE(compact.find("<a><a x=\"1\"/></a></a>"), std::string::npos);
  root.reset();
}

TEST(EkXmlParserTest, NestingBeyondTheLimitIsRefused) {
  auto nested = [](int32_t levels) {
    std::string xml;
    for (int32_t i = 0; i < levels; ++i) xml += "<a>";
    return xml;
  };
  auto deepest = ParseText(nested(kMaxXmlDepth));
  EkXmlItem* leaf = deepest.get();
  while (!leaf->SubItems().IsEmpty()) leaf = leaf->SubItems()[0];
  // The root has depth 0, so a document with the full number of levels ends one below the limit.
  EXPECT_EQ(leaf->GetDepth(), kMaxXmlDepth - 1);
  for (bool compact : {true, false}) {
    std::string written = Written(*deepest, compact);
    // A tree at the limit must also survive writing and reading in both forms, so the writer's own
    // output is never too deep for the parser here.
    EXPECT_EQ(Written(*ParseText(written), compact), written);
  }
  EXPECT_EQ(ParseError(nested(kMaxXmlDepth + 1)), "Invalid file contents. Elements are nested too deeply.");
  EXPECT_EQ(ParseError(nested(200000)), "Invalid file contents. Elements are nested too deeply.");
}

TEST(EkXmlItemTest, ItemsOutliveTheDocumentTheyWereParsedIn) {
  // Enough elements to fill several of the parse's blocks.
  std::string xml = "<r>";
  for (int i = 0; i < 3000; ++i)
    xml += "<e n=\"" + std::to_string(i) + "\" k=\"v\"><c>t" + std::to_string(i) + "</c></e>";
  xml += "</r>";
  auto doc = ParseText(xml);
  ASSERT_EQ(doc->SubItems().Count(), 3000);
  EkXmlItem other;
  other.SetName("other");
  // One item taken out, one moved to another document, one deleted.
  EkXmlItem* taken = doc->SubItems()[10];
  // The element leaves the list without being destroyed; from here on the test owns it and deletes
  // it below.
  doc->SubItems().RemoveAt(10, true);
  // Index 2000 now holds the element numbered 2001, since one before it has gone. It is appended
  // to its new parent first, then taken from the old list, so that only one document frees it.
  other.AppendSubItem(doc->SubItems()[2000]);
  doc->SubItems().RemoveAt(2000, true);
  doc->SubItems()[5]->Delete();
  doc.reset();
  EXPECT_EQ(taken->GetAttribute("n"), "10");
  EXPECT_EQ(taken->SubItems()[0]->GetText(), "t10");
  taken->SetAttribute("m", "added after the document went");
  delete taken;
  EXPECT_EQ(other.SubItems()[0]->GetAttribute("n"), "2001");
  // The writer puts k before n, as attributes are kept sorted and not in the order of the source
  // text.
  EXPECT_NE(Written(other, true).find("<other><e k=\"v\" n=\"2001\"><c>t2001</c></e>"), std::string::npos);
}

TEST(EkXmlParserTest, LinesAcrossBuffersAndEncodings) {
  const std::string longValue(100000, 'x');  // longer than the read buffer
  // The third case gives its length of 41 because a NUL inside it would cut the string short. In
  // the last, the three bytes of the euro sign shift the long run against the buffer's edges.
  struct {
    std::string xml;
    std::string attribute, text;
  } cases[] = {
      {"<a v=\"caf\xC3\xA9 ok\">na\xC3\xAFve text</a>", "caf\xC3\xA9 ok", "na\xC3\xAFve text"},
      {"<a v=\"x\r\ny\">\r\n  one\r\n  two  \r\n</a>\r\n", "xy", "one two"},
      {std::string("<a v=\"1\"><!--\n\n-->t<![CDATA[\n\0\n u ]]></a>", 41), "1", "t u"},
      {"<a v=\"" + longValue + "\">" + longValue + "</a>", longValue, longValue},
      {"<a v=\"\xE2\x82\xAC" + longValue + "\">a &amp; b  c\td</a>", "\xE2\x82\xAC" + longValue, "a & b c d"},
  };
  for (const auto& c : cases) {
    auto a = ParseText(c.xml);
    EXPECT_EQ(a->GetAttribute("v").Utf8(), c.attribute);
    EXPECT_EQ(a->GetText().Utf8(), c.text);
  }
}

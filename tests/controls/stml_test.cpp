// The rich-text document: mark-up -> item tree, attribute values, tag sets,
// nesting limits, deep copies and the image table.
#include "controls/ek_stml.h"
#include "core/ek_enum_tables.h"
#include "core/ek_exception.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>

namespace {

// Parses small pieces of mark-up with EkSTML and compares the result, either as compact text or
// field by field. Parsed makes a new document for each call; DumpItems and Dump then call each
// other down through rows, cells, paragraphs and the objects held by runs, which is why Dump has
// to be declared before both are defined. Tests that look at parser state, a second parse, a copy
// or the image table hold the EkSTML themselves and read its members. Item pointers taken from a
// document are used only while that document, or the copy that holds them, is alive.
std::string Dump(const EkSTMLItem* item);

// Items follow one another without a separator, since the letter and brackets of each show where
// it begins. An empty list gives an empty string, so a cell without content reads C[].
std::string DumpItems(const EkList<EkSTMLItem, 2>& items) {
  std::string s;
  for (const EkSTMLItem* i : items) s += Dump(i);
  return s;
}

// A compact form of a tree: P<align>[runs] with runs as f<font>c<colour>h"text",
// R[cells], C[items] (a for autosize, v<valign>), I<kind>:<value>, L, Rect, Ind.
std::string Dump(const EkSTMLItem* item) {
  // The casts are tried one after the other. A null pointer fails all of them, because
  // dynamic_cast passes null on, and ends as "?" just like an item of another type.
  if (auto* p = dynamic_cast<const EkSTMLParagraph*>(item)) {
    // The low two bits of flags hold the alignment: 0 for left, 1 for centre, 2 for right and 3
    // when the mark-up names none. Bit 0x10 adds the s, so a left single-line paragraph starts
    // with P0s.
    std::string s = "P" + std::to_string(p->flags & 3) + ((p->flags & 0x10) ? "s" : "") + "[";
    for (const EkSTMLRun* r : p->runs) {
      // Comparing with the first run's address puts a bar between runs but not before the first
      // one.
      if (r != p->runs[0]) s += "|";
      // Both stacks start from -1, so plain text prints neither f nor c and shows as the quoted
      // string alone.
      if (r->font >= 0) s += "f" + std::to_string(r->font);
      if (r->color >= 0) s += "c" + std::to_string(r->color);
      if (r->highlighted) s += "h";
      // A run with an object prints the object in place of its text. The text is not empty then:
      // AttributeValues finds a single space in such a run.
      s += r->object != nullptr ? Dump(r->object) : "\"" + r->text.Utf8() + "\"";
    }
    return s + "]";
  }
  if (auto* row = dynamic_cast<const EkSTMLTableRow*>(item)) {
    std::string s = "R[";
    for (const EkSTMLTableCell* c : row->cells) s += Dump(c);
    return s + "]";
  }
  if (auto* c = dynamic_cast<const EkSTMLTableCell*>(item))
    return std::string("C") + (c->autosize ? "a" : "") + (c->valign ? "v" + std::to_string(c->valign) : "") + "[" +
           DumpItems(c->items) + "]";
  if (auto* i = dynamic_cast<const EkSTMLImage*>(item))
    return "I" + std::to_string(i->kind) + ":" + std::to_string(i->value);
  if (dynamic_cast<const EkSTMLLine*>(item)) return "L";
  if (dynamic_cast<const EkSTMLRectangle*>(item)) return "Rect";
  if (dynamic_cast<const EkSTMLIndicator*>(item)) return "Ind";
  return "?";
}

// Only the text leaves this function. The document and its items are destroyed on return, so
// nothing carries over from one case to the next.
std::string Parsed(const char* markup) {
  EkSTML doc;
  doc.Parse(EkString::FromUtf8(markup));
  return DumpItems(doc.items);
}

TEST(STMLParse, MarkupGivesItemTree) {
  // Some rules the table pins down: white space before the first text is dropped, but a space
  // after a tag is kept. A closing font tag starts a new run, which stays as "" when no text
  // follows. Bullets have value 44 for size=1, 45 without a size and 46 for size=7. Text and
  // images directly in a row, outside a cell, are lost. End tags without a start tag close
  // nothing, though they may split a run.
  struct Case {
    const char* markup;
    const char* tree;
  } cases[] = {
      {"<b>ab</b>cd", "P3[f1\"ab\"|\"cd\"]"},
      {"  \n ab<i> cd</i>", "P3[\"ab\"|f2\" cd\"|\"\"]"},
      {"hello", "P3[\"hello\"]"},
      {"<p/>", "P3[\"\"]"},
      {"<center>a<p>b</p>c", "P1[\"a\"]P1[\"b\"]P1[\"c\"]"},
      {"<left singleline=1>a</left>b", "P0s[\"a\"]P0[\"b\"]"},
      {"<cred>a<ci>b</ci></cred>c", "P3[c5\"a\"|c5h\"b\"|\"c\"]"},
      {"<li size=1>x</li>", "R[Cav1[I1:44]C[P3[\"x\"]]]"},
      {"<li>x</li><li size=7>y</li>", "R[Cav1[I1:45]C[P3[\"x\"]]]R[Cav1[I1:46]C[P3[\"y\"]]]"},
      {"<li>a<li>b</li></li>", "R[Cav1[I1:45]C[P3[\"a\"]R[Cav1[I1:45]C[P3[\"b\"]]]]]"},
      {"<tr><img icon=ok>x<td>y</td>z</tr>w", "R[C[P3[\"y\"]]]P3[\"w\"]"},
      {"<tr><td>a</td><td>b</td></tr>", "R[C[P3[\"a\"]]C[P3[\"b\"]]]"},
      // A row directly inside a row joins the outer row's container.
      {"<tr><tr><td>a</td></tr><td>b</td></tr>", "R[C[P3[\"b\"]]]R[C[P3[\"a\"]]]"},
      {"a</b></cred></tr></li></td>b", "P3[\"a\"|\"b\"]"},
      {"</b></tr></li>x", "P3[\"x\"]"},
      {"a<img icon=Bullet2>b", "P3[\"a\"|I1:45|\"b\"]"},
      {"a<hline>b<rectangle>c<indicator>", "P3[\"a\"]LP3[\"bc\"]RectInd"},
      {"<unknown x=1>a</unknown>", "P3[\"a\"]"},
      {"<tagset name=red><b><cred></tagset>x<red>y</red>z", "P3[\"x\"|f1c5\"y\"|\"z\"]"},
      {"<TagSet name=A><I></tagset><a>x</A>", "P3[f2\"x\"|\"\"]"},
  };
  for (const Case& c : cases) EXPECT_EQ(Parsed(c.markup), c.tree) << c.markup;
}

TEST(STMLParse, TagSetLeavesStacksAtBase) {
  EkSTML doc;
  doc.Parse("<tagset name=t><b><cred></tagset><t>x</t>");
  // The set leaves <b> and <cred> open, so </t> has to take back everything the replay pushed. A
  // leftover entry would give its font or colour to the text that follows.
  EXPECT_EQ(doc.fontStack.Count(), 1);
  EXPECT_EQ(doc.fontStack[0], -1);
  EXPECT_EQ(doc.colorStack.Count(), 1);
  EXPECT_EQ(doc.colorStack[0], -1);
}

TEST(STMLParse, SelfReplayingTagSetsStop) {
  // A set naming itself, two naming each other, and a fan-out chain that would
  // replay exponentially often: all end, with bounded work.
  std::string chain;
  // Each set names the next one eight times, so a full replay from t0 would reach 8^20 = 2^60
  // expansions. The last set names t20, which is not defined.
  for (int i = 0; i < 20; ++i) {
    chain += "<tagset name=t" + std::to_string(i) + ">";
    for (int k = 0; k < 8; ++k) chain += "<t" + std::to_string(i + 1) + ">";
    chain += "<b></tagset>";
  }
  const std::string cases[] = {
      "<tagset name=a><a><b></tagset><a>x",
      "<tagset name=a><c></tagset><tagset name=c><a><i></tagset><a>x</a>y",
      chain + "<t0>x",
  };
  for (const std::string& markup : cases) {
    EkSTML doc;
    doc.Parse(EkString::FromUtf8(markup));
    // Coming back from Parse at all is the main check; the text must then have landed in a single
    // paragraph.
    ASSERT_EQ(doc.items.Count(), 1) << markup;
  }
  EkSTML doc;
  doc.Parse("<tagset name=a><a><b></tagset><a>x");
  // The set's own name inside it does not keep the <b> after it from applying, so x has font 1.
  EXPECT_EQ(Dump(doc.items[0]), "P3[f1\"x\"]");
}

TEST(STMLParse, RowsNestAtMost64Deep) {
  for (const char* open : {"<tr><td>", "<li>"}) {
    std::string markup;
    for (int i = 0; i < 200; ++i) markup += open;
    markup += "deep";
    // List items are closed with </tr> as well, which works because a list item is itself built as
    // a row.
    for (int i = 0; i < 200; ++i) markup += "</tr>";
    markup += "after";
    EkSTML doc;
    doc.Parse(EkString::FromUtf8(markup));
    int depth = 0;
    const EkSTMLContainer* c = &doc;
    // Goes down by the first item and the last cell. The last cell matters for list items, whose
    // first cell holds only the bullet.
    while (!c->items.IsEmpty()) {
      auto* row = dynamic_cast<const EkSTMLTableRow*>(c->items[0]);
      // The innermost cell starts with a paragraph instead of a row. Leaving here keeps c on that
      // cell for the check of its text.
      if (row == nullptr) break;
      ++depth;
      c = row->cells.Last();
    }
    // With 200 start tags the count stops at the limit: those beyond it add no level, and their
    // text goes into the deepest cell.
    EXPECT_EQ(depth, EkSTML::kMaxRowDepth) << open;
    EXPECT_EQ(Dump(c->items[0]), "P3[\"deep\"]");
    // Every end tag is matched: the text after them lands in the document.
    EXPECT_EQ(Dump(doc.items.Last()), "P3[\"after\"]") << open;
    // The caller owns what Clone returns. Here the copy has to go through the whole nest of rows.
    std::unique_ptr<EkSTMLItem> copy(doc.Clone());
    EXPECT_EQ(DumpItems(static_cast<EkSTML*>(copy.get())->items), DumpItems(doc.items));
  }
}

TEST(STMLParse, AttributeValues) {
  EkSTML doc;
  // One piece of mark-up serves all checks below. It gives one row with one cell, whose items are
  // a paragraph, a line, a rectangle, an indicator and another paragraph; the four images are runs
  // of the first paragraph. The static_casts depend on this order, so a tag added in between
  // shifts the indices.
  doc.Parse(
      "<tr height=MaxStdIconSizeX padding=4 cellspaces=3 border=2 borderalpha=80>"
      "<td width=50% valign=bottom padding=1 autosize=1 border=5 borderalpha=Ff invert=1 fillalpha=1a "
      "fill=10203040><img id=ABCDE width=12 height=nosuch align=RIGHT valign=top><img number=7>"
      "<img bitmap=question><img icon=nonesuch>"
      "<hline size=3 color=red alpha=9 hspace=1 vspace=2>"
      "<rectangle color=112233 bordercolor=11223344><indicator value=0.5 min=-1 max=2 middle=0.25 color=x>"
      "<p fill=abc invert=0 singleline=1>");
  auto* row = static_cast<EkSTMLTableRow*>(doc.items[0]);
  EXPECT_EQ(row->rowHeight.mode, EkSTMLSize::Metric);
  EXPECT_EQ(row->rowHeight.metric, 19);
  EXPECT_EQ(row->padding, 4);
  EXPECT_EQ(row->cellSpacing, 3);
  EXPECT_EQ(row->border, 2);
  // Alpha values are read as hexadecimal, so 80 means 128, whereas width=50% is decimal.
  EXPECT_EQ(row->borderAlpha, 0x80);
  EkSTMLTableCell* cell = row->cells[0];
  EXPECT_EQ(cell->width.mode, EkSTMLSize::Percent);
  EXPECT_EQ(cell->width.value, 50);
  EXPECT_EQ(cell->valign, 2);
  EXPECT_EQ(cell->padding, 1);
  EXPECT_EQ(cell->autosize, 1);
  EXPECT_EQ(cell->border, 5);
  EXPECT_EQ(cell->borderAlpha, 255);
  EXPECT_EQ(cell->invert, 1);
  EXPECT_EQ(cell->fillAlpha, 0x1a);
  // Eight digits give red, green, blue and alpha in that order. With six digits, as in the
  // rectangle's color, alpha becomes 255.
  EXPECT_EQ((std::array<int, 4>{cell->fill.r, cell->fill.g, cell->fill.b, cell->fill.a}),
            (std::array<int, 4>{0x10, 0x20, 0x30, 0x40}));

  auto* p = static_cast<EkSTMLParagraph*>(cell->items[0]);
  auto* image = static_cast<EkSTMLImage*>(p->runs[0]->object);
  EXPECT_EQ(p->runs[0]->text.Utf8(), " ");
  // The value has room for four characters, so the E of ABCDE is dropped.
  EXPECT_EQ(image->kind, EkSTMLImage::TableCode);
  EXPECT_EQ(image->value, 0x44434241u);  // "ABCD", first character in the low byte
  EXPECT_EQ(image->width.mode, EkSTMLSize::Pixels);
  EXPECT_EQ(image->width.value, 12);
  // Text that is neither a number nor a known metric name still selects the Metric mode, with
  // metric 0.
  EXPECT_EQ(image->height.mode, EkSTMLSize::Metric);
  EXPECT_EQ(image->height.metric, 0);
  EXPECT_EQ(image->align, 2);
  EXPECT_EQ(image->valign, 0);
  auto* number = static_cast<EkSTMLImage*>(p->runs[1]->object);
  EXPECT_EQ(number->value, 7u);
  EXPECT_EQ(number->valign, 1);
  auto* bitmap = static_cast<EkSTMLImage*>(p->runs[2]->object);
  EXPECT_EQ(bitmap->kind, EkSTMLImage::StdBitmap);
  EXPECT_EQ(bitmap->value, 3u);
  EXPECT_EQ(static_cast<EkSTMLImage*>(p->runs[3]->object)->value, 0u);  // unknown name: first value

  auto* line = static_cast<EkSTMLLine*>(cell->items[1]);
  EXPECT_EQ(line->thickness, 3);
  EXPECT_EQ(line->colorIndex, 5);
  EXPECT_EQ(line->alpha, 9);
  EXPECT_EQ(line->hspace, 1);
  EXPECT_EQ(line->vspace, 2);
  EXPECT_EQ(line->width.mode, EkSTMLSize::Percent);
  // The mark-up gives the line no width, so 100 percent is its default.
  EXPECT_EQ(line->width.value, 100);
  EkSTMLContext ctx;
  int32_t w = 0, h = 0;
  line->GetSize(ctx, w, h);
  EXPECT_EQ(w, 3);
  // The thickness of 3 plus twice the vspace of 2 makes 7.
  EXPECT_EQ(h, 7);

  auto* rect = static_cast<EkSTMLRectangle*>(cell->items[2]);
  EXPECT_EQ((std::array<int, 4>{rect->fillColor.r, rect->fillColor.g, rect->fillColor.b, rect->fillColor.a}),
            (std::array<int, 4>{0x11, 0x22, 0x33, 255}));
  EXPECT_EQ((std::array<int, 4>{rect->borderColor.r, rect->borderColor.g, rect->borderColor.b, rect->borderColor.a}),
            (std::array<int, 4>{0x11, 0x22, 0x33, 0x44}));
  auto* ind = static_cast<EkSTMLIndicator*>(cell->items[3]);
  EXPECT_EQ(ind->value, 0.5);
  EXPECT_EQ(ind->minimum, -1.0);
  EXPECT_EQ(ind->maximum, 2.0);
  EXPECT_EQ(ind->middle, 0.25);
  EXPECT_EQ(ind->barColor.a, 255);  // no digits: 0, opaque
  EXPECT_EQ(ind->barColor.r, 0);
  EXPECT_EQ(ind->borderColor.a, 255);

  auto* q = static_cast<EkSTMLParagraph*>(cell->items[4]);
  EXPECT_EQ(q->flags, 3 | EkSTMLParagraph::SingleLine);
  EXPECT_FALSE(q->CanWrap());
  EXPECT_EQ(q->fill.a, 255);
  // Three digits are read as the number 0x000abc and not as one digit for each channel, so blue is
  // 0xbc.
  EXPECT_EQ(q->fill.b, 0xbc);
}

TEST(STMLParse, SizeValues) {
  struct Case {
    const char* text;
    // The modes are 0 for pixels, 1 for percent and 2 for a named metric. In "7px%" the leading
    // digits give 7 and the percent sign at the end decides the mode.
    int32_t mode, value, metric;
  } cases[] = {
      {"", 0, 0, 0},
      {"MaxStdIconSizeX", 2, 0, 19},
      {"maxstdiconsizey", 2, 0, 20},
      {"50%", 1, 50, 0},
      {"12", 0, 12, 0},
      {"7px%", 1, 7, 0},
  };
  for (const Case& c : cases) {
    EkSTML doc;
    // The quotes let the empty case pass an attribute that is present but has no characters.
    doc.Parse(EkString::FromUtf8(std::string("<tr height=\"") + c.text + "\">"));
    const EkSTMLSize& s = static_cast<EkSTMLTableRow*>(doc.items[0])->rowHeight;
    EXPECT_EQ(s.mode, c.mode) << c.text;
    EXPECT_EQ(s.value, c.value) << c.text;
    EXPECT_EQ(s.metric, c.metric) << c.text;
  }
}

TEST(STMLParse, SecondParseAppendsAndSingleLineApplies) {
  EkSTML doc;
  doc.Parse("<center>a");
  doc.singleLine = 1;
  // The <center> left open by the first call does not reach this one, so b gets the default
  // alignment 3 and a paragraph of its own. singleLine affects what is parsed after it is set: the
  // first paragraph stays without the s.
  doc.Parse("b");
  EXPECT_EQ(DumpItems(doc.items), "P1[\"a\"]P3s[\"b\"]");
}

TEST(STMLParse, MalformedMarkupThrowsAndKeepsItems) {
  struct Case {
    const char* markup;
    const char* message;
    const char* tree;
  } cases[] = {
      {"ab<b>cd<", "Invalid file contents. No element name found.", "P3[\"ab\"|f1\"cd\"]"},
      {"x<p a=1 /x>", "Invalid file contents. Invalid element finishing sequence.", "P3[\"x\"]"},
      {"x</p y>", "Invalid file contents. Invalid closing element syntax.", "P3[\"x\"]"},
  };
  for (const Case& c : cases) {
    EkSTML doc;
    try {
      doc.Parse(c.markup);
      // Reached only if Parse returns without throwing.
      ADD_FAILURE() << c.markup;
    } catch (const EkException& e) {
      EXPECT_EQ(e.Message().Utf8(), c.message);
    }
    // Stands after the catch block because the items parsed before the error must still be in the
    // document.
    EXPECT_EQ(DumpItems(doc.items), c.tree) << c.markup;
  }
}

TEST(STMLDocument, CloneSharesNothing) {
  auto source = std::make_unique<EkSTML>();
  source->singleLine = 1;
  source->RegisterImage(0x41424344, 1, 7);
  source->Parse("<tagset name=t><b></tagset><t>a<img icon=ok></t><li>b<hline><rectangle><indicator></li>");
  std::string before = DumpItems(source->items);
  std::unique_ptr<EkSTML> copy(static_cast<EkSTML*>(source->Clone()));
  // The source goes away before the copy is read, so a pointer still shared by the two would be a
  // use after free here.
  source.reset();
  EXPECT_EQ(DumpItems(copy->items), before);
  EXPECT_EQ(copy->singleLine, 1);
  // Tag sets are not copied, while the font stack of the copy has its base entry.
  EXPECT_TRUE(copy->tagSets.IsEmpty());
  EXPECT_EQ(copy->fontStack.Count(), 1);
  ASSERT_NE(copy->FindImage(0x41424344), nullptr);
  EXPECT_EQ(copy->FindImage(0x41424344)->index, 7);
  // Touch every cloned run object under the sanitizer.
  auto* p = static_cast<EkSTMLParagraph*>(copy->items[0]);
  EkSTMLContext ctx;
  ctx.document = copy.get();
  int32_t w = 0, h = 0;
  p->runs[1]->object->GetSize(ctx, w, h);
  EXPECT_EQ(w, 0);  // no drawer, so no icon to measure
}

TEST(STMLDocument, ImageTable) {
  EkSTML doc;
  EkSTMLContext ctx;
  ctx.document = &doc;
  EkSTMLImage image;
  image.value = 0x31323334;
  // Starting from -1 shows that GetSize really writes the zeros for a code that is not in the
  // table.
  int32_t w = -1, h = -1;
  image.GetSize(ctx, w, h);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(doc.FindImage(0x31323334), nullptr);

  // Codes that share a slot are found by probing on; 64 fit, the 65th does not.
  EXPECT_EQ(EkSTML::ImageSlot(0x01000000), EkSTML::ImageSlot(0x00000001));
  // The codes run from 0 through 0x01000000 to 0x3F000000 and differ only in the top byte.
  for (uint32_t i = 0; i < 64; ++i) ASSERT_TRUE(doc.RegisterImage(i << 24, 1, static_cast<int32_t>(i)));
  EXPECT_FALSE(doc.RegisterImage(0x12345678, 2, 1));
  EXPECT_FALSE(doc.RegisterImage(EkSTMLImageEntry::kFreeCode, 1, 1));
  for (uint32_t i = 0; i < 64; ++i) {
    const EkSTMLImageEntry* e = doc.FindImage(i << 24);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->index, static_cast<int32_t>(i));
  }
  // The table is full now, so a search for an absent code has to end without meeting a free slot.
  EXPECT_EQ(doc.FindImage(0x12345678), nullptr);
  // Replacing needs no free slot and therefore works in a full table.
  EXPECT_TRUE(doc.RegisterImage(5u << 24, 2, 99));  // replaces
  EXPECT_EQ(doc.FindImage(5u << 24)->kind, 2);
  EXPECT_EQ(doc.FindImage(5u << 24)->index, 99);
}

TEST(STMLDocument, Defaults) {
  EkSTMLTableCell cell;
  EXPECT_EQ(cell.width.mode, EkSTMLSize::Percent);
  EXPECT_EQ(cell.width.value, 0);
  EXPECT_EQ(cell.padding, 2);
  EXPECT_EQ(cell.borderAlpha, 255);
  EkSTMLTableRow row;
  EXPECT_EQ(row.borderAlpha, 255);
  EkSTMLRectangle rect;
  EXPECT_EQ((std::array<int, 4>{rect.fillColor.r, rect.fillColor.g, rect.fillColor.b, rect.fillColor.a}),
            (std::array<int, 4>{255, 0, 0, 255}));
  EXPECT_EQ(rect.borderColor.a, 0);
  EkSTMLIndicator ind;
  EXPECT_EQ(ind.borderColor.a, 255);
  EXPECT_EQ(ind.maximum, 1.0);
  EkSTMLImage image;
  EXPECT_EQ(image.valign, 1);
  EXPECT_EQ(image.align, 0);
  EkSTML doc;
  // An empty document has nothing to wrap; its first ordinary paragraph changes the answer.
  EXPECT_FALSE(doc.CanWrap());
  doc.Parse("a");
  EXPECT_TRUE(doc.CanWrap());
}

}  // namespace

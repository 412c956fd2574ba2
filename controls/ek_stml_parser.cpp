// The rich-text mark-up: the document's two callbacks over the shared mark-up
// tokenizer. The mark-up is forgiving: unknown tags are ignored, tags need not
// nest, and most end tags only close the current paragraph.
#include "controls/ek_stml.h"
#include "core/ek_enum_tables.h"

namespace {

using EkAttributes = EkList<EkAttribute, 2>;

// The value of the attribute name, or null. The tokenizer puts a repeated name
// before the earlier one, so the first match is the last given.
const EkString* Find(const EkAttributes& attributes, const char* name) {
  for (const EkAttribute* a : attributes)
    if (a->name.CompareNoCase(name) == 0) return &a->value;
  return nullptr;
}

int32_t Decimal(const EkString& text) { return static_cast<int32_t>(text.ToInteger(10)); }
int32_t Hexadecimal(const EkString& text) { return static_cast<int32_t>(text.ToInteger(16)); }

// RRGGBBAA, or RRGGBB with alpha 255.
EkColor Colour(const EkString& text) {
  int32_t consumed = 0;
  uint32_t v = static_cast<uint32_t>(text.ToInteger(16, &consumed));
  // A minus sign is consumed but is no digit, so it must not push a six-digit value into the form
  // with alpha.
  int32_t digits = consumed - (text.Length() > 0 && text.CharAt(0) == u'-' ? 1 : 0);
  EkColor c;
  // "FF000080" has 8 digits and gives red 255 with alpha 128; "FF0000" has 6 and gives the same
  // red with alpha 255. Shorter values fill from the blue end, so "FF" is pure blue.
  if (digits > 6) {
    c.r = static_cast<uint8_t>(v >> 24);
    c.g = static_cast<uint8_t>(v >> 16);
    c.b = static_cast<uint8_t>(v >> 8);
    c.a = static_cast<uint8_t>(v);
  } else {
    c.r = static_cast<uint8_t>(v >> 16);
    c.g = static_cast<uint8_t>(v >> 8);
    c.b = static_cast<uint8_t>(v);
    c.a = 255;
  }
  return c;
}

// Empty: pixels 0; not starting with a digit: a metric name; else a number, in
// percent when a "%" follows anywhere.
EkSTMLSize Size(const EkString& text) {
  EkSTMLSize size;
  if (text.IsEmpty()) return size;
  // A minus sign is not a digit either, so "-5" is looked up as a metric name. "50%" becomes 50
  // percent and "120" becomes 120 pixels.
  char16_t first = text.CharAt(0);
  if (first < u'0' || first > u'9') {
    size.mode = EkSTMLSize::Metric;
    size.metric = EkStdSize::Parse(text);
    return size;
  }
  size.value = Decimal(text);
  size.mode = text.Find("%") >= 0 ? EkSTMLSize::Percent : EkSTMLSize::Pixels;
  return size;
}

// Each reader applies the attributes of its group that are present.
#define EK_ATTR(name) if (const EkString* v = Find(attributes, name))

// Shared by paragraphs and cells. The fill alpha is hexadecimal, so "80" means 128, and the cast
// keeps its low 8 bits.
void ReadItem(EkSTMLItem& item, const EkAttributes& attributes) {
  EK_ATTR("invert") item.invert = Decimal(*v) != 0 ? 1 : 0;
  EK_ATTR("fillalpha") item.fillAlpha = static_cast<uint8_t>(Hexadecimal(*v));
  EK_ATTR("fill") item.fill = Colour(*v);
}

// Runs after StartParagraph, which copies the document's own single-line setting into the flags,
// so "singleline" set to 0 can switch that off for one paragraph.
void ReadParagraph(EkSTMLParagraph& p, const EkAttributes& attributes) {
  EK_ATTR("singleline") {
    if (Decimal(*v) != 0)
      p.flags |= EkSTMLParagraph::SingleLine;
    else
      p.flags &= static_cast<uint8_t>(~EkSTMLParagraph::SingleLine);
  }
  ReadItem(p, attributes);
}

void ReadObject(EkSTMLObject& o, const EkAttributes& attributes) {
  EK_ATTR("width") o.width = Size(*v);
  EK_ATTR("height") o.height = Size(*v);
  EK_ATTR("align") o.align = EkHorizontalObjectLayout::Parse(*v);
  EK_ATTR("valign") o.valign = EkVerticalObjectLayout::Parse(*v);
}

// The sources are tested in a fixed order, not in that of the mark-up, and each overwrites the one
// before: a bitmap wins over an icon, an icon over a number and a number over an id.
void ReadImage(EkSTMLImage& image, const EkAttributes& attributes) {
  ReadObject(image, attributes);
  EK_ATTR("id") {
    image.kind = EkSTMLImage::TableCode;
    image.value = v->ToFourCC();
  }
  EK_ATTR("number") {
    image.kind = EkSTMLImage::TableCode;
    image.value = static_cast<uint32_t>(Decimal(*v));
  }
  EK_ATTR("icon") {
    image.kind = EkSTMLImage::StdIcon;
    image.value = static_cast<uint32_t>(EkStdIcon::Parse(*v));
  }
  EK_ATTR("bitmap") {
    image.kind = EkSTMLImage::StdBitmap;
    image.value = static_cast<uint32_t>(EkStdBitmap::Parse(*v));
  }
}

// The colour is the name of a standard colour, not hexadecimal digits, and the alpha is decimal:
// "80" is 80 here but 128 in the fill and border alphas.
void ReadLine(EkSTMLLine& line, const EkAttributes& attributes) {
  ReadObject(line, attributes);
  EK_ATTR("size") line.thickness = Decimal(*v);
  EK_ATTR("color") line.colorIndex = EkStdColor::Parse(*v);
  EK_ATTR("alpha") line.alpha = Decimal(*v);
  EK_ATTR("hspace") line.hspace = Decimal(*v);
  EK_ATTR("vspace") line.vspace = Decimal(*v);
}

// Both colours are hexadecimal values read by Colour, unlike the named colour of a line.
void ReadRectangle(EkSTMLRectangle& r, const EkAttributes& attributes) {
  ReadObject(r, attributes);
  EK_ATTR("color") r.fillColor = Colour(*v);
  EK_ATTR("bordercolor") r.borderColor = Colour(*v);
}

void ReadIndicator(EkSTMLIndicator& ind, const EkAttributes& attributes) {
  ReadObject(ind, attributes);
  EK_ATTR("color") ind.barColor = Colour(*v);
  EK_ATTR("bordercolor") ind.borderColor = Colour(*v);
  EK_ATTR("value") ind.value = v->ToDouble();
  EK_ATTR("min") ind.minimum = v->ToDouble();
  EK_ATTR("max") ind.maximum = v->ToDouble();
  EK_ATTR("middle") ind.middle = v->ToDouble();
}

// Padding, spacing and border are held in 16 bits, so larger numbers lose their upper bits in the
// casts. Only the border alpha is hexadecimal.
void ReadRow(EkSTMLTableRow& row, const EkAttributes& attributes) {
  EK_ATTR("height") row.rowHeight = Size(*v);
  EK_ATTR("padding") row.padding = static_cast<int16_t>(Decimal(*v));
  EK_ATTR("cellspaces") row.cellSpacing = static_cast<int16_t>(Decimal(*v));
  EK_ATTR("border") row.border = static_cast<int16_t>(Decimal(*v));
  EK_ATTR("borderalpha") row.borderAlpha = static_cast<uint8_t>(Hexadecimal(*v));
}

// ReadItem adds the inversion and fill that a cell has in common with a paragraph.
void ReadCell(EkSTMLTableCell& cell, const EkAttributes& attributes) {
  EK_ATTR("width") cell.width = Size(*v);
  EK_ATTR("valign") cell.valign = EkVerticalObjectLayout::Parse(*v);
  EK_ATTR("padding") cell.padding = static_cast<int16_t>(Decimal(*v));
  EK_ATTR("autosize") cell.autosize = Decimal(*v) != 0 ? 1 : 0;
  EK_ATTR("border") cell.border = static_cast<int16_t>(Decimal(*v));
  EK_ATTR("borderalpha") cell.borderAlpha = static_cast<uint8_t>(Hexadecimal(*v));
  ReadItem(cell, attributes);
}

#undef EK_ATTR

// The tags that push a font or a colour.
struct StackTag {
  const char* name;
  bool font;
  int32_t index;
};

// OnElement searches this table before it looks at tag sets, so a set of the same name never
// replays. The names are compared whole and without regard to case.
constexpr StackTag kStackTags[] = {
    {"b", true, EkStdFont::Bold},         {"i", true, EkStdFont::Italic},       {"s", true, EkStdFont::Small},
    {"l1", true, EkStdFont::Large1},      {"l2", true, EkStdFont::Large2},      {"l3", true, EkStdFont::Large3},
    {"l4", true, EkStdFont::Large4},      {"normal", true, EkStdFont::Normal},  {"cd", false, EkStdColor::Text},
    {"cred", false, EkStdColor::Red},     {"cgreen", false, EkStdColor::Green}, {"cblue", false, EkStdColor::Blue},
    {"clight", false, EkStdColor::Light}, {"cdark", false, EkStdColor::Dark},
};

// The position in this array is the alignment value stored in the paragraph's flags and tested by
// the line placement, so the order must stay: 0 left, 1 center, 2 right, 3 justify.
constexpr const char* kAlignTags[] = {"left", "center", "right", "justify"};

}  // namespace

// ---- state -----------------------------------------------------------------

void EkSTML::Parse(const EkString& text) {
  // Clears the state of an earlier parse first; the items already in the document are not touched
  // by this.
  ResetParseState();
  EkMLParserState state(text);
  EkSTMLParserBase::Parse(state);
}

void EkSTML::ResetParseState() {
  fontStack.Clear();
  // This bottom entry is never popped, so Last() is valid on both stacks throughout the parse. The
  // value -1 selects the base font or colour when the paragraph is drawn.
  fontStack.Add(-1);
  colorStack.Clear();
  colorStack.Add(-1);
  highlightDepth = 0;
  currentContainer = this;
  currentParagraph = nullptr;
  rowStack.Clear();
  rowParents_.Clear();
  droppedRows_ = 0;
  // Paragraphs are justified until an alignment tag says otherwise.
  currentAlignment = 3;
  tagSets.Clear();
  definingTagSet = nullptr;
  replaying_.Clear();
  // Counts over the whole parse, not for each tag set.
  replayed_ = 0;
}

// Needs a current container. The paragraph gets its first run at once, so code that finds a
// current paragraph can use runs.Last() without a check.
void EkSTML::StartParagraph() {
  auto* p = new EkSTMLParagraph();
  p->flags = static_cast<uint8_t>(currentAlignment & EkSTMLParagraph::AlignMask);
  if (singleLine != 0) p->flags |= EkSTMLParagraph::SingleLine;
  currentContainer->items.Add(p);
  currentParagraph = p;
  auto* run = new EkSTMLRun();
  run->font = fontStack.Last();
  run->color = colorStack.Last();
  run->highlighted = highlightDepth > 0 ? 1 : 0;
  p->runs.Add(run);
}

void EkSTML::StartRun() {
  if (currentParagraph == nullptr) StartParagraph();
  // An empty last run is restyled instead of adding another, so several style tags in a row leave
  // one run. Without a current paragraph this needs a container, because it then starts one.
  if (!currentParagraph->runs.Last()->text.IsEmpty()) currentParagraph->runs.Add(new EkSTMLRun());
  EkSTMLRun* run = currentParagraph->runs.Last();
  run->font = fontStack.Last();
  run->color = colorStack.Last();
  run->highlighted = highlightDepth > 0 ? 1 : 0;
}

// An end tag removes the top entry whichever tag pushed it, and index is then unused: after bold
// and italic starts, a bold end tag takes away italic.
void EkSTML::PushOrPop(EkList<int32_t, 0>& stack, int32_t index, bool closing) {
  if (!closing)
    stack.Add(index);
  else if (stack.Count() > 1)
    stack.RemoveAt(stack.Count() - 1);
  // Between the cells of a row there is nowhere to put a run. The stack has changed all the same,
  // and the next paragraph picks up the new style.
  if (currentContainer != nullptr) StartRun();
}

void EkSTML::AddInlineObject(EkSTMLObject* object) {
  StartRun();
  EkSTMLRun* run = currentParagraph->runs.Last();
  // The blank makes the run count as used; otherwise the next StartRun would take it over and
  // following text would land in the object's run.
  run->text = " ";
  run->object = object;
  StartRun();
}

// Appends a row to the current container, or, directly inside a row, to the
// container that holds that row; the row goes on the row stack.
void EkSTML::AddRow(EkSTMLTableRow* row) {
  EkSTMLContainer* parent = currentContainer;
  // No current container means that the position is inside a row but outside its cells.
  if (parent == nullptr) parent = rowParents_.IsEmpty() ? this : rowParents_.Last();
  parent->items.Add(row);
  rowStack.Add(row);
  // rowStack and rowParents_ grow and shrink together, so equal positions belong to the same row.
  rowParents_.Add(parent);
  currentParagraph = nullptr;
}

void EkSTML::PopRow() {
  // Rows beyond the depth limit were only counted, so their end tags are used up here first;
  // otherwise they would close rows that were kept.
  if (droppedRows_ > 0) {
    --droppedRows_;
    return;
  }
  if (rowStack.IsEmpty()) return;
  rowStack.RemoveAt(rowStack.Count() - 1);
  rowParents_.RemoveAt(rowParents_.Count() - 1);
  // Text after a nested row goes on in the last cell of the row around it. If that row has no cell
  // yet, text is dropped until one starts.
  if (rowStack.IsEmpty())
    currentContainer = this;
  else
    currentContainer = rowStack.Last()->cells.IsEmpty() ? nullptr : rowStack.Last()->cells.Last();
  currentParagraph = nullptr;
}

// A bullet is a row of two cells: one sized to its icon and one for the text. The second becomes
// the current container, so the text needs no cell tag, and the end tag goes through PopRow as for
// any row.
void EkSTML::StartBulletRow(const EkList<EkAttribute, 2>& attributes) {
  int32_t size = 2;
  if (const EkString* v = Find(attributes, "size")) size = Decimal(*v);
  // Any size other than 1 or 2 gives the third bullet.
  int32_t icon = size == 1 ? EkStdIcon::Bullet1 : size == 2 ? EkStdIcon::Bullet2 : EkStdIcon::Bullet3;
  auto* row = new EkSTMLTableRow();
  AddRow(row);
  auto* bulletCell = new EkSTMLTableCell();
  bulletCell->autosize = 1;
  bulletCell->valign = EkVerticalObjectLayout::Center;
  auto* bullet = new EkSTMLImage();
  bullet->kind = EkSTMLImage::StdIcon;
  bullet->value = static_cast<uint32_t>(icon);
  bulletCell->items.Add(bullet);
  row->cells.Add(bulletCell);
  auto* content = new EkSTMLTableCell();
  row->cells.Add(content);
  currentContainer = content;
}

// Start tag: every tag set of that name replays its elements in order. End
// tag: their start elements replay backwards as end tags. A tag set already
// replaying is skipped, so a set that names itself cannot recurse.
void EkSTML::ReplayTagSets(const EkString& name, bool closing) {
  // Sets can name other sets, which comes back here through OnElement. The depth limit bounds the
  // nesting and replayed_ the total work: ten sets that each name the next one twice would already
  // double the work ten times.
  if (replaying_.Count() >= kMaxReplayDepth) return;
  for (int32_t t = 0; t < tagSets.Count(); ++t) {
    const EkSTMLTagSet* set = tagSets[t];
    if (set->name.CompareNoCase(name) != 0 || replaying_.IndexOf(set) >= 0) continue;
    replaying_.Add(set);
    // The count cannot change during the replay, because elements are added only while a set is
    // being defined, and nothing replays then.
    int32_t n = set->elements.Count();
    for (int32_t k = 0; k < n && replayed_ < kMaxReplayedElements; ++k) {
      // A set of bold and highlight starts with bold and ends with highlight, so the tags close in
      // nested order.
      const EkSTMLTagSetElement* e = set->elements[closing ? n - 1 - k : k];
      if (closing && e->endTag != 0) continue;
      ++replayed_;
      // OnElement takes a list it may change, so it gets a copy and the set stays as defined for
      // its next use.
      EkList<EkAttribute, 2> attributes(e->attributes);
      OnElement(e->name, attributes, closing ? true : e->endTag != 0);
    }
    replaying_.RemoveAt(replaying_.Count() - 1);
  }
}

// ---- callbacks -------------------------------------------------------------

bool EkSTML::OnText(const EkString& text) {
  // Text between the cells of a row belongs nowhere and is dropped.
  if (currentContainer == nullptr) return false;
  if (currentParagraph == nullptr) StartParagraph();
  EkSTMLRun* last = currentParagraph->runs.Last();
  // Blanks and line feeds at the start of a paragraph are dropped. Text of nothing but blanks
  // leaves the run empty, so the next piece is trimmed as well; blanks after a later style change
  // are kept.
  if (currentParagraph->runs.Count() == 1 && last->text.IsEmpty()) {
    int32_t skip = 0;
    while (skip < text.Length() && text.CharAt(skip) <= 32) ++skip;
    last->text.Append(text.Mid(skip, text.Length() - skip));
  } else {
    last->text.Append(text);
  }
  return false;
}

// The order of the tests matters. The tagset tag comes first so that its end tag can finish a
// definition, recording comes next so that no other tag takes effect meanwhile, and the replay
// comes last, so a set cannot replace a built-in tag.
bool EkSTML::OnElement(const EkString& name, EkList<EkAttribute, 2>& attributes, bool closing) {
  if (name.CompareNoCase("tagset") == 0) {
    if (closing) {
      definingTagSet = nullptr;
    } else {
      auto* set = new EkSTMLTagSet();
      if (const EkString* v = Find(attributes, "name")) set->name = *v;
      tagSets.Add(set);
      // A further start tag during a definition switches to the new set; definitions do not nest.
      definingTagSet = set;
    }
    return false;
  }
  if (definingTagSet != nullptr) {
    auto* e = new EkSTMLTagSetElement();
    e->name = name;
    e->attributes = attributes;
    e->endTag = closing ? 1 : 0;
    definingTagSet->elements.Add(e);
    return false;
  }
  for (const StackTag& tag : kStackTags) {
    if (name.CompareNoCase(tag.name) == 0) {
      PushOrPop(tag.font ? fontStack : colorStack, tag.index, closing);
      return false;
    }
  }
  if (name.CompareNoCase("ci") == 0) {
    // Highlighting nests by count: after two start tags, one end tag leaves it on.
    highlightDepth += closing ? -1 : 1;
    if (currentContainer != nullptr) StartRun();
    return false;
  }
  for (int32_t a = 0; a < 4; ++a) {
    if (name.CompareNoCase(kAlignTags[a]) != 0) continue;
    if (closing) {
      currentParagraph = nullptr;
    } else {
      // The alignment outlives the end tag, which closes just the paragraph, so later paragraphs
      // keep it until another alignment tag comes.
      currentAlignment = static_cast<uint8_t>(a);
      if (currentContainer != nullptr) {
        StartParagraph();
        ReadParagraph(*currentParagraph, attributes);
      }
    }
    return false;
  }
  if (name.CompareNoCase("p") == 0) {
    if (closing) {
      currentParagraph = nullptr;
    } else if (currentContainer != nullptr) {
      StartParagraph();
      ReadParagraph(*currentParagraph, attributes);
    }
    return false;
  }
  bool isRow = name.CompareNoCase("tr") == 0;
  bool isBullet = !isRow && name.CompareNoCase("li") == 0;
  if (isRow || isBullet) {
    if (closing) {
      PopRow();
    } else if (rowStack.Count() >= kMaxRowDepth) {
      // The content of a dropped row is not lost: its cells join the innermost row that was kept.
      ++droppedRows_;
    } else if (isRow) {
      auto* row = new EkSTMLTableRow();
      AddRow(row);
      ReadRow(*row, attributes);
      // Must follow AddRow, which uses the current container to find the row's parent. From here
      // to the first cell, text is ignored.
      currentContainer = nullptr;
    } else {
      StartBulletRow(attributes);
    }
    return false;
  }
  if (name.CompareNoCase("td") == 0) {
    if (rowStack.IsEmpty()) return false;
    EkSTMLTableRow* row = rowStack.Last();
    if (!closing) {
      auto* cell = new EkSTMLTableCell();
      // A new cell takes over from the one before, so a missing end tag does no harm to the cells
      // that follow.
      row->cells.Add(cell);
      ReadCell(*cell, attributes);
      currentContainer = cell;
      currentParagraph = nullptr;
    } else if (!row->cells.IsEmpty()) {
      currentContainer = nullptr;
      currentParagraph = nullptr;
    }
    return false;
  }
  if (name.CompareNoCase("img") == 0) {
    if (!closing && currentContainer != nullptr) {
      auto* image = new EkSTMLImage();
      // The image stands inside the line like a character, in contrast to the items below, which
      // go directly into the container.
      AddInlineObject(image);
      ReadImage(*image, attributes);
    }
    return false;
  }
  if (name.CompareNoCase("hline") == 0) {
    if (!closing && currentContainer != nullptr) {
      auto* line = new EkSTMLLine();
      currentContainer->items.Add(line);
      ReadLine(*line, attributes);
      // Text after the line has to open a new paragraph, or it would join the one above the line.
      currentParagraph = nullptr;
    }
    return false;
  }
  bool isRectangle = name.CompareNoCase("rectangle") == 0;
  if (isRectangle || name.CompareNoCase("indicator") == 0) {
    if (!closing && currentContainer != nullptr) {
      if (isRectangle) {
        auto* r = new EkSTMLRectangle();
        currentContainer->items.Add(r);
        ReadRectangle(*r, attributes);
      } else {
        auto* ind = new EkSTMLIndicator();
        currentContainer->items.Add(ind);
        ReadIndicator(*ind, attributes);
      }
    }
    return false;
  }
  ReplayTagSets(name, closing);
  return false;
}

// The rich-text items: base layout answers, deep copies and the image table.
#include "controls/ek_stml.h"

// ---- base answers ----------------------------------------------------------

int32_t EkSTMLItem::Layout(EkSTMLContext&, int32_t, int32_t) {
  height = 0;
  return 0;
}

int32_t EkSTMLItem::Measure(EkSTMLContext&, int32_t, int32_t& usedWidth) {
  usedWidth = 0;
  return 0;
}

int32_t EkSTMLItem::GetMinimalWidth(EkSTMLContext&) { return 0; }

int32_t EkSTMLItem::GetMinimalHeight(EkSTMLContext&) { return 0; }

void EkSTMLItem::Draw(EkSTMLContext&, int32_t, int32_t, int32_t, int32_t, bool) {}

void EkSTMLObject::GetSize(EkSTMLContext&, int32_t& w, int32_t& h) {
  w = 1;
  h = 1;
}

void EkSTMLLine::GetSize(EkSTMLContext&, int32_t& w, int32_t& h) {
  // The added 1 keeps the width above zero without margins; hspace 3 gives 7.
  w = 2 * hspace + 1;
  h = thickness + 2 * vspace;
}

// ---- copies ----------------------------------------------------------------

EkSTMLContainer::EkSTMLContainer(const EkSTMLContainer& other) : EkSTMLItem(other) {
  // Children are cloned in order, so the copy shares none of them with the source; an item whose
  // Clone gives null is left out.
  for (const EkSTMLItem* item : other.items) {
    EkSTMLItem* copy = item->Clone();
    if (copy != nullptr) items.Add(copy);
  }
}

bool EkSTMLContainer::CanWrap() const {
  for (const EkSTMLItem* item : items)
    if (item->CanWrap()) return true;
  return false;
}

EkSTMLRun::EkSTMLRun(const EkSTMLRun& other)
    : text(other.text), font(other.font), color(other.color), link(other.link), highlighted(other.highlighted) {
  // The destructor deletes object, so each run needs a clone of its own; a shared pointer would be
  // deleted twice.
  if (other.object != nullptr) object = static_cast<EkSTMLObject*>(other.object->Clone());
}

EkSTMLRun::~EkSTMLRun() { delete object; }

// The image table is copied slot by slot, which keeps its probe order valid. The parser base
// starts afresh instead of taking over the source's state.
EkSTML::EkSTML(const EkSTML& other) : EkSTMLContainer(other), EkSTMLParserBase(), singleLine(other.singleLine) {
  for (int32_t i = 0; i < kImageSlots; ++i) images_[i] = other.images_[i];
  ResetParseState();
}

EkSTML::~EkSTML() = default;
// ---- links -----------------------------------------------------------------

namespace {

// Walks the item tree and returns how many runs were marked. A run has to match the whole text, so
// text split over two runs is not found. Table rows need their own branch because their content is
// reached through cells.
int32_t MarkLinkIn(EkSTMLContainer& container, const EkString& text, int32_t link) {
  int32_t marked = 0;
  for (EkSTMLItem* item : container.items) {
    if (auto* paragraph = dynamic_cast<EkSTMLParagraph*>(item)) {
      for (EkSTMLRun* run : paragraph->runs)
        if (run->object == nullptr && run->text == text) {
          run->link = link;
          ++marked;
        }
    } else if (auto* row = dynamic_cast<EkSTMLTableRow*>(item)) {
      for (EkSTMLTableCell* cell : row->cells) marked += MarkLinkIn(*cell, text, link);
    } else if (auto* inner = dynamic_cast<EkSTMLContainer*>(item)) {
      marked += MarkLinkIn(*inner, text, link);
    }
  }
  return marked;
}

}  // namespace

int32_t EkSTML::MarkLink(const EkString& text, int32_t link) { return MarkLinkIn(*this, text, link); }

int32_t EkSTML::LinkAt(int32_t x, int32_t y) const {
  // Where areas overlap, the first one in the list wins.
  for (const EkSTMLLinkArea& area : linkAreas)
    if (area.rect.Contains(x, y)) return area.link;
  return -1;
}

// ---- image table -----------------------------------------------------------

// Finds the slot holding code, or the free slot where it belongs; false when
// the code is not stored (slot -1: the table is full).
bool EkSTML::FindEntry(uint32_t code, int32_t& slot) const {
  // Probing starts at the code's own slot and wraps at the end. A free slot ends the search, so
  // freeing a single entry would hide codes stored beyond it: a code pushed from slot 5 to 6 is
  // lost once 5 is free.
  int32_t s = ImageSlot(code);
  for (int32_t probe = 0; probe < kImageSlots; ++probe, s = (s + 1) % kImageSlots) {
    if (images_[s].code == code) {
      slot = s;
      return true;
    }
    if (images_[s].code == EkSTMLImageEntry::kFreeCode) {
      slot = s;
      return false;
    }
  }
  slot = -1;
  return false;
}

const EkSTMLImageEntry* EkSTML::FindImage(uint32_t code) const {
  int32_t slot;
  // The free marker is refused first, since FindEntry would report an empty slot as a match for
  // it.
  if (code == EkSTMLImageEntry::kFreeCode || !FindEntry(code, slot)) return nullptr;
  return &images_[slot];
}

bool EkSTML::RegisterImage(uint32_t code, int32_t kind, int32_t index) {
  int32_t slot;
  if (code == EkSTMLImageEntry::kFreeCode) return false;
  // The result is not needed: a known code gives its own slot, which is overwritten, and a new
  // code gives a free one. Only a new code can fail on a full table.
  FindEntry(code, slot);
  if (slot < 0) return false;
  images_[slot] = EkSTMLImageEntry{code, kind, nullptr, index};
  return true;
}

bool EkSTML::RegisterImage(uint32_t code, EkBitmap* bitmap) {
  if (!RegisterImage(code, 0, 0)) return false;
  int32_t slot;
  // The code was stored just above, so this search finds its slot.
  FindEntry(code, slot);
  images_[slot].bitmap = bitmap;
  return true;
}

EkString EkEscapeSTML(const EkString& text) { return EkMLEntities().Escape(text); }

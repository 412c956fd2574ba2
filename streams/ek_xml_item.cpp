/*
 * Builds, searches, edits, copies and frees trees of named items, each of which owns its
 * attributes and sub-items. Items and attributes share one allocator, which packs them into
 * counted blocks while an arena scope is open on the thread and uses the heap otherwise. Attribute
 * look-ups bisect, so insertion keeps the list sorted by name; sub-items stay in document order
 * and are scanned. The look-ups that only answer yes or no leave their find in a cache for the
 * getter that follows. Iterators hold positions in the live lists, not copies of them.
 */
#include "streams/ek_xml_item.h"

#include "core/ek_exception.h"
#include "core/ek_formatter.h"
#include "streams/ek_compress_stream.h"
#include "streams/ek_hexa_stream.h"
#include "streams/ek_memory_stream.h"

#include <atomic>
#include <iterator>
#include <new>
#include <utility>
#include <vector>

// ---- arena -----------------------------------------------------------------
//
// Every object carries one word before it: its block, or null for a heap object.
// A block's count is its objects still alive plus a large share held while a scope
// fills it; the objects made are counted on the thread and settled when the scope
// lets the block go, so making an object costs no atomic operation.

namespace {

struct ArenaBlock {
  std::atomic<int64_t> live;
  // Bytes taken so far, counted from the start of the block and including this header.
  int64_t used;
};
constexpr size_t kArenaBlockSize = 64 * 1024;
// Far more than the objects a 64 KiB block can hold, so deletions during a scope cannot bring the
// count to zero while the block is still being filled.
constexpr int64_t kScopeShare = int64_t(1) << 40;
// Items and attributes need no more than pointer alignment.
constexpr size_t kTag = alignof(void*);
// An object starts one tag after a multiple of kTag, so kTag is all the alignment the arena can
// give.
static_assert(alignof(EkAttribute) <= kTag && alignof(EkXmlItem) <= kTag);

thread_local ArenaBlock* t_block = nullptr;
thread_local int64_t t_made = 0;
thread_local int32_t t_scopes = 0;

// Whoever takes away the last of the count frees the block. The acquire-release order lets that
// thread see what the others did to their objects before letting go.
void ReleaseBlock(ArenaBlock* block, int64_t count) {
  if (block->live.fetch_sub(count, std::memory_order_acq_rel) == count) ::operator delete(block);
}

// The scope lets the block go: the objects made in it are counted in.
void RetireBlock() {
  if (t_block == nullptr) return;
  // With 3 objects made and 1 already deleted, the count stands at the share minus 1; taking off
  // the share minus 3 leaves 2, the objects still alive. If all were deleted, this call frees the
  // block.
  ReleaseBlock(t_block, kScopeShare - t_made);
  t_block = nullptr;
  t_made = 0;
}

}  // namespace

// Sets the outer scope's unfinished block and its tally aside, so scopes can nest and each one
// fills blocks of its own.
EkXmlArenaScope::EkXmlArenaScope() : saved_{t_block, t_made} {
  t_block = nullptr;
  t_made = 0;
  ++t_scopes;
}

EkXmlArenaScope::~EkXmlArenaScope() {
  // Must come before the restore: it settles this scope's block with this scope's tally, and the
  // next two lines overwrite both.
  RetireBlock();
  t_block = static_cast<ArenaBlock*>(saved_.block);
  t_made = saved_.made;
  --t_scopes;
}

void* EkAttribute::operator new(size_t size) {
  // The object and its tag, rounded up to a multiple of the tag: with an 8-byte tag, a size of 41
  // needs 49 and takes 56. This keeps used aligned for the next object.
  const size_t need = (size + kTag + kTag - 1) & ~(kTag - 1);
  // Large objects go to the heap even within a scope, so that one of them cannot waste much of a
  // block's remaining room.
  if (t_scopes == 0 || need > kArenaBlockSize / 4) {
    char* at = static_cast<char*>(::operator new(size + kTag));
    *reinterpret_cast<ArenaBlock**>(at) = nullptr;
    return at + kTag;
  }
  if (t_block == nullptr || t_block->used + int64_t(need) > int64_t(kArenaBlockSize)) {
    // The full block is settled before t_block is replaced; from then on only its living objects
    // keep it.
    RetireBlock();
    auto* block = static_cast<ArenaBlock*>(::operator new(kArenaBlockSize));
    new (&block->live) std::atomic<int64_t>(kScopeShare);
    // The first object goes behind the header, at an offset rounded up to the tag size.
    block->used = (sizeof(ArenaBlock) + kTag - 1) & ~(kTag - 1);
    t_block = block;
  }
  char* at = reinterpret_cast<char*>(t_block) + t_block->used;
  t_block->used += int64_t(need);
  // A plain thread-local tally; RetireBlock later turns it into the block's real count.
  ++t_made;
  *reinterpret_cast<ArenaBlock**>(at) = t_block;
  return at + kTag;
}

void EkAttribute::operator delete(void* object) {
  if (object == nullptr) return;
  char* at = static_cast<char*>(object) - kTag;
  // The word before the object tells where it came from, so deletion works after the scope has
  // ended and on another thread, without looking at the thread's own state.
  ArenaBlock* block = *reinterpret_cast<ArenaBlock**>(at);
  if (block == nullptr) {
    ::operator delete(at);
    return;
  }
  ReleaseBlock(block, 1);
}

// ---- items -----------------------------------------------------------------

EkXmlItem::EkXmlItem() = default;

// With a parent, the new item belongs to that parent's list at once, so the caller must not delete
// it separately.
EkXmlItem::EkXmlItem(EkXmlItem* parent, const EkString& name, const EkString& text) : name_(name), text_(text) {
  if (parent != nullptr) parent->AppendSubItem(this);
}

// Frees the sub-tree without recursion: each item's children are taken over
// before the item itself is deleted, so no destructor finds sub-items.
EkXmlItem::~EkXmlItem() {
  if (subItems_.IsEmpty()) return;
  std::vector<EkXmlItem*> pending(subItems_.begin(), subItems_.end());
  subItems_.Clear(true);
  while (!pending.empty()) {
    EkXmlItem* item = pending.back();
    pending.pop_back();
    // The grandchildren are queued before their parent is deleted, and its list is emptied without
    // destroying them. The vector takes the place of the call stack, so deep nesting cannot
    // exhaust it.
    pending.insert(pending.end(), item->subItems_.begin(), item->subItems_.end());
    item->subItems_.Clear(true);
    delete item;
  }
}

EkXmlItem* EkXmlItem::AppendSubItem(EkXmlItem* child) {
  child->parent_ = this;
  child->depth_ = depth_ + 1;
  child->next_ = nullptr;
  // Read before the child is added, as Last would otherwise return the child itself.
  child->previous_ = subItems_.IsEmpty() ? nullptr : subItems_.Last();
  if (child->previous_ != nullptr) child->previous_->next_ = child;
  subItems_.Add(child);
  return child;
}

// Rebuilds the sibling links from the list order in one pass, for use after removals that did not
// mend them.
void EkXmlItem::Relink() {
  EkXmlItem* previous = nullptr;
  for (EkXmlItem* child : subItems_) {
    child->previous_ = previous;
    child->next_ = nullptr;
    if (previous != nullptr) previous->next_ = child;
    previous = child;
  }
}

void EkXmlItem::ClearContent() {
  attributes_.Clear();
  text_.Clear();
  subItems_.Clear();
  // The caches point into the lists just emptied and would dangle.
  cachedAttribute_ = nullptr;
  cachedSubItem_ = nullptr;
}

EkXmlItem& EkXmlItem::CopyFrom(const EkXmlItem& other) {
  // Copying an item onto itself would otherwise clear the source first.
  if (&other == this) return *this;
  ClearContent();
  name_ = other.name_;
  text_ = other.text_;
  // The source's order is kept, so the copied list is as sorted as the original.
  for (const EkAttribute* a : other.attributes_) attributes_.Add(new EkAttribute(*a));
  CopySubItems(other, parent_, depth_);
  return *this;
}

void EkXmlItem::CopySubItems(const EkXmlItem& source, EkXmlItem* parent, int32_t depth) {
  parent_ = parent;
  depth_ = depth;
  // The copies made below share arena blocks, even when no parse is under way.
  EkXmlArenaScope arena;
  // Pairs of (source, copy) whose sub-items are still to be copied.
  std::vector<std::pair<const EkXmlItem*, EkXmlItem*>> pending{{&source, this}};
  while (!pending.empty()) {
    auto [from, to] = pending.back();
    pending.pop_back();
    for (const EkXmlItem* sub : from->subItems_) {
      auto* copy = new EkXmlItem;
      copy->name_ = sub->name_;
      copy->text_ = sub->text_;
      for (const EkAttribute* a : sub->attributes_) copy->attributes_.Add(new EkAttribute(*a));
      // Attached before its own sub-items are copied, since each depth is derived from the
      // parent's. Branches are filled last to first, yet siblings are appended in source order, so
      // the result keeps the document order.
      to->AppendSubItem(copy);
      pending.emplace_back(sub, copy);
    }
  }
}

void EkXmlItem::Delete() {
  if (parent_ == nullptr) {
    delete this;
    return;
  }
  // The neighbours are joined and the parent's cache is cleared while this item still exists;
  // RemoveAt below destroys it, so nothing may touch a member afterwards.
  if (previous_ != nullptr) previous_->next_ = next_;
  if (next_ != nullptr) next_->previous_ = previous_;
  EkXmlItem* parent = parent_;
  if (parent->cachedSubItem_ == this) parent->cachedSubItem_ = nullptr;
  for (int32_t i = 0; i < parent->subItems_.Count(); ++i) {
    if (parent->subItems_[i] == this) {
      parent->subItems_.RemoveAt(i);
      return;
    }
  }
}

void EkXmlItem::DeleteSubItems() {
  subItems_.Clear();
  cachedSubItem_ = nullptr;
}

void EkXmlItem::RemoveSubItemsNamed(const EkString& name) {
  // Going backwards, a removal shifts only places already visited, so no item is skipped. The
  // sibling links are mended once at the end.
  for (int32_t i = subItems_.Count() - 1; i >= 0; --i) {
    if (subItems_[i]->name_.CompareNoCase(name) == 0) {
      if (cachedSubItem_ == subItems_[i]) cachedSubItem_ = nullptr;
      subItems_.RemoveAt(i);
    }
  }
  Relink();
}

// ---- attributes ------------------------------------------------------------

int32_t EkXmlItem::FindAttributeIndex(const EkString& name) const {
  int32_t start = 0, end = attributes_.Count() - 1;
  while (end >= start) {
    int32_t n = end - start + 1;
    if (n == 1) return attributes_[start]->name.CompareNoCase(name) == 0 ? start : -1;
    // The middle record, or the lower of the two middle ones: of 5 records from 0 it probes 2, of
    // 4 it probes 1. Where a name repeats, the first record probed wins, so this choice decides
    // which duplicate is found.
    int32_t probe = start + n / 2 - ((n % 2) == 0 ? 1 : 0);
    int32_t c = attributes_[probe]->name.CompareNoCase(name);
    if (c == 0) return probe;
    if (c < 0)
      start = probe + 1;
    else
      end = probe - 1;
  }
  return -1;
}

std::vector<bool> EkXmlKeptAttributes(const EkXmlItem& item) {
  const EkList<EkAttribute, 2>& list = item.Attributes();
  const int32_t n = list.Count();
  int32_t first = 1;
  while (first < n && list[first]->name.CompareNoCase(list[first - 1]->name) != 0) ++first;
  // Without neighbours of equal name there is nothing to choose, and an empty result means that
  // all are kept.
  if (first >= n) return {};
  // Every choice is made on the whole list: the look-up bisects it and may
  // probe any of its records.
  std::vector<bool> keep(static_cast<size_t>(n), false);
  for (int32_t start = 0; start < n;) {
    int32_t end = start + 1;
    while (end < n && list[end]->name.CompareNoCase(list[start]->name) == 0) ++end;
    int32_t chosen = start;
    if (end - start > 1) {
      // Asks the real look-up, so both agree: three records of one name alone in the list are
      // probed at 1, and the middle one is kept. Should the look-up land outside the run, as it
      // can in an unsorted list, the first record stands.
      const int32_t found = item.FindAttributeIndex(list[start]->name);
      if (found >= start && found < end) chosen = found;
    }
    keep[static_cast<size_t>(chosen)] = true;
    start = end;
  }
  return keep;
}

bool EkXmlItem::HasAttribute(const EkString& name) {
  int32_t i = FindAttributeIndex(name);
  // A failed look-up empties the cache, so an earlier find cannot be taken for this one.
  cachedAttribute_ = i < 0 ? nullptr : attributes_[i];
  return cachedAttribute_ != nullptr;
}

EkString EkXmlItem::GetCachedAttribute() const {
  if (cachedAttribute_ == nullptr)
    throw EkException("There is no attribute in the cache. Previous call to HasAttribute probably did not succeed.");
  return cachedAttribute_->value;
}

EkString EkXmlItem::GetAttribute(const EkString& name, const EkString& defaultValue) const {
  int32_t i = FindAttributeIndex(name);
  // The default stands in only for a missing attribute; one that is present but empty returns its
  // empty value.
  return i < 0 ? defaultValue : attributes_[i]->value;
}

EkString EkXmlItem::GetRequiredAttribute(const EkString& name) const {
  int32_t i = FindAttributeIndex(name);
  if (i < 0) throw EkException(EkFormat(EkTranslate("Could not find required attribute ({0})."), name));
  return attributes_[i]->value;
}

void EkXmlItem::InsertAttribute(EkAttribute* attribute) {
  // Stops at the first name that is not smaller: adding b to a, b puts it at 1, before the old b.
  // The list owns the attribute from then on.
  int32_t i = 0;
  while (i < attributes_.Count() && attributes_[i]->name.CompareNoCase(attribute->name) < 0) ++i;
  attributes_.InsertAt(i, attribute);
}

void EkXmlItem::SetAttribute(const EkString& name, const EkString& value) {
  int32_t i = FindAttributeIndex(name);
  if (i >= 0) {
    // Only the value changes; the name keeps the spelling it was first given.
    attributes_[i]->value = value;
    return;
  }
  InsertAttribute(new EkAttribute{name, value});
}

void EkXmlItem::SetAttributeInteger(const EkString& name, int32_t value) {
  SetAttribute(name, EkString::FromInt64(value));
}
void EkXmlItem::SetAttributeInteger64(const EkString& name, int64_t value) {
  SetAttribute(name, EkString::FromInt64(value));
}
void EkXmlItem::SetAttributeDouble(const EkString& name, double value) {
  SetAttribute(name, EkString::FromDouble(value, 12));
}
void EkXmlItem::SetAttributeFloat(const EkString& name, float value) {
  SetAttribute(name, EkString::FromDouble(value, 6));
}

// ---- sub-items -------------------------------------------------------------

EkXmlItem* EkXmlItem::FindSubItem(const EkString& name) const {
  // A linear scan, so the first match in document order wins when names repeat.
  for (EkXmlItem* sub : subItems_)
    if (sub->name_.CompareNoCase(name) == 0) return sub;
  return nullptr;
}

bool EkXmlItem::HasSubItem(const EkString& name) {
  cachedSubItem_ = FindSubItem(name);
  return cachedSubItem_ != nullptr;
}

EkXmlItem* EkXmlItem::GetCachedSubItem() const {
  if (cachedSubItem_ == nullptr)
    throw EkException("There is no subitem in the cache. Previous call to HasSubItem probably did not succeed.");
  return cachedSubItem_;
}

EkXmlItem* EkXmlItem::GetRequiredSubItem(const EkString& name) const {
  EkXmlItem* sub = FindSubItem(name);
  if (sub == nullptr) throw EkException(EkFormat(EkTranslate("Could not find required subitem ({0})."), name));
  return sub;
}

EkXmlItem* EkXmlItem::GetOrAddSubItem(const EkString& name) {
  EkXmlItem* sub = FindSubItem(name);
  // The constructor links the new item into this one, which owns it.
  return sub != nullptr ? sub : new EkXmlItem(this, name);
}

void EkXmlItem::CollectByName(const EkString& name, EkList<EkXmlItem*>& list) const {
  EkXmlTreeIterator walk;
  // The walk takes a mutable root but changes nothing in the tree.
  walk.Begin(const_cast<EkXmlItem*>(this));
  for (EkXmlItem* item = walk.Next(); item != nullptr; item = walk.Next())
    if (item->name_.CompareNoCase(name) == 0) list.Add(item);
}

// ---- hexadecimal payloads --------------------------------------------------

void EkXmlItem::GetHexData(EkMemoryStream& destination, bool compressed) const {
  // Remembered so that the caller can read the decoded bytes straight away from where they begin.
  int64_t start = destination.GetPosition();
  if (compressed) {
    EkSharedBuffer bytes = text_.ToNarrow(false);
    EkMemoryStream source;
    source.SetBuffer(bytes);
    EkHexaStream hex(&source);
    // Reading pulls the data through the chain: the text's digits become packed bytes in hex, and
    // inflate unpacks them into the destination.
    EkZLibStream inflate(&hex, false, 100);
    inflate.CopyTo(destination);
    inflate.Close();
  } else {
    EkHex::Decode(text_, destination);
  }
  destination.Seek(start, EkSeekBegin);
}

void EkXmlItem::SetHexData(EkStream& source, bool compressed) {
  if (!compressed) {
    text_ = source.ToHexText(true);
    return;
  }
  source.Seek(0, EkSeekBegin);
  EkMemoryStream packed;
  EkHexaStream hex(&packed);
  // The reverse chain: what is written to deflate is packed, turned into digits by hex and
  // gathered in packed.
  EkZLibStream deflate(&hex, true, 100);
  source.CopyTo(deflate);
  // Must precede the use of packed: a deflater holds back output until it is told to finish, and
  // the text would be cut short.
  deflate.Terminate();
  text_ = EkString::CopyOfNarrow(reinterpret_cast<const char*>(packed.Data()), packed.Size());
  deflate.Close();
}

// ---- iterators -------------------------------------------------------------

void EkXmlItemIterator::Init(EkXmlItem* parent, const EkString& name) {
  parent_ = parent;
  name_ = name;
  // One before the first sub-item, because Advance steps forward before it looks.
  index_ = -1;
  current_ = nullptr;
}

template <class Match>
EkXmlItem* EkXmlItemIterator::Advance(Match&& match) {
  if (parent_ == nullptr) return nullptr;
  const auto& subs = parent_->SubItems();
  // After the last match the index rests at the count, and further calls keep returning null
  // without moving it.
  if (index_ >= subs.Count()) {
    current_ = nullptr;
    return nullptr;
  }
  for (++index_; index_ < subs.Count(); ++index_) {
    if (match(subs[index_]->Name())) return current_ = subs[index_];
  }
  current_ = nullptr;
  return nullptr;
}

EkXmlItem* EkXmlItemIterator::Next() {
  return Advance([this](const EkString& n) { return n.CompareNoCase(name_) == 0; });
}

EkXmlItem* EkXmlItemIterator::NextPrefix() {
  return Advance([this](const EkString& n) {
    // The length test rules out names shorter than the filter: with the filter item, Item2 matches
    // and ite does not.
    return n.CompareNoCase(0, name_, 0, name_.Length()) == 0 && n.Length() >= name_.Length();
  });
}

EkXmlItem* EkXmlItemIterator::Current() const {
  if (current_ == nullptr) throw EkException("XML item iterator has not been initialized.");
  return current_;
}

void EkXmlTreeIterator::Begin(EkXmlItem* root) {
  stack_.Clear();
  // The root's level starts before its first sub-item, and the root itself is never returned by
  // its own level.
  stack_.Add(Level{root, -1});
  current_ = root;
  skip_ = false;
}

EkXmlItem* EkXmlTreeIterator::Next() {
  if (skip_) {
    // The current item was deleted. Drop the innermost level (its own when it had
    // content, else its parent's) and step back one place in the level below, so
    // the walk returns what now stands there: the sibling that moved up, or the
    // parent again.
    skip_ = false;
    if (!stack_.IsEmpty()) stack_.RemoveAt(stack_.Count() - 1);
    if (!stack_.IsEmpty()) stack_.Last().index -= 1;
  }
  while (!stack_.IsEmpty()) {
    // A reference into the stack, which adding a level may move; sub is therefore fetched first
    // and top is not used after the Add.
    Level& top = stack_.Last();
    ++top.index;
    if (top.index < top.item->SubItems().Count()) {
      EkXmlItem* sub = top.item->SubItems()[top.index];
      current_ = sub;
      // The new level is visited on the next call, which puts an item before its descendants. An
      // item with attributes but no sub-items gets a level too; it yields nothing and is dropped
      // on that call.
      if (!sub->Attributes().IsEmpty() || !sub->SubItems().IsEmpty()) stack_.Add(Level{sub, -1});
      return sub;
    }
    // This level is exhausted; the loop goes on with the next sibling one level up, and the walk
    // ends when no level is left.
    stack_.RemoveAt(stack_.Count() - 1);
  }
  current_ = nullptr;
  return nullptr;
}

EkXmlItem* EkXmlTreeIterator::Current() const {
  if (current_ == nullptr) throw EkException("XML item iterator has not been initialized.");
  return current_;
}

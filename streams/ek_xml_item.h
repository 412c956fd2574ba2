// EkXmlItem, the in-memory XML element: a name, one text, attributes kept sorted
// by name (without regard to case) and an ordered list of owned sub-items.
// There are no namespaces, comments or mixed content: every text piece of an
// element is joined into its one text. Names are matched with
// EkString::CompareNoCase (case and accents folded).
#pragma once

#include "core/ek_list.h"
#include "core/ek_string.h"

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

class EkStream;
class EkXmlItem;

// The line of each element of a document, as a strict parse records them.
using EkXmlLines = std::unordered_map<const EkXmlItem*, int32_t>;
class EkMemoryStream;

struct EkAttribute {
  EkString name;
  EkString value;
  // From the arena of a parse under way on this thread, else from the heap.
  static void* operator new(size_t size);
  static void operator delete(void* block);
};

// While one lives, the items and attributes this thread makes come from shared
// 64 KiB blocks: a parse builds its document in few allocations. A block is
// released when its last object is deleted and the scope has ended, so an item
// removed from the document, or moved to another, lives on as before.
class EkXmlArenaScope {
 public:
  EkXmlArenaScope();
  ~EkXmlArenaScope();
  EkXmlArenaScope(const EkXmlArenaScope&) = delete;
  EkXmlArenaScope& operator=(const EkXmlArenaScope&) = delete;

 private:
  struct Saved {
    void* block;
    int64_t made;
  } saved_;
};

template <>
struct EkListOrder<EkAttribute> {
  static int32_t Compare(const EkAttribute& a, const EkAttribute& b) { return a.name.CompareNoCase(b.name); }
  static int32_t Compare(const EkAttribute& a, const EkString& name) { return a.name.CompareNoCase(name); }
};

// The deepest nesting the parser accepts, counting the root as one level.
inline constexpr int32_t kMaxXmlDepth = 4096;

class EkXmlItem {
 public:
  EkXmlItem();
  // A new child of parent with the name and text, linked as its last sub-item.
  EkXmlItem(EkXmlItem* parent, const EkString& name, const EkString& text = EkString());
  EkXmlItem(const EkXmlItem&) = delete;
  EkXmlItem& operator=(const EkXmlItem&) = delete;
  ~EkXmlItem();
  static void* operator new(size_t size) { return EkAttribute::operator new(size); }
  static void operator delete(void* block) { EkAttribute::operator delete(block); }

  EkString GetName() const { return name_; }
  EkString GetText() const { return text_; }
  void SetName(const EkString& name) { name_ = name; }
  void SetText(const EkString& text) { text_ = text; }
  EkString& Name() { return name_; }
  EkString& Text() { return text_; }

  EkXmlItem* GetParent() const { return parent_; }
  EkXmlItem* GetNextSibling() const { return next_; }
  EkXmlItem* GetPreviousSibling() const { return previous_; }
  int32_t GetDepth() const { return depth_; }
  EkList<EkXmlItem, 2>& SubItems() { return subItems_; }
  const EkList<EkXmlItem, 2>& SubItems() const { return subItems_; }
  EkList<EkAttribute, 2>& Attributes() { return attributes_; }
  const EkList<EkAttribute, 2>& Attributes() const { return attributes_; }

  // Deep copy of other's name, text, attributes and sub-items; this item keeps
  // its own place in its tree.
  EkXmlItem& CopyFrom(const EkXmlItem& other);
  void CopySubItems(const EkXmlItem& source, EkXmlItem* parent, int32_t depth);
  // Removes this item from its parent, which destroys it; a root destroys itself.
  void Delete();
  void DeleteSubItems();
  void RemoveSubItemsNamed(const EkString& name);

  int32_t FindAttributeIndex(const EkString& name) const;
  bool HasAttribute(const EkString& name);
  EkString GetCachedAttribute() const;
  EkString GetAttribute(const EkString& name, const EkString& defaultValue = EkString()) const;
  EkString GetRequiredAttribute(const EkString& name) const;
  void SetAttribute(const EkString& name, const EkString& value);
  void SetAttributeInteger(const EkString& name, int32_t value);
  void SetAttributeInteger64(const EkString& name, int64_t value);
  void SetAttributeDouble(const EkString& name, double value);
  void SetAttributeFloat(const EkString& name, float value);
  // Inserts at the sorted place after scanning past smaller names; an equal name
  // ends up after the new one. The parser uses it for every attribute it reads.
  void InsertAttribute(EkAttribute* attribute);

  bool HasSubItem(const EkString& name);
  EkXmlItem* GetCachedSubItem() const;
  EkXmlItem* FindSubItem(const EkString& name) const;
  EkXmlItem* GetRequiredSubItem(const EkString& name) const;
  EkXmlItem* GetOrAddSubItem(const EkString& name);
  // Appends every descendant of that name (not this item) in document order.
  void CollectByName(const EkString& name, EkList<EkXmlItem*>& list) const;

  // Decodes the text as hexadecimal (zlib-inflated when compressed) into the
  // stream and puts the stream back where it was.
  void GetHexData(EkMemoryStream& destination, bool compressed) const;
  // The whole source, from its start, as hexadecimal text (zlib-deflated first when compressed).
  void SetHexData(EkStream& source, bool compressed);

  // Reading (ek_xml_parser.cpp). Parse returns false when the data holds no mark-up.
  // Given lines, it is strict: it records each element's line, names the line in
  // its errors, and refuses a document whose elements are not all closed.
  bool Parse(EkStream& stream, EkXmlLines* lines = nullptr);
  void LoadFile(const EkString& path);
  void LoadZLib(EkStream& stream);
  void LoadZLibFile(const EkString& path);
  void LoadFromClipboard(uint32_t format);

  // Writing (ek_xml_writer.cpp): the indented form, or the compact one.
  void Write(EkStream& stream, bool compact, const EkString& encoding = "utf-8") const;
  void SaveFile(const EkString& path, bool compact, const EkString& encoding = "utf-8") const;
  void SaveZLib(EkStream& stream, const EkString& encoding = "utf-8") const;
  void SaveZLibFile(const EkString& path, const EkString& encoding = "utf-8") const;
  void SaveToClipboard(uint32_t format) const;

  // Appends child (owned from now on) as the last sub-item.
  EkXmlItem* AppendSubItem(EkXmlItem* child);
  // Removes the attributes, the text and the sub-items; the name stays.
  void ClearContent();

 private:
  void Relink();

  EkXmlItem* parent_ = nullptr;
  EkXmlItem* next_ = nullptr;
  EkXmlItem* previous_ = nullptr;
  int32_t depth_ = 0;
  EkList<EkXmlItem, 2> subItems_;
  EkString name_;
  EkString text_;
  EkList<EkAttribute, 2> attributes_;
  EkAttribute* cachedAttribute_ = nullptr;
  EkXmlItem* cachedSubItem_ = nullptr;
};

// Walks the sub-items of one item that bear a name.
class EkXmlItemIterator {
 public:
  EkXmlItemIterator() = default;
  EkXmlItemIterator(EkXmlItem* parent, const EkString& name) { Init(parent, name); }
  void Init(EkXmlItem* parent, const EkString& name);
  EkXmlItem* Next();
  // Matches sub-items whose name begins with the filter.
  EkXmlItem* NextPrefix();
  EkXmlItem* Current() const;
  EkString GetCachedAttribute() const { return Current()->GetCachedAttribute(); }

 private:
  template <class Match>
  EkXmlItem* Advance(Match&& match);
  EkXmlItem* parent_ = nullptr;
  EkXmlItem* current_ = nullptr;
  EkString name_;
  int32_t index_ = -1;
};

// Depth-first pre-order walk over all descendants of a root (not the root).
class EkXmlTreeIterator {
 public:
  void Begin(EkXmlItem* root);
  EkXmlItem* Next();
  EkXmlItem* Current() const;
  // Set before deleting the current item: the next step drops the innermost
  // open level and does not advance, so the sibling that took the deleted
  // item's place comes next.
  void SkipNext() { skip_ = true; }

 private:
  struct Level {
    EkXmlItem* item;
    int32_t index;
  };
  EkList<Level> stack_;
  EkXmlItem* current_ = nullptr;
  bool skip_ = false;
};

// The escape of units XML 1.0 cannot hold (codes below 32, surrogates, U+FFFE,
// U+FFFF): this private-use character and the unit as four upper-case
// hexadecimal digits. The character itself is written "&#xE000;". The format is
// described in docs/xml-format.md.
inline constexpr char16_t kXmlOwnEscape = 0xE000;
inline bool EkXmlNeedsOwnEscape(uint32_t unit) {
  return unit < 0x20 || (unit >= 0xD800 && unit <= 0xDFFF) || unit == 0xFFFE || unit == 0xFFFF;
}

// Whether the writer writes the name so that the reader reads it back: not
// empty, no blank, control or mark-up character (< > " / ! =), no "?" first,
// and only units that pass through UTF-8 unchanged.
bool EkXmlWritableName(const EkString& name);

// Which of an element's attributes the reader keeps where a name is given more
// than once (the records of one name side by side, as the sorted list has
// them): of each run of one name, without regard to case, the one GetAttribute
// answers. Empty when no name repeats. The writer writes only those, so what it
// writes reads back the same.
std::vector<bool> EkXmlKeptAttributes(const EkXmlItem& item);

// Decodes a text (normalised, its ends trimmed) or a value as the XML reader
// does: the six entity rows (leniently, as ever), numeric character references
// ("&#233;", "&#xE9;") and the escape above. One pass: nothing put in is read again.
EkString EkXmlDecode(const EkString& text);

// The six entities of the reader and writer: amp, lt, gt, apos, quot, #10.
class EkXmlEntityTable {
 public:
  struct Entity {
    int32_t character;
    const char* name;
  };
  EkXmlEntityTable();
  ~EkXmlEntityTable();
  EkXmlEntityTable(const EkXmlEntityTable&) = delete;
  EkXmlEntityTable& operator=(const EkXmlEntityTable&) = delete;

  EkString Decode(const EkString& text) const;
  EkString Escape(const EkString& text) const;
  void BuildLookup();
  void FreeLookup();

  static const Entity kEntities[6];

 private:
  struct Lookup;
  int32_t count_;
  const Entity* entities_;
  Lookup* lookup_ = nullptr;
};

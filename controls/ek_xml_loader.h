// The control-tree XML loader: one process-wide registry in which an element
// name selects the creator of a layout or a control and the "type" attribute of
// a value element selects the creator of a typed value. Names are matched
// without regard to case.
//
// The registry is filled once, at the first lookup; the controls layer brings
// the layouts and its own controls, other layers hand in their element tables
// before that (from their start-up step of the loader's slot), the values
// library brings the value types. Nothing changes afterwards, so lookups take
// no lock.
#pragma once

#include "controls/ek_control.h"
#include "controls/ek_layout.h"
#include "core/ek_hash.h"
#include "core/ek_list.h"
#include "core/ek_startup.h"
#include "core/ek_string.h"

#include <cstdint>
#include <type_traits>
#include <vector>

class EkValue;
class EkXmlItem;
struct EkValueCreatorEntry;

// How a creator constructs T under parent with the empty id; specialise it for
// classes that take further construction arguments.
template <class T>
struct EkXmlConstruct {
  static T* New(EkControl* parent) {
    if constexpr (std::is_base_of_v<EkLayout, T>)
      return new T(parent);
    else
      return new T(parent, EkString());
  }
};
template <>
struct EkXmlConstruct<EkPanel> {
  static EkPanel* New(EkControl* parent) { return new EkPanel(parent, EkString(), true); }
};
// A panel without background whose help lists its children's help.
template <>
struct EkXmlConstruct<EkContainer> {
  static EkContainer* New(EkControl* parent) {
    auto* container = new EkContainer(parent, EkString(), false);
    container->SetFlag(EkControlFlag::helpFromChildren, true);
    return container;
  }
};
template <>
struct EkXmlConstruct<EkLayoutGrid> {
  static EkLayoutGrid* New(EkControl* parent) { return new EkLayoutGrid(parent, 1, 0); }
};
template <>
struct EkXmlConstruct<EkLayoutOccupyBorder> {
  static EkLayoutOccupyBorder* New(EkControl* parent) { return new EkLayoutOccupyBorder(parent, 0, 0, 0, 0); }
};

class EkControl::EkXmlLoader {
 public:
  // Deeper nesting of controls (or of layouts) throws "Control tree is nested too deeply.".
  static constexpr int32_t kMaxDepth = 256;

  // Builds a layout or a control under parent; what it builds belongs to parent.
  class Creator {
   public:
    explicit Creator(const char* elementName) : name(elementName) {}
    virtual ~Creator() = default;
    Creator(const Creator&) = delete;
    Creator& operator=(const Creator&) = delete;
    virtual void Create(EkControl* parent, EkXmlItem& element, bool addToLayout) = 0;

    EkString name;
  };

  // Builds a typed value that the caller owns.
  class ValueCreator {
   public:
    explicit ValueCreator(const char* typeName) : name(typeName) {}
    virtual ~ValueCreator() = default;
    ValueCreator(const ValueCreator&) = delete;
    ValueCreator& operator=(const ValueCreator&) = delete;
    virtual EkValue* Create(EkXmlItem& element) = 0;

    EkString name;
  };

  // The layout T for parent; it reads its element, then the elements inside it
  // become children of parent and join this (the parent's last) layout.
  template <class T>
  class Layout : public Creator {
   public:
    using Creator::Creator;
    void Create(EkControl* parent, EkXmlItem& element, bool) override {
      DepthGuard guard(layoutDepth_);
      T* layout = EkXmlConstruct<T>::New(parent);
      layout->LoadFromXml(element);
      LoadChildren(parent, element, true);
    }
  };

  // The control T under parent; it loads its element (and so its subtree) and,
  // inside a layout element, joins the parent's last layout unless it made
  // itself the parent's client control.
  template <class T>
  class Control : public Creator {
   public:
    using Creator::Creator;
    void Create(EkControl* parent, EkXmlItem& element, bool addToLayout) override {
      DepthGuard guard(controlDepth_);
      EkControl* control = EkXmlConstruct<T>::New(parent);
      control->LoadFromXml(element);
      if (addToLayout && parent->clientControl != control) AddToLastLayout(parent, control, element);
    }
  };

  // A value type of the values library's creator table.
  class Value : public ValueCreator {
   public:
    explicit Value(const EkValueCreatorEntry& entry);
    EkValue* Create(EkXmlItem& element) override;

   private:
    const EkValueCreatorEntry& entry_;
  };

  // One element of a table handed in by a layer; make builds the creator for name.
  struct ElementEntry {
    const char* name;
    Creator* (*make)(const char* name);
  };
  template <class C>
  static Creator* Make(const char* name) {
    return new C(name);
  }

  // Fills both tables on the first call (once, also when threads race); later calls return at once.
  static void RegisterAll();
  // The creator of the element's name, or null.
  static Creator* FindCreator(const EkXmlItem& element);
  // A new value of the element's "type" (required), or null for an unknown type.
  static EkValue* CreateFromType(EkXmlItem& element);
  // Builds every sub-element that has a creator, in document order, under parent.
  static void LoadChildren(EkControl* parent, EkXmlItem& element, bool addToLayout);
  // Adds a layer's element table; throws "XML loader registry is already filled."
  // once the tables are filled. The table must outlive the registry's filling.
  static void AddElementTable(const ElementEntry* entries, int32_t count);

  // The controls layer's element table (the layouts, then its controls).
  static const ElementEntry kControlsTable[];
  static const int32_t kControlsTableCount;

 private:
  class DepthGuard {
   public:
    explicit DepthGuard(int32_t& depth);
    ~DepthGuard() { --depth_; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

   private:
    int32_t& depth_;
  };
  static void AddToLastLayout(EkControl* parent, EkControl* control, EkXmlItem& element);

  static thread_local int32_t controlDepth_;
  static thread_local int32_t layoutDepth_;
};

// The single registry: 32 element buckets and 8 value buckets by the low bits
// of EkString::HashNoCase, each kept sorted by EkString::CompareNoCase and
// searched by bisection. Deletes every creator when destroyed.
class EkXmlLoaderRegistry {
 public:
  using Creator = EkControl::EkXmlLoader::Creator;
  using ValueCreator = EkControl::EkXmlLoader::ValueCreator;
  static constexpr int32_t kElementBuckets = 32;
  static constexpr int32_t kValueBuckets = 8;

  EkXmlLoaderRegistry() = default;
  EkXmlLoaderRegistry(const EkXmlLoaderRegistry&) = delete;
  EkXmlLoaderRegistry& operator=(const EkXmlLoaderRegistry&) = delete;

  static EkXmlLoaderRegistry& Instance();

  void AddElement(Creator* creator);
  void AddValue(ValueCreator* creator);
  Creator* FindElement(const EkString& name) const;
  ValueCreator* FindValue(const EkString& name) const;
  int32_t ElementCount() const { return elementCount; }
  int32_t ValueCount() const { return valueCount; }
  const EkList<Creator, 2>& ElementBucket(int32_t i) const { return elements[i]; }

  EkList<Creator, 2> elements[kElementBuckets];
  int32_t elementCount = 0;
  EkList<ValueCreator, 2> values[kValueBuckets];
  int32_t valueCount = 0;
  bool registered = false;
};

// The index of the pair equal to key in list[first..last] (keys, then values,
// both without regard to case), or -1. The list is sorted in that order.
int32_t EkBinarySearchPairs(int32_t first, int32_t last, const EkList<EkStringPair>& list, const EkStringPair& key);

// The controls layer's start-up steps: the loader registry (slot 7).
std::vector<EkStartupStep> EkControlsStartupSteps();

/*
 * Turns XML elements into layouts, controls and typed values by looking up a creator for each
 * name. The first lookup runs RegisterAll, which fills the process-wide registry from the controls
 * table, the tables handed in through AddElementTable and the value creators. LoadChildren then
 * hands each known sub-element to its creator, which builds the object under the parent and loads
 * it, with a depth guard held meanwhile. Tables must therefore be handed in before anything is
 * looked up.
 */
#include "controls/ek_xml_loader.h"

#include "controls/ek_control_content.h"
#include "controls/ek_layout.h"
#include "controls/ek_panel_gradient.h"
#include "core/ek_exception.h"
#include "streams/ek_xml_item.h"
#include "values/ek_value_creators.h"

#include <mutex>

namespace {

// Sorted insertion: before the first entry that compares greater or equal, else at the end.
template <class C>
void InsertSorted(EkList<C, 2>& bucket, C* creator) {
  // The scan keeps the bucket in the order FindIn bisects by, so both must use CompareNoCase. In a
  // bucket of "left" and "top", "panel" would go in at index 1.
  int32_t i = 0;
  while (i < bucket.Count() && bucket[i]->name.CompareNoCase(creator->name) < 0) ++i;
  bucket.InsertAt(i, creator);
}

template <class C>
C* FindIn(const EkList<C, 2>& bucket, const EkString& name) {
  int32_t i =
      EkListDetail::Bisect(0, bucket.Count() - 1, [&](int32_t k) { return bucket[k]->name.CompareNoCase(name); });
  return i < 0 ? nullptr : bucket[i];
}

// Tables handed in by other layers before the filling.
std::mutex g_tablesMutex;
std::vector<std::pair<const EkControl::EkXmlLoader::ElementEntry*, int32_t>> g_handedIn;
std::once_flag g_filled;

}  // namespace

// Each thread counts its own nesting, so loads running in parallel do not use up each other's
// limit. Controls and layouts count separately.
thread_local int32_t EkControl::EkXmlLoader::controlDepth_ = 0;
thread_local int32_t EkControl::EkXmlLoader::layoutDepth_ = 0;

// ---- Registry.

EkXmlLoaderRegistry& EkXmlLoaderRegistry::Instance() {
  static EkXmlLoaderRegistry registry;
  return registry;
}

void EkXmlLoaderRegistry::AddElement(Creator* creator) {
  // The bucket count is a power of two, so the mask acts as a remainder: hash 71 gives bucket 71 &
  // 31 = 7. FindElement must pick the bucket the same way.
  InsertSorted(elements[creator->name.HashNoCase() & (kElementBuckets - 1)], creator);
  ++elementCount;
}

void EkXmlLoaderRegistry::AddValue(ValueCreator* creator) {
  InsertSorted(values[creator->name.HashNoCase() & (kValueBuckets - 1)], creator);
  ++valueCount;
}

EkXmlLoaderRegistry::Creator* EkXmlLoaderRegistry::FindElement(const EkString& name) const {
  return FindIn(elements[name.HashNoCase() & (kElementBuckets - 1)], name);
}

EkXmlLoaderRegistry::ValueCreator* EkXmlLoaderRegistry::FindValue(const EkString& name) const {
  return FindIn(values[name.HashNoCase() & (kValueBuckets - 1)], name);
}

int32_t EkBinarySearchPairs(int32_t first, int32_t last, const EkList<EkStringPair>& list, const EkStringPair& key) {
  if (last < first) return -1;
  return EkListDetail::Bisect(first, last, [&](int32_t i) {
    int32_t c = list[i].key.CompareNoCase(key.key);
    // Values decide only between equal keys, which matches the order the list must be sorted in.
    return c != 0 ? c : list[i].value.CompareNoCase(key.value);
  });
}

// ---- Loader.

EkControl::EkXmlLoader::Value::Value(const EkValueCreatorEntry& entry) : ValueCreator(entry.typeName), entry_(entry) {}

EkValue* EkControl::EkXmlLoader::Value::Create(EkXmlItem& element) { return entry_.create(element); }

EkControl::EkXmlLoader::DepthGuard::DepthGuard(int32_t& depth) : depth_(depth) {
  // The test comes before the increment because the destructor does not run when the constructor
  // throws; a count raised first would never come down again. The 256th level still passes and the
  // 257th throws.
  if (depth_ >= kMaxDepth) throw EkException(EkTranslate("Control tree is nested too deeply."));
  ++depth_;
}

void EkControl::EkXmlLoader::RegisterAll() {
  std::call_once(g_filled, [] {
    EkXmlLoaderRegistry& registry = EkXmlLoaderRegistry::Instance();
    auto addTable = [&](const ElementEntry* entries, int32_t count) {
      for (int32_t i = 0; i < count; ++i) registry.AddElement(entries[i].make(entries[i].name));
    };
    addTable(kControlsTable, kControlsTableCount);
    {
      // The lock covers both the reading of the handed-in tables and the setting of registered. A
      // table arriving from another thread is thus either in the list in time or refused with an
      // exception, never accepted and then ignored.
      std::lock_guard<std::mutex> lock(g_tablesMutex);
      for (auto& [entries, count] : g_handedIn) addTable(entries, count);
      registry.registered = true;
    }
    for (int32_t i = 0; i < EkValueCreatorCount; ++i) registry.AddValue(new Value(EkValueCreators[i]));
  });
}

void EkControl::EkXmlLoader::AddElementTable(const ElementEntry* entries, int32_t count) {
  std::lock_guard<std::mutex> lock(g_tablesMutex);
  if (EkXmlLoaderRegistry::Instance().registered)
    throw EkException(EkTranslate("XML loader registry is already filled."));
  g_handedIn.emplace_back(entries, count);
}

EkControl::EkXmlLoader::Creator* EkControl::EkXmlLoader::FindCreator(const EkXmlItem& element) {
  RegisterAll();
  return EkXmlLoaderRegistry::Instance().FindElement(element.GetName());
}

EkValue* EkControl::EkXmlLoader::CreateFromType(EkXmlItem& element) {
  RegisterAll();
  EkString type = element.GetRequiredAttribute("type");
  ValueCreator* creator = EkXmlLoaderRegistry::Instance().FindValue(type);
  return creator != nullptr ? creator->Create(element) : nullptr;
}

void EkControl::EkXmlLoader::LoadChildren(EkControl* parent, EkXmlItem& element, bool addToLayout) {
  EkList<EkXmlItem, 2>& items = element.SubItems();
  for (int32_t i = 0; i < items.Count(); ++i) {
    EkXmlItem* sub = items[i];
    // An element without a creator is passed over without an error, and nothing inside it is
    // visited here.
    if (Creator* creator = FindCreator(*sub)) creator->Create(parent, *sub, addToLayout);
  }
}

void EkControl::EkXmlLoader::AddToLastLayout(EkControl* parent, EkControl* control, EkXmlItem& element) {
  if (parent->layouts.Count() == 0) return;
  EkLayout* layout = parent->layouts.Last();
  // The control joins first; then the layout reads, from the control's own element, the attributes
  // that concern this control. Without any layout the control simply stays a child of parent.
  layout->Add(control);
  layout->LoadControlAttributes(control, element);
}

// ---- The controls layer's elements.

// Labels start from an empty text, left and centred vertically; their element
// then fills in the content.
template <>
struct EkXmlConstruct<EkStatic> {
  static EkStatic* New(EkControl* parent) {
    return new EkStatic(parent, EkString(), EkControl::EkXmlLoader::NewContent(), false);
  }
};
// These specialisations must stand before the table below, whose Make entries instantiate the
// creators; the general template would pass only the parent and an empty id.
template <>
struct EkXmlConstruct<EkStaticMultiLine> {
  static EkStaticMultiLine* New(EkControl* parent) {
    return new EkStaticMultiLine(parent, EkString(), EkString(), EkContentData::kDefaultTextAlignment);
  }
};

using Loader = EkControl::EkXmlLoader;

// The order here does not matter to lookups, since AddElement sorts each name into its bucket. A
// class whose constructor needs more than the general template passes also needs its own
// EkXmlConstruct.
const Loader::ElementEntry Loader::kControlsTable[] = {
    {"grid", Make<Layout<EkLayoutGrid>>},
    {"top", Make<Layout<EkLayoutTop>>},
    {"left", Make<Layout<EkLayoutLeft>>},
    {"right", Make<Layout<EkLayoutRight>>},
    {"bottom", Make<Layout<EkLayoutBottom>>},
    {"corner", Make<Layout<EkLayoutCorner>>},
    {"vertical", Make<Layout<EkLayoutVertical>>},
    {"horizontal", Make<Layout<EkLayoutHorizontal>>},
    {"overlay", Make<Layout<EkLayoutSwitch>>},
    {"occupyborder", Make<Layout<EkLayoutOccupyBorder>>},
    {"control", Make<Control<EkControl>>},
    {"panel", Make<Control<EkPanel>>},
    {"container", Make<Control<EkContainer>>},
    {"static", Make<Control<EkStatic>>},
    {"multilinestatic", Make<Control<EkStaticMultiLine>>},
};
const int32_t Loader::kControlsTableCount = static_cast<int32_t>(sizeof kControlsTable / sizeof kControlsTable[0]);

std::vector<EkStartupStep> EkControlsStartupSteps() {
  // This only constructs the registry and does not fill it, so other layers can still hand in
  // their tables afterwards.
  return {{EkStartupSlot::XmlLoaderRegistry, [] { EkXmlLoaderRegistry::Instance(); }, nullptr}};
}

// The presets file beside libxml2 and zlib: loading and listing, packing, and
// one step to the next preset (the wait after a click on "presetnext"). The
// preset window beside what it cannot do without: opening it beside reading
// and listing its file, and its list's refresh beside measuring the rows.
//
// Interleave the two sides on a pinned core:
//   taskset -c 3 bench_presets_bench --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
//
// The fixture: 10,000 named step-sequence presets ("Count" and 32 items), 100
// at the root and the rest in folders of 100, every third folder inside the
// one before; stored packed, and a plain copy for packing.
#include "core/ek_exception.h"
#include "core/ek_file_system.h"
#include "core/ek_object.h"
#include "presets/ek_preset_manager.h"
#include "raster/ek_drawer_style.h"
#include "tests/common/ek_font_double.h"
#include "tests/support/ek_test_place.h"
#include "tests/support/ek_test_style.h"
#include "streams/ek_file_stream.h"
#include "streams/ek_xml_item.h"

#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Each count check below expects this number, and WindowScene::Write also takes a `big` equal to
// it as the sign for a file without folders. With 100 to a folder the fixture has presets 0 to 99
// at the root and 99 folders.
constexpr int kPresets = 10000;
constexpr int kPerFolder = 100;

// The fixture writes the values under these names and both sides read them back by index, so entry
// k here belongs to values[k] of StepKind.
const char* const kItemNames[32] = {"Item0",  "Item1",  "Item2",  "Item3",  "Item4",  "Item5",  "Item6",  "Item7",
                                    "Item8",  "Item9",  "Item10", "Item11", "Item12", "Item13", "Item14", "Item15",
                                    "Item16", "Item17", "Item18", "Item19", "Item20", "Item21", "Item22", "Item23",
                                    "Item24", "Item25", "Item26", "Item27", "Item28", "Item29", "Item30", "Item31"};

// The step-sequencer kind's reading: "Count" and the 32 items.
struct StepKind : EkObject {
  // The row: the preset's name, as the step-sequencer editor shows it.
  bool MakePresetText(EkXmlItem& preset, EkContentHandle& content, EkControl*) {
    // A preset without a name gets no row text; content is then left untouched.
    if (!preset.HasAttribute("name")) return false;
    content = EkContentHandle::FromText(preset.GetAttribute("name"), EkContentData::kDefaultTextAlignment);
    return true;
  }
  bool LoadPreset(EkXmlItem& preset) {
    // A missing "Count" reads as 0.
    count = static_cast<int32_t>(preset.GetAttribute("Count", "0").ToInteger());
    for (int i = 0; i < 32; ++i) values[i] = static_cast<float>(preset.GetAttribute(kItemNames[i]).ToDouble());
    return true;
  }
  int32_t count = 0;
  float values[32] = {};
};

// Built once for the whole run. The environment variable has to be set before the first "C:/" path
// is used, and the packed file is made from a copy, because `plain` is needed unpacked by the
// packing benchmark and by WindowScene.
struct Fixture {
  std::filesystem::path sysroot;
  std::string packedPath;  // host paths
  std::string plainPath;
  EkXmlItem plain;

  Fixture() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ek_presets_bench_XXXXXX").string();
    // mkdtemp replaces the X's inside the string itself, so the path is valid for sysroot and the
    // environment only after this call.
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    sysroot = pattern;
    setenv("EK_SYSROOT", pattern.c_str(), 1);

    plain.SetName("StepSequencepresets");
    EkXmlItem* folder = &plain;
    EkXmlItem* previousFolder = nullptr;
    for (int i = 0; i < kPresets; ++i) {
      // The first 100 presets stay at the root. From then on each multiple of 100 starts a folder:
      // i = 300 gives n = 3, which goes inside Folder 2, while n = 4 is at the root again. Nesting
      // therefore stops at a folder within a folder.
      if (i >= kPerFolder && i % kPerFolder == 0) {
        int n = i / kPerFolder;
        EkXmlItem* parent = (n % 3 == 0 && previousFolder != nullptr) ? previousFolder : &plain;
        folder = new EkXmlItem(parent, "Directory");
        folder->SetAttribute("Name", EkString("Folder ") + EkString::FromInteger(n));
        previousFolder = folder;
      }
      auto* preset = new EkXmlItem(folder, "preset");
      preset->SetAttribute("name", EkString("Preset ") + EkString::FromInteger(i));
      // Runs from 1 to 32 and starts over: preset 31 gets 32, preset 32 gets 1.
      preset->SetAttributeInteger("Count", 1 + i % 32);
      // Values in steps of 0.001 from 0 to 0.999, differing between presets and items: preset 1,
      // item 2 gives (37 + 22) % 1000 = 59, hence 0.059.
      for (int k = 0; k < 32; ++k)
        preset->SetAttributeFloat(kItemNames[k], static_cast<float>(((i * 37 + k * 11) % 1000) / 1000.0));
    }
    EkPresetManagerT<StepKind> manager;
    manager.typeName = "StepSequence";
    EkString path = manager.GetPresetsPath();
    EkFileSystem::CreatePath(path.FileDirectory());
    EkXmlItem packed;
    // CompressPresets changes the tree it is given, so it works on a copy.
    packed.CopyFrom(plain);
    EkPresetManagerBase::CompressPresets(packed);
    packed.SaveFile(path, false);
    // libxml2 knows nothing of the sysroot and needs the host path: substr(3) cuts "C:/" off and
    // the rest is joined to the sysroot.
    packedPath = (sysroot / path.Utf8().substr(3)).string();  // "C:/..." below the sysroot
    plainPath = (sysroot / "plain.xml").string();
    plain.SaveFile(EkString("C:/plain.xml"), false);
  }
  ~Fixture() {
    // With an error code remove_all reports a failure there instead of throwing out of a
    // destructor.
    std::error_code ec;
    std::filesystem::remove_all(sysroot, ec);
  }
};

// Created by the first call and shared from then on. Callers fetch it ahead of their timed loop,
// so that building the files is not measured.
Fixture& TheFixture() {
  static Fixture fixture;
  return fixture;
}

// ---- libxml2 + zlib side.

void CollectPresets(xmlNodePtr node, std::vector<xmlNodePtr>& out) {
  // Iterative depth-first walk in document order, an element before its children.
  while (node != nullptr) {
    // Only elements are entered. `continue` goes straight to the first child, so the step to the
    // next sibling below is taken only after a node without children.
    if (node->type == XML_ELEMENT_NODE) {
      if (xmlStrcasecmp(node->name, BAD_CAST "preset") == 0) out.push_back(node);
      if (node->children != nullptr) {
        node = node->children;
        continue;
      }
    }
    // At the end of a sibling list, climb until an ancestor has a next sibling. Reaching the
    // document node, or no parent at all, means that the whole tree has been visited.
    while (node != nullptr && node->next == nullptr) {
      node = node->parent;
      if (node == nullptr || node->type == XML_DOCUMENT_NODE) return;
    }
    if (node != nullptr) node = node->next;
  }
}

// The nodes belong to the document and are valid until xmlFreeDoc. A failed parse (null document)
// has no root and gives an empty list, which the callers' count check then reports.
std::vector<xmlNodePtr> PresetsOf(xmlDocPtr doc) {
  std::vector<xmlNodePtr> presets;
  xmlNodePtr root = xmlDocGetRootElement(doc);
  if (root != nullptr) CollectPresets(root->children, presets);
  return presets;
}

// Takes both cases, so 'B' and 'b' are 11; any other character gives -1.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// ---- Load.

// Reads the presets file of the type and lists its presets, once an iteration.
void ReadAndList(benchmark::State& state, const char* typeName) {
  EkPresetManagerT<StepKind> manager;
  manager.typeName = typeName;
  for (auto _ : state) {
    // Document and list are new in each iteration, and their destruction is part of the measured
    // time, as xmlFreeDoc is on the libxml2 side. The list is declared second and so goes before
    // the document.
    EkXmlItem document(nullptr, manager.typeName + "presets");
    manager.ReadPresetsFile(document);
    EkPresetList list;
    list.Load(document);
    if (list.Count() != kPresets) state.SkipWithError("wrong count");
  }
}

void BM_EkLoad(benchmark::State& state) {
  // Called for its effect: it sets the sysroot and writes the file that ReadAndList opens.
  TheFixture();
  ReadAndList(state, "StepSequence");
}
BENCHMARK(BM_EkLoad)->Unit(benchmark::kMillisecond);

void BM_LibXml2Load(benchmark::State& state) {
  const Fixture& f = TheFixture();
  for (auto _ : state) {
    xmlDocPtr doc = xmlReadFile(f.packedPath.c_str(), nullptr, XML_PARSE_NONET);
    if (PresetsOf(doc).size() != kPresets) state.SkipWithError("wrong count");
    xmlFreeDoc(doc);
  }
}
BENCHMARK(BM_LibXml2Load)->Unit(benchmark::kMillisecond);

// ---- Pack.

void BM_EkPack(benchmark::State& state) {
  const Fixture& f = TheFixture();
  for (auto _ : state) {
    state.PauseTiming();
    // Packing rewrites the tree, so every iteration needs a fresh unpacked copy. It is on the heap
    // so that its deletion can fall into the paused part.
    auto* copy = new EkXmlItem;
    copy->CopyFrom(f.plain);
    state.ResumeTiming();
    if (EkPresetManagerBase::CompressPresets(*copy) != kPresets) state.SkipWithError("wrong count");
    state.PauseTiming();
    delete copy;
    state.ResumeTiming();
  }
}
BENCHMARK(BM_EkPack)->Unit(benchmark::kMillisecond);

void BM_LibXml2ZlibPack(benchmark::State& state) {
  const Fixture& f = TheFixture();
  std::vector<unsigned char> packed;
  std::string hex;
  for (auto _ : state) {
    state.PauseTiming();
    // Parsed anew and untimed for each iteration, since the loop below replaces the content of
    // every preset in the tree.
    xmlDocPtr doc = xmlReadFile(f.plainPath.c_str(), nullptr, XML_PARSE_NONET);
    std::vector<xmlNodePtr> presets = PresetsOf(doc);
    state.ResumeTiming();
    for (xmlNodePtr node : presets) {
      xmlBufferPtr buffer = xmlBufferCreate();
      // With the declaration in front each preset is packed as an XML document of its own, which
      // can be parsed alone after inflating.
      xmlBufferCCat(buffer, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n");
      xmlNodeDump(buffer, doc, node, 0, 0);
      // compressBound is the worst case, so the output always has room. compress2 then overwrites
      // size with the real length; from there on size counts, not packed.size(), which stays at
      // the bound.
      uLongf size = compressBound(static_cast<uLong>(xmlBufferLength(buffer)));
      packed.resize(size);
      compress2(packed.data(), &size, xmlBufferContent(buffer), static_cast<uLong>(xmlBufferLength(buffer)), 9);
      xmlBufferFree(buffer);
      static const char kDigits[] = "0123456789ABCDEF";
      hex.resize(size * 2);
      for (uLongf i = 0; i < size; ++i) {
        // High half first, two digits a byte: 60 is 3 * 16 + 12 and becomes "3C".
        hex[2 * i] = kDigits[packed[i] >> 4];
        hex[2 * i + 1] = kDigits[packed[i] & 15];
      }
      // xmlGetProp returns a copy, so the name outlives the removal of all attributes on the next
      // line and has to be freed afterwards.
      xmlChar* name = xmlGetProp(node, BAD_CAST "name");
      while (node->properties != nullptr) xmlRemoveProp(node->properties);
      // Drops the old children before the digits become the only content.
      xmlNodeSetContent(node, nullptr);
      xmlSetProp(node, BAD_CAST "compressed", BAD_CAST "1");
      xmlSetProp(node, BAD_CAST "name", name);
      xmlFree(name);
      xmlNodeSetContentLen(node, BAD_CAST hex.data(), static_cast<int>(hex.size()));
    }
    state.PauseTiming();
    xmlFreeDoc(doc);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_LibXml2ZlibPack)->Unit(benchmark::kMillisecond);

// ---- One step to the next preset.

void BM_EkAdjacent(benchmark::State& state) {
  TheFixture();
  StepKind kind;
  EkPresetManagerT<StepKind> manager;
  manager.typeName = "StepSequence";
  // LoadAdjacentPreset reads into this object. It and the manager live outside the loop, as
  // `current` and `kind` do on the libxml2 side.
  manager.target = &kind;
  for (auto _ : state) {
    if (!manager.LoadAdjacentPreset(1)) state.SkipWithError("no preset");
  }
  benchmark::DoNotOptimize(kind.values[0]);
}
BENCHMARK(BM_EkAdjacent)->Unit(benchmark::kMillisecond);

void BM_LibXml2ZlibAdjacent(benchmark::State& state) {
  const Fixture& f = TheFixture();
  // Starts before the first preset, so the first step lands on 0; after 9999 the modulo wraps to 0
  // again.
  int32_t current = -1;
  StepKind kind;
  std::vector<unsigned char> bytes;
  // One buffer of 1 MiB serves all iterations, so no allocation for the inflated text is timed.
  std::vector<unsigned char> inflated(1 << 20);
  for (auto _ : state) {
    xmlDocPtr doc = xmlReadFile(f.packedPath.c_str(), nullptr, XML_PARSE_NONET);
    std::vector<xmlNodePtr> presets = PresetsOf(doc);
    current = static_cast<int32_t>((current + 1) % static_cast<int32_t>(presets.size()));
    xmlChar* content = xmlNodeGetContent(presets[static_cast<size_t>(current)]);
    // The indented file puts white space around the digits.
    const xmlChar* text = content;
    while (*text != 0 && *text <= ' ') ++text;
    // Counted from the first digit; the loop below then takes the white space off the end, so that
    // only digits are paired.
    size_t digits = xmlStrlen(text);
    while (digits > 0 && text[digits - 1] <= ' ') --digits;
    // Two digits make a byte: "3C" gives 3 * 16 + 12 = 60.
    bytes.resize(digits / 2);
    for (size_t i = 0; i + 1 < digits; i += 2)
      bytes[i / 2] = static_cast<unsigned char>(HexValue(static_cast<char>(text[i])) * 16 +
                                                HexValue(static_cast<char>(text[i + 1])));
    // `text` points into content, so it can be freed only once the digits are decoded.
    xmlFree(content);
    // Goes in as the capacity and comes back as the inflated length, so it must be set again in
    // every iteration. The parser below reads exactly that many bytes.
    uLongf size = static_cast<uLongf>(inflated.size());
    uncompress(inflated.data(), &size, bytes.data(), static_cast<uLong>(bytes.size()));
    xmlDocPtr preset = xmlReadMemory(reinterpret_cast<const char*>(inflated.data()), static_cast<int>(size),
                                     "preset.xml", nullptr, XML_PARSE_NONET);
    xmlNodePtr element = xmlDocGetRootElement(preset);
    xmlChar* count = xmlGetProp(element, BAD_CAST "Count");
    kind.count = std::atoi(reinterpret_cast<const char*>(count));
    xmlFree(count);
    for (int k = 0; k < 32; ++k) {
      xmlChar* value = xmlGetProp(element, BAD_CAST kItemNames[k]);
      kind.values[k] = static_cast<float>(std::strtod(reinterpret_cast<const char*>(value), nullptr));
      xmlFree(value);
    }
    xmlFreeDoc(preset);
    xmlFreeDoc(doc);
  }
  benchmark::DoNotOptimize(kind.values[0]);
}
BENCHMARK(BM_LibXml2ZlibAdjacent)->Unit(benchmark::kMillisecond);

// ---- The preset window (headless host, test style, texts of 6 pixels a character).

// Two more files beside the fixture's: "StepWindow" with a folder of 1,000
// presets first and the other 9,000 in folders of 100, and "StepFlat" with
// all 10,000 at the root. Both packed.
struct WindowScene {
  WindowScene() {
    // Must come first: it sets the sysroot under which Write saves its two files.
    TheFixture();
    host.style.fonts[EkStdFont::Normal] = &font;
    host.style.metrics[EkStdSize::DefaultTreeItemHeight] = 16;
    measurer.style = &host.style;
    // The renderer gets the measuring drawer, and recording is off so that the style's calls do
    // not pile up over the iterations.
    host.style.testRenderer.drawer = &measurer;
    host.style.testRenderer.recording = false;
    editor = EkTest::MakeTestWindow("editor", 400, 300);
    editor->ShowWindowTree();
    Write("StepWindow", 1000);
    Write("StepFlat", kPresets);
  }
  // Copies the fixture's presets in list order into a new document, the first `big` of them into
  // the folder "Big" and the rest into folders of 100, then packs and saves it under the type's
  // path.
  static void Write(const char* type, int big) {
    EkXmlItem document(nullptr, EkString(type) + "presets");
    EkXmlItem* folder = new EkXmlItem(&document, "Directory");
    folder->SetAttribute("Name", "Big");
    // For the flat file the presets go to the root instead; "Big" stays in the document as an
    // empty folder.
    if (big == kPresets) folder = &document;
    const EkXmlItem* source = nullptr;
    EkPresetList plain;
    plain.Load(const_cast<EkXmlItem&>(TheFixture().plain));
    for (int i = 0; i < kPresets; ++i) {
      // With big = 1000 a folder starts at 1000, 1100 and so on up to 9900, which makes 90. They
      // are named after their first preset, unlike the fixture's, which are numbered from 1. With
      // big = 10000 this is never true.
      if (i >= big && (i - big) % kPerFolder == 0) {
        folder = new EkXmlItem(&document, "Directory");
        folder->SetAttribute("Name", EkString("Folder ") + EkString::FromInteger(i));
      }
      source = plain[i];
      (new EkXmlItem(folder, "preset"))->CopyFrom(*source);
    }
    EkPresetManagerBase::CompressPresets(document);
    EkPresetManagerT<StepKind> manager;
    manager.typeName = type;
    document.SaveFile(manager.GetPresetsPath(), false);
  }

  EkTest::EkTestControlHost host;
  EkTest::EkFontDouble font{6, 12};
  EkDrawerUsingStyle<EkDrawerToEkBitmap> measurer{nullptr, nullptr};
  // Declared last, so the window is destroyed before the host, font and drawer above.
  std::unique_ptr<EkWindow> editor;
};

// The constructor calls TheFixture, which is thus complete first and, as a static, destroyed last:
// the sysroot outlives this scene.
WindowScene& TheWindowScene() {
  static WindowScene scene;
  return scene;
}

void BM_WindowOpen(benchmark::State& state) {
  WindowScene& scene = TheWindowScene();
  StepKind kind;
  EkPresetManagerT<StepKind> manager;
  manager.typeName = "StepWindow";
  manager.target = &kind;
  for (auto _ : state) {
    // Set again for each opening. Index 500 is among presets 0 to 999, so the window shows the
    // folder "Big" and its 1,000 rows, which the check below relies on.
    manager.currentPreset = 500;  // in the folder of 1,000
    auto* window = manager.OpenPresetWindow(scene.editor.get());
    if (window->presetList->GetItemCount() != 1000) state.SkipWithError("wrong rows");
    state.PauseTiming();
    delete window;
    // Cleared by hand, so that the manager holds no pointer to the deleted window when the next
    // iteration opens one.
    manager.presetWindow = nullptr;
    state.ResumeTiming();
  }
}
BENCHMARK(BM_WindowOpen)->Unit(benchmark::kMillisecond);

// The floor for BM_WindowOpen: the same file read and listed with no window. The scene is fetched
// only because it writes that file.
void BM_WindowOpenReadAndList(benchmark::State& state) {
  TheWindowScene();
  ReadAndList(state, "StepWindow");
}
BENCHMARK(BM_WindowOpenReadAndList)->Unit(benchmark::kMillisecond);

// A window open on the 10,000 presets at the root of "StepFlat".
struct FlatWindow {
  // Type and target are set before opening, since the window is made from the manager's state.
  // Opening happens here, outside the loops of the benchmarks that use it.
  FlatWindow() {
    manager.typeName = "StepFlat";
    manager.target = &kind;
    window = manager.OpenPresetWindow(TheWindowScene().editor.get());
  }
  StepKind kind;
  EkPresetManagerT<StepKind> manager;
  EkPresetManagerT<StepKind>::PresetWindow* window = nullptr;
};

void BM_WindowRefresh(benchmark::State& state) {
  FlatWindow flat;
  auto* window = flat.window;
  for (auto _ : state) {
    window->Refresh();
    if (window->presetList->GetItemCount() != kPresets) state.SkipWithError("wrong rows");
  }
}
BENCHMARK(BM_WindowRefresh)->Unit(benchmark::kMillisecond);

void BM_WindowRefreshMeasureOnly(benchmark::State& state) {
  WindowScene& scene = TheWindowScene();
  FlatWindow flat;
  auto* window = flat.window;
  // The row contents are collected once, untimed, so the loop measures nothing but GetSize over
  // the 10,000 rows.
  std::vector<EkContentHandle> contents;
  for (int32_t i = 0; i < window->presetList->GetItemCount(); ++i)
    contents.push_back(window->presetList->GetItemAt(i)->content);
  for (auto _ : state) {
    int32_t widest = 0;
    for (const EkContentHandle& c : contents) {
      int32_t width = 0, height = 0;
      c->GetSize(c, &scene.measurer, width, height);
      widest = std::max(widest, width);
    }
    // Keeps the compiler from dropping the measuring, whose result is not used otherwise.
    benchmark::DoNotOptimize(widest);
  }
}
BENCHMARK(BM_WindowRefreshMeasureOnly)->Unit(benchmark::kMillisecond);

// ---- A command's save.

void BM_CommandSave(benchmark::State& state) {
  TheWindowScene();
  StepKind kind;
  EkPresetManagerT<StepKind> manager;
  manager.typeName = "StepWindow";
  manager.target = &kind;
  auto* window = manager.OpenPresetWindow(TheWindowScene().editor.get());
  // The fixture's first child is preset 0, still unpacked.
  const EkXmlItem* model = TheFixture().plain.SubItems()[0];
  for (auto _ : state) {
    state.PauseTiming();
    // Each iteration gives the save one preset that is not packed yet. Adding it, checking that
    // SavePresets packed it and deleting it again are all untimed, and the deletion keeps the
    // document from growing with the iterations.
    auto* added = new EkXmlItem(&window->document, "preset");
    added->CopyFrom(*model);
    state.ResumeTiming();
    window->SavePresets();
    state.PauseTiming();
    if (!EkPresetManagerBase::IsPacked(*added)) state.SkipWithError("not packed");
    added->Delete();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_CommandSave)->Unit(benchmark::kMillisecond);

void BM_LibXml2SaveFile(benchmark::State& state) {
  TheWindowScene();
  EkPresetManagerT<StepKind> manager;
  manager.typeName = "StepWindow";
  const std::string path = (TheFixture().sysroot / manager.GetPresetsPath().Utf8().substr(3)).string();
  // Parsed once before the loop; saving leaves the tree as it is, so only the writing is timed.
  xmlDocPtr doc = xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET);
  // A name of its own in the same directory, so the preset file itself is not overwritten.
  const std::string target = (std::filesystem::path(path).parent_path() / "libxml2.xml").string();
  for (auto _ : state) {
    // Returns the number of bytes written, or -1 on failure.
    if (xmlSaveFileEnc(target.c_str(), doc, "UTF-8") < 0) state.SkipWithError("not written");
  }
  xmlFreeDoc(doc);
}
BENCHMARK(BM_LibXml2SaveFile)->Unit(benchmark::kMillisecond);

}  // namespace

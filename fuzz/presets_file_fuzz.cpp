// Any bytes as the presets file of a type under a scratch EK_SYSROOT: read
// strictly, its folder tree built and every folder found again from its
// element, listed in tree order, packed, every packed preset unpacked,
// stepped forward and back with a kind that reads the payload, then the
// document saved and read again, which must give the same presets by name.
// The same bytes are also imported into folder "B" of a fixed document: read
// and checked as the import reads them, put in place, packed, saved and read
// again, which must give the same presets and a folder tree that builds.
// Bad input must end in false or an EkException.
// Dictionary: xml
// Links: ek_presets
#include "controls/ek_control_host.h"
#include "core/ek_event.h"
#include "core/ek_exception.h"
#include "core/ek_file_system.h"
#include "core/ek_object.h"
#include "fuzz/fuzz_sysroot.h"
#include "presets/ek_preset_manager.h"
#include "presets/ek_preset_payload.h"
#include "presets/ek_preset_tree.h"
#include "presets/ek_preset_window.h"
#include "streams/ek_memory_stream.h"
#include "streams/ek_file_stream.h"
#include "streams/ek_xml_item.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

class Host : public EkControlHost {
 public:
  EkEventProcessor* GetEventProcessor() override { return &queue; }
  EkStyle* GetDefaultStyle() override { return nullptr; }
  EkWindowSystem* GetWindowSystem() override { return nullptr; }
  void RemoveWindow(EkWindowClient*) override {}
  void ShowControlHelp(EkWindowClient*, EkWindowClient*) override {}

  EkEventQueue queue;
};

// Reads what the colour, style and step-sequence kinds read.
struct Kind : EkObject {
  bool LoadPreset(EkXmlItem& preset) {
    color = EkPresetPayload::ReadColor(preset);
    EkPresetPayload::ReadMainColors(preset, colors);
    count = static_cast<int32_t>(preset.GetAttribute("Count", "0").ToInteger());
    return (count & 1) == 0;
  }
  EkColor color;
  EkColor colors[4];
  int32_t count = 0;
};

struct Listener : EkEventTarget {
  void OnLoaded(EkOnNotifyParams&) { ++loaded; }
  int32_t loaded = 0;
};

// Builds the folder tree: a "Directory" is a folder node exactly when every
// element between it and the top is a "Directory" too.
void CheckFolderTree(EkXmlItem& document) {
  EkPresetTree root;
  try {
    EkPresetTree::Build(&root, &document);
  } catch (const EkException&) {
    return;  // a nameless folder
  }
  EkList<EkXmlItem*> folders;
  document.CollectByName("Directory", folders);
  for (EkXmlItem* folder : folders) {
    bool isFolder = true;
    for (EkXmlItem* e = folder->GetParent(); e != &document; e = e->GetParent())
      if (e->GetName().CompareNoCase("Directory") != 0) isFolder = false;
    if ((EkPresetTree::FindByData(&root, folder) != nullptr) != isFolder) std::abort();
  }
  if (EkPresetTree::FindByData(&root, &document) != &root) std::abort();
}

std::vector<EkString> Names(EkXmlItem& document) {
  EkPresetList list;
  list.Load(document);
  std::vector<EkString> names;
  for (EkXmlItem* preset : list) names.push_back(preset->GetAttribute("name", "-"));
  return names;
}

void Import(const uint8_t* data, size_t size) {
  EkMemoryStream bytes;
  bytes.Write(data, static_cast<int32_t>(size));
  bytes.Seek(0, EkSeekBegin);
  EkXmlItem loaded;
  try {
    EkPresetWindowBase::ReadPresetDirectory(bytes, "fuzz.ekpresets", loaded);
  } catch (const EkException&) {
    return;
  }
  static const char kFixed[] =
      "<importpresets ExchangeIndex=\"2\"><preset name=\"a\" v=\"1\"/><preset v=\"2\"/><Directory Name=\"A\">"
      "<preset name=\"x\"/></Directory><Directory Name=\"B\"><preset name=\"old\"/></Directory></importpresets>";
  EkMemoryStream fixed;
  fixed.Write(kFixed, static_cast<int32_t>(sizeof kFixed - 1));
  fixed.Seek(0, EkSeekBegin);
  EkXmlItem document;
  if (!EkParsePresetsXml(fixed, document)) std::abort();
  EkPresetWindowBase::ReplaceFolderContent(*document.SubItems()[3], loaded);
  if (document.SubItems()[3]->SubItems().Count() != loaded.SubItems().Count()) std::abort();
  EkPresetManagerBase::CompressPresets(document);
  EkPresetTree root;
  EkPresetTree::Build(&root, &document);  // checked on reading: must not throw
  const std::vector<EkString> before = Names(document);
  EkPresetManagerT<Kind> manager;
  manager.typeName = "import";
  document.SaveFile(manager.GetPresetsPath(), false);  // every tree read is written
  EkXmlItem again(nullptr, "importpresets");
  if (!manager.ReadPresetsFile(again)) std::abort();
  if (Names(again) != before) std::abort();
  EkPresetTree rebuilt;
  EkPresetTree::Build(&rebuilt, &again);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Host host;
  static bool ready = [] {
    ekfuzz::Sysroot();
    EkSetControlHost(&host);
    EkFileSystem::CreatePath(EkFileSystem::GetSystemPath(EkFileSystem::Folder::UserData));
    return true;
  }();
  (void)ready;
  Import(data, size);

  Kind kind;
  Listener listener;
  EkPresetManagerT<Kind> manager;
  manager.typeName = "fuzz";
  manager.target = &kind;
  manager.OnPresetLoaded.Connect(&listener, &Listener::OnLoaded);
  EkString path = manager.GetPresetsPath();
  EkWriteFileReplacing(path, data, static_cast<int64_t>(size));

  EkXmlItem document(nullptr, "fuzzpresets");
  try {
    if (!manager.ReadPresetsFile(document)) return 0;
  } catch (const EkException&) {
    return 0;
  }
  CheckFolderTree(document);
  EkPresetList list;
  list.Load(document);
  for (EkXmlItem* preset : list) {
    if (!EkPresetManagerBase::IsPacked(*preset)) continue;
    try {
      EkXmlItem plain;
      EkPresetManagerBase::ReadPackedPreset(*preset, plain);
      if (plain.GetName().CompareNoCase("preset") != 0) std::abort();
    } catch (const EkException&) {
    }
  }
  EkPresetManagerBase::CompressPresets(document);
  for (int32_t step : {1, -1}) {
    try {
      manager.LoadAdjacentPreset(step);
    } catch (const EkException&) {
    }
  }
  host.queue.ProcessEvents();

  std::vector<EkString> before = Names(document);
  document.SaveFile(path, false);  // every tree read is written
  EkXmlItem again(nullptr, "fuzzpresets");
  if (!manager.ReadPresetsFile(again)) std::abort();
  if (Names(again) != before) std::abort();
  return 0;
}

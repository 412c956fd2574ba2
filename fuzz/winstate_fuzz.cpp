// Any bytes as the window-state file of a window with saved caption buttons,
// a collapsable panel and controls that keep a scroll range, splitter
// positions, a tracker's two values, a real scroll bar, zoomer and selector,
// a multi-selection list with item checks (duplicate and case-folded ids), a
// tree's item states, a real tab set, splitter and interval tracker, and a
// plain, a limited multi-line and a masked edit, a vector editor and a
// signal-generator editor: the file is loaded into the
// tree (on a window-system double with two monitors), the tree saved again,
// and the saved file loaded once more. The same bytes are the state file of a
// save-mode file dialog over C:/tree with two filters ("Selector", "Custom",
// "Path", "FileName", "filterindex"). Bad input must end in nothing applied
// or an EkException caught inside the state-file operations.
// Dictionary: xml
// Links: ek_editors ek_widgets ek_controls
#include "controls/ek_caption_button.h"
#include "controls/ek_control.h"
#include "controls/ek_control_host.h"
#include "controls/ek_control_state.h"
#include "controls/ek_window.h"
#include "core/ek_event.h"
#include "editors/ek_signal_generator_editor.h"
#include "editors/ek_vector_editor.h"
#include "fuzz/fuzz_sysroot.h"
#include "platform/ek_module.h"
#include "streams/ek_file_stream.h"
#include "streams/ek_memory_stream.h"
#include "streams/ek_xml_item.h"
#include "values/ek_value_number.h"
#include "widgets/ek_edit.h"
#include "widgets/ek_scroll_bar.h"
#include "widgets/ek_selector.h"
#include "widgets/ek_splitter.h"
#include "widgets/ek_tab_set.h"
#include "widgets/ek_value_controls.h"
#include "widgets/ek_zoomer.h"
#include "widgets/files/ek_directory_tree_control.h"
#include "widgets/files/ek_file_dialog.h"
#include "widgets/lists/ek_list_box.h"
#include "widgets/trees/ek_tree_control_item.h"

// The window-system double of the test suites, compiled in here.
#include "tests/common/ek_control_double.cpp"
#include "tests/common/ek_window_system_double.cpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>

namespace {

class Host : public EkControlHost {
 public:
  EkEventProcessor* GetEventProcessor() override { return &queue; }
  EkStyle* GetDefaultStyle() override { return nullptr; }
  EkWindowSystem* GetWindowSystem() override { return &system; }
  void RemoveWindow(EkWindowClient*) override {}
  void ShowControlHelp(EkWindowClient*, EkWindowClient*) override {}

  EkEventQueue queue;
  EkTest::EkWindowSystemDouble system;
};

struct Module : EkModule {
  int32_t Run() override { return 0; }
};

class RangeControl : public EkControl {
 public:
  using EkControl::EkControl;
  bool SaveState(EkXmlItem& item) override {
    EkControl::SaveState(item);
    EkSaveRangeState(item, range, true);
    return true;
  }
  void LoadState(EkXmlItem& item) override {
    EkControl::LoadState(item);
    range = EkLoadRangeState(item, range, true);
  }
  EkRangeState range{0, 100, 10, 5};
};

class SplitControl : public EkControl {
 public:
  using EkControl::EkControl;
  bool SaveState(EkXmlItem& item) override {
    EkControl::SaveState(item);
    EkSaveSplitState(item, rows, 3, columns, 2);
    return true;
  }
  void LoadState(EkXmlItem& item) override {
    EkControl::LoadState(item);
    EkLoadSplitState(item, rows, 3, columns, 2);
  }
  double rows[3] = {0.2, 0.5, 0.8};
  double columns[2] = {0.4, 0.6};
};

class ValueControl : public EkControl {
 public:
  ValueControl(EkControl* parent, const char* id) : EkControl(parent, id) {
    EkXmlItem definition(nullptr, "value");
    definition.SetAttribute("id", "gain");
    definition.SetAttribute("min", "-10");
    definition.SetAttribute("max", "10");
    low.LoadDefinitionXml(definition);
    high.LoadDefinitionXml(definition);
  }
  bool SaveState(EkXmlItem& item) override { return EkSaveValueState(item, EkControl::SaveState(item), &low, &high); }
  void LoadState(EkXmlItem& item) override {
    EkControl::LoadState(item);
    EkLoadValueState(item, &low, &high);
  }
  double lowValue = 0, highValue = 0;
  EkValueDouble low{EkValueRef<double>(&lowValue), -10.0, 10.0};
  EkValueDouble high{EkValueRef<double>(&highValue), -10.0, 10.0};
};

// A tree with checks, a hidden root, closed and open branches and items of
// equal text.
constexpr char kTreeXml[] =
    "<tree showroot=\"0\" itemchecks=\"1\"><item><item text=\"A\"><item text=\"B\" open=\"0\">"
    "<item text=\"C\"/></item><item text=\"b\"/></item><item text=\"A\" check=\"2\"/><item text=\"\"/>"
    "</item></tree>";

void AddTree(EkControl* parent) {
  EkMemoryStream stream;
  stream.Write(kTreeXml, static_cast<int32_t>(sizeof kTreeXml - 1));
  stream.Seek(0, EkSeekBegin);
  EkXmlItem xml;
  xml.Parse(stream);
  (new EkTreeControl(parent, "tree"))->LoadFromXml(xml);
}

// C:/tree with nested folders, folders of equal names but for case, a file,
// a link out of the drive and one inside it.
void MakeFolders() {
  const std::filesystem::path base = ekfuzz::Sysroot() / "tree";
  std::error_code ec;
  for (const char* d : {"a/b/c/d", "a/B", "e", "E/f"}) std::filesystem::create_directories(base / d, ec);
  std::ofstream(base / "a" / "file.txt") << "x";
  std::filesystem::create_directory_symlink("/etc", base / "a" / "out", ec);
  std::filesystem::create_directory_symlink(base / "e", base / "a" / "in", ec);
}

const EkFileFilterList& DialogFilters() {
  static const EkFileFilterList filters = [] {
    EkFileFilterList list;
    for (const char* pattern : {"txt", "doc"}) {
      auto* filter = new EkFileFilter;
      filter->description = pattern;
      filter->AddPattern(pattern);
      list.Add(filter);
    }
    return list;
  }();
  return filters;
}

void BuildAndLoadDialog(bool saveAgain) {
  EkFileDialog dialog("files", true, "Files", &DialogFilters(), "C:/tree", 0x76);
  dialog.LoadStateFile();
  if (saveAgain) dialog.SaveStateFile();
  dialog.SetFlag(EkControlFlag::autoSaveState, false);
}

Host* gHost = nullptr;

void Setup() {
  // The double's records would grow with every input.
  if (gHost != nullptr) {
    gHost->system.calls.clear();
    gHost->system.windows.clear();
    return;
  }
  ekfuzz::Sysroot();
  static Host host;
  gHost = &host;
  host.system.monitors = {{{0, 0, 1919, 1079}, {0, 0, 1919, 1039}}, {{1920, 0, 3839, 1079}, {1920, 0, 3839, 1079}}};
  EkSetControlHost(&host);
  EkSetModuleFactory([]() -> EkModule* { return new Module; });
  EkCreateModuleInstance();
  EkCurrentModule()->name = "fuzz";
  MakeFolders();
}

void BuildAndLoad(bool saveAgain) {
  EkWindow window(nullptr, "state", "state", 1);
  window.SetFlag(EkControlFlag::collapsable, true);
  uint8_t outside = 3;
  auto* pin = new EkCaptionButton("pin");
  pin->flags |= EkCaptionButton::SavedWithState;
  window.AddCaptionButton(pin);
  auto* bound = new EkCaptionButton("bound");
  bound->flags |= EkCaptionButton::SavedWithState;
  bound->flagPointer = &outside;
  window.AddCaptionButton(bound);
  auto* panel = new EkPanel(&window, "panel", false);
  panel->SetFlag(EkControlFlag::collapsable, true);
  auto* inner = new RangeControl(panel, "scroll");
  (void)inner;
  new SplitControl(&window, "splitter");
  new ValueControl(&window, "tracker");
  new ValueControl(&window, "tracker");  // a second child of the same id
  new EkScrollBar(&window, "scrollbar", EkScrollBar::Horizontal, 0, 100, 10, 10, 1);
  new EkZoomer(&window, "zoomer", EkScrollBar::Vertical, 0.0, 1.0, 0.1, EkZoomButtons::All);
  auto* selector = new EkSelector(&window, "selector", nullptr, 0);
  for (int i = 0; i < 3; ++i) selector->AddItem(EkContentHandle::Create());
  auto* list = new EkListBox(&window, "list");
  list->SetListFlag(EkListBox::MultiSelection | EkListBox::ItemChecks, true);
  for (const char* text : {"alpha", "Beta", "ALPHA", "", "\xC3\xA9t\xC3\xA9"}) {
    auto* item = new EkListBoxItem(EkContentHandle::FromText(EkString::FromUtf8(text)));
    if (text[0] == 'B') item->flags &= static_cast<uint8_t>(~EkListItemFlags::HasCheckBox);
    list->AddItemValue(item);
  }
  AddTree(&window);
  new EkDirectoryTreeControl(&window, "folders", "C:/tree", true, true);
  auto* tabs = new EkTabSet(&window, "tabs", false);
  for (const char* text : {"a", "b", "c"})
    tabs->AddTab(EkContentHandle::FromText(text), new EkPanel(&window, text, false));
  auto* grid = new EkSplitter(&window, "grid", false);
  grid->SetGridSize(3, 2);
  grid->SetCellControl(1, 1, new EkControl(grid, "cell"));
  double low = 0.25, high = 0.75;
  auto* bottom = new EkValueDouble(EkValueRef<double>(&low), 0.0, 1.0);
  auto* top = new EkValueDouble(EkValueRef<double>(&high), 0.0, 1.0);
  EkXmlItem definition(nullptr, "value");
  definition.SetAttribute("id", "gain");
  bottom->LoadDefinitionXml(definition);
  top->LoadDefinitionXml(definition);
  new EkTracker(&window, "range", bottom, true, top, true);
  new EkEdit(&window, "edit", "text");
  auto* limited = new EkMultiLineEdit(&window, "EDIT", "two\nlines");
  limited->SetMaxLength(6);
  auto* secret = new EkEdit(&window, "secret", "password");
  secret->SetShowChar(u'*');
  new EkVector2DEditor(&window, "vector");
  // The source is only read while the editor is built: one serves every input.
  static EkSignalGenerator* source = [] {
    auto* g = new EkSignalGenerator;
    g->Target = g;
    return g;
  }();
  new EkSignalGeneratorEditor(&window, "signal", *source, false);
  window.LoadStateFile();
  if (saveAgain) window.SaveStateFile();
  window.SetFlag(EkControlFlag::autoSaveState, false);  // no save when it goes
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  Setup();
  for (const char* name : {"state.winstate", "files.winstate"}) {
    const EkString path = EkString::CombinePath(EkCurrentModule()->GetDataPath(), name);
    try {
      EkWriteFileReplacing(path, data, static_cast<int64_t>(size));
    } catch (const EkException&) {
      return 0;
    }
  }
  BuildAndLoad(true);
  BuildAndLoad(false);
  BuildAndLoadDialog(true);
  BuildAndLoadDialog(false);
  return 0;
}

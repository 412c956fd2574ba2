// The preset window's fixture on the headless host: a named kind, presets
// files, an editor window owning the preset window, measured texts, and the
// error boxes shown.
#pragma once

#include "controls/ek_measuring_drawer.h"
#include "presets/ek_preset_manager.h"
#include "raster/ek_drawer_style.h"
#include "tests/common/ek_font_double.h"
#include "tests/presets/preset_fixtures.h"
#include "tests/support/ek_test_place.h"
#include "tests/support/ek_test_style.h"
#include "widgets/ek_button.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace EkPresetTest::WindowFixture {

using EkTest::EkTestControlHost;

// A step-sequence-like kind: rows show "name"; no "name" or a "declined"
// attribute gives no row. Reading records the name; "bad" throws.
class NamedKind : public EkObject {
 public:
  bool LoadPreset(EkXmlItem& preset) {
    read.push_back(preset.GetAttribute("name").Utf8());
    return true;
  }
  // Records the call; asks for a name as the step-sequence kind does when
  // askName is set.
  template <class Window>
  bool SavePreset(EkXmlItem& preset, int32_t count, Window* window, bool replace) {
    saves.push_back(std::to_string(count) + (replace ? " replace" : " new"));
    if (askName && !EkPresetAskName(preset, count, window, replace)) return false;
    preset.SetAttribute("v", "written");
    return true;
  }
  bool MakePresetText(EkXmlItem& preset, EkContentHandle& content, EkControl*) {
    if (!preset.HasAttribute("name") || preset.HasAttribute("declined")) return false;
    content = EkContentHandle::FromText(preset.GetAttribute("name"), EkContentData::kDefaultTextAlignment);
    return true;
  }
  std::vector<std::string> read;
  std::vector<std::string> saves;
  bool askName = false;
};

using Manager = EkPresetManagerT<NamedKind>;
using Window = Manager::PresetWindow;

inline std::string Doc(const std::string& body) {
  std::string text =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<StepSequencepresets>" + body + "</StepSequencepresets>\n";
  std::replace(text.begin(), text.end(), '\'', '"');
  return text;
}

inline std::string Presets(const std::string& prefix, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "<preset name='" + prefix + std::to_string(i) + "'/>";
  return s;
}

class PresetWindowTest : public ::testing::Test {
 protected:
  PresetWindowTest() {
    host.style.metrics[EkStdSize::DefaultTreeItemHeight] = 16;
    host.style.typeDefaultSize[EkControlType::VScrollBar] = {10, 10};
    host.style.typeDefaultSize[EkControlType::Button] = {20, 12};
    // Texts are measured: 4 pixels a character.
    host.style.fonts[EkStdFont::Normal] = &font;
    host.style.fonts[EkStdFont::Italic] = &font;
    measurer.style = &host.style;
    host.style.testRenderer.drawer = &measurer;
    editor = EkTest::MakeTestWindow("editor", 200, 100);
    editor->ShowWindowTree();
    manager.typeName = "StepSequence";
    manager.target = &kind;
  }

  Window* Open() {
    host.style.calls.clear();
    Window* w = manager.OpenPresetWindow(editor.get());
    host.queue.ProcessEvents();
    return w;
  }
  // The error boxes shown since the last call, by their text.
  std::vector<std::string> ErrorBoxes() {
    std::vector<std::string> boxes;
    for (const std::string& c : host.style.calls)
      if (c.rfind("PrepareControl(", 0) == 0 && c.find("Info") != std::string::npos) boxes.push_back(c);
    host.style.calls.clear();
    return boxes;
  }
  EkPresetTree* Folder(Window* w, std::initializer_list<int> path) {
    EkPresetTree* node = w->rootFolder;
    for (int i : path) node = node->children[i];
    return node;
  }
  void SelectFolder(Window* w, EkPresetTree* node) {
    w->folderTree->SelectItem(node, true);
    host.queue.ProcessEvents();
  }
  static std::vector<std::string> Rows(Window* w) {
    std::vector<std::string> rows;
    for (int32_t i = 0; i < w->presetList->GetItemCount(); ++i)
      rows.push_back(w->PresetOfRow(i)->GetAttribute("name").Utf8());
    return rows;
  }
  // The ids of the enabled buttons, folder buttons first.
  static std::string Enabled(Window* w) {
    std::string ids;
    const std::pair<const char*, EkButton*> buttons[] = {
        {"fadd", w->folderAdd},      {"rename", w->folderRename},   {"fdelete", w->folderDelete},
        {"export", w->folderExport}, {"import", w->folderImport},   {"load", w->presetLoad},
        {"padd", w->presetAdd},      {"replace", w->presetReplace}, {"pdelete", w->presetDelete}};
    for (auto [id, b] : buttons)
      if (b->IsEnabled()) ids += std::string(ids.empty() ? "" : " ") + id;
    return ids;
  }

  EkTestControlHost host;
  EkTest::EkFontDouble font{4, 8};
  EkDrawerUsingStyle<EkDrawerToEkBitmap> measurer{nullptr, nullptr};
  PresetFiles files;
  NamedKind kind;
  std::unique_ptr<EkWindow> editor;
  Manager manager;
};

}  // namespace EkPresetTest::WindowFixture

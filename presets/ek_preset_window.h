// The preset window of one preset type: the folder tree of the presets file
// on the left, the presets of the selected folder in a list on the right,
// buttons under both. EkPresetWindowBase is the part every kind shares; the
// manager's nested PresetWindow (ek_preset_manager.h) adds the kind's hooks.
//
// The window works on its own copy of the presets file and writes it back
// whole after every change. A file that cannot be read or whose folder tree
// cannot be built opens read-only: the window shows an empty document, keeps
// every button disabled, says so once shown, and never writes the file.
#pragma once

#include "controls/ek_content.h"
#include "controls/ek_window.h"
#include "core/ek_string.h"
#include "presets/ek_preset_tree.h"
#include "streams/ek_xml_item.h"
#include "widgets/lists/ek_list_box.h"

#include <cstdint>

class EkButton;
class EkPresetManagerBase;
class EkSplitter;

class EkPresetWindowBase : public EkWindow {
 public:
  // Reads, packs and (when anything was packed) saves the file; builds the
  // whole window without showing it. The kind's hooks are not called here.
  EkPresetWindowBase(EkPresetManagerBase* manager, EkControl* owner);
  ~EkPresetWindowBase() override;

  // The base's geometry, then Refresh.
  void UpdateGeometry() override;
  // The selected folder's own presets into the list, and the buttons' states.
  void Refresh() override;
  // The folders first, then the list's rows and selection, then a pending preset.
  void LoadState(EkXmlItem& element) override;
  // Shows the window; a read-only window then says why it is one.
  void Show(EkControl* owner) override;

  // Packs the document and replaces the file with it (UTF-8), creating the
  // application-data folder when missing. Failures throw; a read-only window
  // throws without writing.
  void SavePresets();
  // Selects, without selection events, the preset's folder and its row.
  void SelectPreset(EkXmlItem* preset);
  // The preset's tree-order number in the document (-1 when not in it)
  // becomes the manager's current preset.
  void SetCurrentPreset(EkXmlItem* preset);
  // Applies the list's selected preset and makes it the current one; errors
  // are shown in a box over the window, which stays open.
  void OnLoadPreset(EkOnClickParams& params);

  bool IsReadOnly() const { return !readError.IsEmpty(); }
  // The preset element of a list row, or null.
  EkXmlItem* PresetOfRow(int32_t index);

  EkXmlItem document;
  EkString presetsPath;
  EkPresetTree* rootFolder = nullptr;  // owned by the folder tree
  EkPresetTreeControl* folderTree = nullptr;
  EkButton* folderAdd = nullptr;
  EkButton* folderRename = nullptr;
  EkButton* folderDelete = nullptr;
  EkButton* folderExport = nullptr;
  EkButton* folderImport = nullptr;
  EkPresetManagerBase* manager = nullptr;  // not owned
  EkXmlItem* pendingPreset = nullptr;
  EkListBox* presetList = nullptr;
  EkButton* presetLoad = nullptr;
  EkButton* presetAdd = nullptr;
  EkButton* presetReplace = nullptr;
  EkButton* presetDelete = nullptr;
  EkSplitter* splitter = nullptr;
  EkString readError;  // why the window is read-only; empty otherwise
  bool kindReady = false;  // set once the kind's hooks can be called
  bool readErrorShown = false;

 protected:
  // The kind's row: fills content for the preset, false to leave it out.
  virtual bool MakeRowContent(EkXmlItem& preset, EkContentHandle& content) = 0;
  // The kind's apply: the preset (packed or not) onto the edited object.
  virtual void ApplyPreset(EkXmlItem& preset) = 0;
  // The manager's current preset made pending and selected; called by the
  // kind's constructor once its hooks exist.
  void SelectCurrentPreset();

 private:
  // Reads and packs the file, then runs the online exchange when it is due.
  void ReadDocument(EkControl* owner);
  void BuildFolders();
  EkButton* AddButton(EkControl* parent, EkLayout* row, const char* id, const char* text, int32_t icon);
  void OnFolderSelected(EkOnNotifyParams& params);
  void OnListActivated(EkOnNotifyParams& params);
};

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
class EkControl;
class EkPresetManagerBase;
class EkSplitter;
class EkStream;

// The step-sequence kind's name question: with replace, true at once;
// otherwise asks for a name (initially "Preset <count + 1>", asked again while
// empty) and stores it as "name"; false when cancelled.
bool EkPresetAskName(EkXmlItem& preset, int32_t count, EkControl* window, bool replace);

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

  // The commands of the window's buttons (ek_preset_commands.cpp). Each runs
  // inside one handler that shows the message of a failure in an error box
  // over the window, which stays open; a change made before the failure stays
  // in the document. Without a selected folder, or a selected row where one
  // is needed, they do nothing.
  // A new preset written by the kind, appended to the folder; the window
  // closes with 2 unless the kind declined.
  void OnSaveNewPreset(EkOnClickParams& params);
  // After a question: the selected preset emptied (children, text and
  // "compressed"; other attributes stay) and written again by the kind.
  void OnReplacePreset(EkOnClickParams& params);
  // After a question; the manager's current preset stays as it was.
  void OnDeletePreset(EkOnClickParams& params);
  // A folder named by the user (any text) under the selected one.
  void OnNewFolder(EkOnClickParams& params);
  void OnRenameFolder(EkOnClickParams& params);
  // After a question: the folder with its presets and folders; its parent
  // becomes the selection.
  void OnDeleteFolder(EkOnClickParams& params);
  // The selected folder to a file of its own, or its content replaced by a
  // file's; the file is chosen by the window's file asker.
  void ExportDirectory(EkOnClickParams& params);
  void ImportDirectory(EkOnClickParams& params);
  // Export's and import's steps after the file was chosen; failures throw.
  // The import file is read strictly and its folders checked before the
  // question is asked.
  void ExportDirectoryTo(const EkString& path);
  void ImportDirectoryFrom(const EkString& path);

  // Import's reading: strict, and every folder named; failures throw (name
  // is the file's, for the message).
  static void ReadPresetDirectory(EkStream& stream, const EkString& name, EkXmlItem& loaded);
  // Import's change: folder's sub-elements replaced by copies of loaded's.
  static void ReplaceFolderContent(EkXmlItem& folder, const EkXmlItem& loaded);

  // Asks for the file of an export (save) or an import; true, with path set,
  // when confirmed. The file dialog "ExportPresets" with the one type
  // "Preset directories" (ekpresets) unless a test replaced it.
  using FileAsker = bool (*)(EkPresetWindowBase* window, bool save, EkString& path);
  static FileAsker fileAsker;

  bool IsReadOnly() const { return !readError.IsEmpty(); }
  // The preset element of a list row, or null.
  EkXmlItem* PresetOfRow(int32_t index);
  // The preset of the selected row, or null.
  EkXmlItem* SelectedPreset();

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
  EkString readError;      // why the window is read-only; empty otherwise
  bool kindReady = false;  // set once the kind's hooks can be called
  bool readErrorShown = false;

 protected:
  // The kind's row: fills content for the preset, false to leave it out.
  virtual bool MakeRowContent(EkXmlItem& preset, EkContentHandle& content) = 0;
  // The kind's apply: the preset (packed or not) onto the edited object.
  virtual void ApplyPreset(EkXmlItem& preset) = 0;
  // The kind's writer: the edited object into preset; false when it declined.
  virtual bool WritePreset(EkXmlItem& preset, int32_t count, bool replace) = 0;
  // The manager's current preset made pending and selected; called by the
  // kind's constructor once its hooks exist.
  void SelectCurrentPreset();

 private:
  // Reads and packs the file, then runs the online exchange when it is due.
  void ReadDocument(EkControl* owner);
  void BuildFolders();
  EkButton* AddButton(EkControl* parent, EkLayout* row, const char* id, const char* text, int32_t icon);
  void OnFolderSelected(EkOnNotifyParams& params);
  // Runs a command's steps, showing a failure's message over the window.
  template <class Steps>
  void RunCommand(Steps&& steps);
  // The folder nodes built again from the document below the top node, which
  // becomes the selection; the tree and the window refreshed.
  void RebuildFolders();
  // The tree's selection and top row moved off node's subtree, to its parent.
  void ForgetFolder(EkPresetTree* node);
  void OnListActivated(EkOnNotifyParams& params);
};

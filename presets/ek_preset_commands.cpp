// The preset window's commands: saving, replacing and deleting presets,
// adding, renaming and deleting folders, exporting and importing a folder, and
// the step-sequence kind's name question. Every command changes the window's
// document, then writes the whole file; the window's rows and folder nodes
// point into the document, so they are brought in line with it before the
// save, whose failure must not leave them pointing at freed elements.
#include "presets/ek_preset_window.h"

#include "controls/ek_content.h"
#include "core/ek_char_filter.h"
#include "core/ek_enum_tables.h"
#include "core/ek_exception.h"
#include "core/ek_formatter.h"
#include "presets/ek_presets_file.h"
#include "streams/ek_file_stream.h"
#include "streams/ek_xml_item.h"
#include "widgets/dialogs/ek_message_dialog.h"
#include "widgets/dialogs/ek_text_dialog.h"
#include "widgets/files/ek_file_dialog.h"

#include <memory>

namespace {

const EkString kDirectory("Directory");
// Folders carry their name under this spelling, while presets are given "name" in EkPresetAskName.
const EkString kFolderName("Name");

EkContentHandle Prompt(const char* text) {
  return EkContentHandle::FromText(EkTranslate(text), EkContentData::kDefaultTextAlignment);
}

bool Ask(const char* question, EkControl* window) { return EkAskQuestion(Prompt(question), window, false, EkString()); }

bool AskText(const char* prompt, EkString& text, EkControl* window) {
  // The dialog gets the filter's address, and a static object keeps that address valid after the
  // call.
  static const EkCharFilter::AllFilter everything;
  return EkAskText(Prompt(prompt), text, true, window, EkString(), &everything);
}

// The file dialog shared by export (save mode) and import, which share its
// remembered state through one id.
bool AskFile(EkPresetWindowBase* window, bool save, EkString& path) {
  EkFileFilterList filters;
  auto* type = new EkFileFilter;
  type->description = EkTranslate("Preset directories");
  type->AddPattern("ekpresets");
  filters.Add(type);
  // Takes the dialog's windows down before the object is freed, on each way out of the function:
  // accepted, cancelled or by exception.
  struct Destroyer {
    void operator()(EkFileDialog* dialog) const {
      dialog->DestroyWindowTree();
      delete dialog;
    }
  };
  std::unique_ptr<EkFileDialog, Destroyer> dialog(
      new EkFileDialog("ExportPresets", save, EkTranslate(save ? "Export preset directory" : "Import preset directory"),
                       &filters, EkString(), 0x76));
  // On cancel the caller's path is left untouched.
  if (dialog->ShowModal(window) != EkModalValue::Ok) return false;
  path = dialog->GetFullPath();
  return true;
}

}  // namespace

// Export and import both reach the dialog through this pointer, so assigning another function of
// the same signature changes where both get their path.
EkPresetWindowBase::FileAsker EkPresetWindowBase::fileAsker = &AskFile;

// Replacing asks nothing and leaves the name as it is. Otherwise the suggestion is numbered one
// above the count, so 3 presets give "Preset 4", and an empty answer brings the question back.
// Cancel returns false before the element is touched.
bool EkPresetAskName(EkXmlItem& preset, int32_t count, EkControl* window, bool replace) {
  if (replace) return true;
  EkString name = EkTranslate("Preset ") + EkString::FromInt64(int64_t{count} + 1);
  do {
    if (!AskText("Enter name of the new preset", name, window)) return false;
  } while (name.IsEmpty());
  preset.SetAttribute("name", name);
  return true;
}

// Runs a command's steps and shows an EkException as an error box, so it does not leave the click
// handler. Nothing is rolled back: changes made to the document before the throw stay unless the
// steps undo them.
template <class Steps>
void EkPresetWindowBase::RunCommand(Steps&& steps) {
  try {
    steps();
  } catch (const EkException& e) {
    EkShowError(EkContentHandle::FromText(e.Message(), EkContentData::kDefaultTextAlignment), this, EkString());
  }
}

void EkPresetWindowBase::OnSaveNewPreset(EkOnClickParams&) {
  RunCommand([&] {
    EkPresetTree* node = folderTree->GetSelected();
    if (node == nullptr) return;
    // The element is created under the folder's element, so it belongs to the document before it
    // has any content and must be deleted again when WritePreset returns false.
    auto* preset = new EkXmlItem(node->data, "preset");
    if (!WritePreset(*preset, presetList->GetItemCount(), false)) {
      preset->Delete();
      return;
    }
    // When the save throws, the two calls below are skipped and the window stays open with the
    // error shown.
    SavePresets();
    SetCurrentPreset(preset);
    CloseWithResult(2);
  });
}

void EkPresetWindowBase::OnReplacePreset(EkOnClickParams&) {
  RunCommand([&] {
    EkXmlItem* preset = SelectedPreset();
    if (preset == nullptr) return;
    if (!Ask("Are you sure you want to replace selected preset?", this)) return;
    // Emptied in place: every attribute but "compressed" stays.
    EkXmlItem emptied;
    emptied.SetName(preset->GetName());
    for (const EkAttribute* a : preset->Attributes())
      if (a->name.CompareNoCase("compressed") != 0) emptied.SetAttribute(a->name, a->value);
    // Copying into the existing element keeps its address, so the list row and the pointer used
    // below stay valid.
    preset->CopyFrom(emptied);
    WritePreset(*preset, presetList->GetItemCount(), true);
    SavePresets();
    SetCurrentPreset(preset);
    CloseWithResult(2);
  });
}

void EkPresetWindowBase::OnDeletePreset(EkOnClickParams&) {
  RunCommand([&] {
    const int32_t row = presetList->current;
    EkXmlItem* preset = SelectedPreset();
    if (folderTree->GetSelected() == nullptr || preset == nullptr) return;
    if (!Ask("Are you sure you want to delete selected preset?", this)) return;
    // Must be dropped before the element is deleted, or it would point at freed memory.
    if (pendingPreset == preset) pendingPreset = nullptr;
    // The row goes before its element, because it points at it; the save comes last, when neither
    // the list nor the tree refers to the deleted preset.
    presetList->RemoveItemAt(row);
    preset->Delete();
    Refresh();
    SavePresets();
  });
}

void EkPresetWindowBase::OnNewFolder(EkOnClickParams&) {
  RunCommand([&] {
    EkPresetTree* node = folderTree->GetSelected();
    if (node == nullptr) return;
    EkString name = EkTranslate("New folder ");
    if (!AskText("Enter name of the new folder", name, this)) return;
    // The document element and the tree node are made as a pair, the node's data pointing at the
    // element. The tree is extended by hand here, so leaving out either half would put tree and
    // document out of step.
    auto* element = new EkXmlItem(node->data, kDirectory);
    element->SetAttribute(kFolderName, name);
    auto* child = new EkPresetTree();
    child->name = name;
    child->data = element;
    node->AppendChild(child);
    folderTree->SelectItem(child, false);
    folderTree->Refresh();
    Refresh();
    SavePresets();
  });
}

void EkPresetWindowBase::OnRenameFolder(EkOnClickParams&) {
  RunCommand([&] {
    EkPresetTree* node = folderTree->GetSelected();
    if (node == nullptr) return;
    EkString name = node->name;
    if (!AskText("Enter new name of the folder", name, this)) return;
    // The name is held twice, in the element for the file and in the node for the tree, and the
    // tree is not rebuilt here, so both are set.
    node->data->SetAttribute(kFolderName, name);
    node->name = name;
    folderTree->Refresh();
    Refresh();
    SavePresets();
  });
}

// Moves the tree's selection and its top node off a folder about to be deleted. It has to run
// while the node is still linked, since it reads the parent links.
void EkPresetWindowBase::ForgetFolder(EkPresetTree* node) {
  folderTree->SelectItem(node->parent, false);
  // Walks up from the top node: if the folder is that node or one of its ancestors, top would go
  // with it. With top at A/B/C and A being deleted, top becomes A's parent.
  for (EkPresetTree* p = folderTree->top; p != nullptr; p = p->parent) {
    if (p != node) continue;
    folderTree->top = node->parent;
    break;
  }
}

void EkPresetWindowBase::OnDeleteFolder(EkOnClickParams&) {
  RunCommand([&] {
    EkPresetTree* node = folderTree->GetSelected();
    // The root has no parent and cannot be deleted.
    if (node == nullptr || node->parent == nullptr) return;
    if (!Ask("Are you sure you want to delete selected folder including all presets and subfolders?", this)) return;
    // Cleared without a check, since the pending preset may lie at any depth below the folder.
    pendingPreset = nullptr;
    ForgetFolder(node);
    EkPresetTree* parent = node->parent;
    // The element is reached through the node, so it is deleted first and the node is removed from
    // its parent afterwards.
    node->data->Delete();
    parent->RemoveChild(node);
    folderTree->Refresh();
    Refresh();
    SavePresets();
  });
}

void EkPresetWindowBase::ExportDirectory(EkOnClickParams&) {
  RunCommand([&] {
    EkString path;
    // Without a selected folder the file dialog is not opened at all.
    if (folderTree->GetSelected() == nullptr || !fileAsker(this, true, path)) return;
    ExportDirectoryTo(path);
  });
}

void EkPresetWindowBase::ImportDirectory(EkOnClickParams&) {
  RunCommand([&] {
    EkString path;
    if (folderTree->GetSelected() == nullptr || !fileAsker(this, false, path)) return;
    ImportDirectoryFrom(path);
  });
}

void EkPresetWindowBase::ExportDirectoryTo(const EkString& path) {
  EkPresetTree* node = folderTree->GetSelected();
  // The folder's own element becomes the root of the file. Import reads such a root back but takes
  // only what lies below it.
  if (node != nullptr) node->data->SaveFile(path, false, "utf-8");
}

// Rebuilds the whole tree from the document after its elements were exchanged. Selection and top
// are moved away before the children are deleted, because either may be one of them; afterwards
// the root is selected.
void EkPresetWindowBase::RebuildFolders() {
  pendingPreset = nullptr;
  folderTree->SelectItem(rootFolder, false);
  folderTree->top = nullptr;
  rootFolder->DeleteChildren();
  EkPresetTree::Build(rootFolder, &document);
  folderTree->Refresh();
  Refresh();
}

void EkPresetWindowBase::ReadPresetDirectory(EkStream& stream, const EkString& name, EkXmlItem& loaded) {
  if (!EkParsePresetsXml(stream, loaded))
    throw EkException(EkFormat(EkTranslate("The file \"{0}\" holds no preset directory."), name));
  // The window could never build its tree from a file holding a nameless folder.
  EkPresetTree check;
  EkPresetTree::Build(&check, &loaded);
}

// Only the content is exchanged: the folder element keeps its address, name and attributes. The
// sub-elements are copied, so loaded still owns its own afterwards.
void EkPresetWindowBase::ReplaceFolderContent(EkXmlItem& folder, const EkXmlItem& loaded) {
  folder.DeleteSubItems();
  for (const EkXmlItem* sub : loaded.SubItems()) (new EkXmlItem(&folder, sub->GetName()))->CopyFrom(*sub);
}

// Reads and checks the file first, then asks, then changes the document, so a bad file or a
// refusal leaves everything as it was.
void EkPresetWindowBase::ImportDirectoryFrom(const EkString& path) {
  EkPresetTree* node = folderTree->GetSelected();
  if (node == nullptr) return;
  EkXmlItem loaded;
  {
    // The inner scope closes the file before the question is shown.
    EkStdFileStream file(path, EkFileRead);
    ReadPresetDirectory(file, path, loaded);
  }
  if (!Ask("This function will replace remove all presets in selected directory and replace them with presets loaded "
           "from the file. Are you sure you want to continue?",
           this))
    return;
  // The rows point at presets which the next line deletes, so they are emptied first.
  presetList->RemoveAllItems();
  ReplaceFolderContent(*node->data, loaded);
  try {
    SavePresets();
  } catch (const EkException&) {
    // The old folder nodes point at deleted elements whether or not the save worked, so the tree
    // is rebuilt here as well before the error goes on to RunCommand.
    RebuildFolders();
    throw;
  }
  RebuildFolders();
}

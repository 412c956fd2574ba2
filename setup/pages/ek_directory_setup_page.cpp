/*
 * Proposes, checks and stores one path per installation directory, using three parallel lists that
 * hold a row's edit, Browse button and model entry at the same index. ShouldSkip fills in the
 * proposals and enables the rows in use; OnBrowse only changes an edit's text. OnLeaveNext first
 * checks the enabled rows, if the page is showing, and only then writes all the rows to the model,
 * so a refused path leaves nothing half stored.
 */
#include "setup/pages/ek_directory_setup_page.h"

#include "controls/ek_content.h"
#include "controls/ek_layout.h"
#include "core/ek_enum_tables.h"
#include "core/ek_exception.h"
#include "core/ek_file_system.h"
#include "core/ek_formatter.h"
#include "installer/definition/ek_definition_names.h"
#include "installer/definition/ek_path_macros.h"
#include "setup/ek_setup_dialogs.h"
#include "streams/ek_xml_item.h"
#include "widgets/dialogs/ek_message_dialog.h"
#include "widgets/ek_button.h"
#include "widgets/ek_edit.h"
#include "widgets/files/ek_directory_dialog.h"

namespace {

// "/", "//", "C:/" and the like: an absolute path that names no folder below the root.
bool IsRootFolder(const EkString& text) {
  // A drive prefix is stepped over, then only slashes may follow. "C:/" starts at index 2 and
  // gives true; "/opt" stops at the "o" and gives false. An empty text or a bare "C:" also gives
  // true, because the loop finds nothing to object to.
  int32_t i = text.Length() >= 2 && text[1] == u':' ? 2 : 0;
  for (; i < text.Length(); ++i)
    if (text[i] != u'/' && text[i] != u'\\') return false;
  return true;
}

// Asks again for the field's directory: says why in a box, then puts the
// focus back on the field, its text selected.
void AskAgain(EkSetupPage* page, EkEdit* edit, const EkString& why) {
  EkShowInformation(EkContentHandle::FromText(why, 8), page);
  edit->SetFocus();
  edit->SetSelection(0, edit->GetText().Length());
}

// The first used row whose directory the process may not make or write is
// asked again with the cause (before anything is installed there); true when
// one was.
bool AskAgainForUnwritable(EkDirectorySetupPage* page) {
  for (int32_t i = 0; i < page->edits.Count(); ++i) {
    EkEdit* edit = page->edits[i];
    // A greyed row is not installed into, so its directory need not be writable.
    if (!edit->GetFlag(EkControlFlag::enabled)) continue;
    EkString text = edit->GetText();
    text.Trim();
    try {
      // Reports failure by throwing; the exception's message becomes the cause shown below the
      // request.
      EkFileSystem::RequireWritableDirectory(EkDirectoryAbsolutePath(text));
    } catch (const EkException& e) {
      const EkString& name = page->rows[i]->name;
      AskAgain(page, edit,
               EkFormat(EkTranslate("Please specify a directory for \"{0}\" that can be created and written.\n\n{1}"),
                        name, e.Message()));
      return true;
    }
  }
  return false;
}

}  // namespace

bool EkDirectoryIsUsed(const EkDefinition::Model& definition, const EkString& id) {
  // The id "main" is looked for as "{main}" anywhere in a destination, so "{main}/bin" counts as
  // well.
  const EkString macro = EkString("{") + id + "}";
  auto installsThere = [&](const EkDefinition::Placement& p) {
    // Testing enabled first means that the required destination is asked for only when the
    // component will be installed.
    return p.enabled &&
           EkDefinition::RequiredValue(p.hasDestination, p.destination, EkDefinition::kDestination).Find(macro) >= 0;
  };
  for (const EkDefinition::Group& group : definition.groups) {
    if (installsThere(group)) return true;
    for (const EkDefinition::Copy& copy : group.copies)
      if (installsThere(copy)) return true;
  }
  return false;
}

EkString EkDirectoryAbsolutePath(const EkString& typed) {
  return EkFileSystem::MakeAbsolute(EkFileSystem::FromTypedPath(typed));
}

EkDirectorySetupPage::EkDirectorySetupPage(EkSetupWindow* window, const EkString& name) : EkSetupPage(window, name) {
  auto* header = new EkStaticHeader(this, "header", EkTranslate("Specify installation directories, then click Next."));
  (new EkLayoutTop(this))->Add(header);
  auto* grid = new EkLayoutGrid(this, 3, 0);
  for (EkDefinition::Directory& directory : window->model.directories) {
    // A directory left out here has no row, so a row's index need not be its index in the model.
    if (!directory.windows) continue;
    const EkString id = EkDefinition::RequiredValue(directory.hasId, directory.id, EkDefinition::kId);
    const EkString& shown = EkDefinition::RequiredValue(directory.hasName, directory.name, EkDefinition::kName);
    auto* label = new EkStatic(this, id + "label", EkContentHandle::FromText(shown, 8));
    label->SetFont(EkStdFont::Bold);
    auto* edit = new EkEdit(this, EkString(), EkString());
    EkSetupBindElement(edit, const_cast<EkXmlItem*>(directory.item));
    edit->minClientSize.width = 300;
    auto* browse = new EkButton(this, id + "browse", EkContentHandle::FromText(EkTranslate("Browse")));
    browse->layoutRatio.width = 0;
    browse->OnButtonClick.Connect(this, &EkDirectorySetupPage::OnBrowse);
    grid->Add(label);
    grid->Add(edit);
    grid->Add(browse);
    // The three cells above fill a row. This leaves the cell below the label empty, so that the
    // explanation starts under the edit and spans the two remaining columns.
    grid->NextCell();
    auto* info = new EkStaticMultiLine(this, id + "info", EkString(), 8);
    info->SetContent(EkSetupRichText(EkString("<i>") + directory.text));
    info->SetFlag(EkControlFlag::plastic, true);
    grid->Add(info);
    grid->SetColumnSpan(info, 2, true);
    edits.Add(edit);
    browseButtons.Add(browse);
    // Points into the wizard's model, so the model's directories must stay where they are for as
    // long as the page is in use.
    rows.Add(&directory);
  }
}

void EkDirectorySetupPage::ResetDefaults() {
  // Has to come first: the candidates below are expanded with these macros.
  Wizard()->DefinePathMacros();
  auto absolute = [this](const EkString& path) {
    return EkFileSystem::MakeAbsolute(EkPathMacros::RequireAbsolute(ExpandPathMacros(path), path));
  };
  for (int32_t i = 0; i < edits.Count(); ++i) {
    const EkDefinition::Directory& directory = *rows[i];
    EkList<EkString> candidates;
    candidates.Add(
        absolute(EkDefinition::RequiredValue(directory.hasDefault, directory.defaultPath, EkDefinition::kDefault)));
    for (const EkString& other : directory.defaults) candidates.Add(absolute(other));
    EkString chosen;
    // An existing directory anywhere in the list beats an earlier one that would have to be made.
    // With "/a/x" and "/b/x", where only "/b/x" and "/a" exist, this pass takes "/b/x". The test
    // for an empty chosen keeps the first hit.
    for (const EkString& path : candidates)
      if (chosen.IsEmpty() && !path.IsEmpty() && EkFileSystem::IsAccessibleDirectory(path)) chosen = path;
    // Reached with chosen still empty only if no candidate exists. If "/a" exists but neither
    // "/a/x" nor "/b/x" does, "/a/x" is taken, as it needs just one new folder.
    for (const EkString& path : candidates)
      if (chosen.IsEmpty() && !path.IsEmpty() && EkFileSystem::IsAccessibleDirectory(path.FileDirectory()))
        chosen = path;
    // The attribute's path was added first, so candidates[0] is there even without sub-elements.
    edits[i]->SetText(EkFileSystem::DisplayPath(chosen.IsEmpty() ? candidates[0] : chosen));
  }
}

int32_t EkDirectorySetupPage::UpdateRows() {
  bool any = false;
  // Goes through all the rows without stopping at the first used one, because each row's controls
  // must be set. With no rows at all the result is 1, and the page is passed over.
  for (int32_t i = 0; i < edits.Count(); ++i) {
    const bool used = EkDirectoryIsUsed(Wizard()->model, rows[i]->id);
    edits[i]->SetEnabled(used);
    browseButtons[i]->SetEnabled(used);
    any = any || used;
  }
  return any ? 0 : 1;
}

int32_t EkDirectorySetupPage::ShouldSkip(int32_t) {
  ResetDefaults();
  return UpdateRows();
}

int32_t EkDirectorySetupPage::OnLeaveNext() {
  // When the page is passed over nobody could correct a path, so the questions are left out and
  // the texts go straight to the storing loop.
  if (Wizard()->currentPage == this) {
    for (int32_t i = 0; i < edits.Count(); ++i) {
      EkEdit* edit = edits[i];
      EkString text = edit->GetText();
      text.Trim();
      if (!edit->GetFlag(EkControlFlag::enabled)) continue;
      const EkString& name = rows[i]->name;
      const char* ask = nullptr;
      // The empty text must be tested before the root, since IsRootFolder also answers true for
      // it. The order also gives the user the most fitting message.
      if (text.IsEmpty())
        ask = "Please specify a directory for \"{0}\".";
      else if (!EkPathMacros::IsAbsolute(text))
        ask = "Please specify the directory for \"{0}\" from the root, starting with \"/\".";
      else if (IsRootFolder(text))
        ask = "Please specify a directory for \"{0}\" below the root \"/\", not the root itself.";
      if (ask == nullptr) continue;
      AskAgain(this, edit, EkFormat(EkTranslate(ask), name));
      return 0;
    }
    // Runs after every enabled row has passed the text checks, so the disk is tried only with
    // absolute paths below a root.
    if (AskAgainForUnwritable(this)) return 0;
  }
  // Greyed rows are stored too, so each row's model entry gets a path whether or not it is used.
  for (int32_t i = 0; i < edits.Count(); ++i) {
    EkString text = edits[i]->GetText();
    text.Trim();
    // A greyed row may have been left empty; only a text that is there has to be absolute.
    if (!text.IsEmpty()) text = EkPathMacros::RequireAbsolute(text, text);
    EkDefinition::Model::ChoosePath(*rows[i], EkDirectoryAbsolutePath(text));
  }
  return 1;
}

void EkDirectorySetupPage::OnBrowse(EkOnClickParams& params) {
  // The button's index is also the index of its edit.
  const int32_t row = browseButtons.IndexOf(static_cast<EkButton*>(params.sender));
  if (row < 0) return;
  EkEdit* edit = edits[row];
  EkString current = edit->GetText();
  current.Trim();
  const EkString path = EkDirectoryAbsolutePath(current);
  EkDirectoryDialog dialog(EkString(), EkTranslate("Select directory"), EkString(), true);
  dialog.tree->SelectRelativePath(path, false);
  // Both sizes are 0 until a Browse window has been closed once, and the dialog then keeps its own
  // size.
  if (lastBrowseSize.width > 0 && lastBrowseSize.height > 0) {
    // Applied as a saved state would be; the window is still centred.
    EkXmlItem size(nullptr, "ControlState");
    size.SetAttributeInteger("windowposx", dialog.posx);
    size.SetAttributeInteger("windowposy", dialog.posy);
    size.SetAttributeInteger("windowsizex", lastBrowseSize.width);
    size.SetAttributeInteger("windowsizey", lastBrowseSize.height);
    dialog.LoadState(size);
    dialog.SetFlag(EkControlFlag::stateLoaded, true);
  }
  const int32_t result = dialog.ShowModal(this);
  // Taken before the result is looked at, so a cancelled window's size is remembered too.
  lastBrowseSize = dialog.GetSize();
  if (result != 1) return;
  EkString selected = dialog.GetSelectedPath();
  // Choosing a parent folder keeps the product's own folder name.
  const EkString last = path.FileName();
  // With "C:/Apps/Product" in the edit, choosing "D:/Tools" gives "D:/Tools/Product". Choosing
  // "D:/product" is kept as it is, because the names are compared without case.
  if (!last.IsEmpty() && !selected.FileName().EqualsNoCase(last)) selected = EkString::CombinePath(selected, last);
  edit->SetText(EkFileSystem::DisplayPath(selected));
}

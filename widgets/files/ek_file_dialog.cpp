// The file dialog: its window, the path and file-name lines, the filter,
// the checks on OK and its saved state.
#include "widgets/files/ek_file_dialog.h"

#include "controls/ek_control_content.h"
#include "controls/ek_layout.h"
#include "core/ek_enum_tables.h"
#include "core/ek_file_system.h"
#include "core/ek_formatter.h"
#include "core/ek_sync.h"
#include "os/ek_os_files.h"
#include "streams/ek_xml_item.h"
#include "widgets/dialogs/ek_message_dialog.h"
#include "widgets/ek_button.h"
#include "widgets/ek_edit.h"
#include "widgets/files/ek_file_commands.h"

#include <string>

namespace {

constexpr uint8_t kTextFlags = 0x08;
constexpr int32_t kSelectorRows = 16;

EkContentHandle Text(const EkString& text) { return EkContentHandle::FromText(text, kTextFlags); }

// The resolved logical form of a path, "" for the computer; false when it
// cannot be resolved (no drive).
bool Resolve(const EkString& path, EkString& resolved) {
  // On failure resolved keeps its former value, so callers use it only after true.
  if (path.IsEmpty()) {
    resolved = EkString();
    return true;
  }
  std::string out;
  if (!ekos::ResolveLogical(path.Utf8(), &out)) return false;
  resolved = EkString::FromUtf8(out);
  return true;
}

// Whether resolved lies in root or below it (both resolved); every path lies
// below the computer.
bool Inside(const EkString& resolved, const EkString& root) {
  // The character after the shared beginning decides. With root "C:/a", "C:/a/b" passes by its
  // slash and "C:/ab" fails at "b"; a root that itself ends in a slash needs no further one. The
  // length test before it keeps that index inside resolved.
  if (root.IsEmpty() || resolved == root) return true;
  if (resolved.Length() <= root.Length() || resolved.Mid(0, root.Length()) != root) return false;
  return resolved[root.Length()] == u'/' || root[root.Length() - 1] == u'/';
}

}  // namespace

EkFileDialog::EkFileDialog(const EkString& dialogId, bool save, const EkString& caption,
                           const EkFileFilterList* fileFilters, const EkString& rootPath, uint32_t options)
    : EkControl(nullptr, dialogId), filters(fileFilters), saveMode(save) {
  BuildWindow(caption, rootPath, options);
}

EkFileDialog::~EkFileDialog() {
  if (ownsFilterMenu) DeleteFilterMenu();
}

void EkFileDialog::BuildWindow(const EkString& caption, const EkString& rootPath, uint32_t options) {
  // A third of the work area, in the units the window is created in: its
  // style scales them to pixels (twice at 192 dpi).
  const EkRect work = GetWorkArea(nullptr);
  EkStyle* style = GetStyle();
  // Both bounds belong to the area, hence the + 1. Bounds 0 and 1919 give 640 pixels; when 1000
  // units scale to 2000 pixels, that makes 320 units. The 64-bit arithmetic keeps the difference
  // and the product from overflowing, and a scale of 0 or less leaves the pixels unconverted.
  const auto third = [](int32_t lo, int32_t hi, int32_t per1000) {
    const int64_t pixels = (int64_t{hi} - lo + 1) / 3;
    return static_cast<int32_t>(per1000 > 0 ? pixels * 1000 / per1000 : pixels);
  };
  CreateAsWindow(nullptr, caption, 1, {0, 0},
                 {third(work.left, work.right, style != nullptr ? style->ScaleX(1000) : 1000),
                  third(work.top, work.bottom, style != nullptr ? style->ScaleY(1000) : 1000)},
                 0);
  // The dialog keeps its children's states itself, and only after OK.
  SetFlag(EkControlFlag::saveSubControlState, false);
  SetFlag(EkControlFlag::saveStateOnSuccess, true);
  captionFlags = static_cast<uint8_t>(captionFlags & ~CaptionHelp);
  confirmOverwrite = true;
  filterIndex = 0;
  SetHelpText(EkTranslate(
      "<p><name>File selection window</name> serves to select a file to save data to or load from. You can see a "
      "file selector in the middle of the window. File selector contains a directory tree you use to move across "
      "the file system. In many cases the range is limited to a subtree to maintain better organisation. Next to "
      "the tree you can see list of files present in selected directory. There is a splitter between both of them "
      "you can use to change size of both of the lists.</p>"));

  new EkLayoutTop(this);
  pathEdit = new EkEdit(this, "path", EkString());
  pathEdit->layoutBorder.height = 4;
  AddLabeledControl(Text(EkTranslate("Path")), pathEdit);
  pathEdit->OnEnter.Connect(this, &EkFileDialog::OnPathEntered);
  pathEdit->keepsEnter = true;  // Enter goes into the typed folder; OK takes the file
  pathEdit->SetHelpText(
      EkTranslate("<name>Path</name> contains current path. Write a different one and press enter to get into it."));
  // Only hidden, not left out: SetPath and UpdatePathText use pathEdit without a null test.
  // Confirm skips its check for unentered text while the line is invisible.
  if ((options & EkFileSelector::NoTree) != 0) pathEdit->SetVisible(false);

  selector = new EkFileSelector(this, "fileselector", rootPath, filters, options);
  // The folder and file commands are reached by Tab here: nothing else reaches them by keys.
  EkFileCommands::ReachCommandsByTab(selector->tree);
  EkFileCommands::ReachCommandsByTab(selector->list);
  selector->SetMinVisibleRows(kSelectorRows);
  SetClientControl(selector);
  selector->OnDirectoryChange.Connect(this, &EkFileDialog::OnDirectoryChanged);
  selector->OnFileClick.Connect(this, &EkFileDialog::OnFileClicked);
  selector->OnFileActivate.Connect(this, &EkFileDialog::OnFileActivated);

  EkStatic* fileNameLabel = nullptr;
  if (saveMode) {
    fileNameLabel = new EkStatic(this, "filenamelabel", Text(EkTranslate("Filename")), false);
    fileNameLabel->layoutRatio.width = 0;
    fileNameEdit = new EkEdit(this, "filename", EkString());
    fileNameEdit->layoutBorder = {4, 4};
    fileNameEdit->SetHelpText(
        EkTranslate("<name>Filename</name> contains current filename to save data to. It is modified automatically "
                    "when you select an existing file or you can modify it manually."));
  }
  if (FilterCount() > 0) {
    filterButton = new EkButton(this, "filter", Text(EkTranslate("Filter")));
    // A single filter is shown on the button but leaves nothing to choose; ShowFilterMenu returns
    // at once below two.
    filterButton->SetEnabled(FilterCount() >= 2);
    filterButton->OnButtonClick.Connect(this, &EkFileDialog::OnFilterButton);
    filterButton->SetHelpText(
        EkTranslate("<name>Filter button</name> changes current filter, which modifies files shown in the file "
                    "list. It may also define resulting file extension."));
    // Must come after the button is made, since ApplyFilter sets the button's content without a
    // null test.
    ApplyFilter();
  } else {
    selector->RefreshFileList(EkString());
  }
  // Over the computer the dialog opens at home; a saved folder replaces it.
  if (rootPath.IsEmpty() && (options & EkFileSelector::NoTree) == 0) {
    // The selector takes a whole path here because the root is the computer; under any other root
    // it is given a path relative to that root.
    selector->SelectDirectory(DefaultFolder(), EkString());
    UpdatePathText();
  }
  custom = new EkContainer(this, "custom", false);

  okButton = new EkButton(this, "ok", EkContentHandle::FromStdIcon(EkStdIcon::Ok, 0));
  okButton->MakeDefaultButton();
  okButton->OnButtonClick.Connect(this, &EkFileDialog::OnOk);
  cancelButton = new EkButton(this, "cancel", EkContentHandle::FromStdIcon(EkStdIcon::Cancel, 0));
  // Cancel has a modal value and no click handler of this class, so neither Confirm nor the
  // overwrite question runs for it.
  cancelButton->modalValue = EkModalValue::Cancel;

  auto* buttons = new EkLayoutBottom(this);
  buttons->Add(okButton);
  buttons->Add(cancelButton);
  (new EkLayoutBottom(this))->Add(custom);
  if (filterButton != nullptr) (new EkLayoutBottom(this))->Add(filterButton);
  if (saveMode) {
    auto* row = new EkLayoutBottom(this);
    row->Add(fileNameLabel);
    row->Add(fileNameEdit);
    fileNameEdit->SetFocus();
  } else {
    selector->list->SetFocus();
  }
}

// ---- Names and paths.

EkString EkFileDialog::SinglePattern() {
  // The range test also covers missing filters: FilterCount is 0 then, and the pointer is not
  // followed.
  if (filterIndex < 0 || filterIndex >= FilterCount()) return EkString();
  const EkFileFilter* filter = (*filters)[filterIndex];
  // A filter with several patterns, such as "txt;doc", gives "" because no single extension could
  // be appended or removed.
  return filter->patterns.Count() == 1 ? filter->patterns[0] : EkString();
}

// The counterpart of GetFileName: with the pattern "txt", "notes.txt" appears in the name line as
// "notes" and is completed again when read. "notes.doc" stays whole.
EkString EkFileDialog::WithoutSingleExtension(const EkString& name) {
  const EkString pattern = SinglePattern();
  if (!pattern.IsEmpty() && name.FileExtension().EqualsNoCase(pattern)) return name.PathWithoutExtension();
  return name;
}

// With the pattern "txt", "notes" becomes "notes.txt" and "notes.doc" becomes "notes.doc.txt",
// while "notes.TXT" is kept, as case is ignored. The result is not checked here; Confirm does
// that.
EkString EkFileDialog::GetFileName() {
  EkString name = fileNameEdit != nullptr ? fileNameEdit->GetText() : selector->GetSelectedFileName();
  const EkString pattern = SinglePattern();
  // An empty name stays empty: it names no file.
  if (!name.IsEmpty() && !pattern.IsEmpty() && !name.FileExtension().EqualsNoCase(pattern))
    name.Append(u'.').Append(pattern);
  return name;
}

EkString EkFileDialog::GetFullPath() {
  // With no folder chosen a name lies in the folder the dialog opened in.
  EkString directory = selector->GetSelectedDirectory();
  if (directory.IsEmpty()) directory = DefaultFolder();
  return EkFileSystem::MakeAbsolute(EkString::CombinePath(directory, GetFileName()));
}

EkString EkFileDialog::DefaultFolder() {
  const EkString root = GetRootPath();
  if (!root.IsEmpty()) return root;
  std::string home;
  // Without a known home folder the drive "C:" is the start.
  return ekos::HomeFolder(&home) ? EkString::FromUtf8(home) : EkString("C:");
}

EkString EkFileDialog::GetSelectedRelativeDirectory() { return selector->GetSelectedRelativeDirectory(); }

EkString EkFileDialog::GetRootPath() { return selector->GetRootPath(); }

EkString EkFileDialog::GetFilterText(int32_t index) {
  if (index < 0 || index >= FilterCount()) return EkString();
  const EkFileFilter* filter = (*filters)[index];
  const EkString patterns = EkString::Join(filter->patterns, ";");
  // The description is passed as an argument and not as the format, so braces in it are not read
  // as places to fill.
  return patterns.IsEmpty() ? EkFormat("{0}", filter->description)
                            : EkFormat("{0} ({1})", filter->description, patterns);
}

bool EkFileDialog::ResolveFolder(const EkString& relativePath, EkString& root, EkString& full) {
  // Over the computer a path is typed (or was saved) whole: POSIX or drive form.
  const EkString path = GetRootPath().IsEmpty() && !relativePath.IsEmpty()
                            ? EkFileSystem::FromTypedPath(relativePath)
                            : EkString::CombinePath(GetRootPath(), relativePath);
  // Root and folder are both resolved before they are compared, so a path is judged by where it
  // leads and not by its spelling. Inside comes before the access test, so a folder outside the
  // root is not even looked up. After false, root and full may be half filled and must not be
  // used.
  const bool resolved = Resolve(GetRootPath(), root) && Resolve(path, full);
  return resolved && Inside(full, root) && EkFileSystem::IsAccessibleDirectory(full);
}

void EkFileDialog::SetPath(const EkString& relativePath, bool keepState) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  EkString root, full;
  if (!ResolveFolder(relativePath, root, full)) {
    EkShowError(Text(EkTranslate("Sorry, this directory is not accessible.")), this);
    return;
  }
  // With the root "C:/data" the folder "C:/data/in" is selected as "in"; over the computer the
  // whole path is passed. The empty second argument selects no file, so a file name has to be set
  // after this call.
  selector->SelectDirectory(root.IsEmpty() ? full : EkString::RelativePath(full, root), EkString());
  UpdatePathText();
  // keepState true keeps a later LoadState from replacing this path with the saved one. A refused
  // path returns earlier and leaves the flag as it was.
  pathEdit->SetFlag(EkControlFlag::enableSaveState, !keepState);
}

// Callers test fileNameEdit first, since it is null when opening. The whole name is selected so
// that typing replaces it.
void EkFileDialog::SetNameLine(const EkString& name) {
  fileNameEdit->SetText(name);
  fileNameEdit->SetSelection(0, name.Length());
}

void EkFileDialog::SetFileName(const EkString& name, bool keepState) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  selector->SelectFile(name);
  // The selector's flag guards two things in LoadState: the "Selector" state and the saved
  // "FileName".
  selector->SetFlag(EkControlFlag::enableSaveState, !keepState);
  if (fileNameEdit != nullptr) SetNameLine(WithoutSingleExtension(name));
}

void EkFileDialog::UpdatePathText() {
  const EkString relative = GetSelectedRelativeDirectory();
  // shownPath and the line's text must change together, here and in TakeSelectedFile. Confirm
  // takes any difference between them for a path typed but not entered. Over the computer the line
  // holds the display form, which ResolveFolder converts back.
  shownPath = GetRootPath().IsEmpty() ? EkFileSystem::DisplayPath(relative) : relative;
  pathEdit->SetText(shownPath);
}

void EkFileDialog::TakeSelectedFile() {
  if (fileNameEdit != nullptr) {
    SetNameLine(WithoutSingleExtension(selector->GetSelectedFileName()));
    return;
  }
  // Without a name line the path line shows the whole path of the file.
  const EkString name = selector->GetSelectedFileName();
  // Without a selected file the path line keeps its text.
  if (name.IsEmpty()) return;
  // Starts again from the folder alone. With "docs/a.txt" in the line, a click on "b.txt" gives
  // "docs/b.txt"; without this step the name would be added to the previous file's path.
  UpdatePathText();
  const bool slash = !shownPath.IsEmpty() && shownPath[shownPath.Length() - 1] == u'/';
  shownPath = slash ? shownPath + name : shownPath + "/" + name;
  pathEdit->SetText(shownPath);
}

// ---- Filters.

void EkFileDialog::ApplyFilter() {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  if (FilterCount() == 0) {
    selector->SetFilters(nullptr);
    if (filterButton != nullptr) filterButton->SetVisible(false);
    return;
  }
  // Holds just the current filter, as a copy, so the selector lists by one filter and the caller's
  // list stays untouched. filterIndex must be in range here; OnFilterChosen and LoadState check it
  // before they set it.
  activeFilters.Clear();
  activeFilters.Add(new EkFileFilter(*(*filters)[filterIndex]));
  selector->SetFilters(&activeFilters);
  filterButton->SetVisible(true);
  filterButton->SetContent(Text(GetFilterText(filterIndex)));
}

void EkFileDialog::OnFilterButton(EkOnClickParams&) { ShowFilterMenu(); }

// ---- Handlers.

void EkFileDialog::OnPathEntered(EkOnNotifyParams&) {
  EkString typed = pathEdit->GetText();
  typed.Trim();
  const int32_t slash = typed.LastIndexOf(u'/');
  // Only a path with something after its last slash can name a file. "docs/" and a bare "docs" go
  // to SetPath as folders.
  if (slash >= 0 && slash + 1 < typed.Length()) {
    EkString root, full;
    // For "/x" the part before the slash is empty, which would mean the root of the dialog, so "/"
    // is put in its place.
    const EkString folder = slash == 0 ? EkString("/") : typed.Mid(0, slash);
    const EkString name = typed.Mid(slash + 1, typed.Length() - slash - 1);
    // Opening takes only a file that is there.
    if (!ResolveFolder(typed, root, full) && ResolveFolder(folder, root, full) &&
        (fileNameEdit != nullptr || EkFileSystem::Exists(EkString::CombinePath(full, name)))) {
      // The folder goes first because SetPath selects it with no file; a name set earlier would be
      // lost.
      SetPath(folder, false);
      if (fileNameEdit != nullptr) {
        SetNameLine(name);
      } else {
        selector->SelectFile(name);
        // Puts the whole path into the line and into shownPath, so that Confirm does not take the
        // entered text for a new edit.
        TakeSelectedFile();
      }
      return;
    }
  }
  // Folders end up here, and so do paths that fit neither case; for those SetPath shows the error
  // and leaves the typed text in place, by which Confirm recognises the refusal.
  SetPath(typed, false);
}

void EkFileDialog::OnDirectoryChanged(EkOnNotifyParams&) { UpdatePathText(); }

void EkFileDialog::OnFileClicked(EkOnNotifyParams&) {
  EkFileListBoxItem* item = selector->list->GetSelectedItem();
  // A click on a folder leaves the name line alone, so a name typed for saving survives browsing.
  if (item != nullptr && item->isDirectory == 0) TakeSelectedFile();
}

void EkFileDialog::OnFileActivated(EkOnNotifyParams&) {
  EkFileListBoxItem* item = selector->list->GetSelectedItem();
  if (item == nullptr) return;
  if (item->isDirectory != 0) {
    const EkString relative = GetSelectedRelativeDirectory();
    // At the top the relative folder is "", and the item's name alone is the path, for example a
    // drive under the computer.
    SetPath(relative.IsEmpty() ? item->name : EkString::CombinePath(relative, item->name), false);
    return;
  }
  TakeSelectedFile();
  // The entry comes from the list, so Confirm's checks are not repeated; when saving, Finish still
  // asks before replacing the file.
  Finish(1);
}

void EkFileDialog::OnOk(EkOnClickParams&) { Confirm(); }

void EkFileDialog::Confirm() {
  // A path typed but not entered counts as entered; one refused keeps the dialog.
  if (pathEdit->GetFlag(EkControlFlag::visible) && pathEdit->GetText() != shownPath) {
    EkOnNotifyParams entered{nullptr, pathEdit};
    OnPathEntered(entered);
    // OnPathEntered returns no result, so the texts are compared again. After success both are
    // equal; a difference means that SetPath refused the path and has already said so.
    if (pathEdit->GetText() != shownPath) return;
  }
  // Read only after the path line is settled, since entering a path can change both the folder and
  // the name.
  const EkString name = GetFileName();
  const EkString path = GetFullPath();
  // One name in the chosen folder; the folder itself is no file.
  bool usable = EkFileCommands::IsOneName(name) && !EkFileSystem::DirectoryExists(path);
  // A missing file is refused only when opening; saving may create it.
  if (usable && !saveMode && !EkFileSystem::Exists(path)) usable = false;
  if (!usable) {
    EkShowInformation(Text(EkTranslate("You have to select a file.")), this);
    return;
  }
  Finish(1);
}

// Results other than 1 close at once. Answering "No" returns without closing, so the user can pick
// another name.
void EkFileDialog::Finish(int32_t result) {
  if (result == 1 && saveMode && confirmOverwrite) {
    const EkString path = GetFullPath();
    if (EkFileSystem::Exists(path) &&
        !EkFileCommands::AskSure(this, EkFormat(EkTranslate("Are you sure you want to rewrite file \"{0}\"?"),
                                                EkFileSystem::DisplayPath(path))))
      return;
  }
  CloseWithResult(result);
}

// ---- State.

bool EkFileDialog::SaveState(EkXmlItem& item) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  EkControl::SaveState(item);
  selector->SaveState(*item.GetOrAddSubItem("Selector"));
  custom->SaveState(*item.GetOrAddSubItem("Custom"));
  if (FilterCount() >= 2) item.SetAttribute("filterindex", EkString::FromInt32(filterIndex));
  // Saved relative to the root, the form SetPath takes, so a restored folder passes the same
  // checks as a typed one.
  item.SetAttribute("Path", GetSelectedRelativeDirectory());
  item.SetAttribute("FileName", GetFileName());
  return true;
}

void EkFileDialog::LoadState(EkXmlItem& item) {
  // ApplyFilter, SetPath and SetFileName take the window lock again below, so the lock must let
  // the thread that holds it enter once more.
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  EkControl::LoadState(item);
  if (selector->GetFlag(EkControlFlag::enableSaveState))
    if (EkXmlItem* sub = item.FindSubItem("Selector")) selector->LoadState(*sub);
  if (EkXmlItem* sub = item.FindSubItem("Custom")) custom->LoadState(*sub);
  if (FilterCount() >= 2 && item.HasAttribute("filterindex")) {
    // An index of another filter list keeps the current filter.
    const EkString text = item.GetAttribute("filterindex");
    int32_t consumed = 0;
    const int64_t index = text.ToInteger(10, &consumed);
    // The whole text has to be a number: "1x" is refused because only one character is consumed.
    // The range is tested on the 64-bit value, before the cast could cut it down to a valid index.
    if (!text.IsEmpty() && consumed == text.Length() && index >= 0 && index < FilterCount()) {
      filterIndex = static_cast<int32_t>(index);
      ApplyFilter();
    }
  }
  // Comes after the filter, because GetFileName appends the current filter's extension.
  if (fileNameEdit != nullptr) selector->SelectFile(GetFileName());
  // The path is restored before the file name, since SetPath leaves no file selected.
  if (pathEdit->GetFlag(EkControlFlag::enableSaveState) && item.HasAttribute("Path"))
    SetPath(item.GetAttribute("Path"), false);
  if (selector->GetFlag(EkControlFlag::enableSaveState) && item.HasAttribute("FileName"))
    SetFileName(item.GetAttribute("FileName"), true);
}

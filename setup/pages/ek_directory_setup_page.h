// The directory page: one row per destination directory of the definition
// ("directory" elements): its name, an edit with the proposed path and a
// Browse button, with the explanation below. Rows that no chosen component
// installs into are greyed; with none used the page is passed over. Next
// chooses each row's path: its element's "path" and the model's.
#pragma once

#include "setup/ek_setup_wizard.h"

#include <cstdint>

class EkButton;
class EkEdit;

class EkDirectorySetupPage : public EkSetupPage {
 public:
  // A directory without "id" or "name" throws.
  EkDirectorySetupPage(EkSetupWindow* window, const EkString& name);

  // The standard path macros again, and every edit's default: the first
  // existing directory among the "default" attribute and the "default"
  // sub-elements; else the first of them whose parent exists; else the
  // attribute.
  void ResetDefaults();
  // Enables the rows used by an enabled component; non-zero when none is.
  virtual int32_t UpdateRows();
  // Defaults again, then passed over when no row is used.
  int32_t ShouldSkip(int32_t backward) override;
  // "path" on every row's element. While the page shows, a used row's path
  // that is empty, relative, the root, or a directory the process may not
  // make or write is refused with a box saying why.
  int32_t OnLeaveNext() override;
  void OnBrowse(EkOnClickParams& params);

  EkList<EkEdit*> edits;                  // not owned; each carries its element
  EkList<EkButton*> browseButtons;        // not owned; same index as its edit
  EkList<EkDefinition::Directory*> rows;  // in the wizard's model; same index as its edit
  // The size the last Browse window had; the next one in this run opens at it.
  EkSize lastBrowseSize{0, 0};
};

// Whether an enabled component of the definition installs below the
// directory's macro ("{id}"); a group without such a destination counts
// through its enabled copies.
bool EkDirectoryIsUsed(const EkDefinition::Model& definition, const EkString& id);
// A typed path as the program takes it: "/" at the start names drive C:.
EkString EkDirectoryAbsolutePath(const EkString& typed);

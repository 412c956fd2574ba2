// The gallery's windows: each has a name, opens from the launcher's button of
// that name, and has one act, played as the user's input.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

class EkControl;
class EkEnvelope;
class EkFileFilterList;
class EkString;
class EkTexturedStyle;

struct EkGalleryEntry {
  std::string name;   // the launcher button's id and the walk's window name
  std::string label;  // the launcher button's text
  // Opens the window (on the GUI thread, from the button's click); may run a
  // modal loop.
  std::function<void(EkControl* launcher)> open;
  // One act on the window shown, in stages; after a stage that opens a
  // window the walk waits for it before the next stage.
  struct Stage {
    std::function<void(EkControl* window)> run;
    bool opensWindow = false;
  };
  std::vector<Stage> act;
  // Run on the GUI thread once the walk closed the windows: frees what the
  // opening kept, and closes a window that no key or close request ends.
  std::function<void()> close;
};

// Every window of the gallery, in the launcher's order.
const std::vector<EkGalleryEntry>& EkGalleryEntries();
// The launcher, one button per entry that opens it, and the Menus window over
// it. Both run modally but are no dialogs: the gallery's main window and an
// application's window with a menu bar, which Escape leaves open.
std::unique_ptr<EkControl> EkGalleryMakeLauncher();
std::unique_ptr<EkControl> EkGalleryMakeMenusWindow(EkControl* launcher);
// The sample folder tree below EK_SYSROOT the file and directory dialogs show.
void EkGalleryMakeSampleFiles();
// The gallery's style libraries (the folder shipped, "EkTexturedStyles"
// beside the program) copied into style's styles directory, as an
// installation places them, and the library "Default" of that directory put
// in force (or the one the style names), so that the style configuration
// lists them with the one in force selected. Empty on success; otherwise why
// not, with the library in force before still in force.
std::string EkGalleryPlaceStyles(EkTexturedStyle* style, const EkString& shipped);
// The sample data the gallery's windows show, for the tests that check the
// same windows: the envelope of the envelope editors, the file dialogs'
// filters (text files, all files) and the Menus window's control tree.
EkEnvelope& EkGallerySampleEnvelope();
const EkFileFilterList& EkGallerySampleFilters();
const char* EkGalleryMenusXml();
// The rich text the Viewer sample shows: a title and one paragraph a line.
const char* EkGalleryViewerText();

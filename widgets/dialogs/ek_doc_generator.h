// The documentation generator: a window writes an HTML page describing each
// of its controls (a picture cut from the window's current image, the help
// texts), a reference of every control kind it uses, and the manual writers'
// own pieces. Reached through the Help caption button with Ctrl, Alt and
// Shift held; without them the button shows the help page.
//
// The page and every picture are written whole (a temporary file renamed over
// the target), so a failed run leaves the previous page. Nothing is deleted:
// "images" and "images/controls" beside the page are made when missing and
// only this run's pictures replaced. Every text taken from the controls is
// escaped; the only mark-up from help texts is the converted help tags and
// <b>, <i>, <u>. Ids become file names of letters, digits, "-" and "_" only.
#pragma once

#include "core/ek_hash.h"
#include "core/ek_string.h"
#include "platform/ek_bitmap.h"

#include <set>
#include <string>

class EkControl;
class EkStream;

// What one run shares while it walks the controls.
struct EkDocumentationRun {
  EkBitmap image;                      // the window, captured once before any control is visited
  EkString imagesDirectory;            // "images" beside the page
  EkStringMap<32> kinds;               // kind name -> its reference section, first control of a kind wins
  std::set<std::string> usedPictures;  // "directory/name.png" written by this run
};

// The Help caption button's action (installed by the widgets' start-up step).
void EkOnHelpButtonClick(EkControl* control);

// Writes the page at path and its pictures; an EkException ends the run and
// is shown in an error box owned by control.
void GenerateHtmlDocumentation(EkControl* control, const EkString& path);

// Writes the sections of control and, recursively, of its visible children,
// and fills run.kinds (for a window without owner).
void ExportControlsHtml(EkControl* control, EkStream& stream, EkDocumentationRun& run);

// Text as HTML character data: "&", "<", ">" and both quotes escaped.
std::string EkHtmlEscape(const std::string& text);
// A help text as HTML: escaped, then the help tags converted to spans and
// <b>, <i>, <u> (with their end tags) kept; every other tag shows as text.
std::string EkHelpTextToHtml(const std::string& text);
// A picture's base name from an id path: letters, digits, "-" and "_" kept,
// anything else "_"; never empty.
std::string EkPictureBaseName(const std::string& idPath);

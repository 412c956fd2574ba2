// Help mark-up and the built-in help texts of the standard control types.
#include "controls/ek_help.h"

#include "controls/ek_caption_button.h"
#include "controls/ek_control.h"
#include "core/ek_sync.h"
#include "streams/ek_xml_item.h"

#include <atomic>
#include <string>
#include <vector>

namespace {

// One literal tag and the HTML that takes its place. Start and end tags are separate rows with no
// pairing between them, so an end tag without its start is still converted.
struct TagRow {
  const char* tag;
  const char* html;
};

// In this order; each start tag before its end tag.
constexpr TagRow kHtmlRows[] = {
    {"<name>", "<span class=\"name\">"},
    {"</name>", "</span>"},
    {"<shortcut>", "<span class=\"shortcut\">"},
    {"</shortcut>", "</span>"},
    {"<shortcutnop>", "<span class=\"shortcutnop\">"},
    {"</shortcutnop>", "</span>"},
    {"<control>", "<span class=\"control\">"},
    {"</control>", "</span>"},
    {"<value>", "<span class=\"value\">"},
    {"</value>", "</span>"},
    {"<range>", "<span class=\"range\">"},
    {"</range>", "</span>"},
    {"<reference>", "<span class=\"reference\">"},
    {"</reference>", "</span>"},
    {"<symbol>", "<span class=\"symbol\">"},
    {"</symbol>", "</span>"},
    {"<example>", "<span class=\"example\">"},
    {"</example>", "</span>"},
    {"<cred>", "<span class=\"cred\">"},
    {"</cred>", "</span>"},
    {"<cblue>", "<span class=\"cblue\">"},
    {"</cblue>", "</span>"},
    {"<cgreen>", "<span class=\"cgreen\">"},
    {"</cgreen>", "</span>"},
    {"<p>", "<br />"},
    {"</p>", "<br />"},
    {"<l1>", "<h2>"},
    {"</l1>", "</h2>"},
    {"<l2>", "<h1>"},
    {"</l2>", "</h1>"},
    {"<l3>", "<h1>"},
    {"</l3>", "</h1>"},
};

// The lines a tracker with one value and a knob share.
constexpr const char* kValueLines[] = {
    "<control>Click/drag using left mouse button</control> to change the value.",
    "<control>Right mouse button</control> selects default value.",
    "<control>Mouse wheel</control>, <control>arrow keys</control> and vertical drag using <control>middle mouse "
    "button</control> or using <control>left mouse button while holding Ctrl</control> modifies the value more "
    "accurately.",
    "<control>Home key</control> configures minimal possible value, conversely <control>end key</control> setups a "
    "maximal one.",
};
// Kept apart from kValueLines because it is appended only for controls that allow the value to be
// typed in.
constexpr const char kValueEntryLine[] =
    "<control>Shift + left mouse button</control> lets you edit the value as text.";

// Used for both the single-value and the interval tracker.
constexpr const char kTrackerDescription[] =
    "Tracker (also known an slider) is an alternative to common knob control. However the tracker is typically quite "
    "small, easy to use and capable of quite high precision and in most cases provides immediate text or similar "
    "representation of value you are editing.";

// Null means that no handler is installed and the help button falls back to ShowHelp. Being
// atomic, it can be swapped on one thread while another reads it.
std::atomic<EkHelpButtonHandler> g_helpButtonHandler{nullptr};

// Every occurrence of find, matched exactly (EkString::Replace folds case).
void ReplaceExact(std::u16string& text, const std::u16string& find, const std::u16string& replacement) {
  // The search resumes behind the inserted text, so a replacement is not scanned again: a
  // three-unit tag at 0 replaced by six units continues at 6. An empty find would match at every
  // position and never finish, so callers must pass a non-empty one.
  for (size_t at = text.find(find); at != std::u16string::npos; at = text.find(find, at + replacement.size()))
    text.replace(at, find.size(), replacement);
}

}  // namespace

// Works on a UTF-16 copy and makes one pass over the whole text per table row. The output of one
// row is the input of the next, which is harmless as long as no replacement contains a tag from a
// later row. Check this when adding rows.
void HelpTagsToSpans(EkString& text) {
  std::u16string units = text.ToU16();
  for (const TagRow& row : kHtmlRows) ReplaceExact(units, EkString(row.tag).ToU16(), EkString(row.html).ToU16());
  text = EkString(units.c_str(), static_cast<int32_t>(units.size()));
}

// Collects the help of the shown caption buttons, then that of the children, recursing where a
// child asks for it. Each piece is preceded by the separator, so a non-empty result starts with
// one: buttons with help A and B give separator, A, separator, B. The shared lock is held for the
// whole walk, and each recursive call takes WindowLock() shared again.
EkString EkControl::BuildHelpText() {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  EkString text;
  // This also applies to a child reached by recursion: with the flag clear, it and everything
  // below it add nothing.
  if (!GetFlag(EkControlFlag::helpEnabled)) return text;
  for (EkCaptionButton* button : captionButtons) {
    if (!button->IsShown()) continue;
    EkString help = button->GetHelpText();
    // Skipped before the separator is added, so a button without help leaves no blank section.
    if (help.IsEmpty()) continue;
    text += kEkHelpSeparator;
    text += help;
  }
  for (EkControl* child : children) {
    // Both flags are required, and the test precedes the recursion, so a hidden child also hides
    // the help of its descendants.
    if (!child->GetFlag(EkControlFlag::visible) || !child->GetFlag(EkControlFlag::documented)) continue;
    if (child->GetFlag(EkControlFlag::helpFromChildren)) {
      // Appended without a separator because the returned text already begins with one, or is
      // empty. StoreHelpInfo is not called for such a child, so its own info text is not included.
      text += child->BuildHelpText();
      continue;
    }
    // A fresh item for each child, so that info stored by one cannot be taken for that of the
    // next.
    EkXmlItem help;
    child->StoreHelpInfo(help);
    if (help.HasAttribute("info")) {
      text += kEkHelpSeparator;
      // Takes no name and relies on the HasAttribute call just above, so no other lookup on this
      // item may come between them.
      text += help.GetCachedAttribute();
    }
  }
  return text;
}

// Shared by the type helpers below: name and description become attributes of the item, and each
// line becomes a child item, in the order given. The lines are only read during the call, so
// callers may pass a local vector.
void EkStoreTypeHelp(EkXmlItem& item, const char* name, const char* description, std::span<const char* const> lines) {
  item.SetAttribute("controlname", EkTranslate(name, ""));
  item.SetAttribute("control", EkTranslate(description, ""));
  for (const char* line : lines) new EkXmlItem(&item, "controlitem", EkTranslate(line, ""));
}

void EkStoreProgressBarHelp(EkXmlItem& item) {
  EkStoreTypeHelp(item, "Progress-bar",
                  "Progressbar shows state during a time consuming operation. The operation shall finish when the "
                  "percentage reaches 100%.",
                  {});
}

void EkStoreSwitcherHelp(EkXmlItem& item) {
  static constexpr const char* kLines[] = {
      "<control>Left mouse button</control> shows a menu with list of all possible values. This function might be "
      "unavailable in certain cases when the number of possible values is too high.",
      "<control>Up</control> and <control>down</control> arrow keys, <control>buttons</control> in the control and "
      "<control>mouse-wheel</control> increase or decrease the value.",
  };
  // The span takes its length from the array, so a line added above needs no count changed here.
  EkStoreTypeHelp(item, "Switcher",
                  "Switcher is an alternative to tracker or knob controls, but it has only a limited set of values.",
                  kLines);
}

// With one value the result is the four shared lines, plus the text-entry line if valueEntry is
// set. With two values it is four lines, or six with valueEntry, since each limit then has its own
// text-entry line placed right after its drag line.
void EkStoreTrackerHelp(EkXmlItem& item, bool secondValue, bool valueEntry) {
  std::vector<const char*> lines;
  if (!secondValue) {
    // Copies pointers, not text; they stay valid because they point to string literals.
    lines.assign(std::begin(kValueLines), std::end(kValueLines));
    if (valueEntry) lines.push_back(kValueEntryLine);
    EkStoreTypeHelp(item, "Tracker", kTrackerDescription, lines);
    return;
  }
  // The shared lines cannot be reused here: they give the right mouse button to the default value,
  // while in the interval tracker it moves the top limit.
  lines.push_back("<control>Click/drag using left mouse button</control> to change the bottom limit.");
  if (valueEntry)
    lines.push_back("<control>Shift + left mouse button</control> lets you edit the bottom value as text.");
  lines.push_back("<control>Click/drag using right mouse button</control> to change the top limit.");
  if (valueEntry) lines.push_back("<control>Shift + right mouse button</control> lets you edit the top value as text.");
  lines.push_back(
      "<control>Mouse wheel</control>, <control>arrow keys</control> and vertical drag using <control>middle mouse "
      "button</control> or using <control>left mouse button while holding Ctrl</control> modifies the bottom limit "
      "more accurately.");
  lines.push_back(
      "<control>Home key</control> configures minimal possible value, conversely <control>End key</control> setups "
      "maximal one to the bottom limit. Hold <control>Alt key</control> to apply remarked tasks to the top limit.");
  EkStoreTypeHelp(item, "Interval tracker", kTrackerDescription, lines);
}

// Same lines as the single-value tracker, so an edit to kValueLines changes the help of both.
void EkStoreRotatorHelp(EkXmlItem& item, bool valueEntry) {
  std::vector<const char*> lines(std::begin(kValueLines), std::end(kValueLines));
  if (valueEntry) lines.push_back(kValueEntryLine);
  EkStoreTypeHelp(item, "Knob", "Knob is an alternative to trackers, which simulates physical knobs.", lines);
}

void EkStoreZoomerHelp(EkXmlItem& item) {
  static constexpr const char* kLines[] = {
      "<control>Plus (+) button</control> zooms-in.",
      "<control>Minus (-) button</control> zooms-out.",
      "<control>Slash (/) button</control> zooms to default ratio, which typically means full zoom-out.",
  };
  EkStoreTypeHelp(item, "Zoomer", "Zoomer provides a simple way to zoom and move in an enlargeable view. ", kLines);
}

void EkStoreTabSetHelp(EkXmlItem& item) {
  static constexpr const char* kLines[] = {
      "<control>Left mouse button</control> selects a tab.",
      "<control>Right mouse button</control> shows a menu containing all of the tabs. This can be useful when there "
      "are too many of them and cannot fit in the control.",
      "<control>Left and right arrows</control> select neighboring tab.",
      "Click on one of the buttons on the border to scroll in the control and show currently invisible tabs.",
  };
  EkStoreTypeHelp(item, "Tab-set",
                  "Tab-set is typically used whereever there is too much to edit, but not enough space to fit. It can "
                  "be also used to switch between possible alternatives.",
                  kLines);
}

void EkStoreSplitterHelp(EkXmlItem& item) {
  static constexpr const char* kLines[] = {
      "<control>Drag a separator</control> to resize a row or column.",
      "<control>Drag a crossing of two separators</control> to resize all affected rows and columns.",
  };
  EkStoreTypeHelp(item, "Splitter", "Splitter is typically used to subdivide an area between multiple editors. ",
                  kLines);
}

// Returns the previous handler, so a caller can put it back later; passing null restores the
// built-in help. The exchange does not wait for a call in progress, so the old handler may still
// be running when this returns.
EkHelpButtonHandler EkSetHelpButtonHandler(EkHelpButtonHandler handler) {
  return g_helpButtonHandler.exchange(handler);
}

void EkControl::OnHelpButtonClick() {
  // Loaded once into a local, so the pointer tested is the one called even if another thread
  // clears the handler in between.
  if (EkHelpButtonHandler handler = g_helpButtonHandler.load()) {
    handler(this);
    return;
  }
  // Reached only without a handler; an installed one replaces the built-in help instead of adding
  // to it.
  ShowHelp(window, this);
}

// As in the other helpers, the text only describes the keys and binds none of them, so a change in
// key handling must be repeated here by hand.
void EkStoreEditHelp(EkXmlItem& item) {
  static constexpr const char* kLines[] = {
      "<control>Shift+arrows/home/end</control> modifies selection.",
      "<control>Ctrl+C</control> copies selected text to clipboard.",
      "<control>Ctrl+V</control> pastes text from clipboard replacing selected text or inserting it into current "
      "cursor position.",
      "<control>Ctrl+A</control> selects the whole text.",
      "<control>Ctrl+Tab</control> inserts a tabulator character. This combination is provided because tab key alone "
      "moves keyboard focus to the next control.",
  };
  EkStoreTypeHelp(item, "Edit",
                  "Edit control provides standard way to specify any kind of text string. It can have limited length "
                  "or limited set of allowed characters. ",
                  kLines);
}

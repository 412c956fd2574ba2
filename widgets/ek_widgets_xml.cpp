/*
 * Lets a control tree described in XML create the standard widgets by element name. Each
 * EkXmlConstruct specialization turns a parent into a finished widget by supplying fixed values
 * for the other constructor arguments, and the table pairs element names with the loader's makers
 * for those classes. EkWidgetsStartupSteps returns the step that hands the table over, which has
 * to run before the first element name is looked up. The attribute readers at the end serve the
 * widgets' LoadFromXml: each one writes to the caller's variable only after the text has passed
 * its check.
 */
#include "widgets/ek_widgets_xml.h"

#include "controls/ek_xml_loader.h"
#include "core/ek_exception.h"
#include "core/ek_formatter.h"
#include "streams/ek_xml_item.h"
#include "widgets/dialogs/ek_message_dialog.h"
#include "widgets/ek_button.h"
#include "widgets/ek_edit.h"
#include "widgets/ek_progress.h"
#include "widgets/ek_scroll_bar.h"
#include "widgets/ek_splitter.h"
#include "widgets/ek_tab_set.h"
#include "widgets/ek_value_controls.h"
#include "widgets/ek_zoomer.h"
#include "widgets/lists/ek_list_box.h"
#include "widgets/menus/ek_combo_edit.h"
#include "widgets/menus/ek_menu_bar.h"
#include "widgets/files/ek_directory_tree_control.h"
#include "widgets/files/ek_file_list_box.h"
#include "widgets/files/ek_file_selector.h"
#include "widgets/trees/ek_tree_control_item.h"

#include <cmath>
#include <mutex>

// Construction for the loader: the empty id, a new empty content where the
// class shows one, values held by the control, no value objects.
template <>
struct EkXmlConstruct<EkButton> {
  static EkButton* New(EkControl* parent) {
    return new EkButton(parent, EkString(), EkControl::EkXmlLoader::NewContent(), EkHandlerNoAdditionals{});
  }
};
template <>
struct EkXmlConstruct<EkRepeaterButton> {
  static EkRepeaterButton* New(EkControl* parent) {
    return new EkRepeaterButton(parent, EkString(), EkControl::EkXmlLoader::NewContent());
  }
};
template <>
struct EkXmlConstruct<EkCheckBox> {
  static EkCheckBox* New(EkControl* parent) {
    return new EkCheckBox(parent, EkString(), EkControl::EkXmlLoader::NewContent(), EkValueBinding<uint8_t>{});
  }
};
template <>
struct EkXmlConstruct<EkProgressBar> {
  static EkProgressBar* New(EkControl* parent) { return new EkProgressBar(parent, EkString(), 0.0, 100.0); }
};
template <>
struct EkXmlConstruct<EkTabSet> {
  static EkTabSet* New(EkControl* parent) { return new EkTabSet(parent, EkString(), false); }
};
template <>
struct EkXmlConstruct<EkScrollBar> {
  // The numbers after the orientation are the ones EkZoomer::Build gives its own bar. They only
  // serve until the range is set.
  static EkScrollBar* New(EkControl* parent) {
    return new EkScrollBar(parent, EkString(), EkScrollBar::Vertical, 0, 100, 0, 10, 1);
  }
};
template <>
struct EkXmlConstruct<EkSplitter> {
  static EkSplitter* New(EkControl* parent) { return new EkSplitter(parent, EkString(), false); }
};
template <>
struct EkXmlConstruct<EkTracker> {
  static EkTracker* New(EkControl* parent) { return new EkTracker(parent, EkString(), nullptr, false, nullptr, false); }
};
template <>
struct EkXmlConstruct<EkRotator> {
  static EkRotator* New(EkControl* parent) { return new EkRotator(parent, EkString(), nullptr, false); }
};
template <>
struct EkXmlConstruct<EkSwitcher> {
  static EkSwitcher* New(EkControl* parent) { return new EkSwitcher(parent, EkString(), nullptr, false); }
};
template <>
struct EkXmlConstruct<EkEdit> {
  static EkEdit* New(EkControl* parent) { return new EkEdit(parent, EkString(), EkString()); }
};
template <>
struct EkXmlConstruct<EkMultiLineEdit> {
  static EkMultiLineEdit* New(EkControl* parent) { return new EkMultiLineEdit(parent, EkString(), EkString()); }
};

template <>
struct EkXmlConstruct<EkComboEdit> {
  static EkComboEdit* New(EkControl* parent) { return new EkComboEdit(parent, EkString(), EkString()); }
};

template <>
struct EkXmlConstruct<EkMenuBar> {
  static EkMenuBar* New(EkControl* parent) { return new EkMenuBar(parent, EkString()); }
};

template <>
struct EkXmlConstruct<EkDirectoryTreeControl> {
  static EkDirectoryTreeControl* New(EkControl* parent) {
    return new EkDirectoryTreeControl(parent, EkString(), EkString(), false, true);
  }
};

template <>
struct EkXmlConstruct<EkFileListBox> {
  static EkFileListBox* New(EkControl* parent) { return new EkFileListBox(parent, EkString(), false, true); }
};
template <>
struct EkXmlConstruct<EkFileSelector> {
  static EkFileSelector* New(EkControl* parent) {
    return new EkFileSelector(parent, EkString(), EkString(), nullptr, EkFileSelector::DialogOptions);
  }
};

namespace {

using Loader = EkControl::EkXmlLoader;

// A new widget needs its element name here, and a specialization above when it is to be built with
// fixed arguments. EkZoomer has none in this file: its constructor taking just the parent and the
// id is the form meant for XML. The array has static storage, so its address stays valid for the
// whole process.
const Loader::ElementEntry kWidgetsTable[] = {
    {"button", Loader::Make<Loader::Control<EkButton>>},
    {"repeaterbutton", Loader::Make<Loader::Control<EkRepeaterButton>>},
    {"checkbox", Loader::Make<Loader::Control<EkCheckBox>>},
    {"tabset", Loader::Make<Loader::Control<EkTabSet>>},
    {"progressbar", Loader::Make<Loader::Control<EkProgressBar>>},
    {"scrollbar", Loader::Make<Loader::Control<EkScrollBar>>},
    {"tracker", Loader::Make<Loader::Control<EkTracker>>},
    {"rotator", Loader::Make<Loader::Control<EkRotator>>},
    {"zoomer", Loader::Make<Loader::Control<EkZoomer>>},
    {"splitter", Loader::Make<Loader::Control<EkSplitter>>},
    {"switcher", Loader::Make<Loader::Control<EkSwitcher>>},
    // Lists.
    {"listbox", Loader::Make<Loader::Control<EkListBox>>},
    // Trees.
    {"treecontrol", Loader::Make<Loader::Control<EkTreeControl>>},
    {"directorytree", Loader::Make<Loader::Control<EkDirectoryTreeControl>>},
    // Files.
    {"filelistbox", Loader::Make<Loader::Control<EkFileListBox>>},
    {"fileselector", Loader::Make<Loader::Control<EkFileSelector>>},
    // Edits.
    {"edit", Loader::Make<Loader::Control<EkEdit>>},
    {"multilineedit", Loader::Make<Loader::Control<EkMultiLineEdit>>},
    // Menus.
    {"comboedit", Loader::Make<Loader::Control<EkComboEdit>>},
    {"menubar", Loader::Make<Loader::Control<EkMenuBar>>},
};

// Shared by the whole process, because EkWidgetsStartupSteps builds a new vector on every call and
// its first step may therefore run more than once. If AddElementTable throws, std::call_once
// leaves the flag unset and the next run tries again.
std::once_flag g_handedIn;

}  // namespace

std::vector<EkStartupStep> EkWidgetsStartupSteps() {
  std::vector<EkStartupStep> steps{
      {EkStartupSlot::XmlLoaderRegistry,
       [] {
         std::call_once(g_handedIn, [] {
           // The count is worked out from the array, so adding or removing an entry needs no other
           // change.
           Loader::AddElementTable(kWidgetsTable, static_cast<int32_t>(sizeof kWidgetsTable / sizeof kWidgetsTable[0]));
         });
       },
       nullptr}};
  // The dialogs' steps go in after the table step and before the two single steps, and their order
  // among themselves is kept.
  for (const EkStartupStep& step : EkDialogsStartupSteps()) steps.push_back(step);
  steps.push_back(EkStyleButtonsStartupStep());
  steps.push_back(EkDocGeneratorStartupStep());
  return steps;
}

namespace {

// The name fills {0} and the text fills {1}, although the message shows {1} first: "-1" for
// minpagesize reads "Invalid value (-1) of attribute (minpagesize)." before translation.
[[noreturn]] void ThrowInvalidAttribute(const char* name, const EkString& text) {
  throw EkException(EkFormat(EkTranslate("Invalid value ({1}) of attribute ({0})."), EkString(name), text));
}

}  // namespace

// Both bounds are allowed values. With low 0 and high 10, "10" is stored, while "12" throws and
// leaves value as it was.
void EkReadIntAttribute(EkXmlItem& element, const char* name, int64_t low, int64_t high, int64_t& value) {
  EkString key(name);
  if (!element.HasAttribute(key)) return;
  EkString text = element.GetAttribute(key);
  int64_t read = text.ToInteger();
  if (read < low || read > high) ThrowInvalidAttribute(name, text);
  value = read;
}

// Reads through the 64-bit overload so that a large number is refused and not wrapped: 4294967297
// would become 1 in 32 bits, but here it fails the check against high. A number that passes lies
// within two 32-bit bounds, so the cast back loses nothing. When the attribute is absent, wide
// still holds the caller's value and the same value is written back.
void EkReadIntAttribute(EkXmlItem& element, const char* name, int32_t low, int32_t high, int32_t& value) {
  int64_t wide = value;
  EkReadIntAttribute(element, name, int64_t{low}, int64_t{high}, wide);
  value = static_cast<int32_t>(wide);
}

void EkReadDoubleAttribute(EkXmlItem& element, const char* name, double& value) {
  // Minus infinity as the lower bound is below every finite number, so only the finite check can
  // refuse a value.
  EkReadDoubleAttribute(element, name, -HUGE_VAL, value);
}

void EkReadDoubleAttribute(EkXmlItem& element, const char* name, double low, double& value) {
  EkString key(name);
  if (!element.HasAttribute(key)) return;
  EkString text = element.GetAttribute(key);
  double read = text.ToDouble();
  // The finite check is needed beside the comparison because NaN < low is false and would pass.
  // With low 0, "0" is accepted and "-0.5" is refused.
  if (!std::isfinite(read) || read < low) ThrowInvalidAttribute(name, text);
  value = read;
}

// The result tells whether the attribute was present, not what it said: "0" sets value to false
// and returns true. An absent attribute leaves value alone, so a caller can keep its default.
bool EkReadFlagAttribute(EkXmlItem& element, const char* name, bool& value) {
  EkString key(name);
  if (!element.HasAttribute(key)) return false;
  value = element.GetAttribute(key).ToInteger() != 0;
  return true;
}

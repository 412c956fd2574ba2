// The attributes every control reads from its control-tree XML element, and
// the setters they need.
#include "controls/ek_control.h"
#include "controls/ek_xml_loader.h"
#include "core/ek_enum.h"
#include "core/ek_enum_tables.h"
#include "core/ek_sync.h"
#include "streams/ek_xml_item.h"

namespace {

// A flag reads "true"/"yes" as set and "false"/"no" as clear (any case); any
// other text as a decimal integer, non-zero meaning set.
bool ParseFlag(const EkString& text) {
  if (text.EqualsNoCase("true") || text.EqualsNoCase("yes")) return true;
  if (text.EqualsNoCase("false") || text.EqualsNoCase("no")) return false;
  return text.ToInteger() != 0;
}

// Wraps one element so that an absent attribute changes nothing: each method returns before
// writing its output, and the ones returning bool say whether a value was stored. It holds a
// reference, so the element must outlive the reader.
class AttributeReader {
 public:
  explicit AttributeReader(EkXmlItem& element) : element_(element) {}

  // The attribute's text when it is present.
  bool Text(const char* name, EkString& text) {
    EkString key(name);
    if (!element_.HasAttribute(key)) return false;
    text = element_.GetAttribute(key);
    return true;
  }
  bool Integer(const char* name, int32_t& value) {
    EkString text;
    if (!Text(name, text)) return false;
    value = static_cast<int32_t>(text.ToInteger());
    return true;
  }
  bool Flag(const char* name, bool& value) {
    EkString text;
    if (!Text(name, text)) return false;
    value = ParseFlag(text);
    return true;
  }
  // Writes the flag straight to the control and takes no lock itself, so LoadFromXml calls it only
  // while holding WindowLock() exclusively.
  void Flag(const char* name, EkControl* control, EkControlFlag flag) {
    bool on;
    // The variable has no initial value; it is read only when the lookup returned true and so
    // filled it.
    if (Flag(name, on)) control->SetFlag(flag, on);
  }

 private:
  EkXmlItem& element_;
};

}  // namespace

// Applies the attributes in a fixed order. Direct writes to fields and flags sit in short scopes
// that hold the exclusive lock, while the setters are called after those scopes have released it.
// Keep new code to the same split.
void EkControl::LoadFromXml(EkXmlItem& element) {
  AttributeReader read(element);
  EkString text;
  bool on;
  int32_t n;
  if (read.Text("id", text)) {
    EkSyncLocker locker(WindowLock(), EkSyncExclusive);
    id = text;
  }
  if (read.Flag("visible", on)) SetVisible(on);
  if (read.Text("controltype", text)) SetControlType(EkControlType::Parse(text));
  if (read.Flag("enabled", on)) SetEnabled(on);
  {
    EkSyncLocker locker(WindowLock(), EkSyncExclusive);
    read.Flag("tabstop", this, EkControlFlag::tabStop);
  }
  if (read.Text("font", text)) SetFont(EkStdFont::Parse(text));
  {
    EkSyncLocker locker(WindowLock(), EkSyncExclusive);
    // The field itself is the output argument, so a control whose element lacks the attribute
    // keeps the value it had before.
    read.Integer("posx", posx);
    read.Integer("posy", posy);
    read.Integer("sizex", sizex);
    read.Integer("sizey", sizey);
    read.Integer("minclientsizex", minClientSize.width);
    read.Integer("minclientsizey", minClientSize.height);
    read.Flag("autodetectminimalsize", this, EkControlFlag::autoDetectMinimalSize);
    read.Flag("overlaycontrol", this, EkControlFlag::overlay);
    read.Flag("adaptsize", this, EkControlFlag::adaptSize);
    read.Flag("plastic", this, EkControlFlag::plastic);
    read.Flag("plasticadaptsize", this, EkControlFlag::plasticAdaptSize);
    read.Flag("collapsable", this, EkControlFlag::collapsable);
  }
  // Runs after the sizes and the collapsable flag are stored, so the setter works on a control
  // that already has them.
  if (read.Flag("collapsed", on)) SetCollapsed(on);
  {
    EkSyncLocker locker(WindowLock(), EkSyncExclusive);
    read.Integer("layoutratiox", layoutRatio.width);
    read.Integer("layoutratioy", layoutRatio.height);
    read.Integer("layoutborderx", layoutBorder.width);
    read.Integer("layoutbordery", layoutBorder.height);
  }
  // The order of the tests matters: n is only filled when the read succeeds. A value of 0 does
  // nothing, and a control without a parent ignores the attribute.
  if (read.Integer("clientlayout", n) && n != 0 && parent != nullptr) parent->SetClientControl(this);
  if (read.Text("layoutplacement", text)) {
    // Parsed before the lock is taken, so the lock covers just the one-byte store.
    int32_t placement = EkAlignment::Parse(text);
    EkSyncLocker locker(WindowLock(), EkSyncExclusive);
    layoutPlacement = static_cast<uint8_t>(placement);
  }
  {
    EkSyncLocker locker(WindowLock(), EkSyncExclusive);
    read.Flag("layoutsaveratio", this, EkControlFlag::layoutSaveRatio);
  }
  // A caption also switches the type to Normal. The captiontype attribute is read afterwards so
  // that an explicit type wins over this default.
  if (read.Text("caption", text)) {
    SetCaption(text);
    SetCaptionType(EkCaptionType::Normal);
  }
  if (read.Text("captiontype", text)) SetCaptionType(EkCaptionType::Parse(text));
  // Absent counts as "1": the help bit is set unless the element says 0.
  n = 1;
  read.Integer("showhelp", n);
  // The bit is only ever added: with showhelp at 0 the OR is skipped and captionFlags stays as it
  // was.
  if (n != 0) SetCaptionFlags(static_cast<uint8_t>(captionFlags | CaptionHelp));
  if (read.Text("help", text)) SetHelpText(text);
  {
    EkSyncLocker locker(WindowLock(), EkSyncExclusive);
    read.Flag("useparenthelp", this, EkControlFlag::useParentHelp);
    read.Flag("closeonescape", this, EkControlFlag::closeOnEscape);
    read.Flag("movetoscreencenter", this, EkControlFlag::moveToScreenCenter);
    read.Flag("autosavestate", this, EkControlFlag::autoSaveState);
    read.Flag("savewindowpossize", this, EkControlFlag::saveWindowPosSize);
    read.Flag("enablesavestate", this, EkControlFlag::enableSaveState);
    read.Flag("savesubcontrolstate", this, EkControlFlag::saveSubControlState);
  }
  // Children come last, when this control's own attributes are in place and no lock from this
  // method is held.
  EkXmlLoader::LoadChildren(this, element, false);
}

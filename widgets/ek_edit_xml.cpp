// The edit's control-tree XML attributes, saved state and built-in help.
//
// Attributes (after the control's own): "wraplines", "readonly", "multiline",
// "centertext" (non-zero: on), "maxlength" (0 ... 2147483647), "text",
// "cursorpos", "showchar" (its first character; empty leaves it),
// "selectionstart" and "selectionend" (default: the current selection),
// "filter" ("int", "float", anything else: every character; case ignored).
#include "widgets/ek_edit.h"

#include "controls/ek_help.h"
#include "core/ek_sync.h"
#include "streams/ek_xml_item.h"
#include "widgets/ek_widgets_xml.h"

#include <algorithm>

namespace {

// A present attribute's truth; absent leaves on.
bool ReadFlag(EkXmlItem& element, const char* name, bool& on) {
  EkString key(name);
  if (!element.HasAttribute(key)) return false;
  on = element.GetAttribute(key).ToInteger() != 0;
  return true;
}

}  // namespace

void EkEdit::LoadFromXml(EkXmlItem& element) {
  EkControl::LoadFromXml(element);
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  auto setOption = [this](uint8_t bit, bool on) {
    Options() = static_cast<uint8_t>(on ? Options() | bit : Options() & ~bit);
  };
  bool on = false;
  if (ReadFlag(element, "wraplines", on)) setOption(WrapLines, on);
  if (ReadFlag(element, "readonly", on)) setOption(ReadOnly, on);
  if (ReadFlag(element, "multiline", on)) SetMultiLine(on);
  if (ReadFlag(element, "centertext", on) && on != ((Options() & CenterText) != 0)) {
    setOption(CenterText, on);
    Invalidate();
  }
  int32_t limit = maxLength;
  EkReadIntAttribute(element, "maxlength", 0, 2147483647, limit);
  SetMaxLength(limit);
  if (element.HasAttribute(EkString("text"))) SetText(element.GetAttribute(EkString("text")));
  int32_t position = cursorPosition;
  EkReadIntAttribute(element, "cursorpos", INT32_MIN, INT32_MAX, position);
  SetCursorPosition(position);
  EkString shown = element.GetAttribute(EkString("showchar"));
  if (!shown.IsEmpty()) SetShowChar(shown[0]);
  if (element.HasAttribute(EkString("selectionstart")) || element.HasAttribute(EkString("selectionend"))) {
    int32_t start = 0, end = 0;
    GetSelection(start, end);
    EkReadIntAttribute(element, "selectionstart", INT32_MIN, INT32_MAX, start);
    EkReadIntAttribute(element, "selectionend", INT32_MIN, INT32_MAX, end);
    SetSelection(start, end);
  }
  if (element.HasAttribute(EkString("filter"))) {
    EkString name = element.GetAttribute(EkString("filter"));
    if (name.EqualsNoCase(EkString("int")))
      SetCharFilter(EkCharFilter::Shared<EkCharFilter::IntegerFilter>());
    else if (name.EqualsNoCase(EkString("float")))
      SetCharFilter(EkCharFilter::Shared<EkCharFilter::FloatFilter>());
    else
      SetCharFilter(EkCharFilter::Shared<EkCharFilter::AllFilter>());
  }
  UpdateTextLayout();
}

bool EkEdit::SaveState(EkXmlItem& item) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  bool answer = EkControl::SaveState(item);
  // A masked text is a secret: it never reaches a window-state file.
  if (IsMasked()) return answer;
  item.SetAttribute(EkString("text"), text);
  return true;
}

void EkEdit::LoadState(EkXmlItem& item) {
  EkSyncLocker locker(WindowLock(), EkSyncExclusive);
  EkControl::LoadState(item);
  if (!IsMasked()) {
    text = item.GetAttribute(EkString("text"), text);
    if (maxLength < text.Length()) text = text.Mid(0, maxLength);
    cursorPosition = std::min(cursorPosition, text.Length());
    selectionAnchor = std::min(selectionAnchor, text.Length());
    selectionEnd = -1;
    // The line table must not point past a shorter text.
    UpdateTextLayout();
  }
  OnStateLoaded.Invoke(EkOnNotifyParams{nullptr, this});
}

void EkEdit::StoreHelpInfo(EkXmlItem& item) {
  EkSyncLocker locker(WindowLock(), EkSyncShared);
  EkControl::StoreHelpInfo(item);
  EkStoreEditHelp(item);
}

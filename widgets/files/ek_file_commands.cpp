/*
 * Checks names typed by the user before they are joined to a path, and builds the texts, buttons
 * and boxes that file commands show. A typed name goes through IsOneName or IsNestedName and a
 * target path through IsDriveOrComputer. The text of a failure comes from Message, or from an
 * exception, and goes to ShowError, which rewrites its quoted paths with ShownPaths before the box
 * opens. No state is kept between calls.
 */
#include "widgets/files/ek_file_commands.h"

#include "controls/ek_content.h"
#include "controls/ek_layout.h"
#include "core/ek_enum_tables.h"
#include "core/ek_char_filter.h"
#include "core/ek_formatter.h"
#include "os/ek_os_files.h"
#include "widgets/dialogs/ek_message_dialog.h"
#include "widgets/dialogs/ek_text_dialog.h"
#include "widgets/ek_button.h"

#include <cctype>
#include <string>

namespace EkFileCommands {

namespace {
constexpr uint8_t kTextFlags = 0x08;
}

bool IsOneName(const EkString& name) {
  if (name.IsEmpty() || name == "." || name == "..") return false;
  for (int32_t i = 0; i < name.Length(); ++i) {
    const char16_t c = name[i];
    if (c < 32 || c == 127 || c == u'/' || c == u'\\' || c == u':') return false;
  }
  return true;
}

bool IsNestedName(const EkString& name) {
  EkList<EkString> levels;
  name.Split(u'/', levels);
  if (levels.IsEmpty()) return false;
  for (const EkString& level : levels)
    if (!IsOneName(level)) return false;
  return true;
}

// A path that cannot be resolved counts as a drive too, so Rename refuses it. "C:" resolves to 2
// characters and is refused, while "C:/a" has 4 and passes.
bool IsDriveOrComputer(const EkString& path) {
  if (path.IsEmpty()) return true;
  std::string resolved;
  return !ekos::ResolveLogical(path.Utf8(), &resolved) || resolved.size() <= 2;
}

EkString Message(const char* message, int code, const EkString& a, const EkString& b) {
  EkString text = EkFormat(EkTranslate(EkString(message)), a, b);
  const std::string system = ekos::ErrorText(code);
  if (!system.empty()) text.Append(u' ').Append(EkString::FromUtf8(system));
  return text;
}

EkString ShownPaths(const EkString& text) {
  const std::string from = text.Utf8();
  std::string shown;
  size_t at = 0;
  // Quotes are paired from left to right. An unpaired last quote ends the loop, and the rest is
  // copied unchanged.
  for (;;) {
    const size_t open = from.find('"', at);
    const size_t close = open == std::string::npos ? open : from.find('"', open + 1);
    if (close == std::string::npos) break;
    const std::string quoted = from.substr(open + 1, close - open - 1);
    // "C:" and "C:/a" count as logical paths, "C:a" does not. The cast is needed because isalpha
    // is undefined for negative char values.
    const bool logical = quoted.size() >= 2 && std::isalpha(static_cast<unsigned char>(quoted[0])) != 0 &&
                         quoted[1] == ':' && (quoted.size() == 2 || quoted[2] == '/');
    shown += from.substr(at, open + 1 - at) + (logical ? ekos::DisplayPath(quoted) : quoted) + '"';
    at = close + 1;
  }
  return EkString::FromUtf8(shown + from.substr(at));
}

EkString ShownChild(const EkString& directory, const EkString& name) {
  EkString shown = EkString::FromUtf8(ekos::DisplayPath(directory.Utf8()));
  if (shown.IsEmpty() || shown[shown.Length() - 1] != u'/') shown.Append(u'/');
  return shown.Append(name);
}

void ShowError(EkControl* owner, const EkString& text) {
  EkShowError(EkContentHandle::FromText(ShownPaths(text), kTextFlags), owner);
}

EkButton* AddButton(EkControl* owner, EkLayout*& layout, const char* id, const char* caption, bool flat) {
  // The new layout goes back through the reference, so a second call with the same variable puts
  // its button into the same layout.
  if (layout == nullptr) layout = new EkLayoutBottom(owner);
  auto* button = new EkButton(owner, id, EkContentHandle::FromText(EkTranslate(caption), kTextFlags));
  button->controlType = flat ? EkControlType::NoBackground : EkControlType::Button;
  button->SetFlag(EkControlFlag::tabStop, false);
  layout->Add(button);
  return button;
}

void ReachCommandsByTab(EkControl* owner) {
  for (EkControl* child : owner->children)
    if (child->GetID() == "create" || child->GetID() == "rename" || child->GetID() == "delete")
      child->SetFlag(EkControlFlag::tabStop, true);
}

bool AskName(EkControl* owner, const EkString& prompt, EkString& text) {
  static const EkCharFilter::AllFilter kAll;
  return EkAskText(EkContentHandle::FromText(prompt, kTextFlags), text, true, owner, EkString(), &kAll, false);
}

bool AskSure(EkControl* owner, const EkString& question) {
  return EkAskQuestion(EkContentHandle::FromText(question, kTextFlags), owner, false);
}

}  // namespace EkFileCommands

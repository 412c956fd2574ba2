// What the directory tree's and the file list's commands share: typed names
// checked before they reach a path, the roots they never touch, and their
// error boxes.
#pragma once

#include "core/ek_string.h"

class EkButton;
class EkControl;
class EkLayout;

namespace EkFileCommands {

// One entry name: not empty, not "." or "..", no "/", "\", ":" or control character.
bool IsOneName(const EkString& name);
// "/"-separated levels, each one name.
bool IsNestedName(const EkString& name);
// The computer ("") or a whole drive: never renamed, deleted or created under.
bool IsDriveOrComputer(const EkString& path);
// The translated message filled with a and b, a blank and the system's text
// for the error code.
EkString Message(const char* message, int code, const EkString& a, const EkString& b = EkString());
// text with every quoted logical path ("X:..." between double quotes) in the
// form it is shown in (POSIX).
EkString ShownPaths(const EkString& text);
// The shown form of directory followed by name as it was typed.
EkString ShownChild(const EkString& directory, const EkString& name);
// An error box with text, its quoted paths shown, owner the control, the
// default title.
void ShowError(EkControl* owner, const EkString& text);
// A command button of owner with the translated caption, in layout (a new
// bottom layout of owner when null): without background when flat, never
// reached with Tab.
EkButton* AddButton(EkControl* owner, EkLayout*& layout, const char* id, const char* caption, bool flat);
// Makes owner's Create, Rename and Delete buttons Tab stops, for a dialog
// where no other key reaches them.
void ReachCommandsByTab(EkControl* owner);
// The prompt's answer: true when confirmed, with text the edited text.
bool AskName(EkControl* owner, const EkString& prompt, EkString& text);
// A question that defaults to "No".
bool AskSure(EkControl* owner, const EkString& question);

}  // namespace EkFileCommands

// The installed fonts, as the system's font folder would list them: fontconfig
// finds the system's, the local and the user's fonts, and the fonts standard
// folder (where installations put fonts) is scanned on every listing.
#pragma once

#include <string>
#include <vector>

namespace ekos {

// The font files (face 0 of each), each once: logical paths where a drive
// covers them, else host paths. A font copied into the fonts standard folder
// is in the next listing. Empty when fontconfig cannot start.
std::vector<std::string> FontFiles();

// The host path of a path FontFiles gave, or of any logical path.
bool FontFileHostPath(const std::string& path, std::string* host);

// The face that fontconfig names first for a character (its sort of the
// installed faces by a pattern holding only that character's charset) among
// those that have it: host path and face index. False when none has it or
// fontconfig cannot start.
bool FontFaceForCharacter(char32_t character, std::string* host, int* index);

}  // namespace ekos

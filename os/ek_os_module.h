// The running program's own file, as a logical path ("C:/..."). Tests point it
// at another file.
#pragma once

#include <string>

namespace ekos {

// The logical path of the running executable, or the path set by SetModuleFilePath.
std::string ModuleFilePath();
// Overrides the program's own file (an empty path restores the real one).
void SetModuleFilePath(const std::string& logicalPath);

// Marks a written program file as executable (as its ".exe" name does on the
// product's own platform). False with the last error set on failure.
bool MakeExecutable(const std::string& logicalPath);

}  // namespace ekos

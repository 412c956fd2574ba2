// What `--version` prints for the installer's programs: the framework's
// version and, when the program carries a payload, the product's name and
// release (the definition's "time").
#pragma once

#include <string>

// The framework's version ("major.minor.patch").
const char* EkFrameworkVersion();
// "<program> <version>\n", then "<name>, release <time>\n" for the payload
// of the running program's file (its first line says when it cannot be read;
// damaged, when given, is then set). Every program linked with it carries the
// text "EK-INSTALLER-PROGRAM:" and the version, by which `ekpack sfx` knows an
// installer program.
std::string EkProgramVersionText(const std::string& program, bool* damaged = nullptr);
// The name of the product packed into the running program's file; empty
// when it carries no payload or one that cannot be read.
std::string EkPackedProductName();

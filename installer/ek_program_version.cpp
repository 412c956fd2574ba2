/*
 * Builds the text a program shows for its version: name and framework version, then the payload's
 * name and release time if there is one; an EkException from reading the payload is put into the
 * text, not thrown.
 */
#include "installer/ek_program_version.h"

#include "core/ek_exception.h"
#include "installer/ek_sfx.h"
#include "streams/ek_large_resource_library.h"

const char* EkFrameworkVersion() { return EK_FRAMEWORK_VERSION; }

// The installer programs' mark (see the header), kept in every program that
// links this file.
extern const char kEkInstallerProgramMark[];
// The attribute keeps the constant even if nothing refers to it, and the extern declaration gives
// it external linkage.
__attribute__((used)) const char kEkInstallerProgramMark[] = "EK-INSTALLER-PROGRAM:" EK_FRAMEWORK_VERSION;

std::string EkProgramVersionText(const std::string& program) {
  std::string text = program + " " + EkFrameworkVersion() + "\n";
  try {
    EkSfx payload;
    if (!payload.IsOpen()) return text;
    EkLargeResourceLibrary library;
    library.Open(&payload);
    text += library.GetRequiredAttribute("name").Utf8();
    const EkString time = library.GetAttribute("time");
    if (!time.IsEmpty()) text += ", release " + time.Utf8();
    text += "\n";
  } catch (const EkException& e) {
    text += "The payload cannot be read: " + e.Message().Utf8() + "\n";
  }
  return text;
}

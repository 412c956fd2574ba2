/*
 * Describes the running program from the payload it carries: one function gives just the product's
 * name, the other the text for the version option. Both open an EkSfx, lay a resource library over
 * it and read the product definition from that. An EkException ends in an empty name in the first
 * and in a line of the text in the second.
 */
#include "installer/engine/ek_program_version.h"

#include "core/ek_exception.h"
#include "installer/definition/ek_definition_model.h"
#include "installer/engine/ek_sfx.h"
#include "streams/ek_large_resource_library.h"

const char* EkFrameworkVersion() { return EK_FRAMEWORK_VERSION; }

// The installer programs' mark (see the header), kept in every program that
// links this file.
extern const char kEkInstallerProgramMark[];
// The extern declaration above gives this constant external linkage, and the attribute keeps it
// although nothing here refers to it.
__attribute__((used)) const char kEkInstallerProgramMark[] = "EK-INSTALLER-PROGRAM:" EK_FRAMEWORK_VERSION;

std::string EkPackedProductName() {
  try {
    EkSfx payload;
    if (!payload.IsOpen()) return std::string();
    EkLargeResourceLibrary library;
    library.Open(&payload);
    return EkDefinition::ReadProduct(library).name.Utf8();
  } catch (const EkException&) {
    return std::string();
  }
}

std::string EkProgramVersionText(const std::string& program, bool* damaged) {
  if (damaged != nullptr) *damaged = false;
  std::string text = program + " " + EkFrameworkVersion() + "\n";
  try {
    EkSfx payload;
    // Asked before IsOpen, so that damage is reported through the catch below and not taken for a
    // program without a payload.
    if (payload.Damaged()) throw EkException(EkTranslate(kEkSfxDamaged));
    if (!payload.IsOpen()) return text;
    EkLargeResourceLibrary library;
    library.Open(&payload);
    const EkDefinition::Model product = EkDefinition::ReadProduct(library);
    text += product.name.Utf8();
    if (!product.time.IsEmpty()) text += ", release " + product.time.Utf8();
    text += "\n";
  } catch (const EkException& e) {
    text += "The payload cannot be read: " + e.Message().Utf8() + "\n";
    if (damaged != nullptr) *damaged = true;
  }
  return text;
}

// Where a style's default library comes from, and the style libraries of a
// styles directory.
#include "core/ek_exception.h"
#include "core/ek_file_system.h"
#include "platform/ek_module.h"
#include "streams/ek_file_stream.h"
#include "streams/ek_resource_library.h"
#include "styles/ek_base_style.h"
#include "window/ek_windows.h"

void EkBaseStyle::LoadStyleLibrary() {
  EkModule* module = windows != nullptr ? windows->GetModule() : EkCurrentModule();
  // The built-in resource first; any failure there falls back to the files.
  try {
    if (module != nullptr) {
      LoadResources(module->resources.Find("ekstyle").Open());
      return;
    }
  } catch (...) {
  }
  const EkString besideProgram =
      module != nullptr ? EkString::CombinePath(module->filePath.FileDirectory(), "ekstyle.ekrf") : EkString();
  const EkString inCurrent = EkString::CombinePath(EkFileSystem::CurrentDirectory(), "ekstyle.ekrf");
  for (const EkString& path : {besideProgram, inCurrent}) {
    if (path.IsEmpty() || !EkFileSystem::Exists(path)) continue;
    EkStdFileStream file(path, EkFileRead);
    LoadResources(file);
    return;
  }
  throw EkException(EkTranslate("No style definition has been found."));
}

EkList<EkString> EkBaseStyle::ListStyles(const EkString& directory) {
  EkList<EkString> files, styles;
  if (EkFileSystem::DirectoryExists(directory)) EkFileSystem::ListFiles(false, true, "", directory, false, files);
  for (const EkString& file : files)
    if (file.FileExtension().EqualsNoCase("ekrf")) styles.Add(file.FileBaseName());
  styles.Sort();  // case ignored
  return styles;
}

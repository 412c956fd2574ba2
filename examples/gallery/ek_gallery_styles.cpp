// The gallery's style library: placed into the styles directory and the
// library "Default" taken from there, as a product that ships its styles does.
#include "core/ek_exception.h"
#include "core/ek_file_system.h"
#include "examples/gallery/ek_gallery_windows.h"
#include "streams/ek_memory_stream.h"
#include "streams/ek_xml_item.h"
#include "styles/ek_textured_style.h"
#include "window/ek_windows.h"

std::string EkGalleryPlaceStyles(EkTexturedStyle* style, const EkString& shipped) {
  if (!EkFileSystem::DirectoryExists(shipped)) return "no style libraries in " + shipped.Utf8();
  EkMemoryStream previous;
  const EkString name = style->styleName;
  try {
    EkString directory;
    style->GetStylesDirectory(directory);
    EkFileSystem::CopyDirectoryTree(shipped, directory);
    style->SaveResources(previous);
    // With no style chosen yet, the configuration names none: "Default".
    EkXmlItem config(nullptr, "configuration");
    style->SaveConfiguration(config);
    style->LoadConfiguration(config);
    style->LoadDefinition(EkWindows::Instance());
  } catch (const EkException& e) {
    // The library in force before stays in force.
    if (previous.Size() > 0) {
      previous.Seek(0, EkSeekBegin);
      style->LoadResources(previous);
      style->LoadDefinition(EkWindows::Instance());
    }
    style->styleName = name;
    return e.Message().Utf8();
  }
  return {};
}

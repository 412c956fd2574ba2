/*
 * Neutral defaults for a style: the configuration hooks do nothing, scaling returns its input, and
 * one renderer serves every control until the destructor frees it.
 */
#include "raster/ek_style.h"

#include "core/ek_file_system.h"
#include "raster/ek_renderer.h"

EkStyle::~EkStyle() {
  delete renderer;
  renderer = nullptr;
}

EkString& EkStyle::GetStylesDirectory(EkString& directory) {
  // Fills the caller's string and returns that same object, so the reference lives only as long as
  // the argument.
  directory =
      !stylesDirectory.IsEmpty()
          ? stylesDirectory
          : EkString::CombinePath(EkFileSystem::GetSystemPath(EkFileSystem::Folder::Data), EkString("EkStyles"));
  return directory;
}

void EkStyle::LoadConfiguration(EkXmlItem&) {}

void EkStyle::SaveConfiguration(EkXmlItem&) {}

// Keeps the bare pointer; the destructor does not delete the manager.
void EkStyle::LoadDefinition(EkWindows* windowsManager) { windows = windowsManager; }

bool EkStyle::ShowConfiguration(EkWindowClient*) { return false; }

uint8_t EkStyle::GetTextShadowAlpha(EkWindowClient*) { return 255; }

int32_t EkStyle::ScaleX(int32_t value) { return value; }

int32_t EkStyle::ScaleY(int32_t value) { return value; }

EkRenderer* EkStyle::GetRenderer(EkWindowClient*) { return renderer; }

// Leaves the mask untouched, so whatever the caller put in it stands.
void EkStyle::GetWindowShape(EkWindowClient*, EkAlphaMask*) {}

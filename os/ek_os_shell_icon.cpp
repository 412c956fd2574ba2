/*
 * Draws generic icons in memory and turns them into icon handles. ShellFileIcon resolves the path,
 * picks a kind from its form and attributes, has Draw fill a 32-bit bitmap and combines that with
 * an untouched mask bitmap. The switch behind EnableShellIcons is atomic and is read once at the
 * start of each request.
 */
#include "os/ek_os_shell_icon.h"

#include "os/ek_os_files.h"
#include "os/ek_os_gdi.h"

#include <atomic>
#include <cstdint>
#include <cstring>

namespace ekos {

namespace {

std::atomic<bool> g_enabled{true};

enum class Kind { Drive, Folder, Document };

// Straight-alpha 0xAARRGGBB.
constexpr uint32_t kOutline = 0xFF404040;
constexpr uint32_t kFolderFill = 0xFFE8C060;
constexpr uint32_t kPaperFill = 0xFFFFFFFF;
constexpr uint32_t kDriveFill = 0xFFB0B8C0;
constexpr uint32_t kDriveLight = 0xFF40C040;

// Fills the box x0..x1, y0..y1 (inclusive) and outlines it.
void Box(uint32_t* pixels, int32_t n, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t fill) {
  for (int32_t y = y0; y <= y1; ++y)
    for (int32_t x = x0; x <= x1; ++x) pixels[y * n + x] = (x == x0 || x == x1 || y == y0 || y == y1) ? kOutline : fill;
}

void Draw(uint32_t* pixels, int32_t n, Kind kind) {
  // u is 1 for a 16-pixel icon and 2 for a 32-pixel one. Box takes inclusive corners, hence the "-
  // 1" on far edges: 15 * u - 1 is column 14 or column 29.
  const int32_t u = n / 16;  // pixels per unit of the 16-pixel drawing
  switch (kind) {
    case Kind::Drive:
      Box(pixels, n, 1 * u, 5 * u, 15 * u - 1, 11 * u - 1, kDriveFill);
      Box(pixels, n, 12 * u, 8 * u - 1, 13 * u, 8 * u, kDriveLight);
      break;
    case Kind::Folder:
      // The tab comes first so that the body, starting at row 4 * u, covers its lower edge.
      Box(pixels, n, 1 * u, 2 * u, 7 * u, 5 * u, kFolderFill);
      Box(pixels, n, 1 * u, 4 * u, 15 * u - 1, 14 * u - 1, kFolderFill);
      break;
    case Kind::Document:
      Box(pixels, n, 3 * u, 1 * u, 13 * u - 1, 15 * u - 1, kPaperFill);
      // Four text lines, at rows 4, 6, 8 and 10 for 16 pixels and 8, 12, 16 and 20 for 32, each
      // one pixel high.
      for (int32_t y = 4 * u; y < 12 * u; y += 2 * u)
        for (int32_t x = 5 * u; x < 11 * u; ++x) pixels[y * n + x] = kOutline;
      break;
  }
}

Handle NewBitmap(int32_t n, uint32_t** bits) {
  BITMAPINFO info;
  info.bmiHeader.biWidth = n;
  // A negative height makes the rows run from the top down, as the index y * n + x in the drawing
  // code expects.
  info.bmiHeader.biHeight = -n;
  info.bmiHeader.biBitCount = 32;
  void* pixels = nullptr;
  Handle bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
  *bits = static_cast<uint32_t*>(pixels);
  return bitmap;
}

}  // namespace

void EnableShellIcons(bool on) { g_enabled.store(on); }

bool ShellIconsEnabled() { return g_enabled.load(); }

Handle ShellFileIcon(const std::string& logical, bool small) {
  if (!ShellIconsEnabled()) return nullptr;
  std::string absolute;
  if (!ResolveLogical(logical, &absolute)) return nullptr;
  uint32_t attributes = 0;
  if (!GetAttributes(absolute, &attributes)) return nullptr;
  const Kind kind = absolute.size() == 2                 ? Kind::Drive
                    : (attributes & kAttrDirectory) != 0 ? Kind::Folder
                                                         : Kind::Document;
  const int32_t n = small ? 16 : 32;
  uint32_t* colour = nullptr;
  uint32_t* maskBits = nullptr;
  Handle colourBitmap = NewBitmap(n, &colour);
  Handle mask = NewBitmap(n, &maskBits);  // all zero: the colour's alpha decides
  Handle icon = nullptr;
  if (colourBitmap != nullptr && mask != nullptr) {
    Draw(colour, n, kind);
    ICONINFO info;
    info.fIcon = true;
    info.hbmColor = colourBitmap;
    info.hbmMask = mask;
    icon = CreateIconIndirect(&info);
  }
  // Reached also when only one bitmap was made or the icon failed, so each is checked by itself.
  if (colourBitmap != nullptr) DeleteObject(colourBitmap);
  if (mask != nullptr) DeleteObject(mask);
  return icon;
}

}  // namespace ekos

// The software graphics device interface: Win32-shaped bitmaps (DIB sections),
// device contexts, pens, brushes and regions, block transfers, alpha blending
// and opaque shapes, all drawn by the CPU into 32-bit B, G, R, A pixels. The
// pixel rules are in docs/os-gdi.md; every host gives the same pixels.
//
// Handles are checked: a handle that is not a live object of the right kind
// fails the call with last error EBADF. Failures return false, null, 0 or
// CLR_INVALID and set the thread's last error (ekos::LastError, ErrorText):
// EINVAL for bad arguments or unsupported formats, ENOMEM for refused sizes,
// EIO for a call the test hook made fail.
//
// Device contexts: memory contexts (CreateCompatibleDC) draw into the bitmap
// selected into them; window contexts (GetDC(hwnd), and BeginPaint once
// InstallGdiDcHooks has run) draw into the window's surface and present what
// they changed; the screen context (GetDC(nullptr)) has no pixels: drawing into
// it succeeds and changes nothing. A window's context locks the surface while
// it draws, so no SurfaceLock of that window may be held meanwhile. Drawing
// needs a 32-bit destination; 8-bit bitmaps are read (through their colour
// table) but never drawn into.
#pragma once

#include "os/ek_os_region.h"
#include "os/ek_os_window.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ekos {

using COLORREF = uint32_t;  // 0x00BBGGRR
constexpr COLORREF RGB(uint8_t r, uint8_t g, uint8_t b) {
  return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}
constexpr COLORREF CLR_INVALID = 0xFFFFFFFFu;

// Object kinds (GetObjectType).
constexpr uint32_t OBJ_PEN = 1, OBJ_BRUSH = 2, OBJ_DC = 3, OBJ_BITMAP = 7, OBJ_REGION = 8, OBJ_MEMDC = 10;
// Stock objects.
constexpr int32_t WHITE_BRUSH = 0, BLACK_BRUSH = 4, NULL_BRUSH = 5, HOLLOW_BRUSH = 5, WHITE_PEN = 6, BLACK_PEN = 7,
                  NULL_PEN = 8;
// Pen styles: solid pens draw one pixel wide whatever their width; null pens draw nothing.
constexpr int32_t PS_SOLID = 0, PS_NULL = 5;
constexpr uint32_t BS_SOLID = 0, BS_NULL = 1, BS_HOLLOW = 1;
// Raster operations: only SRCCOPY is drawn.
constexpr uint32_t SRCCOPY = 0x00CC0020;
// Region kinds returned by CombineRgn, SelectClipRgn and GetRgnBox.
constexpr int32_t RGN_ERROR = 0, NULLREGION = 1, SIMPLEREGION = 2, COMPLEXREGION = 3;
// Bitmap formats.
constexpr uint32_t BI_RGB = 0;
constexpr uint32_t DIB_RGB_COLORS = 0;
// Alpha blending.
constexpr uint8_t AC_SRC_OVER = 0, AC_SRC_ALPHA = 1;

struct BITMAPINFOHEADER {
  uint32_t biSize = 40;
  int32_t biWidth = 0;
  int32_t biHeight = 0;  // negative: top-down rows
  uint16_t biPlanes = 1;
  uint16_t biBitCount = 0;  // 32 or 8
  uint32_t biCompression = BI_RGB;
  uint32_t biSizeImage = 0;
  int32_t biXPelsPerMeter = 0;
  int32_t biYPelsPerMeter = 0;
  uint32_t biClrUsed = 0;
  uint32_t biClrImportant = 0;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

// The header and a full colour table (B, G, R, reserved per entry) for 8-bit bitmaps.
struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  uint32_t bmiColors[256] = {};
};

struct BITMAP {
  int32_t bmType = 0;
  int32_t bmWidth = 0;
  int32_t bmHeight = 0;      // always positive
  int32_t bmWidthBytes = 0;  // row stride, a multiple of 4
  uint16_t bmPlanes = 1;
  uint16_t bmBitsPixel = 0;
  void* bmBits = nullptr;
};

struct LOGPEN {
  uint32_t lopnStyle = 0;
  POINT lopnWidth;
  COLORREF lopnColor = 0;
};

struct LOGBRUSH {
  uint32_t lbStyle = 0;
  COLORREF lbColor = 0;
  uintptr_t lbHatch = 0;
};

struct BLENDFUNCTION {
  uint8_t BlendOp = AC_SRC_OVER;
  uint8_t BlendFlags = 0;
  uint8_t SourceConstantAlpha = 255;
  uint8_t AlphaFormat = 0;  // AC_SRC_ALPHA: per-pixel alpha, premultiplied source
};

struct ICONINFO {
  bool fIcon = false;
  uint32_t xHotspot = 0;
  uint32_t yHotspot = 0;
  Handle hbmMask = nullptr;   // non-zero mask pixels are transparent
  Handle hbmColor = nullptr;  // 32-bit or 8-bit colour pixels
};

// Objects.
Handle CreatePen(int32_t style, int32_t width, COLORREF color);
Handle CreateSolidBrush(COLORREF color);
Handle GetStockObject(int32_t which);  // null for an unknown stock object
// Bitmaps: 32-bit or 8-bit uncompressed, zero-filled, rows padded to 4 bytes;
// width × height must stay below 2^30 pixels. *bits receives the pixels.
Handle CreateDIBSection(Handle hdc, const BITMAPINFO* info, uint32_t usage, void** bits, Handle section,
                        uint32_t offset);
Handle CreateRectRgn(int32_t left, int32_t top, int32_t right, int32_t bottom);
Handle CreateEllipticRgn(int32_t left, int32_t top, int32_t right, int32_t bottom);
// dest = src1 (mode) src2; RGN_COPY copies src1. Returns the region kind.
int32_t CombineRgn(Handle dest, Handle src1, Handle src2, int32_t mode);
int32_t GetRgnBox(Handle region, RECT* box);
bool PtInRegion(Handle region, int32_t x, int32_t y);
// The region's pixels, for the window host's SetWindowRgn; null for no region.
const Region* RegionPixels(Handle region);
// A selected object goes when it is deselected or its context is deleted;
// stock objects are never deleted.
bool DeleteObject(Handle object);
uint32_t GetObjectType(Handle object);
// BITMAP, LOGPEN or LOGBRUSH: bytes written, or the size needed when out is null.
int32_t GetObject(Handle object, int32_t size, void* out);

// Device contexts.
Handle CreateCompatibleDC(Handle hdc);  // a memory context holding a 1x1 bitmap
bool DeleteDC(Handle hdc);
Handle GetDC(Handle hwnd);  // null hwnd: the screen
int32_t ReleaseDC(Handle hwnd, Handle hdc);
// Makes BeginPaint hand out window contexts (EndPaint releases them).
void InstallGdiDcHooks();
// Pens, brushes and bitmaps (memory contexts only; a bitmap lives in one
// context at a time) return the former object; a region becomes the clip
// region and its kind is returned in the handle's place.
Handle SelectObject(Handle hdc, Handle object);
// A copy of the region clips every drawing; null removes the clip.
int32_t SelectClipRgn(Handle hdc, Handle region);

// Transfers (SRCCOPY copies all four bytes; nearest-pixel scaling).
bool BitBlt(Handle dest, int32_t x, int32_t y, int32_t width, int32_t height, Handle src, int32_t sx, int32_t sy,
            uint32_t rop);
bool StretchBlt(Handle dest, int32_t x, int32_t y, int32_t width, int32_t height, Handle src, int32_t sx, int32_t sy,
                int32_t sw, int32_t sh, uint32_t rop);
// The source rectangle must lie inside the source bitmap.
bool AlphaBlend(Handle dest, int32_t x, int32_t y, int32_t width, int32_t height, Handle src, int32_t sx, int32_t sy,
                int32_t sw, int32_t sh, BLENDFUNCTION blend);

// The row kernel of AlphaBlend with per-pixel alpha on unscaled 32-bit rows:
// count pixels of row blended with the premultiplied source pixels under the
// constant alpha. A faster kernel may replace the built-in one (null restores
// it); it must give the same bytes.
using AlphaBlendRowFn = void (*)(uint32_t* row, const uint32_t* source, int32_t count, uint32_t alpha);
void AlphaBlendRowScalar(uint32_t* row, const uint32_t* source, int32_t count, uint32_t alpha);
void SetAlphaBlendRowKernel(AlphaBlendRowFn kernel);

// Shapes with the selected pen (outline) and brush (inside).
bool Rectangle(Handle hdc, int32_t left, int32_t top, int32_t right, int32_t bottom);
bool RoundRect(Handle hdc, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t ellipseWidth,
               int32_t ellipseHeight);
bool Ellipse(Handle hdc, int32_t left, int32_t top, int32_t right, int32_t bottom);
bool Polygon(Handle hdc, const POINT* points, int32_t count);
COLORREF SetPixel(Handle hdc, int32_t x, int32_t y, COLORREF color);  // CLR_INVALID when not drawn
COLORREF GetPixel(Handle hdc, int32_t x, int32_t y);
bool DrawFocusRect(Handle hdc, const RECT* rect);

// Reads lines rows of the bitmap as 32-bit or 8-bit (from 8-bit only) pixels;
// rows are counted from the top for a negative biHeight, else from the bottom.
// bits null: fills the header (and the colour table) and returns 1.
int32_t GetDIBits(Handle hdc, Handle bitmap, uint32_t start, uint32_t lines, void* bits, BITMAPINFO* info,
                  uint32_t usage);

// Cursors and icons made from bitmaps; the host's SetCursor takes them.
Handle CreateIconIndirect(const ICONINFO* info);
bool DestroyIcon(Handle icon);
// New copies of the bitmaps the icon was made from (the caller deletes them)
// and its hot spot.
bool GetIconInfo(Handle icon, ICONINFO* info);
struct CursorImage {
  int32_t width = 0;
  int32_t height = 0;
  int32_t hotX = 0;
  int32_t hotY = 0;
  bool isIcon = false;
  std::vector<uint32_t> pixels;  // top-down 0xAARRGGBB, straight alpha
};
bool GetCursorImage(Handle cursor, CursorImage* image);

// Test support: the hook sees every call above that can fail on a real
// system, with its main handle and integer arguments, before it runs;
// returning false makes the call fail (last error EIO). Empty: no hook.
struct GdiCall {
  std::string name;
  Handle object = nullptr;
  std::vector<int64_t> args;
};
using GdiCallHook = std::function<bool(const GdiCall&)>;
void SetGdiCallHook(GdiCallHook hook);
// Live objects (stock objects excluded): what a leak check counts.
int64_t GdiObjectCount();

}  // namespace ekos

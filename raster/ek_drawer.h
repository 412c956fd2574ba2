// EkDrawer: the interface controls and styles paint through, in fixed slot
// order. As a concrete class it is an offset view: every operation goes to a
// target drawer with the destination shifted by (offsetX, offsetY), and an
// optional size of its own (0 = the target's size minus the offset). PatBlt,
// StretchBltH, StretchBltV and DrawBitmapFitted have one body here for every
// drawer that keeps them: pieces drawn through this drawer's BitBlt and
// StretchBlt.
//
// Conventions of every implementation: rectangles are inclusive (left, top,
// right, bottom); colours are unpremultiplied; every drawing slot takes an
// EkColorOp last, and 0 or values above 16 draw nothing; transfers take an
// overall alpha 0..255; every write stays inside the target's clip rectangle.
#pragma once

#include "core/ek_color.h"
#include "core/ek_geometry.h"
#include "core/ek_list.h"
#include "core/ek_object.h"
#include "core/ek_string.h"

#include <cstdint>

class EkAlphaMask;
class EkBitmap;
class EkFont;

class EkDrawer : public EkObject {
 public:
  EkDrawer() = default;
  EkDrawer(EkDrawer* target, int32_t offsetX, int32_t offsetY, int32_t width = 0, int32_t height = 0)
      : target_(target), offsetX_(offsetX), offsetY_(offsetY), width_(width), height_(height) {}
  EkDrawer(const EkDrawer&) = delete;
  EkDrawer& operator=(const EkDrawer&) = delete;
  // Slot 0; does nothing to the target.
  ~EkDrawer() override = default;

  virtual int32_t GetWidth();   // 1
  virtual int32_t GetHeight();  // 2
  // Style questions (3-12) go to the target.
  virtual EkBitmap* GetIcon(int32_t index);    // 3
  virtual EkBitmap* GetBitmap(int32_t index);  // 4
  // -1 = the control's own font.
  virtual EkFont* GetFont(int32_t index);        // 5
  virtual EkColor GetColor(int32_t index);       // 6
  virtual int32_t GetMetric(int32_t index);      // 7
  virtual int32_t GetStateAlpha();               // 8
  virtual int32_t ScaleX(int32_t size);          // 9
  virtual int32_t ScaleY(int32_t size);          // 10
  virtual uint8_t GetState();                    // 11
  virtual void SetState(uint8_t state);          // 12
  virtual EkRect GetClipRect();                  // 13
  virtual void SetClipRect(const EkRect& rect);  // 14
  virtual void PatBlt(int32_t left, int32_t top, int32_t right, int32_t bottom, EkBitmap& source, int32_t srcLeft,
                      int32_t srcTop, int32_t srcRight, int32_t srcBottom, int32_t alpha,
                      int32_t op);  // 15
  virtual void BitBlt(int32_t left, int32_t top, int32_t right, int32_t bottom, EkBitmap& source, int32_t sx,
                      int32_t sy, int32_t alpha, int32_t op);  // 16
  virtual void DrawAlphaMask(int32_t left, int32_t top, int32_t right, int32_t bottom, EkAlphaMask& mask, int32_t mx,
                             int32_t my, EkColor color, int32_t op);  // 17
  virtual void StretchBlt(int32_t left, int32_t top, int32_t right, int32_t bottom, EkBitmap& source, int32_t srcLeft,
                          int32_t srcTop, int32_t srcRight, int32_t srcBottom, int32_t alpha,
                          int32_t op);  // 18
  virtual void StretchBltH(int32_t left, int32_t top, int32_t right, int32_t bottom, EkBitmap& source, int32_t srcLeft,
                           int32_t srcTop, int32_t srcRight, int32_t srcBottom, int32_t alpha,
                           int32_t op);  // 19
  virtual void StretchBltV(int32_t left, int32_t top, int32_t right, int32_t bottom, EkBitmap& source, int32_t srcLeft,
                           int32_t srcTop, int32_t srcRight, int32_t srcBottom, int32_t alpha,
                           int32_t op);  // 20
  virtual void DrawBitmapFitted(const EkRect& rect, EkBitmap& source, const EkRect& srcRect, int32_t flags,
                                int32_t alpha, int32_t op);  // 21
  // The offset view always draws text with Alphablend.
  virtual void AlignedTextOut(EkFont* font, int32_t left, int32_t top, int32_t right, int32_t bottom,
                              const EkString& text, int32_t align, EkColor color, int32_t op);  // 22
  virtual void MoveTo(int32_t x, int32_t y);                                                    // 23
  virtual void LineTo(int32_t x, int32_t y, EkColor color, int32_t op);                         // 24
  virtual void MoveToF(double x, double y);                                                     // 25
  virtual void LineToF(double x, double y, EkColor color, int32_t op);                          // 26
  virtual void Rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom, EkColor color,
                         int32_t op);  // 27
  virtual void FillRectangle(int32_t left, int32_t top, int32_t right, int32_t bottom, EkColor color,
                             int32_t op);  // 28
  // direction 1 varies the colour along x, other values along y.
  virtual void FillRectangleGradient(int32_t left, int32_t top, int32_t right, int32_t bottom, EkColor color1,
                                     EkColor color2, int32_t direction, int32_t op);  // 29
  virtual void RoundRectangle(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t radius, EkColor color,
                              int32_t op);  // 30
  virtual void FillRoundRectangle(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t radius,
                                  EkColor color, int32_t op);                                  // 31
  virtual void Circle(int32_t cx, int32_t cy, int32_t radius, EkColor color, int32_t op);      // 32
  virtual void FillCircle(int32_t cx, int32_t cy, int32_t radius, EkColor color, int32_t op);  // 33
  virtual void PolyLine(const EkList<EkPoint>& points, EkColor color, int32_t op);             // 34
  virtual void FillPolygon(const EkList<EkPoint>& points, EkColor color, int32_t op);          // 35
  virtual EkColor GetPixel(int32_t x, int32_t y);                                              // 36
  virtual void SetPixel(int32_t x, int32_t y, EkColor color);                                  // 37

  int32_t TextShadowAlpha() const { return textShadowAlpha_; }

  // Placement through the slots: mode is an EkBitmapFill value (0 StretchBlt,
  // 1 StretchBltV, 2 StretchBltH, 3 PatBlt); any other throws "Invalid bitmap
  // layout flags specified for processing." (an empty source draws nothing
  // first). The layout keeps border pieces bx wide and by high at their size:
  // corners by BitBlt, edges and centre with their modes.
  void DrawBitmapFill(const EkRect& rect, EkBitmap& source, const EkRect& srcRect, uint8_t mode, int32_t alpha,
                      int32_t op);
  void DrawBitmapLayout(const EkRect& rect, EkBitmap& source, const EkRect& srcRect, int32_t bx, int32_t by,
                        uint8_t centreMode, uint8_t topBottomMode, uint8_t leftRightMode, int32_t alpha, int32_t op);
  // Two gradients meeting in the middle: colour1 -> colour2 -> colour1, split
  // across rows for direction 2, else across columns.
  void FillRectangleDoubleGradient(int32_t left, int32_t top, int32_t right, int32_t bottom, EkColor color1,
                                   EkColor color2, int32_t direction, int32_t op);

 protected:
  EkDrawer* target_ = nullptr;  // not owned
  int32_t offsetX_ = 0;
  int32_t offsetY_ = 0;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t textShadowAlpha_ = 0;  // 0..255; 0 = no shadow
};

// Restores the drawer's clip rectangle, as it was when the scope began, on
// every exit from the scope.
class EkDrawerClip {
 public:
  explicit EkDrawerClip(EkDrawer* drawer) : drawer_(drawer), saved_(drawer->GetClipRect()) {}
  ~EkDrawerClip() { drawer_->SetClipRect(saved_); }
  EkDrawerClip(const EkDrawerClip&) = delete;
  EkDrawerClip& operator=(const EkDrawerClip&) = delete;

  const EkRect& Saved() const { return saved_; }

 private:
  EkDrawer* drawer_;
  EkRect saved_;
};

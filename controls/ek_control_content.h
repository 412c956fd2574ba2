// Controls that show one shared content: EkControlContent keeps a counted
// content handle under its own lock and measures and draws the content;
// EkStatic is the plain label built on it.
//
// Lock order: the window lock first, then the content lock. Readers leave
// with their own reference, so a content stays alive while it is drawn even
// when the control replaces it meanwhile.
#pragma once

#include "controls/ek_content.h"
#include "controls/ek_control.h"
#include "core/ek_sync.h"

class EkControlContent : public EkControl {
 public:
  // Keeps a reference to content.
  EkControlContent(EkControl* parent, const EkString& id, const EkContentHandle& content);
  ~EkControlContent() override;

  // The common attributes, then the content attributes on a private copy of the content.
  void LoadFromXml(EkXmlItem& element) override;
  // For a plastic control the minimum width and height, else the content's size.
  void GetContentMinimalSize(int32_t& width, int32_t& height) override;
  // Axis 0: the height for a width; axis 1: the width for a height.
  int32_t ComputePlasticSize(int32_t axis, int32_t length) override;
  // With the highlighted flag an inverted shape-colour fill, else the base background.
  void PaintBackground(EkDrawer* drawer) override;
  // The content in the content rectangle.
  void Paint(EkDrawer* drawer) override;

  // Lets a subclass adjust a content it is given; the base does nothing.
  virtual void PrepareContent(EkContentHandle& handle);
  // A new reference to what the control shows.
  virtual EkContentHandle GetContent();
  virtual EkContentHandle* GetContentHandle();

  // Keeps a reference to handle and lets go of the old content, prepares the
  // new one and repaints; no re-arrangement.
  void SetContent(const EkContentHandle& handle) override;
  // A private copy of the content in opaque white, with 8-pixel borders when asked.
  void SetWhiteContent(bool withBorders);

 protected:
  EkContentHandle content;
  EkLock contentLock;
};

// A label: a content control of the static type that takes no focus.
class EkStatic : public EkControlContent {
 public:
  // Passes hit tests to its parent. Without keepRatio the label takes no
  // share of a layout's spare width (layout ratio x 0).
  EkStatic(EkControl* parent, const EkString& id, const EkContentHandle& content, bool keepRatio = false);
};

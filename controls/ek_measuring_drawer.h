// A drawer lent by a control's style renderer for measuring, returned when
// the scope ends; null when the control has no style or renderer.
#pragma once

#include "controls/ek_control.h"
#include "raster/ek_renderer.h"
#include "raster/ek_style.h"

class EkMeasuringDrawer {
 public:
  explicit EkMeasuringDrawer(EkControl* control) : control_(control) {
    EkStyle* style = control->GetStyle();
    renderer_ = style != nullptr ? style->GetRenderer(control) : nullptr;
    drawer_ = renderer_ != nullptr ? renderer_->CreateDrawer(control) : nullptr;
  }
  ~EkMeasuringDrawer() {
    if (drawer_ != nullptr) renderer_->DeleteDrawer(control_, drawer_);
  }
  EkMeasuringDrawer(const EkMeasuringDrawer&) = delete;
  EkMeasuringDrawer& operator=(const EkMeasuringDrawer&) = delete;

  EkDrawer* Get() const { return drawer_; }

 private:
  EkControl* control_;
  EkRenderer* renderer_ = nullptr;
  EkDrawer* drawer_ = nullptr;
};

// The paint pass of an 800 x 600 window of 200 controls (10 panels of 19
// controls each): a full repaint, and the repaint after one control was
// invalidated. The test style fills every control with the colour of its type
// (panels outlined) straight into the window's bitmap through the bitmap
// drawer; there are no per-control back buffers.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "controls/ek_window.h"
#include "raster/ek_drawer_bitmap.h"
#include "tests/support/ek_test_style.h"

namespace {

// Paints like the test style without recording its calls.
class BenchStyle : public EkTest::EkTestStyle {
 public:
  void DrawFrame(EkWindowClient* control, EkDrawer* drawer) override {
    EkSize size = control->GetEffectiveSize();
    int32_t type = control->GetControlType();
    drawer->FillRectangle(0, 0, size.width - 1, size.height - 1, typeFrameColor[type], EkColorOp::Copy);
    if (typeFrameBorder[type] > 0)
      drawer->Rectangle(0, 0, size.width - 1, size.height - 1, EkColor{0, 0, 0, 255}, EkColorOp::Copy);
  }
};

EkControl* Place(EkControl* c, int32_t x, int32_t y, int32_t w, int32_t h) {
  c->SetFlag(EkControlFlag::styleDefaultSize, false);
  c->posx = x;
  c->posy = y;
  c->sizex = w;
  c->sizey = h;
  return c;
}

struct Scene {
  Scene() : image(800, 600, false) {
    style.typeFrameBorder[kEkControlTypePanel] = 1;
    style.testRenderer.markPending = true;
    style.testRenderer.recording = false;
    style.testRenderer.target = &drawer;
    host.defaultStyle = &style;
    drawer.bitmap = &image;
    window = std::make_unique<EkWindow>(nullptr, "w", "w", 1);
    window->minClientSize = {800, 600};
    window->SetFlag(EkControlFlag::autoDetectMinimalSize, false);
    for (int32_t p = 0; p < 10; ++p) {
      EkControl* panel = Place(new EkPanel(window.get(), "", true), 4 + (p % 5) * 159, 4 + (p / 5) * 298, 155, 294);
      for (int32_t c = 0; c < 19; ++c) controls.push_back(Place(new EkControl(panel, ""), 4 + (c % 4) * 37, 4 + (c / 4) * 57, 34, 54));
    }
    window->ShowWindowTree();
    Pass();
  }

  void Pass() {
    window->CollectPaintRegion(nullptr);
    window->PaintTree();
  }

  EkTest::EkTestControlHost host;
  BenchStyle style;
  EkBitmap image;
  EkDrawerToEkBitmap drawer;
  std::unique_ptr<EkWindow> window;
  std::vector<EkControl*> controls;
};

void BM_PaintFullRepaint(benchmark::State& state) {
  Scene scene;
  for (auto _ : state) {
    scene.window->MarkAllDirty();
    scene.Pass();
    benchmark::ClobberMemory();
  }
  state.counters["renders"] = static_cast<double>(scene.style.testRenderer.renders) / static_cast<double>(state.iterations() + 1);
}

void BM_PaintOneControl(benchmark::State& state) {
  Scene scene;
  size_t next = 0;
  for (auto _ : state) {
    scene.controls[next]->Invalidate();
    next = (next + 37) % scene.controls.size();
    scene.Pass();
    benchmark::ClobberMemory();
  }
}

BENCHMARK(BM_PaintFullRepaint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PaintOneControl)->Unit(benchmark::kMicrosecond);

}  // namespace

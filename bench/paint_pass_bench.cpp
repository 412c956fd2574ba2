// The paint pass of an 800 x 600 window of 200 controls (10 panels of 19
// controls each): a full repaint, and the repaint after one control was
// invalidated. The test style fills every control with the colour of its type
// (panels outlined) straight into the window's bitmap through the bitmap
// drawer; there are no per-control back buffers.
//
// End to end, the same window on the headless window host: every control
// paints into its back buffer (outlines through the system's shapes), the
// window's back buffer is copied to its screen surface; beside it the floor,
// a memcpy of the window's bytes twice (back buffer and surface). The copy to
// the surface and a 1-px outline of 800 x 600 alone, each beside its floor.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "controls/ek_window.h"
#include "os/ek_os_gdi.h"
#include "os/ek_os_window.h"
#include "os/ek_os_window_script.h"
#include "platform/ek_module.h"
#include "raster/ek_drawer_bitmap.h"
#include "tests/support/ek_test_style.h"
#include "tests/support/ek_test_windows_host.h"
#include "window/ek_renderer_bitmap.h"
#include "window/ek_host_window_system.h"
#include "vector/ek_cpu.h"
#include "window/ek_windows.h"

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

// The 10 panels of 19 controls.
std::vector<EkControl*> FillWindow(EkControl* window) {
  std::vector<EkControl*> controls;
  for (int32_t p = 0; p < 10; ++p) {
    EkControl* panel = Place(new EkPanel(window, "", true), 4 + (p % 5) * 159, 4 + (p / 5) * 298, 155, 294);
    for (int32_t c = 0; c < 19; ++c)
      controls.push_back(Place(new EkControl(panel, ""), 4 + (c % 4) * 37, 4 + (c / 4) * 57, 34, 54));
  }
  return controls;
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
    controls = FillWindow(window.get());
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
  state.counters["renders"] =
      static_cast<double>(scene.style.testRenderer.renders) / static_cast<double>(state.iterations() + 1);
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

class BenchModule : public EkWindowsModule {
 public:
  int32_t Run() override { return 0; }
};

// The window on the window host with the windows manager, its window system
// and the back-buffer renderer drawing shapes through the system.
struct WiredScene {
  WiredScene() {
    VecCpuInit();  // as the program's entry does: the image copies take the processor's variant
    ekos::script::InstallTestHost([](const std::string&) {});
    style = new BenchStyle();  // owned by the windows manager
    style->typeFrameBorder[kEkControlTypePanel] = 1;
    EkWindows::CreateInstance(&module, style);
    windows = EkWindows::Instance();
    renderer.SetOwner(windows);
    style->backBufferRenderer = &renderer;
    host.emplace();
    window = std::make_unique<EkWindow>(nullptr, "w", "w", 1);
    window->minClientSize = {800, 600};
    window->SetFlag(EkControlFlag::autoDetectMinimalSize, false);
    FillWindow(window.get());
    window->ShowWindowTree();
    Drain();
  }
  ~WiredScene() {
    window.reset();
    host.reset();
    EkWindows::DestroyInstance(&module);
    ekos::script::ResetHost();
  }
  void Drain() {
    for (int rounds = 0; rounds < 100 && windows->GetWindowSystem()->ProcessPendingMessages() > 0; ++rounds) {
    }
  }

  BenchModule module;
  BenchStyle* style = nullptr;
  EkRenderer_EkBitmap renderer{true, true};
  EkWindows* windows = nullptr;
  std::optional<EkTest::EkInstalledWindowsHost> host;
  std::unique_ptr<EkWindow> window;
};

void BM_PaintFullRepaintToTheScreen(benchmark::State& state) {
  WiredScene scene;
  for (auto _ : state) {
    scene.window->Invalidate();
    scene.Drain();
    benchmark::ClobberMemory();
  }
}

// The floor of the full repaint: the window's bytes written twice.
void BM_PaintFloorTwoCopies(benchmark::State& state) {
  std::vector<uint32_t> from(800 * 600, 0x00102030), back(800 * 600), surface(800 * 600);
  for (auto _ : state) {
    std::memcpy(back.data(), from.data(), from.size() * 4);
    std::memcpy(surface.data(), back.data(), back.size() * 4);
    benchmark::ClobberMemory();
  }
}

// A memory context holding an 800 x 600 32-bit bitmap.
struct Dib {
  Dib() {
    dc = ekos::CreateCompatibleDC(nullptr);
    ekos::BITMAPINFO info{};
    info.bmiHeader.biWidth = 800;
    info.bmiHeader.biHeight = -600;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    bitmap = ekos::CreateDIBSection(dc, &info, 0, &bits, nullptr, 0);
    old = ekos::SelectObject(dc, bitmap);
  }
  ~Dib() {
    ekos::SelectObject(dc, old);
    ekos::DeleteObject(bitmap);
    ekos::DeleteDC(dc);
  }
  ekos::Handle dc = nullptr, bitmap = nullptr, old = nullptr;
  void* bits = nullptr;
};

void BM_CopyToTheScreen(benchmark::State& state) {
  WiredScene scene;
  ekos::Handle hwnd = scene.windows->GetWindowSystem()->GetNativeHandle(scene.window.get());
  Dib back;
  ekos::Handle screen = ekos::GetDC(hwnd);
  for (auto _ : state) {
    ekos::BitBlt(screen, 0, 0, 800, 600, back.dc, 0, 0, ekos::SRCCOPY);
    benchmark::ClobberMemory();
  }
  ekos::ReleaseDC(hwnd, screen);
}

void BM_CopyToTheScreenFloor(benchmark::State& state) {
  std::vector<uint32_t> back(800 * 600, 0x00102030), surface(800 * 600);
  for (auto _ : state) {
    for (int32_t y = 0; y < 600; ++y) std::memcpy(&surface[y * 800], &back[y * 800], 800 * 4);
    benchmark::ClobberMemory();
  }
}

void BM_OutlineThroughTheSystem(benchmark::State& state) {
  Dib target;
  ekos::Handle pen = ekos::CreatePen(ekos::PS_SOLID, 1, 0);
  ekos::Handle oldPen = ekos::SelectObject(target.dc, pen);
  ekos::Handle oldBrush = ekos::SelectObject(target.dc, ekos::GetStockObject(ekos::NULL_BRUSH));
  for (auto _ : state) {
    ekos::Rectangle(target.dc, 0, 0, 800, 600);
    benchmark::ClobberMemory();
  }
  ekos::SelectObject(target.dc, oldBrush);
  ekos::SelectObject(target.dc, oldPen);
  ekos::DeleteObject(pen);
}

// The outline's floor: its four spans, pixel by pixel.
void BM_OutlineFourSpans(benchmark::State& state) {
  std::vector<uint32_t> pixels(800 * 600);
  for (auto _ : state) {
    for (int32_t x = 0; x < 800; ++x) pixels[x] = pixels[599 * 800 + x] = 0;
    for (int32_t y = 1; y < 599; ++y) pixels[y * 800] = pixels[y * 800 + 799] = 0;
    benchmark::ClobberMemory();
  }
}

BENCHMARK(BM_PaintFullRepaint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PaintOneControl)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PaintFullRepaintToTheScreen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PaintFloorTwoCopies)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CopyToTheScreen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CopyToTheScreenFloor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OutlineThroughTheSystem)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OutlineFourSpans)->Unit(benchmark::kMicrosecond);

}  // namespace

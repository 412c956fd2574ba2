// A full repaint of an 800 x 600 window of 40 standard controls (buttons,
// check boxes and a radio group, trackers, rotators, progress bars, scroll
// bars, a tab set, panels, an edit, a list box, a splitter) through the
// textured style with the built-in skin, its back-buffer renderer and the
// headless window surface; and the repaint after one button's hover change.
// Beside them the pixman baseline of the same pixel work: fill the 800 x 600
// surface, then per control rectangle one OVER composite from a premultiplied
// a8r8g8b8 source of its size and one SRC copy of it. Run pinned, e.g.
//   taskset -c 2 build/bench/bench_style_paint_bench --benchmark_repetitions=9
//     --benchmark_report_aggregates_only=true
// and compare the medians (goal: the full repaint at most 4x the baseline).
#include "controls/ek_window.h"
#include "core/ek_startup.h"
#include "os/ek_os_window_script.h"
#include "platform/ek_module.h"
#include "raster/ek_window_system.h"
#include "streams/ek_streams_startup.h"
#include "styles/ek_textured_style.h"
#include "tests/support/ek_test_place.h"
#include "tests/support/ek_test_windows_host.h"
#include "values/ek_value_number.h"
#include "vector/ek_cpu.h"
#include "widgets/ek_button.h"
#include "widgets/ek_edit.h"
#include "widgets/ek_progress.h"
#include "widgets/ek_scroll_bar.h"
#include "widgets/ek_splitter.h"
#include "widgets/ek_tab_set.h"
#include "widgets/ek_value_controls.h"
#include "widgets/ek_widgets_xml.h"
#include "widgets/lists/ek_list_box.h"
#include "window/ek_windows.h"

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

EkStartupGlobals g_startup(EkWidgetsStartupSteps());

class BenchProgram : public EkWindowsModule {
 public:
  int32_t Run() override { return 0; }
  EkObject* CreateStyle(const EkString& name) override { return name == "Default" ? new EkTexturedStyle : nullptr; }
};

// The program's module with the built-in skin compiled in, made once.
EkWindowsModule& Program() {
  static EkWindowsModule* module = [] {
    EkBuiltinResourcesStartupStep().start();
    EkSetModuleFactory([]() -> EkModule* { return new BenchProgram; });
    EkCreateModuleInstance();
    auto* made = static_cast<EkWindowsModule*>(EkCurrentModule());
    made->Initialize();
    if (!made->resources.Has("ekstyle")) std::abort();
    return made;
  }();
  return *module;
}

// T at (x, y) of size w x h.
template <class T, class... Args>
T* Place(EkControl* parent, int32_t x, int32_t y, int32_t w, int32_t h, Args... args) {
  return EkTest::Place<T>(parent, "", EkRect{x, y, x + w - 1, y + h - 1}, args...);
}

EkValue* Value(int32_t v) { return new EkValueInt(EkValueRef<int>(v), 0, 10); }

struct Scene {
  Scene() {
    VecCpuInit();
    ekos::script::InstallTestHost([](const std::string&) {});
    EkWindows::CreateInstance(&Program(), nullptr);
    windows = EkWindows::Instance();
    host.emplace();
    window = std::make_unique<EkWindow>(nullptr, "w", "w", 1);
    window->captionType = 0;
    window->minClientSize = {800, 600};
    window->SetFlag(EkControlFlag::autoDetectMinimalSize, false);
    window->SetFlag(EkControlFlag::autoSaveState, false);
    EkControl* w = window.get();
    for (int32_t i = 0; i < 8; ++i)
      buttons.push_back(Place<EkButton>(w, 10 + i * 95, 10, 90, 26, EkContentHandle::FromText("Button")));
    for (int32_t i = 0; i < 4; ++i)
      Place<EkCheckBox>(w, 10 + i * 120, 50, 110, 22, EkContentHandle::FromText("Check"),
                        EkValueBinding<uint8_t>(i % 3));
    for (int32_t i = 0; i < 3; ++i)
      group.Add(Place<EkCheckBox>(w, 500 + i * 95, 50, 90, 22, EkContentHandle::FromText("Radio")));
    for (int32_t i = 0; i < 4; ++i) Place<EkTracker>(w, 10 + i * 195, 90, 185, 22, Value(2 * i), true);
    for (int32_t i = 0; i < 3; ++i) Place<EkRotator>(w, 10 + i * 60, 130, 50, 50, Value(5 * i / 2), true);
    for (int32_t i = 0; i < 3; ++i) {
      auto* bar = Place<EkProgressBar>(w, 200 + i * 195, 140, 185, 20, 0.0, 1.0);
      bar->SetPosition(0.5 * i);
    }
    Place<EkScrollBar>(w, 10, 570, 760, 18, EkScrollBar::Horizontal, 0, 100, 30, 20);
    Place<EkScrollBar>(w, 775, 200, 18, 360, EkScrollBar::Vertical, 0, 100, 30, 20);
    auto* tabs = Place<EkTabSet>(w, 10, 200, 370, 26, true);
    for (const char* text : {"One", "Two", "Three"}) tabs->AddTab(EkContentHandle::FromText(text), nullptr);
    for (int32_t i = 0; i < 4; ++i) Place<EkPanel>(w, 10 + (i % 2) * 185, 240 + (i / 2) * 150, 180, 140, true);
    Place<EkEdit>(w, 400, 200, 360, 26, EkString("Edit"));
    Place<EkListBox>(w, 400, 240, 360, 150);
    Place<EkSplitter>(w, 400, 400, 360, 160, true);
    window->ShowWindowTree();
    Drain();
  }
  ~Scene() {
    window.reset();
    host.reset();
    EkWindows::DestroyInstance(&Program());
    ekos::script::ResetHost();
  }
  void Drain() {
    for (int rounds = 0; rounds < 100 && windows->GetWindowSystem()->ProcessPendingMessages() > 0; ++rounds) {
    }
  }

  EkWindows* windows = nullptr;
  std::optional<EkTest::EkInstalledWindowsHost> host;
  std::unique_ptr<EkWindow> window;
  std::vector<EkButton*> buttons;
  EkButtonGroup group;
};

void BM_StylePaintFullRepaint(benchmark::State& state) {
  Scene scene;
  for (auto _ : state) {
    scene.window->Invalidate();
    scene.window->UpdateWindowNow();
    scene.Drain();
    benchmark::ClobberMemory();
  }
  state.counters["controls"] = static_cast<double>(scene.window->children.Count());
}
BENCHMARK(BM_StylePaintFullRepaint)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_StylePaintHoverChange(benchmark::State& state) {
  Scene scene;
  EkButton* button = scene.buttons[3];
  bool hovered = false;
  for (auto _ : state) {
    hovered = !hovered;
    button->SetFlag(EkControlFlag::hovered, hovered);
    button->Invalidate();
    scene.window->UpdateWindowNow();
    scene.Drain();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_StylePaintHoverChange)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The control rectangles of the scene, in window coordinates.
const std::vector<EkRect>& SceneRects() {
  static const std::vector<EkRect> rects = [] {
    Scene scene;
    std::vector<EkRect> made;
    for (EkControl* c : scene.window->children) {
      const EkPoint at = c->GetAbsolutePosition();
      const EkSize size = c->GetEffectiveSize();
      made.push_back({at.x, at.y, at.x + size.width - 1, at.y + size.height - 1});
    }
    return made;
  }();
  return rects;
}

void BM_StylePaintPixmanBaseline(benchmark::State& state) {
  const std::vector<EkRect>& rects = SceneRects();
  std::vector<uint32_t> surfaceBits(800 * 600);
  pixman_image_t* surface = pixman_image_create_bits(PIXMAN_a8r8g8b8, 800, 600, surfaceBits.data(), 800 * 4);
  // A premultiplied source of every rectangle's size: half-transparent grey.
  std::vector<std::vector<uint32_t>> sourceBits;
  std::vector<pixman_image_t*> sources;
  for (const EkRect& r : rects) {
    const int32_t w = r.right - r.left + 1, h = r.bottom - r.top + 1;
    sourceBits.emplace_back(static_cast<size_t>(w) * h, 0x80404040u);
    sources.push_back(pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, sourceBits.back().data(), w * 4));
  }
  const pixman_color_t background{0xE000, 0xE400, 0xEC00, 0xFFFF};
  const pixman_box32_t whole{0, 0, 800, 600};
  for (auto _ : state) {
    pixman_image_fill_boxes(PIXMAN_OP_SRC, surface, &background, 1, &whole);
    for (size_t i = 0; i < rects.size(); ++i) {
      const EkRect& r = rects[i];
      const int32_t w = r.right - r.left + 1, h = r.bottom - r.top + 1;
      pixman_image_composite32(PIXMAN_OP_OVER, sources[i], nullptr, surface, 0, 0, 0, 0, r.left, r.top, w, h);
      pixman_image_composite32(PIXMAN_OP_SRC, sources[i], nullptr, surface, 0, 0, 0, 0, r.left, r.top, w, h);
    }
    benchmark::ClobberMemory();
  }
  for (pixman_image_t* source : sources) pixman_image_unref(source);
  pixman_image_unref(surface);
  state.counters["rects"] = static_cast<double>(rects.size());
}
BENCHMARK(BM_StylePaintPixmanBaseline)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

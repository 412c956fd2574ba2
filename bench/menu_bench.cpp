// Menus of 1,000 and 100,000 single-line items in a work area of 800 x 600:
// measuring (ComputeSize, items processed = items measured) and one Down or
// Up key with the repaint of the menu it causes (items processed = keys).
// Compare the time per item between the sizes: measuring grows with the
// items, a key step should not. Run pinned to one core
// (taskset -c 2 bench/bench_menu_bench).
#include <benchmark/benchmark.h>

#include "core/ek_enum_tables.h"
#include "tests/common/ek_fixed_style_drawer.h"
#include "tests/common/ek_font_double.h"
#include "tests/support/ek_test_place.h"
#include "tests/support/ek_test_style.h"
#include "widgets/ek_key_codes.h"
#include "widgets/menus/ek_menu.h"

#include <cstdint>
#include <memory>

namespace {

// Paints like the test style without recording its calls.
class BenchStyle : public EkTest::EkTestStyle {
 public:
  void DrawFrame(EkWindowClient*, EkDrawer*) override {}
  void DrawSelector(EkWindowClient*, EkDrawer* drawer, const EkRect& r, uint8_t, bool isCurrent) override {
    if (isCurrent)
      drawer->FillRectangle(r.left, r.top, r.right, r.bottom, EkColor{0xC0, 0x60, 0x20, 255}, EkColorOp::Copy);
  }
};

// Texts of one length at every size, so that rows cost the same.
EkString ItemText(int32_t i) { return EkString("Item ") + EkString::FromInt32(i, 10, 6, u'0'); }

struct Scene {
  explicit Scene(int32_t n) {
    style.testRenderer.recording = false;
    style.testRenderer.drawer = &measure;
    style.metrics[EkStdSize::DefaultListBoxItemHeight] = 20;
    host.defaultStyle = &style;
    host.windowSystem.monitors = {{{0, 0, 799, 599}, {0, 0, 799, 599}}};
    measure.fonts.fill(&font);
    menu = std::make_unique<EkMenu>(nullptr, "menu");
    for (int32_t i = 0; i < n; ++i) menu->AddItemValue(new EkMenuItem(EkContentHandle::FromText(ItemText(i), 0x18), i));
    menu->Show(nullptr);
    canvas = std::make_unique<EkTest::EkFixedStyleDrawer>(menu->sizex, menu->sizey);
    canvas->fonts.fill(&font);
  }

  EkTest::EkTestControlHost host;
  BenchStyle style;
  EkTest::EkFontDouble font{6, 14};
  EkTest::EkFixedStyleDrawer measure{1, 1};
  std::unique_ptr<EkMenu> menu;
  std::unique_ptr<EkTest::EkFixedStyleDrawer> canvas;
};

void BM_Measure(benchmark::State& state) {
  Scene scene(static_cast<int32_t>(state.range(0)));
  for (auto _ : state) scene.menu->ComputeSize();
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Down and Up in turn from the middle, each followed by the menu's paint and
// the posted selection change (which finds no sub-menu to open).
void BM_KeyStepAndRepaint(benchmark::State& state) {
  Scene scene(static_cast<int32_t>(state.range(0)));
  EkMenu& menu = *scene.menu;
  menu.SetSelectedItem(menu.GetItemCount() / 2, false);
  const EkSystemEvent down = EkTest::MakeEvent(EkSystemEvent::KeyDown, 0, 0, EkKey::Down);
  const EkSystemEvent up = EkTest::MakeEvent(EkSystemEvent::KeyDown, 0, 0, EkKey::Up);
  bool goDown = true;
  for (auto _ : state) {
    menu.OnEvent(goDown ? down : up);
    goDown = !goDown;
    menu.Paint(scene.canvas.get());
    scene.host.queue.ProcessEvents();
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_Measure)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeyStepAndRepaint)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace

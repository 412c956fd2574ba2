// List boxes of 1,000 and 100,000 text items in a client of 100 x 400 with
// rows of 20 pixels: a page down plus the paint of the visible rows (fixed
// and content heights) beside a baseline that draws the same rows' contents
// straight onto the drawer; a key step in a single- and a multi-selection
// list; loading the items from XML and loading a state with every item
// checked. Items processed are painted rows, key steps or items; compare the
// time per item between the two sizes. Run pinned to one core
// (taskset -c 2 bench/bench_list_box_bench).
#include <benchmark/benchmark.h>

#include "core/ek_enum_tables.h"
#include "streams/ek_xml_item.h"
#include "tests/common/ek_fixed_style_drawer.h"
#include "tests/common/ek_font_double.h"
#include "tests/support/ek_test_place.h"
#include "tests/support/ek_test_style.h"
#include "widgets/lists/ek_list_box.h"

#include <cstdint>
#include <memory>
#include <string>

namespace {

constexpr int32_t kClientWidth = 100;
constexpr int32_t kClientHeight = 400;

// Paints like the test style without recording its calls.
class BenchStyle : public EkTest::EkTestStyle {
 public:
  void DrawFrame(EkWindowClient*, EkDrawer*) override {}
  void DrawSelector(EkWindowClient*, EkDrawer* drawer, const EkRect& r, uint8_t itemFlags, bool isCurrent) override {
    if ((itemFlags & EkListItemFlags::Selected) != 0)
      drawer->FillRectangle(r.left, r.top, r.right, r.bottom, EkColor{0xC0, 0x60, 0x20, 255}, EkColorOp::Copy);
    if (isCurrent) drawer->Rectangle(r.left, r.top, r.right, r.bottom, EkColor{0x20, 0x20, 0xD0, 255}, EkColorOp::Copy);
  }
  void DrawItemCheckBox(EkWindowClient*, EkDrawer* drawer, uint8_t, const EkRect& r) override {
    drawer->Rectangle(r.left, r.top, r.right, r.bottom, EkColor{0, 0, 0, 255}, EkColorOp::Copy);
  }
};

// Texts of one length at every size, so that rows cost the same to draw.
EkString ItemText(int32_t i) { return EkString("Item ") + EkString::FromInt32(i, 10, 6, u'0'); }

struct Scene {
  explicit Scene(int32_t n, bool variable = false, uint8_t listFlags = 0) {
    style.testRenderer.recording = false;
    style.testRenderer.drawer = &measure;
    style.metrics[EkStdSize::DefaultListBoxItemHeight] = 20;
    style.metrics[EkStdSize::ListBoxItemCheckBoxSize] = 8;
    style.typeDefaultSize[EkControlType::VScrollBar] = {10, 10};
    host.defaultStyle = &style;
    measure.fonts.fill(&font);
    canvas.fonts.fill(&font);
    canvas.colors[EkStdColor::Text] = EkColor{0x10, 0x10, 0x10, 255};
    list = std::make_unique<EkListBox>(nullptr, "list");
    list->ListFlags() |= listFlags;
    if (variable) list->SetItemHeight(0);
    list->sizex = kClientWidth + 10;
    list->sizey = kClientHeight;
    list->UpdateGeometry();
    auto* items = list->EnsureItems();
    for (int32_t i = 0; i < n; ++i) items->Add(new EkListBoxItem(EkContentHandle::FromText(ItemText(i), 0x18)));
    list->Refresh();
  }

  EkTest::EkTestControlHost host;
  BenchStyle style;
  EkTest::EkFontDouble font{6, 20};
  EkTest::EkFixedStyleDrawer measure{1, 1};
  EkTest::EkFixedStyleDrawer canvas{kClientWidth, kClientHeight};
  std::unique_ptr<EkListBox> list;
};

// Pages back and forth around the middle, so both sizes paint the same rows.
void ScrollAndPaint(benchmark::State& state, bool variable) {
  Scene scene(static_cast<int32_t>(state.range(0)), variable);
  EkListBox& list = *scene.list;
  const int32_t middle = list.GetItemCount() / 2;
  list.SetTopItem(middle);
  int64_t rows = 0;
  bool down = true;
  for (auto _ : state) {
    list.SetTopItem(list.topItem + (down ? list.fullyVisibleCount : -list.fullyVisibleCount));
    down = !down;
    list.Paint(&scene.canvas);
    rows += list.visibleCount;
  }
  state.SetItemsProcessed(rows);
}

void BM_ScrollPaintFixed(benchmark::State& state) { ScrollAndPaint(state, false); }
void BM_ScrollPaintVariable(benchmark::State& state) { ScrollAndPaint(state, true); }

// The same rows' contents drawn straight onto the drawer at fixed places.
void BM_PaintBaseline(benchmark::State& state) {
  Scene scene(static_cast<int32_t>(state.range(0)));
  EkListBox& list = *scene.list;
  const int32_t top = list.GetItemCount() / 2;
  const int32_t visible = list.visibleCount;
  int64_t rows = 0;
  for (auto _ : state) {
    for (int32_t k = 0; k < visible; ++k) {
      const EkContentHandle& content = list.GetItemAt(top + k)->content;
      content.Draw(&scene.canvas, EkRect{2, k * 20, kClientWidth - 3, k * 20 + 19});
    }
    rows += visible;
  }
  state.SetItemsProcessed(rows);
}

void BM_PaintOnly(benchmark::State& state) {
  Scene scene(static_cast<int32_t>(state.range(0)));
  scene.list->SetTopItem(scene.list->GetItemCount() / 2);
  int64_t rows = 0;
  for (auto _ : state) {
    scene.list->Paint(&scene.canvas);
    rows += scene.list->visibleCount;
  }
  state.SetItemsProcessed(rows);
}

// Down and Up in turn from the middle; a multi-selection step also clears
// the other selections.
void KeySteps(benchmark::State& state, uint8_t listFlags) {
  Scene scene(static_cast<int32_t>(state.range(0)), false, listFlags);
  EkListBox& list = *scene.list;
  list.SetSelectedItem(list.GetItemCount() / 2, false);
  EkSystemEvent down = EkTest::MakeEvent(EkSystemEvent::KeyDown, 0, 0, 40);
  EkSystemEvent up = EkTest::MakeEvent(EkSystemEvent::KeyDown, 0, 0, 38);
  bool goDown = true;
  for (auto _ : state) {
    list.OnEvent(goDown ? down : up);
    goDown = !goDown;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_KeyStepSingle(benchmark::State& state) { KeySteps(state, 0); }
void BM_KeyStepMulti(benchmark::State& state) { KeySteps(state, EkListBoxOfItems::MultiSelection); }

void BM_LoadXml(benchmark::State& state) {
  const auto n = static_cast<int32_t>(state.range(0));
  Scene scene(0);
  EkXmlItem element(nullptr, "listbox");
  element.SetAttribute("itemchecks", "1");
  for (int32_t i = 0; i < n; ++i) {
    auto* item = new EkXmlItem(&element, "item");
    item->SetAttribute("text", ItemText(i));
    item->SetAttribute("check", "1");
  }
  for (auto _ : state) {
    EkListBox list(nullptr, "list");
    list.sizex = kClientWidth + 10;
    list.sizey = kClientHeight;
    list.UpdateGeometry();
    list.LoadFromXml(element);
    benchmark::DoNotOptimize(list.GetItemCount());
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_LoadStateAllChecked(benchmark::State& state) {
  const auto n = static_cast<int32_t>(state.range(0));
  Scene scene(n, false, EkListBoxOfItems::ItemChecks);
  EkXmlItem element(nullptr, "ControlState");
  for (int32_t i = 0; i < n; ++i) {
    auto* item = new EkXmlItem(&element, "item");
    item->SetAttribute("id", ItemText(i));
    item->SetAttribute("check", "1");
  }
  for (auto _ : state) scene.list->LoadState(element);
  state.SetItemsProcessed(state.iterations() * n);
}

BENCHMARK(BM_ScrollPaintFixed)->Arg(1000)->Arg(100000);
BENCHMARK(BM_ScrollPaintVariable)->Arg(1000)->Arg(100000);
BENCHMARK(BM_PaintBaseline)->Arg(1000)->Arg(100000);
BENCHMARK(BM_PaintOnly)->Arg(100000);
BENCHMARK(BM_KeyStepSingle)->Arg(1000)->Arg(100000);
BENCHMARK(BM_KeyStepMulti)->Arg(1000)->Arg(100000);
BENCHMARK(BM_LoadXml)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadStateAllChecked)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

// Rich-text layout and drawing of a 100 KB document of paragraphs, font and
// colour runs and tables: its height at 600 pixels, and drawing it into an
// 800 x 600 bitmap (each draw lays the document out again, as painting does).
// Glyphs come from a fixed-advance font double, so the figures are those of the
// layout and drawing code, not of a font rasteriser.
//   taskset -c 3 bench_stml_layout_bench --benchmark_repetitions=5
#include "controls/ek_stml.h"
#include "platform/ek_bitmap.h"
#include "raster/ek_drawer_bitmap.h"
#include "tests/common/ek_font_double.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

class BenchDrawer : public EkDrawerToEkBitmap {
 public:
  BenchDrawer() : normal_(7, 13), bold_(8, 13), large_(10, 18), icon_(16, 16, true) {
    target.CreateSystemBitmap(800, 600, true);
    bitmap = &target;
  }
  EkBitmap* GetIcon(int32_t) override { return &icon_; }
  EkBitmap* GetBitmap(int32_t) override { return &icon_; }
  EkFont* GetFont(int32_t index) override { return index == 1 ? &bold_ : index >= 4 ? &large_ : &normal_; }
  EkColor GetColor(int32_t index) override { return EkColor{static_cast<uint8_t>(index * 30), 0x40, 0x20, 0xFF}; }
  int32_t GetMetric(int32_t) override { return 4; }
  int32_t GetStateAlpha() override { return 255; }
  int32_t ScaleX(int32_t size) override { return size; }
  int32_t ScaleY(int32_t size) override { return size; }
  uint8_t GetState() override { return 1; }
  void SetState(uint8_t) override {}

  EkBitmap target;

 private:
  EkTest::EkFontDouble normal_, bold_, large_;
  EkBitmap icon_;
};

std::string MakeDocument(size_t bytes) {
  std::string s;
  int n = 0;
  while (s.size() < bytes) {
    s += "<p>Paragraph " + std::to_string(n) +
         " with <b>bold words</b>, <i>italic ones</i> and <cred>coloured</cred> text that wraps over several "
         "lines at the usual window widths, followed by <ci>highlighted</ci> runs and more plain text.</p>";
    if (n % 4 == 0)
      s += "<tr padding=2 border=1><td width=30%><b>Name</b> " + std::to_string(n) +
           "</td><td>A cell of text that wraps inside its share of the row.</td><td autosize=1>right</td></tr>";
    if (n % 6 == 0) s += "<li>A bulleted item with a <s>small</s> remark<hline>";
    ++n;
  }
  return s;
}

EkSTML& Document() {
  static EkSTML doc;
  static bool parsed = false;
  if (!parsed) {
    doc.Parse(EkString::FromUtf8(MakeDocument(100 * 1024)));
    parsed = true;
  }
  return doc;
}

void BM_HeightForWidth600(benchmark::State& state) {
  BenchDrawer drawer;
  EkSTML& doc = Document();
  int32_t used = 0;
  for (auto _ : state) benchmark::DoNotOptimize(doc.HeightForWidth(&drawer, 600, &used, 0));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 100 * 1024);
}
BENCHMARK(BM_HeightForWidth600)->Unit(benchmark::kMillisecond);

void BM_Draw800x600(benchmark::State& state) {
  BenchDrawer drawer;
  EkSTML& doc = Document();
  for (auto _ : state) {
    doc.DrawInRect(&drawer, 0, 0, 799, 599, false, 0, EkColor{});
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Draw800x600)->Unit(benchmark::kMillisecond);

}  // namespace

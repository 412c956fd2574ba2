// Rich-text layout and drawing of a 100 KB document of paragraphs, font and
// colour runs and tables: its height at 600 pixels, and drawing it into an
// 800 x 600 bitmap (each draw lays the document out again, as painting does).
// Glyphs come from a fixed-advance font double, so the figures are those of the
// layout and drawing code, not of a font rasteriser.
//   taskset -c 3 bench_stml_layout_bench --benchmark_repetitions=5
#include "controls/ek_stml.h"
#include "tests/common/ek_fixed_style_drawer.h"
#include "tests/common/ek_font_double.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

struct BenchDrawer : EkTest::EkFixedStyleDrawer {
  BenchDrawer() : EkFixedStyleDrawer(800, 600), normal(7, 13), bold(8, 13), large(10, 18), icon(16, 16, true) {
    for (int32_t i = 0; i < 8; ++i) {
      fonts[i] = i == 1 ? &bold : i >= 4 ? &large : &normal;
      colors[i] = EkColor{static_cast<uint8_t>(i * 30), 0x40, 0x20, 0xFF};
      bitmaps[i] = &icon;
    }
    icons.fill(&icon);
    metrics.fill(4);
  }
  EkTest::EkFontDouble normal, bold, large;
  EkBitmap icon;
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

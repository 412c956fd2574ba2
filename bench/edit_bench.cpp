// The edit: laying out 64 KiB of wrapped text in a multi-line edit 400 pixels
// wide, beside a plain walk of EkFont::WordBreak over the same text (the
// floor: the font's own work); painting a single-line edit with the caret at
// the end of 1 KiB and of 8 MiB of text, whose times should be alike. Run
// pinned to one core (taskset -c 2 bench/bench_edit_bench).
#include <benchmark/benchmark.h>

#include "controls/ek_window.h"
#include "core/ek_enum_tables.h"
#include "tests/common/ek_fixed_style_drawer.h"
#include "tests/common/ek_font_double.h"
#include "tests/support/ek_test_place.h"
#include "tests/support/ek_test_style.h"
#include "widgets/ek_edit.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>

namespace {

constexpr int32_t kWidth = 400;

// Words of 2 to 9 letters, a line feed now and then.
EkString WordText(int32_t length) {
  std::mt19937 random(7);
  EkString text;
  text.Reserve(length);
  while (text.Length() < length) {
    int32_t word = 2 + static_cast<int32_t>(random() % 8);
    text.Append(u'w', std::min(word, length - text.Length()));
    if (text.Length() < length) text.Append(random() % 16 == 0 ? u'\n' : u' ');
  }
  return text;
}

struct Fixture {
  explicit Fixture(bool multiLine, const EkString& text) {
    host.style.fonts[0] = &font;
    host.style.colors[EkStdColor::Text] = EkColor{0, 0, 0, 255};
    host.style.testRenderer.recording = false;
    window = EkTest::MakeTestWindow("w", kWidth + 20, 300);
    edit = EkTest::Place<EkEdit>(window.get(), "edit", {0, 0, kWidth - 1, 199}, EkString());
    edit->SetMultiLine(multiLine);
    window->ShowWindowTree();
    edit->SetText(text);
  }
  EkTest::EkTestControlHost host;
  EkTest::EkFontDouble font{7, 12};
  std::unique_ptr<EkWindow> window;
  EkEdit* edit = nullptr;
};

void BM_UpdateTextLayout(benchmark::State& state) {
  Fixture f(true, WordText(64 << 10));
  int32_t width = f.edit->GetTextArea().right - f.edit->GetTextArea().left + 1;
  for (auto _ : state) {
    f.edit->UpdateTextLayout();
    benchmark::DoNotOptimize(f.edit->lines.Count());
  }
  state.counters["lines"] = f.edit->lines.Count();
  state.counters["width"] = width;
  state.SetBytesProcessed(state.iterations() * (64 << 10));
}

// The same breaks straight from the font, each line handed a window of the text.
void BM_WordBreakWalk(benchmark::State& state) {
  Fixture f(true, WordText(64 << 10));
  const EkString text = f.edit->text;
  const int32_t width = f.edit->GetTextArea().right - f.edit->GetTextArea().left + 1;
  for (auto _ : state) {
    int32_t lines = 0;
    for (int32_t start = 0; start < text.Length(); ++lines) {
      EkString part = text.Mid(start, std::min(128, text.Length() - start));
      start += std::max(f.font.WordBreak(part, width, nullptr), 1);
    }
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(state.iterations() * (64 << 10));
}

void BM_PaintSingleLineCaretAtEnd(benchmark::State& state) {
  EkString text;
  text.Append(u'x', static_cast<int32_t>(state.range(0)));
  Fixture f(false, text);
  f.edit->SetCursorPosition(text.Length());
  f.edit->caretShown = true;
  EkTest::EkFixedStyleDrawer canvas(kWidth, 200);
  for (auto _ : state) f.edit->Paint(&canvas);
}

}  // namespace

BENCHMARK(BM_UpdateTextLayout)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WordBreakWalk)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PaintSingleLineCaretAtEnd)->Arg(1 << 10)->Arg(8 << 20)->Unit(benchmark::kMicrosecond);

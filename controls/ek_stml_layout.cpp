// Layout and drawing of the rich-text items other than paragraphs: containers
// and the document's entry points, item backgrounds, table rows and cells, and
// the drawn objects.
#include "controls/ek_stml.h"
#include "controls/ek_stml_draw.h"
#include "core/ek_enum_tables.h"
#include "platform/ek_bitmap.h"
#include "raster/ek_drawer.h"
#include "raster/ek_pixel_op.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>

// ---- colours ---------------------------------------------------------------

EkColor EkSTMLInvertRGB(EkColor c) {
  c.r = static_cast<uint8_t>(255 - c.r);
  c.g = static_cast<uint8_t>(255 - c.g);
  c.b = static_cast<uint8_t>(255 - c.b);
  return c;
}

// Takes the colour through HSV so that only the brightness flips. A colour of full value comes out
// black, so inverting twice does not restore every colour. The alpha is put back at the end,
// whatever the conversion does with it.
EkColor EkSTMLInvertValue(EkColor c) {
  uint8_t h, s, v;
  c.ToHSV(h, s, v);
  EkColor out = c;
  HsvToRgb(out, h, s, static_cast<uint8_t>(255 - v));
  out.a = c.a;
  return out;
}

// The + 1 makes a colour alpha of 255 neutral: 200 * 256 >> 8 is 200 again, while a colour alpha
// of 0 gives 0 for every input. Clamping first keeps the result within a byte.
uint8_t EkSTMLScaleAlpha(int32_t alpha, uint8_t colorAlpha) {
  return static_cast<uint8_t>((std::clamp(alpha, 0, 255) * (colorAlpha + 1)) >> 8);
}

void EkSTMLDoubleGradient(EkDrawer* drawer, int32_t x0, int32_t y0, int32_t x1, int32_t y1, EkColor color) {
  // The largest channel is the HSV value. Scaling all three channels by m2 / m moves the value by
  // 16 and keeps hue and saturation, up to rounding: (200, 100, 50) has m 200 and m2 184, and
  // becomes (184, 92, 46).
  int32_t m = std::max({color.r, color.g, color.b});
  int32_t m2 = m >= 128 ? m - 16 : m + 16;
  EkColor second = color;
  // Black has no channel ratios to keep and would divide by zero, so its second shade is the grey
  // (16, 16, 16).
  if (m == 0) {
    second.r = second.g = second.b = static_cast<uint8_t>(m2);
  } else {
    second.r = static_cast<uint8_t>(color.r * m2 / m);
    second.g = static_cast<uint8_t>(color.g * m2 / m);
    second.b = static_cast<uint8_t>(color.b * m2 / m);
  }
  // Top half from the colour to the second, bottom half back.
  int32_t mid = static_cast<int32_t>((int64_t{y0} + y1) / 2);
  // Both halves are inclusive and share no row, so nothing is blended twice: rows 10 to 19 split
  // into 10 to 14 and 15 to 19. The second colour began as a copy, so the alpha is the same
  // throughout.
  drawer->FillRectangleGradient(x0, y0, x1, mid, color, second, 2, EkColorOp::Alphablend);
  drawer->FillRectangleGradient(x0, mid + 1, x1, y1, second, color, 2, EkColorOp::Alphablend);
}

// ---- item background -------------------------------------------------------

bool EkSTMLItem::DrawBackground(EkSTMLContext& ctx, int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool inverted,
                                int32_t border, int32_t borderAlpha) {
  EkDrawer* d = ctx.drawer;
  EkColor text = d->GetColor(EkStdColor::Text);
  EkColor shade = inverted ? EkSTMLInvertRGB(text) : text;
  // An inverted block replaces both border and fill, hence the early return. The result is the
  // opposite of the incoming state, so an inverted block inside another one gives its content the
  // normal colours again.
  if (invert != 0) {
    // With a first argument of 255 the scaling gives back text.a exactly, so the block is as
    // opaque as the text colour.
    shade.a = EkSTMLScaleAlpha(255, text.a);
    EkSTMLDoubleGradient(d, x0, y0, x1, y1, shade);
    return !inverted;
  }
  if (border > 0) {
    EkColor c = shade;
    c.a = EkSTMLScaleAlpha(borderAlpha, text.a);
    // One outline per pixel of border, each one pixel further in. The corners are moved for good,
    // so the fill below covers only the inside of the border. The loop ends early when the border
    // uses up the rectangle.
    for (int32_t i = 0; i < border && x0 <= x1 && y0 <= y1; ++i) {
      d->Rectangle(x0, y0, x1, y1, c, EkColorOp::Alphablend);
      ++x0, ++y0, --x1, --y1;
    }
  }
  // A fill in the text colour takes precedence over the item's own fill colour. The own colour
  // keeps its alpha and, when inverted, its hue; the text shade is inverted channel by channel
  // instead.
  if (fillAlpha > 0) {
    EkColor c = shade;
    c.a = EkSTMLScaleAlpha(fillAlpha, text.a);
    EkSTMLDoubleGradient(d, x0, y0, x1, y1, c);
  } else if (fill.a != 0) {
    EkSTMLDoubleGradient(d, x0, y0, x1, y1, inverted ? EkSTMLInvertValue(fill) : fill);
  }
  return inverted;
}

// ---- containers and the document ---------------------------------------------

namespace {

// Children one below the other, each in its laid-out height; those that start
// below the rectangle are not drawn.
void DrawChildren(EkList<EkSTMLItem, 2>& items, EkSTMLContext& ctx, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                  bool inverted) {
  // Kept in 64 bits because the heights of many children can add up to more than an int32_t holds.
  int64_t y = y0;
  for (EkSTMLItem* child : items) {
    // The height comes from the last Layout, so a layout must precede drawing. Reading it through
    // EkSTMLItem matters for objects, whose own height setting hides this field. The bottom is not
    // cut to y1: a child that starts inside the rectangle gets its full height.
    int64_t bottom = y + child->height - 1;
    if (y > y1) break;
    child->Draw(ctx, x0, static_cast<int32_t>(y), x1, static_cast<int32_t>(std::min<int64_t>(bottom, INT32_MAX)),
                inverted);
    y += child->height;
  }
}

// Adds nothing itself: it brings a 64-bit result into 0 to INT32_MAX, so negative extents become 0
// and huge ones stop at the limit.
int32_t SaturatedSum(int64_t value) { return static_cast<int32_t>(std::clamp<int64_t>(value, 0, INT32_MAX)); }

}  // namespace

// Each child is offered the height its predecessors left. With 100 available and children of 30,
// 50 and 40, they are offered 100, 70 and 20. The container's own height is then capped at 100,
// while the children keep their full heights.
int32_t EkSTMLContainer::Layout(EkSTMLContext& ctx, int32_t width, int32_t availableHeight) {
  int64_t sum = 0;
  for (EkSTMLItem* child : items) sum += child->Layout(ctx, width, SaturatedSum(int64_t{availableHeight} - sum));
  height = SaturatedSum(std::min<int64_t>(sum, availableHeight));
  return height;
}

// Unlike Layout, this does not cap the sum at an available height, so callers learn the full need.
// The used width is that of the widest child.
int32_t EkSTMLContainer::Measure(EkSTMLContext& ctx, int32_t width, int32_t& usedWidth) {
  int64_t sum = 0;
  usedWidth = 0;
  for (EkSTMLItem* child : items) {
    int32_t used = 0;
    sum += child->Measure(ctx, width, used);
    usedWidth = std::max(usedWidth, used);
  }
  return SaturatedSum(sum);
}

int32_t EkSTMLContainer::GetMinimalWidth(EkSTMLContext& ctx) {
  int32_t widest = 0;
  for (EkSTMLItem* child : items) widest = std::max(widest, child->GetMinimalWidth(ctx));
  return widest;
}

int32_t EkSTMLContainer::GetMinimalHeight(EkSTMLContext& ctx) {
  int64_t sum = 0;
  for (EkSTMLItem* child : items) sum += child->GetMinimalHeight(ctx);
  return SaturatedSum(sum);
}

void EkSTMLContainer::Draw(EkSTMLContext& ctx, int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool inverted) {
  bool state = DrawBackground(ctx, x0, y0, x1, y1, inverted, 0, 255);
  DrawChildren(items, ctx, x0, y0, x1, y1, state);
}

EkSTMLContext EkSTMLContainer::MakeContext(EkDrawer* drawer, int32_t baseFont) {
  // One counter serves all documents, so widths cached in a cell under one pass number are not
  // mistaken for those of another call. Only uniqueness matters, so relaxed ordering is enough.
  static std::atomic<uint32_t> passes{0};
  EkSTMLContext ctx;
  // Skips 0 when the counter wraps, since pass 0 means that nothing may be cached.
  do {
    ctx.pass = passes.fetch_add(1, std::memory_order_relaxed) + 1;
  } while (ctx.pass == 0);
  // Null when the entry point is called on a container that is not a whole document; images given
  // by table code then resolve to nothing.
  ctx.document = dynamic_cast<EkSTML*>(this);
  ctx.drawer = drawer;
  ctx.baseFont = baseFont < 0 ? 0 : baseFont;
  ctx.baseColor = drawer->GetColor(EkStdColor::Text);
  return ctx;
}

void EkSTMLContainer::DrawInRect(EkDrawer* drawer, int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool inverted,
                                 int32_t baseFont, EkColor baseColor) {
  EkSTMLContext ctx = MakeContext(drawer, baseFont);
  if (baseColor.a != 0) ctx.baseColor = baseColor;
  // Cleared before drawing, so that LinkAt does not answer with areas from an earlier drawing.
  if (ctx.document != nullptr) ctx.document->linkAreas.clear();
  // The corners are inclusive, so 10 to 109 is a width of 100. Layout has to run first because
  // Draw places children by the heights it stores. Both use the same context, so autosize widths
  // found here are reused while drawing.
  Layout(ctx, SaturatedSum(int64_t{x1} - x0 + 1), SaturatedSum(int64_t{y1} - y0 + 1));
  Draw(ctx, x0, y0, x1, y1, inverted);
}

int32_t EkSTMLContainer::HeightForWidth(EkDrawer* drawer, int32_t width, int32_t* usedWidth, int32_t baseFont) {
  EkSTMLContext ctx = MakeContext(drawer, baseFont);
  int32_t used = 0;
  int32_t h = Measure(ctx, width, used);
  if (usedWidth != nullptr) *usedWidth = used;
  return h;
}

int32_t EkSTMLContainer::MinimalWidth(EkDrawer* drawer, int32_t baseFont) {
  EkSTMLContext ctx = MakeContext(drawer, baseFont);
  return GetMinimalWidth(ctx);
}

int32_t EkSTMLContainer::MinimalHeight(EkDrawer* drawer, int32_t baseFont) {
  EkSTMLContext ctx = MakeContext(drawer, baseFont);
  return GetMinimalHeight(ctx);
}

int32_t EkSTMLContainer::FirstLineHeight(EkDrawer* drawer, int32_t baseFont) {
  EkSTMLContext ctx = MakeContext(drawer, baseFont);
  EkSTMLContainer* container = this;
  // The depth limit ends the search in very deep nesting. An empty container met on the way also
  // ends it with 0, even if items follow that container.
  for (int32_t depth = 0; depth < 64 && !container->items.IsEmpty(); ++depth) {
    EkSTMLItem* first = container->items[0];
    auto* inner = dynamic_cast<EkSTMLContainer*>(first);
    // A table row is not a container, so the search stops there and the minimal height of the
    // whole row is the answer.
    if (inner == nullptr) return first->GetMinimalHeight(ctx);
    container = inner;
  }
  return 0;
}

// The height parameter hides the laid-out height member here. All the measuring shares one pass,
// so autosize cells keep their cached width through the whole search.
int32_t EkSTMLContainer::WidthForHeight(EkDrawer* drawer, int32_t height, int32_t baseFont) {
  EkSTMLContext ctx = MakeContext(drawer, baseFont);
  int32_t used = 0;
  int32_t lower = GetMinimalWidth(ctx);
  // Measuring at an unlimited width gives the width the content takes without wrapping, which is
  // the upper end of the search.
  Measure(ctx, INT32_MAX, used);
  int32_t upper = used;
  // The minimal width may fit already; halving alone would answer a pixel more.
  if (upper > lower && Measure(ctx, lower, used) <= height) return lower;
  // Halving relies on the height not growing with the width. Lower moves only to widths that are
  // too tall and upper only to widths that fit, until they are one pixel apart. If no tried width
  // fits, the unwrapped width is returned.
  while (int64_t{upper} - lower > 1) {
    int32_t mid = static_cast<int32_t>((int64_t{upper} + lower) / 2);
    if (Measure(ctx, mid, used) > height)
      lower = mid;
    else
      upper = mid;
  }
  return upper;
}

// ---- table cells -------------------------------------------------------------

int32_t EkSTMLTableCell::Layout(EkSTMLContext& ctx, int32_t width, int32_t availableHeight) {
  // With padding 2 and border 1 the inset is 3, so a cell 100 wide lays out its content in 94.
  int32_t d = Inset();
  int32_t content = EkSTMLContainer::Layout(ctx, width - 2 * d, availableHeight - 2 * d);
  // The container's layout has just stored the bare content height in the same field; this
  // replaces it with the outer height, from which Draw subtracts the insets again.
  height = SaturatedSum(int64_t{content} + 2 * d);
  return height;
}

int32_t EkSTMLTableCell::Measure(EkSTMLContext& ctx, int32_t width, int32_t& usedWidth) {
  int32_t d = Inset();
  int32_t content = EkSTMLContainer::Measure(ctx, width - 2 * d, usedWidth);
  usedWidth = SaturatedSum(int64_t{usedWidth} + 2 * d);
  return SaturatedSum(int64_t{content} + 2 * d);
}

int32_t EkSTMLTableCell::GetMinimalWidth(EkSTMLContext& ctx) {
  int32_t w = EkSTMLContainer::GetMinimalWidth(ctx);
  // A pixel or metric width is a lower bound for the content, and the insets come on top: content
  // of 30 with a scaled setting of 50 and padding 2 needs 54. A percent width adds nothing, as it
  // has no meaning without a row width.
  if (width.mode == EkSTMLSize::Pixels)
    w = std::max(w, ctx.drawer->ScaleX(width.value));
  else if (width.mode == EkSTMLSize::Metric)
    w = std::max(w, ctx.drawer->GetMetric(width.metric));
  return SaturatedSum(int64_t{w} + 2 * padding + 2 * border);
}

int32_t EkSTMLTableCell::GetMinimalHeight(EkSTMLContext& ctx) {
  return SaturatedSum(int64_t{EkSTMLContainer::GetMinimalHeight(ctx)} + 2 * Inset());
}

void EkSTMLTableCell::Draw(EkSTMLContext& ctx, int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool inverted) {
  bool state = DrawBackground(ctx, x0, y0, x1, y1, inverted, border, borderAlpha);
  int32_t d = Inset();
  int32_t top = y0 + d;
  // The content height less one, taken from the cell's own layout, because the row may draw the
  // cell taller. For a height of 30, inset 3 and rows 0 to 59, this is 23: centred content starts
  // at 18, bottom-aligned content at 33 and ends at 56.
  int32_t o = height - 2 * d - 1;
  if (valign == EkVerticalObjectLayout::Center) {
    int32_t t = (y0 + y1) / 2 - o / 2;
    // Content too tall for the cell stays at the top inset instead of starting above it.
    if (t > y0 + d) top = t;
  } else if (valign == EkVerticalObjectLayout::Bottom) {
    top = std::max(y0 + d, (y1 - d) - o);
  }
  DrawChildren(items, ctx, x0 + d, top, x1 - d, y1 - d, state);
}

// ---- table rows --------------------------------------------------------------

namespace {

// The width a cell of fixed width takes, or -1 for a percent cell.
int32_t FixedWidth(EkSTMLContext& ctx, EkSTMLTableCell* cell) {
  int64_t pad = 2 * int64_t{cell->padding} + 2 * int64_t{cell->border};
  if (cell->autosize != 0) {
    // Pass 0 forces a new measure. Otherwise the first measure of a pass serves every later call,
    // which matters because measuring a cell also asks for the widths of rows nested in it.
    if (ctx.pass == 0 || cell->autoWidthPass != ctx.pass) {
      int32_t used = 0;
      cell->Measure(ctx, INT32_MAX, used);
      cell->autoWidth = used;
      cell->autoWidthPass = ctx.pass;
    }
    return SaturatedSum(cell->autoWidth + pad);
  }
  if (cell->width.mode == EkSTMLSize::Pixels) return SaturatedSum(ctx.drawer->ScaleX(cell->width.value) + pad);
  if (cell->width.mode == EkSTMLSize::Metric) return SaturatedSum(ctx.drawer->GetMetric(cell->width.metric) + pad);
  return -1;
}

// The mode alone is not enough: an autosize cell may still carry the constructor's percent mode,
// but its width comes from its content.
bool IsPercent(const EkSTMLTableCell* cell) { return cell->autosize == 0 && cell->width.mode == EkSTMLSize::Percent; }

// Percent cells of value 0 share what the others leave of 100, in order.
void SettleShares(EkList<EkSTMLTableCell, 2>& cells) {
  int64_t taken = 0;
  int32_t zero = 0;
  for (EkSTMLTableCell* cell : cells) {
    if (!IsPercent(cell)) continue;
    taken += cell->width.value;
    if (cell->width.value == 0) ++zero;
  }
  // Percentages that already reach 100 leave nothing, and the cells of value 0 then stay at 0.
  int64_t rest = std::max<int64_t>(0, 100 - taken);
  for (EkSTMLTableCell* cell : cells) {
    if (zero == 0) break;
    if (!IsPercent(cell) || cell->width.value != 0) continue;
    // Dividing by the number of cells still waiting passes the rounding remainder on, so the
    // shares use up the rest: three cells of value 0 get 33, 33 and 34.
    int64_t share = rest / zero;
    cell->width.value = static_cast<int32_t>(share);
    rest -= share;
    --zero;
  }
}

int32_t Spacing(const EkSTMLTableRow& row) {
  int32_t n = row.cells.Count();
  return n > 1 ? row.cellSpacing * (n - 1) : 0;
}

// The row's own height setting (pixels other than 0, or a metric), or -1.
int32_t FixedRowHeight(EkSTMLContext& ctx, const EkSTMLSize& size) {
  // Pixels of 0 mean no setting. A percent height also gives -1, because it needs the available
  // height, which only the layout has.
  if (size.mode == EkSTMLSize::Pixels && size.value != 0) return ctx.drawer->ScaleY(size.value);
  if (size.mode == EkSTMLSize::Metric) return ctx.drawer->GetMetric(size.metric);
  return -1;
}

}  // namespace

bool EkSTMLTableRow::CanWrap() const {
  for (const EkSTMLTableCell* cell : cells)
    if (cell->CanWrap()) return true;
  return false;
}

void EkSTMLTableRow::AssignWidths(EkSTMLContext& ctx, int32_t width) {
  // Fixed and autosize cells are served first, and percentages apply to what they leave. With a
  // width of 300 and 100 fixed, cells of 25 and 75 percent get 50 and 150.
  int64_t fixed = 0;
  for (EkSTMLTableCell* cell : cells) {
    int32_t w = FixedWidth(ctx, cell);
    if (w >= 0) {
      cell->laidOutWidth = w;
      fixed += w;
    }
  }
  SettleShares(cells);
  for (EkSTMLTableCell* cell : cells)
    if (IsPercent(cell))
      cell->laidOutWidth = static_cast<int32_t>(
          std::clamp<int64_t>((int64_t{width} - fixed) * cell->width.value / 100, INT32_MIN, INT32_MAX));
}

int32_t EkSTMLTableRow::Layout(EkSTMLContext& ctx, int32_t width, int32_t availableHeight) {
  int32_t c = Inset();
  AssignWidths(ctx, width - Spacing(*this) - 2 * c);
  int32_t tallest = 0;
  // Cells stand side by side, so each is offered the same height and the tallest one decides.
  for (EkSTMLTableCell* cell : cells)
    tallest = std::max(tallest, cell->Layout(ctx, cell->laidOutWidth, availableHeight - 2 * c));
  int32_t content = SaturatedSum(int64_t{tallest} + 2 * c);
  // Content always wins over a smaller setting. With 200 available and content of 60, a setting of
  // 50 percent gives 100 and a fixed height of 300 is cut to 200; content of 120 would raise the
  // 50 percent row to 120.
  int32_t fixed = FixedRowHeight(ctx, rowHeight);
  if (rowHeight.mode == EkSTMLSize::Percent && rowHeight.value != 0)
    height = std::max(SaturatedSum(int64_t{availableHeight} * rowHeight.value / 100), content);
  else if (fixed >= 0)
    height = std::max(content, std::min(fixed, availableHeight));
  else
    height = content;
  return height;
}

int32_t EkSTMLTableRow::Measure(EkSTMLContext& ctx, int32_t width, int32_t& usedWidth) {
  int32_t fixed = FixedRowHeight(ctx, rowHeight);
  // A fixed height is the answer without measuring any cell at this width, and the minimal width
  // stands in for the used one.
  if (fixed >= 0) {
    usedWidth = GetMinimalWidth(ctx);
    return fixed;
  }
  int32_t c = Inset();
  int64_t used = int64_t{Spacing(*this)} + 2 * c;
  AssignWidths(ctx, static_cast<int32_t>(std::clamp<int64_t>(width - used, INT32_MIN, INT32_MAX)));
  int32_t tallest = 0;
  // The total that the percent cells must share so that the neediest one fits. A cell of 25
  // percent using 30 asks for 120. The division rounds up: 33 percent using 10 asks for 31, since
  // 30 would give it only 9.
  int64_t need = 0;
  for (EkSTMLTableCell* cell : cells) {
    int32_t cellUsed = 0;
    tallest = std::max(tallest, cell->Measure(ctx, cell->laidOutWidth, cellUsed));
    if (!IsPercent(cell))
      used += cell->laidOutWidth;
    else if (cell->width.value > 0)
      need = std::max(need, (int64_t{cellUsed} * 100 + cell->width.value - 1) / cell->width.value);
  }
  usedWidth = SaturatedSum(used + need);
  return SaturatedSum(int64_t{tallest} + 2 * c);
}

int32_t EkSTMLTableRow::GetMinimalWidth(EkSTMLContext& ctx) {
  // Must come first: a percent cell still at 0 would be left out of the need below. Autosize cells
  // count here with their unwrapped width, as FixedWidth does not shrink them.
  SettleShares(cells);
  int64_t fixed = 0, need = 0;
  for (EkSTMLTableCell* cell : cells) {
    int32_t w = FixedWidth(ctx, cell);
    if (w >= 0)
      fixed += w;
    else if (cell->width.value > 0)
      need = std::max(need, (int64_t{cell->GetMinimalWidth(ctx)} * 100 + cell->width.value - 1) / cell->width.value);
  }
  return SaturatedSum(fixed + need + Spacing(*this) + 2 * int64_t{Inset()});
}

int32_t EkSTMLTableRow::GetMinimalHeight(EkSTMLContext& ctx) {
  int32_t fixed = FixedRowHeight(ctx, rowHeight);
  if (fixed >= 0) return fixed;
  int32_t tallest = 0;
  for (EkSTMLTableCell* cell : cells) tallest = std::max(tallest, cell->GetMinimalHeight(ctx));
  return SaturatedSum(int64_t{tallest} + 2 * Inset());
}

void EkSTMLTableRow::Draw(EkSTMLContext& ctx, int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool inverted) {
  bool state = DrawBackground(ctx, x0, y0, x1, y1, inverted, border, borderAlpha);
  int32_t c = Inset();
  // The same widths as the layout gave: the spacing between cells comes off first.
  AssignWidths(ctx, static_cast<int32_t>(
                        std::clamp<int64_t>(int64_t{x1} - x0 + 1 - Spacing(*this) - 2 * c, INT32_MIN, INT32_MAX)));
  int64_t x = int64_t{x0} + c;
  for (EkSTMLTableCell* cell : cells) {
    // Cells that would start beyond the int32_t range are dropped, which keeps the casts below
    // valid.
    if (x > INT32_MAX) break;
    int64_t right = std::min<int64_t>(x + cell->laidOutWidth - 1, INT32_MAX);
    // Every cell is drawn to the full inner height of the row, so backgrounds and borders end at
    // the same line; the cell aligns its content within that.
    cell->Draw(ctx, static_cast<int32_t>(x), y0 + c, static_cast<int32_t>(right), y1 - c, state);
    x += int64_t{cell->laidOutWidth} + cellSpacing;
  }
}

// ---- objects -----------------------------------------------------------------

namespace {

// The height an object's layout takes: natural, raised to a pixel or metric setting.
int32_t LayoutHeight(EkSTMLContext& ctx, const EkSTMLSize& size, int32_t natural) {
  // A percent height has no effect on the layout and gives the natural height; it is applied only
  // in Draw, to the rectangle the object receives.
  if (size.mode == EkSTMLSize::Pixels) return std::max(natural, ctx.drawer->ScaleY(size.value));
  if (size.mode == EkSTMLSize::Metric) return std::max(natural, ctx.drawer->GetMetric(size.metric));
  return natural;
}

// One axis of an object's box for the available extent.
int32_t BoxExtent(const EkSTMLSize& size, int32_t natural, int32_t available, int32_t scaled) {
  // No setting shrinks an object below its natural size. For a natural 40 in an available 100, 50
  // percent gives 50 and a scaled 300 is cut to 100. A natural 150 stays 150 and is left for the
  // caller to trim.
  if (size.mode == EkSTMLSize::Percent) return std::max(natural, SaturatedSum(int64_t{available} * size.value / 100));
  if (size.mode == EkSTMLSize::Metric || size.value != 0) return std::max(natural, std::min(scaled, available));
  return natural;
}

// The box's start on one axis: 0 at the start, 1 centred, 2 at the end; a box
// at least as large as the extent starts at the start.
int32_t BoxStart(int32_t align, int32_t a0, int32_t a1, int32_t extent) {
  // An extent of 20 in 10 to 109 starts at 90 when aligned to the end, so its last pixel is 109.
  // The same codes serve both axes.
  if (int64_t{extent} >= int64_t{a1} - a0 + 1) return a0;
  if (align == 2) return a1 - extent + 1;
  if (align == 1) return static_cast<int32_t>((int64_t{a0} + a1 - extent) / 2);
  return a0;
}

}  // namespace

// The object's own height and width settings shadow the item's laid-out height.
int32_t EkSTMLObject::Layout(EkSTMLContext& ctx, int32_t, int32_t) {
  int32_t w = 0, h = 0;
  // The offered width and height are ignored: an object does not wrap or shrink during layout.
  GetSize(ctx, w, h);
  EkSTMLItem::height = LayoutHeight(ctx, height, h);
  return EkSTMLItem::height;
}

// As the layout, so that measures and drawing agree on pixel and metric heights.
int32_t EkSTMLObject::Measure(EkSTMLContext& ctx, int32_t, int32_t& usedWidth) {
  int32_t w = 0, h = 0;
  GetSize(ctx, w, h);
  // A percent width reports only the natural width, as the width it refers to is the one being
  // looked for.
  usedWidth = w;
  if (width.mode == EkSTMLSize::Pixels && width.value != 0)
    usedWidth = std::max(w, ctx.drawer->ScaleX(width.value));
  else if (width.mode == EkSTMLSize::Metric)
    usedWidth = std::max(w, ctx.drawer->GetMetric(width.metric));
  return LayoutHeight(ctx, height, h);
}

// Width settings are left out because Draw caps pixel and metric widths at the space available,
// but does not go below the natural width.
int32_t EkSTMLObject::GetMinimalWidth(EkSTMLContext& ctx) {
  int32_t w = 0, h = 0;
  GetSize(ctx, w, h);
  return w;
}

int32_t EkSTMLObject::GetMinimalHeight(EkSTMLContext& ctx) {
  int32_t w = 0, h = 0;
  GetSize(ctx, w, h);
  return LayoutHeight(ctx, height, h);
}

void EkSTMLObject::Draw(EkSTMLContext& ctx, int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool inverted) {
  if (x1 < x0 || y1 < y0) return;
  int32_t nw = 0, nh = 0;
  GetSize(ctx, nw, nh);
  int32_t aw = SaturatedSum(int64_t{x1} - x0 + 1), ah = SaturatedSum(int64_t{y1} - y0 + 1);
  int32_t w = BoxExtent(
      width, nw, aw,
      width.mode == EkSTMLSize::Metric ? ctx.drawer->GetMetric(width.metric) : ctx.drawer->ScaleX(width.value));
  int32_t h = BoxExtent(
      height, nh, ah,
      height.mode == EkSTMLSize::Metric ? ctx.drawer->GetMetric(height.metric) : ctx.drawer->ScaleY(height.value));
  int32_t bx = BoxStart(align, x0, x1, w);
  int32_t by = BoxStart(valign, y0, y1, h);
  // The box is trimmed to the rectangle before the object sees it, so DrawObject fits its drawing
  // to the trimmed box. An image larger than the rectangle is therefore squeezed, not cropped.
  int32_t bx1 = static_cast<int32_t>(std::min<int64_t>(int64_t{bx} + w - 1, x1));
  int32_t by1 = static_cast<int32_t>(std::min<int64_t>(int64_t{by} + h - 1, y1));
  // Catches a size of 0, such as an image that was not found and has no size setting.
  if (bx1 < bx || by1 < by) return;
  DrawObject(ctx, bx, by, bx1, by1, inverted);
}

// ---- images ------------------------------------------------------------------

EkBitmap* EkSTMLImage::Resolve(EkSTMLContext& ctx) const {
  int32_t entryKind = kind;
  int32_t index = static_cast<int32_t>(value);
  // The table is searched at every call, so replacing a registered image takes effect at the next
  // measure or drawing. Entries of kind 1 and 2 go on to the same lookup as images that name a
  // standard icon or bitmap directly.
  if (kind == TableCode) {
    const EkSTMLImageEntry* entry = ctx.document != nullptr ? ctx.document->FindImage(value) : nullptr;
    if (entry == nullptr) return nullptr;
    if (entry->kind == 0) return entry->bitmap;
    entryKind = entry->kind;
    index = entry->index;
  }
  if (ctx.drawer == nullptr) return nullptr;
  if (entryKind == StdIcon) return ctx.drawer->GetIcon(index);
  if (entryKind == StdBitmap) return ctx.drawer->GetBitmap(index);
  return nullptr;
}

void EkSTMLImage::GetSize(EkSTMLContext& ctx, int32_t& w, int32_t& h) {
  EkBitmap* image = Resolve(ctx);
  // An image that cannot be resolved has no natural size and so takes no room by itself.
  w = image != nullptr ? image->width : 0;
  h = image != nullptr ? image->height : 0;
}

void EkSTMLImage::DrawObject(EkSTMLContext& ctx, int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool) {
  EkBitmap* image = Resolve(ctx);
  if (image == nullptr || image->width < 1 || image->height < 1) return;
  // The whole bitmap is stretched over the box, whatever its proportions, with the drawer's state
  // alpha.
  ctx.drawer->StretchBlt(x0, y0, x1, y1, *image, 0, 0, image->width - 1, image->height - 1, ctx.drawer->GetStateAlpha(),
                         EkColorOp::Alphablend);
}

// ---- lines, rectangles, indicators ---------------------------------------------

void EkSTMLLine::DrawObject(EkSTMLContext& ctx, int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool inverted) {
  EkColor c = colorIndex == -1 ? ctx.baseColor : ctx.drawer->GetColor(colorIndex);
  // Scaled as in EkSTMLScaleAlpha: a setting of 200 on an opaque colour stays 200. A line that
  // would be invisible is not drawn.
  int32_t a = ((c.a + 1) * std::clamp(alpha, 0, 255)) >> 8;
  if (a == 0) return;
  if (inverted) c = EkSTMLInvertRGB(c);
  c.a = static_cast<uint8_t>(a);
  int32_t y = static_cast<int32_t>((int64_t{y0} + y1 - thickness) / 2);
  // The line stops hspace short of both sides of its box; vspace plays no part in the drawing.
  ctx.drawer->FillRectangle(x0 + hspace, y, x1 - hspace, y + thickness - 1, c, EkColorOp::Alphablend);
}

void EkSTMLRectangle::DrawObject(EkSTMLContext& ctx, int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool) {
  if (borderColor.a != 0) {
    ctx.drawer->Rectangle(x0, y0, x1, y1, borderColor, EkColorOp::Alphablend);
    // The fill starts inside the outline, so a translucent fill does not blend over it. A box at
    // most two pixels wide or high then has no inside left, which the test below catches.
    ++x0, ++y0, --x1, --y1;
  }
  if (fillColor.a != 0 && x0 <= x1 && y0 <= y1)
    ctx.drawer->FillRectangle(x0, y0, x1, y1, fillColor, EkColorOp::Alphablend);
}

namespace {

// x0 + span * (v - minimum) / range, truncated and kept in a drawable range.
int32_t IndicatorPosition(int32_t x0, int32_t span, double v, double minimum, double range) {
  double x = x0 + span * (v - minimum) / range;
  // Only NaN differs from itself. It has to be caught here because clamping would let it through
  // to the integer cast.
  if (!(x == x)) return x0;
  // Casting a double outside the int32_t range is undefined. Half the range leaves the caller room
  // to add or subtract a pixel without overflow.
  return static_cast<int32_t>(std::clamp(x, double{INT32_MIN / 2}, double{INT32_MAX / 2}));
}

}  // namespace

void EkSTMLIndicator::DrawObject(EkSTMLContext& ctx, int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool) {
  double range = maximum - minimum;
  // A zero, infinite or NaN range gives no usable scale, so neither bar nor middle mark is drawn,
  // but the frame still is.
  bool hasRange = range != 0.0 && std::isfinite(range);
  int32_t span = x1 - x0;
  int32_t g = hasRange ? IndicatorPosition(x0, span, middle, minimum, range) : x0;
  if (hasRange && barColor.a != 0) {
    // The value is held within the limits so that the bar stays in the box; the middle is not held
    // this way.
    double v = value;
    if (v < minimum) v = minimum;
    if (v > maximum) v = maximum;
    int32_t u = IndicatorPosition(x0, span, v, minimum, range);
    // The bar runs from the middle to the value, on either side. For 0 to 100 over x 0 to 200 with
    // middle 50, a value of 80 fills 100 to 160 and a value of 20 fills 40 to 100.
    if (y0 + 1 <= y1 - 1) EkSTMLDoubleGradient(ctx.drawer, std::min(g, u), y0 + 1, std::max(g, u), y1 - 1, barColor);
  }
  if (borderColor.a != 0) {
    // Drawn after the bar, so that the frame and the three-pixel-wide middle mark stay visible on
    // top of it.
    ctx.drawer->Rectangle(x0 + 1, y0 + 1, x1 - 1, y1 - 1, borderColor, EkColorOp::Alphablend);
    if (hasRange) ctx.drawer->FillRectangle(g - 1, y0 + 2, g + 1, y1 - 2, borderColor, EkColorOp::Alphablend);
  }
}

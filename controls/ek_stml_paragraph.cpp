// Paragraphs: runs of text in several fonts and inline objects broken into
// lines by the shared line rule (platform/ek_line_breaker.h), measured and
// drawn glyph by glyph.
#include "controls/ek_stml.h"
#include "controls/ek_stml_draw.h"
#include "core/ek_enum_tables.h"
#include "platform/ek_bitmap.h"
#include "platform/ek_font.h"
#include "platform/ek_line_breaker.h"
#include "raster/ek_drawer.h"
#include "raster/ek_text_probe.h"

#include <algorithm>
#include <climits>
#include <optional>
#include <vector>

namespace {

// A run with its font and colour resolved for one pass.
struct RunInfo {
  const EkSTMLRun* run = nullptr;
  EkFont* font = nullptr;
  int32_t length = 0;  // elements: 1 for an object, else the text's characters
};

// A position among the elements: run index and position in the run.
struct Cursor {
  int32_t run = 0;
  int32_t pos = 0;
};

// The font figures a line needs. All three are zero for a run without a font, so such a run adds
// neither height nor width.
struct Metrics {
  int32_t ascent = 0;
  int32_t lineHeight = 0;
  int32_t spacing = 0;
};

Metrics FontMetrics(EkFont* font) {
  if (font == nullptr) return {};
  return {font->ascent, font->lineHeight, font->charSpacing};
}

// A character without a glyph still takes the font's character spacing, while a run without a font
// takes no width.
int32_t Advance(EkFont* font, char16_t ch) {
  if (font == nullptr) return 0;
  EkFontGlyph* glyph = font->GetGlyph(ch);
  return (glyph != nullptr ? glyph->advanceX : 0) + font->charSpacing;
}

// Brings a 64-bit pixel sum into the int32_t range, so that the narrowing casts around the calls
// keep the value they are given.
int64_t Clamp64(int64_t v) { return std::clamp<int64_t>(v, INT32_MIN, INT32_MAX); }

// One laid-out line.
struct Line : EkLineMetrics {
  Cursor start;
  Cursor end;  // where the next line starts
  // Placement.
  int64_t x = 0;
  // justifyExtra is added after each drawn element; justifyRemainder, the pixels that do not
  // divide evenly, is shared out among the line's gaps by Draw.
  int32_t justifyExtra = 0;
  int32_t justifyRemainder = 0;
};

// Resolves the fonts of a paragraph's runs once and then lays out lines on demand. No line is
// stored: Layout, Measure and Draw each break the text again through LayoutLine, which keeps their
// line breaks the same for the same width.
class LineLayout {
 public:
  LineLayout(EkSTMLContext& ctx, EkSTMLParagraph& paragraph) : ctx_(ctx), paragraph_(paragraph) {
    runs_.reserve(static_cast<size_t>(paragraph.runs.Count()));
    for (const EkSTMLRun* run : paragraph.runs) {
      RunInfo info;
      info.run = run;
      // A font of -1 stands for the context's base font.
      info.font = ctx.drawer->GetFont(run->font == -1 ? ctx.baseFont : run->font);
      // An inline object counts as one element whatever text its run holds; the parser gives it a
      // single blank.
      info.length = run->object != nullptr ? 1 : run->text.Length();
      runs_.push_back(info);
    }
  }

  bool SingleLine() const { return (paragraph_.flags & EkSTMLParagraph::SingleLine) != 0; }
  const RunInfo& Run(int32_t i) const { return runs_[static_cast<size_t>(i)]; }
  int32_t RunCount() const { return static_cast<int32_t>(runs_.size()); }

  // Skips empty runs; false at the end of the text.
  bool Normalize(Cursor& c) const {
    // A loop and not a single step, because several empty runs can follow one another. A cursor
    // may rest at the end of a run, so readers call this before they use it.
    while (c.run < RunCount() && c.pos >= Run(c.run).length) {
      ++c.run;
      c.pos = 0;
    }
    return c.run < RunCount();
  }

  void ObjectSize(const RunInfo& info, int32_t& w, int32_t& h) const {
    w = h = 0;
    info.run->object->GetSize(ctx_, w, h);
  }

  // The elements of the runs from a cursor, for the line rule.
  struct Source {
    // Advance answers for the element that Next read last, since it uses the font or object width
    // stored by that call. The line rule has to ask for the width of an element before it reads
    // the next one.
    const LineLayout& layout;
    Cursor at;
    // The last element read: its font, or its width when it is an object.
    EkFont* font = nullptr;
    int32_t objectWidth = 0;

    bool Next(EkLineElement& e) {
      if (!layout.Normalize(at)) return false;
      const RunInfo& info = layout.Run(at.run);
      e.object = info.run->object != nullptr;
      if (e.object) {
        layout.ObjectSize(info, objectWidth, e.height);
        e.ascent = 0;
      } else {
        Metrics m = FontMetrics(info.font);
        e.ch = info.run->text.CharAt(at.pos);
        e.ascent = m.ascent;
        e.height = m.lineHeight;
        font = info.font;
      }
      ++at.pos;
      return true;
    }
    int64_t Advance(const EkLineElement& e) const { return e.object ? objectWidth : ::Advance(font, e.ch); }
  };

  // One line from start in a box boxWidth wide, by the wrapping rule.
  Line LayoutLine(Cursor start, int64_t boxWidth) const {
    if (SingleLine()) return LayoutSingleLine(start);
    Source source{*this, start};
    Line line;
    static_cast<EkLineMetrics&>(line) = EkBreakLine(source, boxWidth, false);
    line.start = start;
    // The line rule may read beyond the point where it breaks, so the source's position is no use
    // as the next start. Counting the consumed elements from the start of the line gives it,
    // except at the end of the text.
    line.end = line.endOfText ? source.at : Skip(start, line.consumedCount);
    // A negative ascent means that the line rule set no baseline; the bottom pixel row of the line
    // then serves, for example 19 for a height of 20.
    if (line.ascent < 0) line.ascent = line.height - 1;
    return line;
  }

  // The whole paragraph as one line that ends at the first line feed.
  Line LayoutSingleLine(Cursor start) const {
    Source source{*this, start};
    Line line;
    static_cast<EkLineMetrics&>(line) = EkSingleLine(source);
    line.start = start;
    line.end = source.at;
    if (line.ascent < 0) line.ascent = line.height - 1;
    return line;
  }

  // The cursor n elements after c.
  Cursor Skip(Cursor c, int32_t n) const {
    // With runs of 3 and 5 characters, 4 elements from position 1 of the first run take 2 there
    // and 2 in the next, and end at position 2 of the second run.
    while (n > 0 && Normalize(c)) {
      int32_t step = std::min(n, Run(c.run).length - c.pos);
      c.pos += step;
      n -= step;
    }
    return c;
  }

  // Horizontal placement and justification of a line in the box.
  void Place(Line& line, int32_t x0, int64_t boxWidth) const {
    int32_t align = paragraph_.flags & EkSTMLParagraph::AlignMask;
    line.x = x0;
    if (align == 1) {
      // The odd pixel goes to the left: a line of 95 in a box of 100 starts 3 pixels in.
      line.x = x0 + ((boxWidth - line.width + 1) >> 1);
    } else if (align == 2) {
      line.x = x0 + boxWidth - line.width;
    } else if (align == 3 && !line.endedByLineFeed && !line.endOfText) {
      // Justifies only lines that were broken by the width. With 25 pixels to spare and 11
      // consumed elements, each element gets 2 more and 5 remain for the gaps.
      int64_t extra = boxWidth - line.width;
      int32_t c = line.consumedCount;
      if (c > 1) {
        line.justifyExtra = static_cast<int32_t>(Clamp64(extra / (c - 1)));
        line.justifyRemainder = static_cast<int32_t>(Clamp64(extra - int64_t{c - 1} * line.justifyExtra));
      } else {
        line.justifyRemainder = static_cast<int32_t>(Clamp64(extra));
      }
    }
  }

  // Total height and widest line of all lines; false when there is none.
  bool Totals(int64_t boxWidth, int64_t& totalHeight, int64_t& widest) const {
    totalHeight = widest = 0;
    Cursor c;
    bool any = false;
    for (;;) {
      Line line = LayoutLine(c, boxWidth);
      // A line that consumes nothing is the end of the text. Its end equals its start, so going on
      // would loop forever.
      if (line.consumedCount == 0) break;
      any = true;
      totalHeight += line.height;
      widest = std::max(widest, line.width);
      if (SingleLine()) break;
      c = line.end;
    }
    return any;
  }

  // The line height of the first run's font, for a paragraph without lines.
  int32_t FirstRunLineHeight() const { return runs_.empty() ? 0 : FontMetrics(runs_[0].font).lineHeight; }

  // Held by reference, and runs_ points into the paragraph's runs, so a layout must not outlive
  // either or see the runs change.
  EkSTMLContext& ctx_;
  EkSTMLParagraph& paragraph_;
  std::vector<RunInfo> runs_;
};

// Sizes handed to callers are never negative and stop at INT32_MAX.
int32_t Saturate(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, 0, INT32_MAX)); }

}  // namespace

// Stores the height as well as returning it. A paragraph without text still takes one line of its
// first run's font, so an empty paragraph leaves a blank line.
int32_t EkSTMLParagraph::Layout(EkSTMLContext& ctx, int32_t width, int32_t) {
  LineLayout layout(ctx, *this);
  int64_t total = 0, widest = 0;
  height = layout.Totals(width, total, widest) ? Saturate(total) : layout.FirstRunLineHeight();
  return height;
}

// The same totals as Layout, but the stored height stays as it is, so a width can be tried without
// disturbing the layout.
int32_t EkSTMLParagraph::Measure(EkSTMLContext& ctx, int32_t width, int32_t& usedWidth) {
  LineLayout layout(ctx, *this);
  int64_t total = 0, widest = 0;
  bool any = layout.Totals(width, total, widest);
  usedWidth = Saturate(widest);
  return any ? Saturate(total) : layout.FirstRunLineHeight();
}

// A single line cannot wrap and needs its full width; other paragraphs can shrink to their widest
// word.
int32_t EkSTMLParagraph::GetMinimalWidth(EkSTMLContext& ctx) {
  LineLayout layout(ctx, *this);
  if ((flags & SingleLine) != 0) return Saturate(layout.LayoutSingleLine(Cursor{}).width);
  // The widest word: characters above the blank and objects add to it.
  LineLayout::Source source{layout, Cursor{}};
  return Saturate(EkWidestWord(source));
}

// Inline objects do not count here. If no text run gives a height, the first run's font decides.
int32_t EkSTMLParagraph::GetMinimalHeight(EkSTMLContext& ctx) {
  LineLayout layout(ctx, *this);
  int32_t tallest = 0;
  for (const RunInfo& info : layout.runs_)
    if (info.run->object == nullptr) tallest = std::max(tallest, FontMetrics(info.font).lineHeight);
  return tallest != 0 ? tallest : layout.FirstRunLineHeight();
}

void EkSTMLParagraph::Draw(EkSTMLContext& ctx, int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool inverted) {
  EkDrawer* d = ctx.drawer;
  LineLayout layout(ctx, *this);
  // The box includes both edges: 10 to 109 is 100 pixels wide.
  int64_t boxWidth = int64_t{x1} - x0 + 1;
  EkColor highlight = d->GetColor(EkStdColor::Text);
  if (inverted) highlight = EkSTMLInvertRGB(highlight);
  bool state = DrawBackground(ctx, x0, y0, x1, y1, inverted, 0, 255);

  // Run colours, resolved once.
  std::vector<EkColor> colors;
  colors.reserve(layout.runs_.size());
  for (const RunInfo& info : layout.runs_)
    colors.push_back(info.run->color == -1 ? ctx.baseColor : d->GetColor(info.run->color));

  std::optional<EkTextRun> probed;
  if (ekTextRunProbe != nullptr) {
    probed.emplace();
    probed->drawer = d;
    probed->box = {x0, y0, x1, y1};
  }
  Cursor start;
  // Kept in 64 bits so that adding line heights cannot overflow before the comparison with y1.
  int64_t top = y0;
  while (true) {
    if (top > y1) {
      // One more line is laid out, without drawing it, to tell the probe whether text remains
      // below the box.
      if (probed) probed->linesLeft = layout.LayoutLine(start, boxWidth).consumedCount != 0;
      break;
    }
    Line line = layout.LayoutLine(start, boxWidth);
    if (line.consumedCount == 0) break;
    layout.Place(line, x0, boxWidth);
    int32_t lineTop = static_cast<int32_t>(top);
    int32_t lineBottom = static_cast<int32_t>(Clamp64(top + line.height - 1));
    int64_t x = line.x;
    int32_t gapsLeft = line.gapCount;
    int32_t remainderLeft = line.justifyRemainder;
    Cursor c = line.start;
    // Elements past drawCount belong to the line but are not drawn. Normalize comes before each
    // access because the increment can leave c at the end of a run.
    for (int32_t i = 0; i < line.drawCount && layout.Normalize(c); ++i, ++c.pos) {
      const RunInfo& info = layout.Run(c.run);
      const EkSTMLRun* run = info.run;
      int64_t advance;
      char16_t ch = 0;
      if (run->object != nullptr) {
        int32_t w = 0, h = 0;
        layout.ObjectSize(info, w, h);
        advance = w;
      } else {
        ch = run->text.CharAt(c.pos);
        // Control characters other than tab take no width and get no justification pixels, though
        // they count among the drawn elements.
        if (ch < 32 && ch != 9) continue;
        advance = Advance(info.font, ch);
        if ((ch == 32 || ch == 9) && gapsLeft > 0) {
          // Dividing what is left by the gaps left uses up the remainder exactly: 5 pixels over 3
          // gaps become 1, 2 and 2.
          int32_t share = remainderLeft / gapsLeft;
          advance += share;
          remainderLeft -= share;
          --gapsLeft;
        }
      }
      // Half the int32_t range keeps the casts below exact and leaves room for glyph offsets. Only
      // this line is cut short.
      if (x > INT32_MAX / 2 || x < INT32_MIN / 2) break;
      int32_t cx0 = static_cast<int32_t>(x);
      int32_t cx1 = static_cast<int32_t>(Clamp64(x + advance - 1));
      EkColor color = colors[static_cast<size_t>(c.run)];
      if (run->highlighted != 0) {
        d->FillRectangle(cx0, lineTop, cx1, lineBottom, highlight, EkColorOp::Alphablend);
        // Highlighting inside an already inverted paragraph leaves the text in its own colour, so
        // that it stands out from its surroundings.
        if (!state) color = EkSTMLInvertValue(color);
      } else if (state) {
        color = EkSTMLInvertValue(color);
      }
      if (run->link >= 0 && cx1 >= cx0) {
        // A link: a line one pixel below the baseline in its colour; the area is kept for hit tests.
        const int32_t underline = std::min(lineBottom, lineTop + line.ascent + 1);
        d->FillRectangle(cx0, underline, cx1, underline, color, EkColorOp::Alphablend);
        if (ctx.document != nullptr) {
          // Neighbouring elements of one link on the same line extend the last area, so a link
          // that wraps over two lines gets one area for each.
          std::vector<EkSTMLLinkArea>& areas = ctx.document->linkAreas;
          if (!areas.empty() && areas.back().link == run->link && areas.back().rect.top == lineTop)
            areas.back().rect.right = std::max(areas.back().rect.right, cx1);
          else
            areas.push_back({run->link, EkRect{cx0, lineTop, cx1, lineBottom}});
        }
      }
      if (run->object != nullptr) {
        run->object->Draw(ctx, cx0, lineTop, cx1, lineBottom, state);
      } else if (info.font != nullptr) {
        EkFontGlyph* glyph = info.font->GetGlyph(ch);
        if (glyph != nullptr && glyph->mask != nullptr && glyph->mask->width > 0 && glyph->mask->height > 0) {
          int32_t gx = cx0 + glyph->left;
          // Puts glyphs of different fonts on one baseline: with a line ascent of 20 and a font
          // ascent of 12, the font's top lies 8 pixels below the top of the line.
          int32_t gy = lineTop + line.ascent - info.font->ascent + glyph->top;
          d->DrawAlphaMask(gx, gy, gx + glyph->mask->width - 1, gy + glyph->mask->height - 1, *glyph->mask, 0, 0, color,
                           EkColorOp::Alphablend);
          if (probed) EkTextRunAddInk(*probed, gx, gy, gx + glyph->mask->width - 1, gy + glyph->mask->height - 1);
        }
        // Characters without ink, such as blanks, are recorded too, so the probe sees the words
        // separated.
        if (probed) probed->text.Append(ch);
      }
      x += advance + line.justifyExtra;
    }
    if (layout.SingleLine()) break;
    top += line.height;
    start = line.end;
  }
  // The probe is called once, after the last line, and not at all when nothing was recorded and no
  // lines are left.
  if (probed && (!probed->text.IsEmpty() || probed->linesLeft)) ekTextRunProbe(*probed);
}

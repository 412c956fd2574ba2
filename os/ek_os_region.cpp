// Regions as per-row span lists.
#include "os/ek_os_region.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace ekos {
namespace {

using Spans = std::vector<std::pair<int32_t, int32_t>>;

// Decides one pixel from its membership in both regions. No listed mode yields true for two false
// inputs, so gaps stay gaps; any other mode value takes b alone.
bool Apply(bool a, bool b, int32_t mode) {
  switch (mode) {
    case RGN_AND: return a && b;
    case RGN_OR: return a || b;
    case RGN_XOR: return a != b;
    case RGN_DIFF: return a && !b;
    default: return b;
  }
}

bool Inside(const Spans& spans, int32_t x) {
  for (const auto& s : spans)
    if (x >= s.first && x < s.second) return true;
  return false;
}

// Sweeps the span edges of both rows and keeps the stretches where the mode holds.
Spans CombineRow(const Spans& a, const Spans& b, int32_t mode) {
  // Membership can change only at a span edge, so testing the left end of each stretch between
  // neighbouring edges settles the whole stretch. [0, 10) RGN_DIFF [4, 6) has edges 0, 4, 6, 10
  // and gives [0, 4) and [6, 10).
  std::vector<int32_t> edges;
  for (const auto& s : a) edges.insert(edges.end(), {s.first, s.second});
  for (const auto& s : b) edges.insert(edges.end(), {s.first, s.second});
  std::sort(edges.begin(), edges.end());
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
  Spans out;
  for (size_t i = 0; i + 1 < edges.size(); ++i) {
    int32_t x = edges[i];
    if (!Apply(Inside(a, x), Inside(b, x), mode)) continue;
    // Touching stretches are merged, so equal pixel sets get equal span lists; operator== relies
    // on this.
    if (!out.empty() && out.back().second == x)
      out.back().second = edges[i + 1];
    else
      out.emplace_back(x, edges[i + 1]);
  }
  return out;
}

}  // namespace

Region Region::Rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  Region r;
  if (right <= left || bottom <= top) return r;
  r.top_ = top;
  r.rows_.assign(static_cast<size_t>(bottom - top), Spans{{left, right}});
  return r;
}

Region Region::Ellipse(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  Region r;
  if (right <= left || bottom <= top) return r;
  double cx = (left + right) / 2.0, cy = (top + bottom) / 2.0;
  double rx = (right - left) / 2.0, ry = (bottom - top) / 2.0;
  r.top_ = top;
  r.rows_.resize(static_cast<size_t>(bottom - top));
  // Each row is cut at its centre, y + 0.5. For Ellipse(0, 0, 4, 4), row 0 has dy = -0.75 and half
  // about 1.32, giving [1, 3); row 1 has half about 1.94, giving [0, 4).
  for (int32_t y = top; y < bottom; ++y) {
    double dy = (y + 0.5 - cy) / ry;
    double q = 1.0 - dy * dy;
    if (q < 0) continue;
    double half = rx * std::sqrt(q);
    // Pixel x is inside when |x + 0.5 - cx| <= half.
    auto x0 = static_cast<int32_t>(std::ceil(cx - half - 0.5));
    auto x1 = static_cast<int32_t>(std::floor(cx + half - 0.5)) + 1;
    x0 = std::max(x0, left);
    x1 = std::min(x1, right);
    if (x1 > x0) r.rows_[static_cast<size_t>(y - top)].emplace_back(x0, x1);
  }
  // In a narrow, tall ellipse the outermost rows may hold no pixel centre and stay empty.
  r.Trim();
  return r;
}

bool Region::Empty() const { return rows_.empty(); }

bool Region::Contains(int32_t x, int32_t y) const {
  if (y < top_ || y >= top_ + static_cast<int32_t>(rows_.size())) return false;
  return Inside(rows_[static_cast<size_t>(y - top_)], x);
}

RECT Region::Bounds() const {
  RECT b;
  if (rows_.empty()) return b;
  // Starts inverted so that the first span sets both sides. Trim leaves no region with only empty
  // rows, so one is always found.
  b.left = INT32_MAX;
  b.right = INT32_MIN;
  for (const auto& row : rows_)
    if (!row.empty()) {
      // Spans are sorted, so the first and last give the row's extent.
      b.left = std::min(b.left, row.front().first);
      b.right = std::max(b.right, row.back().second);
    }
  b.top = top_;
  b.bottom = top_ + static_cast<int32_t>(rows_.size());
  return b;
}

void Region::Offset(int32_t dx, int32_t dy) {
  top_ += dy;
  for (auto& row : rows_)
    for (auto& s : row) {
      s.first += dx;
      s.second += dx;
    }
}

void Region::Combine(const Region& other, int32_t mode) {
  if (mode == RGN_COPY) {
    *this = other;
    return;
  }
  if (other.rows_.empty() && rows_.empty()) return;
  int32_t top = rows_.empty() ? other.top_ : other.rows_.empty() ? top_ : std::min(top_, other.top_);
  int32_t bottom =
      std::max(top_ + static_cast<int32_t>(rows_.size()), other.top_ + static_cast<int32_t>(other.rows_.size()));
  // A region without rows must not stretch the range: its top_ is no real position, merely 0 or
  // whatever Offset made of it.
  if (rows_.empty()) bottom = other.top_ + static_cast<int32_t>(other.rows_.size());
  if (other.rows_.empty()) bottom = top_ + static_cast<int32_t>(rows_.size());
  std::vector<Spans> rows(static_cast<size_t>(bottom - top));
  static const Spans none;
  for (int32_t y = top; y < bottom; ++y) {
    // A row outside one region's range counts as having no spans there.
    const Spans& a = HasRow(y) ? rows_[static_cast<size_t>(y - top_)] : none;
    const Spans& b = other.HasRow(y) ? other.rows_[static_cast<size_t>(y - other.top_)] : none;
    rows[static_cast<size_t>(y - top)] = CombineRow(a, b, mode);
  }
  // Set only after the loop, which indexes by the old top_, and before Trim, which advances it.
  top_ = top;
  rows_ = std::move(rows);
  Trim();
}

// Two empty regions are equal whatever their top_.
bool Region::operator==(const Region& other) const {
  return (rows_.empty() && other.rows_.empty()) || (top_ == other.top_ && rows_ == other.rows_);
}

// Drops empty rows at both ends, keeping those in between, so that Empty, Bounds and operator==
// can go by rows_ and top_ directly.
void Region::Trim() {
  size_t first = 0;
  while (first < rows_.size() && rows_[first].empty()) ++first;
  size_t last = rows_.size();
  while (last > first && rows_[last - 1].empty()) --last;
  if (first == last) {
    rows_.clear();
    top_ = 0;
    return;
  }
  rows_ = std::vector<Spans>(rows_.begin() + static_cast<std::ptrdiff_t>(first),
                             rows_.begin() + static_cast<std::ptrdiff_t>(last));
  top_ += static_cast<int32_t>(first);
}

}  // namespace ekos

// The cells of a view that a frame draws on, and rectangles that hold them.
#include "Coverage.h"

#include <algorithm>
#include <cmath>

#include "Forms.h"

namespace tk {

void TCoverage::Reset(int Width, int Height) {
  FWidth = std::max(Width, 1);
  FHeight = std::max(Height, 1);
  const int longer = std::max(FWidth, FHeight);
  FCell = std::max(kCellPixels, (longer + kMaxCells - 1) / kMaxCells);
  FColumns = (FWidth + FCell - 1) / FCell;
  FRows = (FHeight + FCell - 1) / FCell;
  for (int r = 0; r < FRows; ++r) FCells[r].fill(0);
}

void TCoverage::Add(double Left, double Top, double Right, double Bottom) {
  if (std::isnan(Left) || std::isnan(Top) || std::isnan(Right) || std::isnan(Bottom)) {
    AddAll();
    return;
  }
  const double x0 = std::min(Left, Right), x1 = std::max(Left, Right);
  const double y0 = std::min(Top, Bottom), y1 = std::max(Top, Bottom);
  if (x1 < 0 || y1 < 0 || x0 >= FWidth || y0 >= FHeight) return;
  // Every pixel the box touches: from the one holding its first point to the
  // one holding its last.
  auto cell = [this](double Pixel, int Cells) {
    return std::clamp(static_cast<int>(std::floor(Pixel)) / FCell, 0, Cells - 1);
  };
  const int c0 = cell(std::max(x0, 0.0), FColumns), c1 = cell(std::min(x1, FWidth - 1.0), FColumns);
  const int r0 = cell(std::max(y0, 0.0), FRows), r1 = cell(std::min(y1, FHeight - 1.0), FRows);
  for (int r = r0; r <= r1; ++r)
    for (int c = c0; c <= c1; ++c) FCells[r][c / 64] |= std::uint64_t{1} << (c % 64);
}

void TCoverage::AddAll() { Add(0, 0, FWidth, FHeight); }

void TCoverage::Add(const TCoverage& Other) {
  if (Other.FWidth != FWidth || Other.FHeight != FHeight) {
    if (!Other.Empty()) AddAll();
    return;
  }
  for (int r = 0; r < FRows; ++r)
    for (std::size_t w = 0; w < FCells[r].size(); ++w) FCells[r][w] |= Other.FCells[r][w];
}

bool TCoverage::Empty() const {
  for (int r = 0; r < FRows; ++r)
    for (std::uint64_t word : FCells[r])
      if (word) return false;
  return true;
}

bool TCoverage::Covers(int X, int Y) const {
  if (X < 0 || Y < 0 || X >= FWidth || Y >= FHeight) return false;
  return Covered(X / FCell, Y / FCell);
}

TRect TCoverage::CellPixels(int Column0, int Row0, int Column1, int Row1) const {
  return TRect{Column0 * FCell, Row0 * FCell, std::min((Column1 + 1) * FCell, FWidth),
               std::min((Row1 + 1) * FCell, FHeight)};
}

TRect TCoverage::Bounds() const {
  int c0 = FColumns, c1 = -1, r0 = FRows, r1 = -1;
  for (int r = 0; r < FRows; ++r)
    for (int c = 0; c < FColumns; ++c)
      if (Covered(c, r)) {
        c0 = std::min(c0, c);
        c1 = std::max(c1, c);
        r0 = std::min(r0, r);
        r1 = std::max(r1, r);
      }
  return c1 < 0 ? TRect{} : CellPixels(c0, r0, c1, r1);
}

// The runs of covered cells along Row (first and last cell of each), at most
// Max; with JoinAll the row's one run from its first covered cell to its last.
int TCoverage::RunsOf(int Row, int* Starts, int* Ends, int Max, bool JoinAll) const {
  int n = 0;
  for (int c = 0; c < FColumns; ++c) {
    if (!Covered(c, Row)) continue;
    // A run goes on over a gap of one cell.
    const bool continues = n > 0 && c - Ends[n - 1] <= 2;
    if (continues || (JoinAll && n > 0)) {
      Ends[n - 1] = c;
    } else {
      if (n == Max) return Max + 1;
      Starts[n] = Ends[n] = c;
      ++n;
    }
  }
  return n;
}

int TCoverage::Rects(TRect* Out, int Max) const {
  if (Max <= 0) return 0;
  int starts[2][kMaxCells], ends[2][kMaxCells];
  for (bool joinAll : {false, true}) {
    int count = 0, open = 0, openFrom = 0;  // the rectangles of the rows since openFrom
    int prev = 0;                           // which buffers hold their runs
    bool overflow = false;
    for (int r = 0; r <= FRows && !overflow; ++r) {
      const int* prevStarts = starts[prev];
      const int* prevEnds = ends[prev];
      int* curStarts = starts[1 - prev];
      int* curEnds = ends[1 - prev];
      const int runs = r < FRows ? RunsOf(r, curStarts, curEnds, kMaxCells, joinAll) : 0;
      const bool same = runs == open && std::equal(curStarts, curStarts + runs, prevStarts) &&
                        std::equal(curEnds, curEnds + runs, prevEnds);
      if (same && r < FRows) continue;
      // The rows from openFrom to r − 1 had the same runs: one rectangle each.
      if (count + open > Max) {
        overflow = true;
        break;
      }
      for (int k = 0; k < open; ++k) Out[count++] = CellPixels(prevStarts[k], openFrom, prevEnds[k], r - 1);
      open = runs;
      openFrom = r;
      prev = 1 - prev;
    }
    if (!overflow) return count;
  }
  const TRect all = Bounds();
  if (all.Empty()) return 0;
  Out[0] = all;
  return 1;
}

}  // namespace tk

// The cells of a view that a frame covers, and the rectangles that are
// resolved for them: every covered cell lies in a rectangle, the rectangles
// hold little else, and there are never more than asked for.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Coverage.h"
#include "Forms.h"

namespace {

using tk::TCoverage;
using tk::TRect;

struct TBox {
  double Left, Top, Right, Bottom;
};

long Area(const TRect& R) { return R.Empty() ? 0 : static_cast<long>(R.Right - R.Left) * (R.Bottom - R.Top); }

bool Inside(int X, int Y, const TRect& R) { return X >= R.Left && X < R.Right && Y >= R.Top && Y < R.Bottom; }

TEST(Coverage, RectanglesHoldEveryCoveredCellAndLittleElse) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct TCase {
    const char* What;
    int Width, Height;
    std::vector<TBox> Boxes;
    int Max;
    int Rects;         // rectangles expected
    long CoveredArea;  // pixels in covered cells
  };
  const TCase cases[] = {
      {"nothing", 1469, 439, {}, 16, 0, 0},
      {"one box within a cell", 1469, 439, {{40, 40, 50, 50}}, 16, 1, 32 * 32},
      {"a box over four cells", 1469, 439, {{31, 31, 32, 32}}, 16, 1, 4 * 32 * 32},
      {"corners in any order", 1469, 439, {{50, 50, 40, 40}}, 16, 1, 32 * 32},
      // The far one's cells end at the view's edges: 93 x 55 pixels.
      {"two boxes far apart: two rectangles", 1469, 439, {{0, 0, 10, 10}, {1400, 400, 1468, 438}}, 16, 2,
       32 * 32 + 93 * 55},
      {"a gap of one cell joins a run", 1469, 439, {{0, 0, 10, 10}, {64, 0, 70, 10}}, 16, 1, 2 * 32 * 32},
      {"rows with the same runs join", 1469, 439, {{0, 0, 10, 100}}, 16, 1, 4 * 32 * 32},
      {"beyond the view: clipped", 100, 100, {{-50, -50, 10, 10}, {90, 90, 500, 500}}, 16, 2, 32 * 32 + 36 * 36},
      {"wholly outside: nothing", 100, 100, {{-50, -50, -1, -1}, {100, 0, 200, 50}}, 16, 0, 0},
      {"a NaN covers the view", 100, 100, {{nan, 0, 1, 1}}, 16, 1, 100 * 100},
      {"too many runs for Max: fewer, larger ones", 1469, 439,
       {{0, 0, 1, 1}, {100, 0, 101, 1}, {200, 0, 201, 1}, {0, 100, 1, 101}, {300, 200, 301, 201}}, 2, 1,
       5 * 32 * 32},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TCoverage coverage;
    coverage.Reset(c.Width, c.Height);
    for (const TBox& b : c.Boxes) coverage.Add(b.Left, b.Top, b.Right, b.Bottom);
    long covered = 0;
    for (int y = 0; y < c.Height; ++y)
      for (int x = 0; x < c.Width; ++x) covered += coverage.Covers(x, y);
    EXPECT_EQ(covered, c.CoveredArea);
    EXPECT_EQ(coverage.Empty(), covered == 0);
    TRect rects[16];
    const int n = coverage.Rects(rects, c.Max);
    EXPECT_EQ(n, c.Rects);
    ASSERT_LE(n, c.Max);
    long area = 0;
    for (int i = 0; i < n; ++i) {
      area += Area(rects[i]);
      EXPECT_GE(rects[i].Left, 0);
      EXPECT_GE(rects[i].Top, 0);
      EXPECT_LE(rects[i].Right, c.Width);
      EXPECT_LE(rects[i].Bottom, c.Height);
    }
    const TRect bounds = coverage.Bounds();
    for (int y = 0; y < c.Height; ++y)
      for (int x = 0; x < c.Width; ++x) {
        if (!coverage.Covers(x, y)) continue;
        bool held = false;
        for (int i = 0; i < n; ++i) held = held || Inside(x, y, rects[i]);
        ASSERT_TRUE(held) << "covered pixel " << x << ", " << y << " in no rectangle";
        ASSERT_TRUE(Inside(x, y, bounds)) << "covered pixel " << x << ", " << y << " beyond the bounds";
      }
    // Without a fallback the rectangles hold the covered cells and the
    // single-cell gaps of their runs, and do not overlap.
    if (c.Max >= 16) {
      long gaps = 0;
      for (int i = 0; i < n; ++i)
        for (int y = rects[i].Top; y < rects[i].Bottom; ++y)
          for (int x = rects[i].Left; x < rects[i].Right; ++x) gaps += !coverage.Covers(x, y);
      EXPECT_EQ(area - gaps, covered);
      EXPECT_LE(gaps, 32 * 32 * 4);
    }
  }
}

// Two frames' coverages together, and a coverage of another size, which
// cannot say where on this view it lies: all of it.
TEST(Coverage, AddingAnotherCoversWhatEitherCovers) {
  TCoverage a, b, other;
  a.Reset(640, 480);
  b.Reset(640, 480);
  other.Reset(641, 480);
  a.Add(10, 10, 20, 20);
  b.Add(600, 400, 610, 410);
  a.Add(b);
  EXPECT_TRUE(a.Covers(15, 15));
  EXPECT_TRUE(a.Covers(605, 405));
  EXPECT_FALSE(a.Covers(300, 300));
  const TRect bounds = a.Bounds();
  EXPECT_EQ(bounds.Left, 0);
  EXPECT_EQ(bounds.Top, 0);
  EXPECT_EQ(bounds.Right, 640);
  EXPECT_EQ(bounds.Bottom, 416);
  TCoverage c = a;
  c.Add(other);  // empty: nothing changes
  EXPECT_FALSE(c.Covers(300, 300));
  other.Add(1, 1, 2, 2);
  c.Add(other);
  EXPECT_TRUE(c.Covers(300, 300));
  EXPECT_TRUE(c.Covers(639, 479));
}

// A view wider than the grid's cells of 32 pixels gets larger cells, and
// still covers every pixel of a box at its far corner.
TEST(Coverage, ALargeViewHasLargerCells) {
  TCoverage big;
  big.Reset(16384, 100);
  big.Add(16383, 99, 16383, 99);
  EXPECT_TRUE(big.Covers(16383, 99));
  EXPECT_TRUE(big.Covers(16384 - 64, 99));  // cells of 64 pixels
  EXPECT_FALSE(big.Covers(16384 - 65, 99));
  TRect r[1];
  ASSERT_EQ(big.Rects(r, 1), 1);
  EXPECT_EQ(r[0].Right, 16384);
  EXPECT_EQ(r[0].Bottom, 100);
}

}  // namespace

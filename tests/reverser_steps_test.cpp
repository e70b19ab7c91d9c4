// The window's reverser steps over a range: whole steps where the range has
// plenty of whole numbers, else the readable decimal near a 600th of it;
// every step within the range, the ends reached, and each step's text read
// back as the very position.
#include "ReverserSteps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace {

using gear::ReverserSteps;
using gear::TReverserSteps;

std::string Text(const TReverserSteps& S, double Position) {
  char text[32];
  S.Format(Position, text, sizeof text);
  return text;
}

struct RangeCase {
  double Min, Max;
  double Step;
  int First, Last;
};

TEST(ReverserSteps, RangesGiveTheirSteps) {
  const RangeCase cases[] = {
      {-300, 300, 1, -300, 300},      // the built-in gear: as the window always moved it
      {-200, 250, 1, -200, 250},      // whole ends, plenty of whole steps
      {-50, 50, 1, -50, 50},          // just enough whole steps
      {-49, 50, 0.2, -245, 250},      // whole ends, too few of them: 99 / 600 → 0.2
      {-1, 1, 0.005, -200, 200},      // a linkage gear: 2 / 600 = 0.0033 → 0.005
      {-1, 3, 0.005, -200, 600},      // 0.0067 → 0.005
      {-10, 10, 0.05, -200, 200},     // 0.033 → 0.05
      {-1.5, 2.7, 0.005, -300, 540},  // 0.007 → 0.005
      {-300.5, 300.5, 1, -300, 300},  // ends between steps: the steps inside
      {-1.25, 1.25, 0.005, -250, 250},
      {-1e6, 1e6, 1, -1000000, 1000000},
      {-999999.5, 1e6, 5000, -199, 200},  // fractional and wide: steps above 1
  };
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Min) + " to " + std::to_string(c.Max));
    const TReverserSteps s = ReverserSteps(c.Min, c.Max);
    EXPECT_EQ(s.Step(), c.Step);
    EXPECT_EQ(s.First, c.First);
    EXPECT_EQ(s.Last, c.Last);
    // The ends are the outermost steps within the range.
    EXPECT_GE(s.PositionAt(s.First), c.Min);
    EXPECT_LT(s.PositionAt(s.First - 1), c.Min);
    EXPECT_LE(s.PositionAt(s.Last), c.Max);
    EXPECT_GT(s.PositionAt(s.Last + 1), c.Max);
    // Fine steps cut the range into a few hundred; whole ones keep their count.
    if (s.Step() != 1) {
      EXPECT_GE(s.Last - s.First, 240);
      EXPECT_LE(s.Last - s.First, 1500);
    }
    // Each step's caption reads back as that very position, and as the
    // index it came from.
    for (int i = s.First; i <= s.Last; ++i) {
      const double p = s.PositionAt(i);
      const std::string text = Text(s, p);
      ASSERT_EQ(std::strtod(text.c_str(), nullptr), p) << "index " << i << ": " << text;
      ASSERT_EQ(s.NearestIndex(p), i) << text;
      ASSERT_EQ(text.find('e'), std::string::npos) << text;
    }
  }
}

TEST(ReverserSteps, PositionsAndTheirTexts) {
  const TReverserSteps fine = ReverserSteps(-1, 1), whole = ReverserSteps(-300, 300);
  const struct {
    const TReverserSteps* Steps;
    double Position;
    int Nearest;
    const char* Text;
  } cases[] = {
      {&fine, -0.6, -120, "-0.600"},  // on a step: the step's digits
      {&fine, 0.005, 1, "0.005"},
      {&fine, 0, 0, "0.000"},
      {&fine, -0.0, 0, "0.000"},
      {&fine, 1, 200, "1.000"},
      {&fine, -0.6337, -127, "-0.6337"},  // between steps: the digits that tell it
      {&fine, -0.6325, -126, "-0.6325"},
      {&fine, 0.12345678, 25, "0.123457"},
      {&fine, 7, 200, "7"},  // beyond the range: the nearest end
      {&fine, -7, -200, "-7"},
      {&whole, -150, -150, "-150"},  // whole steps: as the caption always read
      {&whole, 0, 0, "0"},
      {&whole, 300, 300, "300"},
      {&whole, 12.5, 13, "12.5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Position);
    EXPECT_EQ(c.Steps->NearestIndex(c.Position), c.Nearest);
    EXPECT_EQ(Text(*c.Steps, c.Position), c.Text);
  }
  EXPECT_EQ(fine.PositionAt(-120), -0.6);  // one rounding, not -120 × 0.005
  EXPECT_EQ(fine.NearestIndex(std::nan("")), fine.First);
}

TEST(ReverserSteps, RangesNoFileHoldsAreRefused) {
  const std::pair<double, double> bad[] = {{0, 1},    {-1, 0},       {-0.5, 1},         {-1, 0.99},    {1, 2},
                                           {-2e6, 1}, {-1, 1e6 + 1}, {std::nan(""), 1}, {-1, INFINITY}};
  for (const auto& [min, max] : bad) EXPECT_THROW(ReverserSteps(min, max), std::invalid_argument) << min << " " << max;
}

}  // namespace

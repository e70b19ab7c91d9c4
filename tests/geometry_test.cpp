// Checks the plane geometry core: points, the degree/radian trigonometry of
// Trigo, the three linkage solvers, the record layouts and the masked
// floating-point exceptions that let unclosable linkages give NaN quietly.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <iomanip>
#include <limits>
#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

#include <GL/gl.h>

#include "GlCapture.h"
#include "Mesh.h"
#include "Stange.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// Trigo is global: every test states the angle unit it needs and puts the
// previous one back afterwards.
class TrigoUnit : public ::testing::Test {
 protected:
  void SetUp() override {
    FSaved = Trigo.Degrees;
    Trigo.Degrees = true;
  }
  void TearDown() override { Trigo.Degrees = FSaved; }

 private:
  bool FSaved = false;
};

// |actual − expected| <= tol, where NaN is expected to give NaN and an
// infinity the same infinity; prints both values and the tolerance.
::testing::AssertionResult Near(const char* aExpr, const char*, const char*, float Actual,
                                double Expected, double Tol) {
  bool ok;
  if (std::isnan(Expected))
    ok = std::isnan(Actual);
  else if (std::isinf(Expected))
    ok = Actual == Expected;
  else
    ok = std::fabs(static_cast<double>(Actual) - Expected) <= Tol;
  if (ok) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << std::setprecision(9) << aExpr << " = " << Actual
                                       << ", expected " << Expected << " within " << Tol;
}
#define EXPECT_VALUE_NEAR(actual, expected, tol) EXPECT_PRED_FORMAT3(Near, actual, expected, tol)

::testing::AssertionResult PointsNear(const char* aExpr, const char* bExpr, const char*,
                                      const TPointF& A, const TPointF& B, double Tol) {
  if (std::fabs(A.X - B.X) <= Tol && std::fabs(A.Y - B.Y) <= Tol)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << std::setprecision(9) << aExpr << " = (" << A.X << ", " << A.Y << ") but " << bExpr
         << " = (" << B.X << ", " << B.Y << "), tolerance " << Tol;
}
#define EXPECT_POINTS_NEAR(a, b, tol) EXPECT_PRED_FORMAT3(PointsNear, a, b, tol)

// --- Points and records ------------------------------------------------------

TEST(PointTest, AddOperatorAndDistance) {
  struct Case {
    TPointF P, Q, Sum;
    float Distance;
  };
  const Case cases[] = {
      {{0, 0}, {3, 4}, {3, 4}, 5},
      {{1.5f, -2}, {-2.5f, 1}, {-1, -1}, 5},
      {{-7, 11}, {-7, 11}, {-14, 22}, 0},
      {{1e4f, 0}, {1e4f, 0.5f}, {2e4f, 0.5f}, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "P (" << c.P.X << ", " << c.P.Y << "), Q (" << c.Q.X
                                      << ", " << c.Q.Y << ")");
    const TPointF p = c.P;
    EXPECT_POINTS_NEAR(p.Add(c.Q), c.Sum, 0.0);
    EXPECT_POINTS_NEAR(p + c.Q, c.Sum, 0.0);
    EXPECT_POINTS_NEAR(p, c.P, 0.0);  // Add leaves its receiver alone
    EXPECT_VALUE_NEAR(p.Distance(c.Q), c.Distance, 0.0);
    EXPECT_VALUE_NEAR(c.Q.Distance(p), c.Distance, 0.0);
  }
  const TPointF m = MakePoint(-3.25f, 8.5f);
  EXPECT_EQ(m.X, -3.25f);
  EXPECT_EQ(m.Y, 8.5f);
  const TRGBColor c = RGBColor(0.25f, 0.5f, 0.75f);
  EXPECT_EQ(c.R, 0.25f);
  EXPECT_EQ(c.G, 0.5f);
  EXPECT_EQ(c.B, 0.75f);
}

// The drawing code hands a colour record to GL by the address of its first
// component (glColor3fv(&Color.R)): GL must then hold that colour, red,
// green and blue in order, for records made every way the parts make them.
TEST(RecordLayoutTest, AColourHandedToGlByItsAddressIsThatColour) {
  gltest::TGlCapture cap;
  const TRGBColor made = RGBColor(0.25f, 0.5f, 0.75f);
  const TRGBColor colours[] = {made, TRGBColor{0.125f, 0.875f, 0.375f}, RGBColor(1, 0, 0.5f)};
  for (const TRGBColor& c : colours) {
    glColor3fv(&c.R);
    GLfloat current[4] = {0, 0, 0, 0};
    glGetFloatv(GL_CURRENT_COLOR, current);
    EXPECT_EQ(current[0], c.R);
    EXPECT_EQ(current[1], c.G);
    EXPECT_EQ(current[2], c.B);
    EXPECT_EQ(current[3], 1.0f);
  }
}

TEST(TrigoStartTest, StartsInRadians) {
  // Only the window's creation switches to degrees; a fresh record and, in
  // this process that never ran the window, the global one are in radians.
  EXPECT_FALSE(TTrigo{}.Degrees);
  EXPECT_FALSE(Trigo.Degrees);
}

// --- Trigonometry --------------------------------------------------------------

using PolarTest = TrigoUnit;

TEST_F(PolarTest, PointsAtAngleAndDistanceInBothUnits) {
  struct Case {
    bool Degrees;
    float Angle, Length;
    double X, Y, Tol;
  };
  const Case cases[] = {
      {true, 0, 340, 340, 0, 0},  // exact: cos 0 = 1, sin 0 = 0
      {true, 90, 340, 0, 340, 1e-4},
      {true, 180, 2, -2, 0, 1e-6},
      {true, -90, 5, 0, -5, 1e-5},
      {true, 45, 2, std::sqrt(2.0), std::sqrt(2.0), 1e-6},
      {true, 450, 340, 0, 340, 5e-4},  // not reduced: a quarter turn, less precise
      {true, -233.1301f, 6, -3.6, 4.8, 1e-4},
      {false, static_cast<float>(kPi / 2), 340, 0, 340, 1e-4},
      {false, static_cast<float>(kPi / 6), 2, std::sqrt(3.0), 1, 1e-6},
      {false, 90, 1, std::cos(90.0), std::sin(90.0), 1e-6},  // 90 radians, not degrees
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "Polar(" << c.Angle << ", " << c.Length << ") in "
                                      << (c.Degrees ? "degrees" : "radians"));
    Trigo.Degrees = c.Degrees;
    const TPointF p = Trigo.Polar(c.Angle, c.Length);
    EXPECT_VALUE_NEAR(p.X, c.X, c.Tol);
    EXPECT_VALUE_NEAR(p.Y, c.Y, c.Tol);
  }
}

// One operation of TTrigo applied to its two or three arguments.
struct TrigoOp {
  const char* Name;
  std::function<float(const TTrigo&, float, float, float)> Apply;
};

const TrigoOp kAlpha{"Alpha", [](const TTrigo& t, float a, float b, float c) { return t.Alpha(a, b, c); }};
const TrigoOp kBeta{"Beta", [](const TTrigo& t, float a, float b, float c) { return t.Beta(a, b, c); }};
const TrigoOp kGamma{"Gamma", [](const TTrigo& t, float a, float b, float c) { return t.Gamma(a, b, c); }};
const TrigoOp kArcSin{"ArcSinRatio", [](const TTrigo& t, float a, float b, float) { return t.ArcSinRatio(a, b); }};
const TrigoOp kArcCos{"ArcCosRatio", [](const TTrigo& t, float a, float b, float) { return t.ArcCosRatio(a, b); }};
const TrigoOp kArcTan{"ArcTanRatio", [](const TTrigo& t, float a, float b, float) { return t.ArcTanRatio(a, b); }};
const TrigoOp kArcTanInv{"ArcTanInverseRatio",
                         [](const TTrigo& t, float a, float b, float) { return t.ArcTanInverseRatio(a, b); }};
const TrigoOp kHypot{"Hypotenuse", [](const TTrigo& t, float a, float b, float) { return t.Hypotenuse(a, b); }};

struct TrigoCase {
  const TrigoOp* Op;
  float A, B, C;
  double Radians;  // the exact result; degrees follow from it, except for Hypotenuse
};

std::ostream& operator<<(std::ostream& os, const TrigoCase& c) {
  return os << c.Op->Name << "(" << c.A << ", " << c.B << ", " << c.C << ")";
}

class TrigoOperationTest : public TrigoUnit, public ::testing::WithParamInterface<TrigoCase> {};

TEST_P(TrigoOperationTest, GivesDegreesOrRadiansByTheUnit) {
  const TrigoCase& c = GetParam();
  const bool isLength = c.Op == &kHypot;
  Trigo.Degrees = false;
  EXPECT_VALUE_NEAR(c.Op->Apply(Trigo, c.A, c.B, c.C), c.Radians, 2e-6) << "in radians";
  Trigo.Degrees = true;
  EXPECT_VALUE_NEAR(c.Op->Apply(Trigo, c.A, c.B, c.C), isLength ? c.Radians : c.Radians / kPi * 180,
                    isLength ? 2e-6 : 1e-4)
      << "in degrees";
}

// The 3-4-5 triangle tells the three corners apart, 1:2 ratios tell A / B
// from B / A, and negative ratios check the principal ranges.
INSTANTIATE_TEST_SUITE_P(
    Operations, TrigoOperationTest,
    ::testing::Values(TrigoCase{&kAlpha, 3, 4, 5, std::asin(0.6)},
                      TrigoCase{&kBeta, 3, 4, 5, std::asin(0.8)},
                      TrigoCase{&kGamma, 3, 4, 5, kPi / 2},
                      TrigoCase{&kGamma, 1, 1, 1, kPi / 3},
                      TrigoCase{&kArcSin, 1, 2, 0, kPi / 6},
                      TrigoCase{&kArcSin, -3, 5, 0, std::asin(-0.6)},
                      TrigoCase{&kArcCos, 1, 2, 0, kPi / 3},
                      TrigoCase{&kArcCos, -1, 2, 0, 2 * kPi / 3},
                      TrigoCase{&kArcTan, 1, 2, 0, std::atan(0.5)},
                      TrigoCase{&kArcTan, -3, 1, 0, std::atan(-3.0)},
                      TrigoCase{&kArcTanInv, 1, 2, 0, std::atan(2.0)},
                      TrigoCase{&kArcTanInv, -4, 1, 0, std::atan(-0.25)},
                      TrigoCase{&kHypot, 3, 4, 0, 5},
                      TrigoCase{&kHypot, -5, 12, 0, 13}));

// Exact results in degrees: the ends of the arccos range, the degenerate
// (flat) triangles, and the zero divisors that the masked exceptions turn into
// infinities (then NaN for arcsin/arccos, ±90° for arctan) or 0/0 = NaN.
class TrigoEdgeTest : public TrigoUnit, public ::testing::WithParamInterface<TrigoCase> {};

TEST_P(TrigoEdgeTest, GivesExactDegrees) {
  const TrigoCase& c = GetParam();
  EXPECT_VALUE_NEAR(c.Op->Apply(Trigo, c.A, c.B, c.C), c.Radians, 0.0);
}

INSTANTIATE_TEST_SUITE_P(
    Exact, TrigoEdgeTest,
    ::testing::Values(TrigoCase{&kArcCos, 1, 1, 0, 0}, TrigoCase{&kArcCos, -1, 1, 0, 180},
                      TrigoCase{&kArcCos, 7, 7, 0, 0}, TrigoCase{&kArcCos, 7, -7, 0, 180},
                      TrigoCase{&kAlpha, 4, 6, 10, 0},     // flat: 6 + 4 = 10
                      TrigoCase{&kBeta, 6, 4, 10, 0},
                      TrigoCase{&kGamma, 1, 1, 2, 180},    // flat the other way
                      TrigoCase{&kArcSin, 1, 1, 0, 90}, TrigoCase{&kArcSin, -1, 1, 0, -90}));

INSTANTIATE_TEST_SUITE_P(
    ZeroDivisor, TrigoEdgeTest,
    ::testing::Values(TrigoCase{&kArcSin, 1, 0, 0, kNaN}, TrigoCase{&kArcSin, -1, 0, 0, kNaN},
                      TrigoCase{&kArcCos, 1, 0, 0, kNaN}, TrigoCase{&kArcCos, -1, 0, 0, kNaN},
                      TrigoCase{&kArcTan, 1, 0, 0, 90}, TrigoCase{&kArcTan, -1, 0, 0, -90},
                      TrigoCase{&kArcTan, 1, -0.0f, 0, -90},
                      TrigoCase{&kArcTanInv, 0, 1, 0, 90}, TrigoCase{&kArcTanInv, 0, -1, 0, -90},
                      TrigoCase{&kArcSin, 0, 0, 0, kNaN}, TrigoCase{&kArcCos, 0, 0, 0, kNaN},
                      TrigoCase{&kArcTan, 0, 0, 0, kNaN}, TrigoCase{&kArcTanInv, 0, 0, 0, kNaN},
                      TrigoCase{&kAlpha, 3, 4, 0, kNaN},   // +inf ratio
                      TrigoCase{&kGamma, 3, 0, 4, kNaN},   // −inf ratio
                      TrigoCase{&kBeta, 1, 1, 0, kNaN},    // 0/0
                      TrigoCase{&kHypot, 0, 0, 0, 0}));

// --- Two links meeting at a joint -------------------------------------------

struct GelenkCase {
  const char* Name;
  TPointF P1, P2;
  float Length1, Length2;
  bool Clockwise;
  double Angle1, Angle2;  // exactly as solved, not reduced to a range
  TPointF Joint;
  double AngleTol;
};

std::ostream& operator<<(std::ostream& os, const GelenkCase& c) { return os << c.Name; }

class GelenkTest : public TrigoUnit, public ::testing::WithParamInterface<GelenkCase> {};

TEST_P(GelenkTest, SolvesAnglesAndJointFromBothEnds) {
  const GelenkCase& c = GetParam();
  TGelenk g{};
  g.Solve(c.P1, c.P2, c.Length1, c.Length2, c.Clockwise);
  EXPECT_VALUE_NEAR(g.Angle1, c.Angle1, c.AngleTol);
  EXPECT_VALUE_NEAR(g.Angle2, c.Angle2, c.AngleTol);
  const TPointF fromP1 = c.P1 + Trigo.Polar(g.Angle1, c.Length1);
  const TPointF fromP2 = c.P2 + Trigo.Polar(g.Angle2, c.Length2);
  EXPECT_POINTS_NEAR(fromP1, c.Joint, 1e-4);
  EXPECT_POINTS_NEAR(fromP2, c.Joint, 1e-4);
}

// The direction m from P1 to P2 is arcsin-based: in [−90, 90] only while
// P1.X < P2.X, and shifted by −180 otherwise, equal X included (m = −270 for
// straight up, where 90 would be the same direction but other angles). The
// expected angles below are m ∓ 53.1301 and (m ± 36.8699) + 180.
INSTANTIATE_TEST_SUITE_P(
    Cases, GelenkTest,
    ::testing::Values(
        GelenkCase{"Right_Clockwise", {0, 0}, {10, 0}, 6, 8, true, -53.1301, 216.8699, {3.6f, -4.8f}, 2e-4},
        GelenkCase{"Right_Counter", {0, 0}, {10, 0}, 6, 8, false, 53.1301, 143.1301, {3.6f, 4.8f}, 2e-4},
        GelenkCase{"EqualXUp_Clockwise", {0, 0}, {0, 10}, 6, 8, true, -270 - 53.1301, -270 + 36.8699 + 180,
                   {4.8f, 3.6f}, 2e-4},
        GelenkCase{"EqualXUp_Counter", {0, 0}, {0, 10}, 6, 8, false, -270 + 53.1301, -270 - 36.8699 + 180,
                   {-4.8f, 3.6f}, 2e-4},
        GelenkCase{"Reversed_Clockwise", {10, 0}, {0, 0}, 6, 8, true, -180 - 53.1301, -180 + 36.8699 + 180,
                   {6.4f, 4.8f}, 2e-4},
        GelenkCase{"Reversed_Counter", {10, 0}, {0, 0}, 6, 8, false, -180 + 53.1301, -180 - 36.8699 + 180,
                   {6.4f, -4.8f}, 2e-4},
        // Touching circles: both cosine ratios are exactly 1, so both senses
        // give exactly 0 and 180.
        GelenkCase{"Touching_Clockwise", {0, 0}, {10, 0}, 6, 4, true, 0, 180, {6, 0}, 0},
        GelenkCase{"Touching_Counter", {0, 0}, {10, 0}, 6, 4, false, 0, 180, {6, 0}, 0}),
    [](const ::testing::TestParamInfo<GelenkCase>& i) { return std::string(i.param.Name); });

using GelenkSolveTest = TrigoUnit;

// Any direction from P1 to P2, in both senses: the joint closes from both
// ends at the two lengths and lies on the requested side of P1→P2.
TEST_F(GelenkSolveTest, ClosesOnTheRequestedSideInEveryDirection) {
  const TPointF p1{2, -1};
  const float l1 = 7, l2 = 5, d = 10;
  for (int k = 0; k < 24; ++k) {
    const TPointF p2 = p1 + Trigo.Polar(15.0f * k, d);
    for (bool clockwise : {true, false}) {
      SCOPED_TRACE(::testing::Message() << "P2 at " << 15 * k << " deg, "
                                        << (clockwise ? "clockwise" : "counter-clockwise"));
      TGelenk g{};
      g.Solve(p1, p2, l1, l2, clockwise);
      const TPointF j1 = p1 + Trigo.Polar(g.Angle1, l1);
      const TPointF j2 = p2 + Trigo.Polar(g.Angle2, l2);
      EXPECT_POINTS_NEAR(j1, j2, 1e-3);
      EXPECT_VALUE_NEAR(p1.Distance(j1), l1, 1e-3);
      EXPECT_VALUE_NEAR(p2.Distance(j1), l2, 1e-3);
      // z of (P2 − P1) × (joint − P1): negative is to the right (y up).
      const float cross = (p2.X - p1.X) * (j1.Y - p1.Y) - (p2.Y - p1.Y) * (j1.X - p1.X);
      if (clockwise)
        EXPECT_LT(cross, 0) << "joint (" << j1.X << ", " << j1.Y << ") is not right of P1->P2";
      else
        EXPECT_GT(cross, 0) << "joint (" << j1.X << ", " << j1.Y << ") is not left of P1->P2";
      EXPECT_LE(std::fabs(g.Angle1), 450);
      EXPECT_LE(std::fabs(g.Angle2), 450);
    }
  }
}

// Nothing is clamped: links that cannot close give NaN angles and no fallback.
TEST_F(GelenkSolveTest, UnclosableLinksGiveNaN) {
  struct Case {
    const char* Name;
    TPointF P1, P2;
    float Length1, Length2;
  };
  const Case cases[] = {
      {"too far apart", {0, 0}, {20, 0}, 6, 8},
      {"one circle inside the other", {0, 0}, {1, 0}, 6, 8},
      {"same fixed point", {3, 3}, {3, 3}, 6, 8},
  };
  for (const Case& c : cases) {
    for (bool clockwise : {true, false}) {
      SCOPED_TRACE(::testing::Message() << c.Name << (clockwise ? ", clockwise" : ", counter"));
      TGelenk g{0, 0, {0, 0}};
      g.Solve(c.P1, c.P2, c.Length1, c.Length2, clockwise);
      EXPECT_TRUE(std::isnan(g.Angle1)) << "Angle1 = " << g.Angle1;
      EXPECT_TRUE(std::isnan(g.Angle2)) << "Angle2 = " << g.Angle2;
    }
  }
}

// --- Slider crank and crank-rocker ----------------------------------------

using SchubKurbelTest = TrigoUnit;

TEST_F(SchubKurbelTest, MainDriveAtQuarterTurns) {
  struct Case {
    float CrankAngle;
    double PinX, PinY, PinTol, RodAngle, RodTol, CrossheadX, CrossheadTol;
  };
  // Crank 340, main rod 2850. At 0 everything is exact; at 90 and 270 the rod
  // leans by arcsin(340 / 2850) either way and the crosshead is at
  // √(2850² − 340²) from the pin's x.
  const Case cases[] = {
      {0, 340, 0, 0, 180, 0, 3190, 0},
      {90, 0, 340, 1e-4, 173.1484, 1e-4, 2829.6467, 1e-3},
      {270, 0, -340, 1e-4, 186.8516, 1e-4, 2829.6467, 1e-3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "crank at " << c.CrankAngle);
    TSchubKurbel s{};
    s.Solve(c.CrankAngle, 340, 2850);
    EXPECT_VALUE_NEAR(s.CrankPin.X, c.PinX, c.PinTol);
    EXPECT_VALUE_NEAR(s.CrankPin.Y, c.PinY, c.PinTol);
    EXPECT_VALUE_NEAR(s.RodAngle, c.RodAngle, c.RodTol);
    EXPECT_VALUE_NEAR(s.CrossheadX, c.CrossheadX, c.CrossheadTol);
  }
}

// Through a whole turn the rod reaches from the crosshead on y = 0, in the
// direction RodAngle, to the crank pin, which stays on the crank circle.
TEST_F(SchubKurbelTest, RodJoinsCrossheadAndPinAllRound) {
  for (int k = -36; k <= 72; ++k) {
    const float angle = 10.0f * k + 0.5f;
    SCOPED_TRACE(::testing::Message() << "crank at " << angle);
    TSchubKurbel s{};
    s.Solve(angle, 340, 2850);
    EXPECT_POINTS_NEAR(s.CrankPin, Trigo.Polar(angle, 340), 0.0);
    const TPointF pin = MakePoint(s.CrossheadX, 0) + Trigo.Polar(s.RodAngle, 2850);
    EXPECT_POINTS_NEAR(pin, s.CrankPin, 2e-3);
    EXPECT_GT(s.CrossheadX, s.CrankPin.X);
  }
}

TEST_F(SchubKurbelTest, RodTooShortForThePinGivesNaN) {
  TSchubKurbel s{};
  s.Solve(90, 340, 300);
  EXPECT_TRUE(std::isnan(s.RodAngle)) << "RodAngle = " << s.RodAngle;
  EXPECT_TRUE(std::isnan(s.CrossheadX)) << "CrossheadX = " << s.CrossheadX;
  EXPECT_POINTS_NEAR(s.CrankPin, Trigo.Polar(90, 340), 0.0);
}

using KurbelSchwingeTest = TrigoUnit;

// The crank-rocker is a two-link joint solved from its crank pin: every field
// equals that of a TGelenk from Polar(crank) to the pivot, bit for bit.
TEST_F(KurbelSchwingeTest, AgreesWithAJointSolvedFromTheCrankPin) {
  const TPointF pivot{-1200, 450};
  for (bool clockwise : {true, false}) {
    for (int k = 0; k < 36; ++k) {
      const float angle = 10.0f * k + 3.0f;
      SCOPED_TRACE(::testing::Message() << "crank at " << angle << (clockwise ? ", clockwise" : ", counter"));
      TKurbelSchwinge ks{};
      ks.Solve(angle, 300, pivot, 1100, 600, clockwise);
      const TPointF pin = Trigo.Polar(angle, 300);
      TGelenk g{};
      g.Solve(pin, pivot, 1100, 600, clockwise);
      EXPECT_POINTS_NEAR(ks.CrankPin, pin, 0.0);
      EXPECT_VALUE_NEAR(ks.CouplerAngle, g.Angle1, 0.0);
      EXPECT_VALUE_NEAR(ks.RockerAngle, g.Angle2, 0.0);
      // And the linkage really closes: coupler end = rocker end.
      EXPECT_POINTS_NEAR(pin + Trigo.Polar(ks.CouplerAngle, 1100),
                         pivot + Trigo.Polar(ks.RockerAngle, 600), 2e-3);
    }
  }
  TKurbelSchwinge apart{};
  apart.Solve(0, 300, pivot, 100, 100, true);
  EXPECT_TRUE(std::isnan(apart.CouplerAngle)) << "CouplerAngle = " << apart.CouplerAngle;
  EXPECT_TRUE(std::isnan(apart.RockerAngle)) << "RockerAngle = " << apart.RockerAngle;
}

// --- Masked floating-point exceptions -----------------------------------------

// In a child process: trap invalid operations, divisions by zero and
// overflow, optionally mask them again as the program does, then run a
// linkage that cannot close and a division by zero. A trap kills the child by
// SIGFPE; surviving with NaN and infinity exits with 0, with wrong values 2.
[[noreturn]] void SolveWithTraps(bool Mask) {
  Trigo.Degrees = true;
  feenableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
  if (Mask) MaskFloatingPointExceptions();
  volatile float far = 20;  // volatile: keep the compiler from folding it
  TGelenk g{};
  g.Solve(MakePoint(0, 0), MakePoint(far, 0), 6, 8, true);
  volatile float zero = 0;
  const float ratio = Trigo.ArcTanRatio(1, zero);
  const float quotient = 1.0f / zero;
  const bool ok = std::isnan(g.Angle1) && std::isnan(g.Angle2) && ratio == 90.0f &&
                  std::isinf(quotient) && fegetexcept() == 0;
  std::_Exit(ok ? 0 : 2);
}

TEST(FloatingPointExceptionsDeathTest, MaskedExceptionsLetNaNAndInfinityThrough) {
  EXPECT_EXIT(SolveWithTraps(true), ::testing::ExitedWithCode(0), "");
}

// The same run without masking traps: shows that the child really enables
// the traps, so the survival above is the masking's doing.
TEST(FloatingPointExceptionsDeathTest, UnmaskedTrapsWouldStopTheRun) {
#if defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer catches the signal, reports it and exits with 1.
  EXPECT_EXIT(SolveWithTraps(false), ::testing::ExitedWithCode(1), "FPE");
#else
  EXPECT_EXIT(SolveWithTraps(false), ::testing::KilledBySignal(SIGFPE), "");
#endif
}

}  // namespace

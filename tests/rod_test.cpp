// Tests of the rod (bar between two open eyes) and of the cylinder with its
// piston, as GL draws them. Each rod is found in the drawing by its shape
// (a rectangular bar with an eye at each end) and the pin it stands on, the
// cylinder's body and piston as rectangles by their extent, never by their
// place in the drawing order or by how many triangles they take.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <vector>

#include "DrawnParts.h"
#include "GlCapture.h"
#include "Stange.h"
#include "Zylinder.h"

namespace {

using gltest::TPrimitive;
using gltest::TVertex;
using parts::TXY;

bool HasColour(const TVertex& V, const TRGBColor& C, float Tol = 1e-6f) {
  return std::fabs(V.R - C.R) <= Tol && std::fabs(V.G - C.G) <= Tol && std::fabs(V.B - C.B) <= Tol;
}

// The darker shade of a rod colour: each component divided by 1.3.
TRGBColor Darker(const TRGBColor& C) {
  return RGBColor(static_cast<float>(C.R / 1.3), static_cast<float>(C.G / 1.3),
                  static_cast<float>(C.B / 1.3));
}

class RodTest : public ::testing::Test {
 protected:
  gltest::TGlCapture Cap;
};

/// The one rod of a drawing of nothing else, with its first eye at From.
parts::TDrawnRod OnlyRod(const std::vector<TPrimitive>& Primitives, TXY From) {
  parts::TRodPicker rods = parts::OnlyRods(Primitives);
  parts::TDrawnRod rod = rods.From("rod", From);
  EXPECT_EQ(rods.Left(), 0u) << "rods besides the one drawn";
  return rod;
}

// --- Placement ---------------------------------------------------------------

struct TPlacement {
  float X, Y, Angle;
  float Width, Length;
};
void PrintTo(const TPlacement& P, std::ostream* Os) {
  *Os << "rod " << P.Width << " x " << P.Length << " at (" << P.X << ", " << P.Y << ") turned "
      << P.Angle;
}

class RodPlacementTest : public RodTest, public ::testing::WithParamInterface<TPlacement> {};

TEST_P(RodPlacementTest, EyesSitOnTheJointsAndTheBarRunsBetweenTheHoles) {
  const TPlacement c = GetParam();
  const TRGBColor red = RGBColor(1, 0.2f, 0.2f);
  TStange rod(c.Width, c.Length, red);
  const auto prims = Cap.Record([&] {
    glTranslatef(c.X, c.Y, 0);
    glRotatef(c.Angle, 0, 0, 1);
    rod.Draw();
  });
  const TXY start{c.X, c.Y};
  const TXY end = parts::Polar(start, c.Angle, c.Length);
  const parts::TDrawnRod drawn = OnlyRod(prims, start);
  ASSERT_FALSE(HasFailure());
  EXPECT_POINT_NEAR(start.X, start.Y, drawn.Eye[0].Centre.X, drawn.Eye[0].Centre.Y, 0.01);
  EXPECT_POINT_NEAR(end.X, end.Y, drawn.Eye[1].Centre.X, drawn.Eye[1].Centre.Y, 0.01);

  // Open eyes: a ring from Width / 2 to Width, and nothing of the rod covers
  // either joint, so what lies behind shows through the hole.
  for (int e = 0; e < 2; ++e) {
    SCOPED_TRACE(::testing::Message() << "eye " << e);
    EXPECT_NEAR(drawn.Eye[e].Inner, c.Width / 2, 0.01);
    EXPECT_NEAR(drawn.Eye[e].Outer, c.Width, 0.01);
    for (const auto& t : prims) {
      ASSERT_FALSE(parts::Covers(t, drawn.Eye[e].Centre)) << "a triangle covers the eye's hole";
    }
  }

  // The bar in the rod's own frame: from h to Length − h along it, ±h across,
  // the full colour on the −h edge and the darker one on the +h edge.
  const double h = c.Width / 2.0;
  const double ux = std::cos(parts::Rad(c.Angle)), uy = std::sin(parts::Rad(c.Angle));
  const auto corners = gltest::DistinctPositions(gltest::AllVertices(drawn.Bar));
  ASSERT_EQ(corners.size(), 4u);
  int seen[2][2] = {{0, 0}, {0, 0}};
  for (const auto& v : corners) {
    const double along = (v.X - c.X) * ux + (v.Y - c.Y) * uy;
    const double across = -(v.X - c.X) * uy + (v.Y - c.Y) * ux;
    const bool farEnd = std::fabs(along - (c.Length - h)) < 0.01;
    const bool upper = std::fabs(across - h) < 0.01;
    EXPECT_TRUE(farEnd || std::fabs(along - h) < 0.01) << "corner " << along << " along the rod";
    EXPECT_TRUE(upper || std::fabs(across + h) < 0.01) << "corner " << across << " across the rod";
    ++seen[farEnd][upper];
    EXPECT_TRUE(HasColour(v, upper ? Darker(red) : red))
        << "corner at " << across << " across has (" << v.R << ", " << v.G << ", " << v.B << ")";
  }
  for (int farEnd = 0; farEnd < 2; ++farEnd) {
    for (int upper = 0; upper < 2; ++upper) {
      EXPECT_EQ(seen[farEnd][upper], 1)
          << (farEnd ? "far" : "near") << " end, " << (upper ? "+h" : "-h") << " edge: one corner";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Placements, RodPlacementTest,
    ::testing::Values(TPlacement{0, 0, 0, 75, 1400},                    // coupling rod
                      TPlacement{3190, 0, 180, 75, 2850},               // main rod at dead centre
                      TPlacement{100, -50, 30, 50, 441},                // union link
                      TPlacement{1890, 500, 274.18f, 41.666668f, 405},  // link arm
                      TPlacement{-20, 40, -135, 50, 195}));

// --- Depth, colour and the matrix ----------------------------------------------

TEST_F(RodTest, EyesLie0_01InFrontOfTheBar) {
  TStange rod(50, 500, RGBColor(1, 0.2f, 0.2f));
  for (float z : {0.0f, -0.2f, 0.1f}) {
    SCOPED_TRACE(::testing::Message() << "drawn at z " << z);
    const auto prims = Cap.Record([&] {
      glTranslatef(10, 20, z);
      rod.Draw();
    });
    const auto drawn = OnlyRod(prims, TXY{10, 20});
    ASSERT_FALSE(HasFailure());
    const auto bar = parts::ZRange(drawn.Bar);
    EXPECT_NEAR(bar.Min, z, 1e-5);
    EXPECT_NEAR(bar.Max, z, 1e-5);
    for (const auto& eye : drawn.Eyes) {
      const auto ez = parts::ZRange(eye);
      EXPECT_NEAR(ez.Min, z - 0.01f, 1e-5);
      EXPECT_NEAR(ez.Max, z - 0.01f, 1e-5);
    }
  }
}

// Every vertex of a drawn rod has the full colour or its darker shade, and
// both occur.
void ExpectDrawnIn(const std::vector<TPrimitive>& Rod, const TRGBColor& C) {
  const TRGBColor dark = Darker(C);
  int full = 0, darker = 0, other = 0;
  for (const auto& v : gltest::AllVertices(Rod)) {
    if (HasColour(v, C))
      ++full;
    else if (HasColour(v, dark))
      ++darker;
    else
      ++other;
  }
  EXPECT_GT(full, 0);
  EXPECT_GT(darker, 0);
  EXPECT_EQ(other, 0) << "vertices in neither (" << C.R << ", " << C.G << ", " << C.B
                      << ") nor its darker shade";
}

// The rod of a DrawColored and the one of the Draw after it stand 200 apart,
// so that each is found by where it is.
TEST_F(RodTest, DrawColoredLeavesTheRodsOwnColourForTheNextDraw) {
  const TRGBColor own = RGBColor(1, 0.2f, 0.2f);
  const TRGBColor probe = RGBColor(0.5f, 0.5f, 0.5f);
  TStange rod(50, 725, own);
  const auto prims = Cap.Record([&] {
    rod.DrawColored(probe);
    glTranslatef(0, 200, 0);
    rod.Draw();
  });
  parts::TRodPicker rods = parts::OnlyRods(prims);
  const struct {
    const char* Name;
    TXY From;
    TRGBColor Colour;
  } cases[] = {{"DrawColored", {0, 0}, probe}, {"Draw after it", {0, 200}, own}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const parts::TDrawnRod drawn = rods.From(c.Name, c.From);
    std::vector<TPrimitive> all = drawn.Bar;
    for (const auto& eye : drawn.Eyes) all.insert(all.end(), eye.begin(), eye.end());
    ExpectDrawnIn(all, c.Colour);
  }
  EXPECT_EQ(rods.Left(), 0u);
}

TEST_F(RodTest, TheDarkerShadeIsTheColourOver1_3) {
  struct TCase {
    TRGBColor Colour;
  } const cases[] = {{{1, 0.2f, 0.2f}}, {{0.2f, 1, 0.2f}}, {{0.2f, 0.2f, 1}}, {{0.5f, 0.5f, 0.5f}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "colour (" << c.Colour.R << ", " << c.Colour.G << ", " << c.Colour.B << ")");
    TStange rod(50, 400, c.Colour);
    ExpectDrawnIn(Cap.Record([&] { rod.Draw(); }), c.Colour);
  }
  // The red of the rods: (1, 0.2, 0.2) darkens to (0.769, 0.154, 0.154); the
  // hole's edge has the full colour and the eye's outer edge the darker one.
  TStange red(50, 400, RGBColor(1, 0.2f, 0.2f));
  const auto drawn = OnlyRod(Cap.Record([&] { red.Draw(); }), TXY{0, 0});
  ASSERT_FALSE(HasFailure());
  for (const auto& v : gltest::AllVertices(drawn.Eyes[0])) {
    const double r = parts::Dist(drawn.Eye[0].Centre, v);
    if (std::fabs(r - 50) < 0.01) {
      EXPECT_NEAR(v.R, 0.769, 5e-4);
      EXPECT_NEAR(v.G, 0.154, 5e-4);
      EXPECT_NEAR(v.B, 0.154, 5e-4);
    } else {
      EXPECT_NEAR(r, 25, 0.01);
      EXPECT_TRUE(HasColour(v, RGBColor(1, 0.2f, 0.2f)));
    }
  }
}

TEST_F(RodTest, DrawingLeavesTheModelviewMatrixAsItFoundIt) {
  TStange rod(75, 2850, RGBColor(1, 0.2f, 0.2f));
  std::vector<float> before, afterDraw, afterColored;
  Cap.Record([&] {
    glTranslatef(3190, 0, -0.03f);
    glRotatef(173.148f, 0, 0, 1);
    before = gltest::TGlCapture::Matrix(GL_MODELVIEW_MATRIX);
    rod.Draw();
    afterDraw = gltest::TGlCapture::Matrix(GL_MODELVIEW_MATRIX);
    rod.DrawColored(RGBColor(0.2f, 1, 0.2f));
    afterColored = gltest::TGlCapture::Matrix(GL_MODELVIEW_MATRIX);
  });
  EXPECT_EQ(afterDraw, before);
  EXPECT_EQ(afterColored, before);
}

TEST_F(RodTest, LengthIsTheDistanceBetweenTheEyeCentres) {
  TStange rod(50, 1937.9f, RGBColor(0.2f, 1, 0.2f));
  EXPECT_EQ(rod.Length, 1937.9f);
  const auto drawn = OnlyRod(Cap.Record([&] { rod.Draw(); }), TXY{0, 0});
  ASSERT_FALSE(HasFailure());
  EXPECT_NEAR(drawn.Length(), rod.Length, 0.01);
}

// --- Cylinder and piston ---------------------------------------------------------

struct TCylinderCase {
  float Stroke, Radius;  // the instance
  float X, Y;            // where its near end is placed
  float Position;        // of the piston's centre
};
void PrintTo(const TCylinderCase& C, std::ostream* Os) {
  *Os << "cylinder " << C.Stroke << " x " << C.Radius << " at (" << C.X << ", " << C.Y
      << "), piston at " << C.Position;
}

class CylinderTest : public RodTest, public ::testing::WithParamInterface<TCylinderCase> {};

// The cylinder as drawn: two rectangles and nothing else, the body the
// longer along the stroke (the piston is a fifteenth of it), each with its
// corners and the box they cover.
struct TCylinder {
  parts::TDrawnPiece Body, Piston;
};
TCylinder ReadCylinder(const std::vector<TPrimitive>& Primitives) {
  TCylinder c;
  const auto pieces = parts::Pieces(Primitives);
  const auto quads = parts::OfKind(pieces, parts::TDrawnPiece::Quad);
  EXPECT_EQ(quads.size(), pieces.size()) << "pieces that are not quads";
  EXPECT_EQ(quads.size(), 2u) << "quads: the body and the piston";
  if (quads.size() != 2) return c;
  for (const auto& q : quads) EXPECT_TRUE(parts::ReadBar(q).Rectangle) << "a quad that is not a rectangle";
  const bool firstIsBody = parts::Box(quads[0]).Width() > parts::Box(quads[1]).Width();
  c.Body = quads[firstIsBody ? 0 : 1];
  c.Piston = quads[firstIsBody ? 1 : 0];
  return c;
}

TEST_P(CylinderTest, BodySpansTheStrokeBehindAndThePistonStandsAtItsPositionUnclamped) {
  const TCylinderCase c = GetParam();
  TKolben cylinder(c.Stroke, c.Radius);
  std::vector<float> before, after;
  const auto prims = Cap.Record([&] {
    glTranslatef(c.X, c.Y, 0);
    before = gltest::TGlCapture::Matrix(GL_MODELVIEW_MATRIX);
    cylinder.Draw(c.Position);
    after = gltest::TGlCapture::Matrix(GL_MODELVIEW_MATRIX);
  });
  EXPECT_EQ(after, before) << "Draw must not touch the matrix";
  const TCylinder drawn = ReadCylinder(prims);
  ASSERT_FALSE(HasFailure());
  const auto& bodyQuad = drawn.Body.Triangles;
  const auto& pistonQuad = drawn.Piston.Triangles;

  const parts::TBox body = parts::Box(drawn.Body);
  EXPECT_NEAR(body.X0, c.X, 1e-3);
  EXPECT_NEAR(body.X1, c.X + c.Stroke, 1e-3);
  EXPECT_NEAR(body.Y0, c.Y - c.Radius, 1e-3);
  EXPECT_NEAR(body.Y1, c.Y + c.Radius, 1e-3);
  const auto bz = parts::ZRange(bodyQuad);
  EXPECT_NEAR(bz.Min, 0.1, 1e-5);
  EXPECT_NEAR(bz.Max, 0.1, 1e-5);
  for (const auto& v : drawn.Body.Vertices) {
    const float grey = std::fabs(v.X - c.X) < 1e-3f ? 0.1f : 0.2f;  // lighter at the far end
    EXPECT_TRUE(HasColour(v, RGBColor(grey, grey, grey))) << "body corner at x " << v.X;
  }

  const parts::TBox piston = parts::Box(drawn.Piston);
  EXPECT_NEAR((piston.X0 + piston.X1) / 2, c.X + c.Position, 1e-3) << "the piston's centre";
  EXPECT_NEAR(piston.X1 - piston.X0, c.Stroke / 15.0, 1e-3) << "the piston's thickness";
  EXPECT_NEAR(piston.Y0, body.Y0, 1e-3) << "as high as the body";
  EXPECT_NEAR(piston.Y1, body.Y1, 1e-3) << "as high as the body";
  const auto pz = parts::ZRange(pistonQuad);
  EXPECT_NEAR(pz.Min, 0, 1e-5);
  EXPECT_NEAR(pz.Max, 0, 1e-5);
  for (const auto& v : drawn.Piston.Vertices) {
    const float grey = v.X < piston.X0 + 1e-3 ? 0.7f : 0.8f;
    EXPECT_TRUE(HasColour(v, RGBColor(grey, grey, grey))) << "piston corner at x " << v.X;
  }
}

INSTANTIATE_TEST_SUITE_P(
    MainCylinder, CylinderTest,
    ::testing::Values(TCylinderCase{680, 200, 3530, 0, 0},  // near dead centre
                      TCylinderCase{680, 200, 3530, 0, 319.647f},
                      TCylinderCase{680, 200, 3530, 0, 680},  // far dead centre
                      TCylinderCase{680, 200, 0, 0, -50},     // beyond either end,
                      TCylinderCase{680, 200, 0, 0, 750}));   // not clamped
INSTANTIATE_TEST_SUITE_P(ValveCylinder, CylinderTest,
                         ::testing::Values(TCylinderCase{340, 100, 3000, 500, 0},
                                           TCylinderCase{340, 100, 3000, 500, 170},
                                           TCylinderCase{340, 100, 3000, 500, 340},
                                           TCylinderCase{340, 100, 3000, 500, 400}));

TEST_F(RodTest, PistonThicknessIsAFifteenthOfTheStroke) {
  // 45.33 mm for the main cylinder, 22.67 mm for the valve.
  struct TCase {
    float Stroke, Radius;
    double Thickness;
  } const cases[] = {{680, 200, 45.33}, {340, 100, 22.67}};
  for (const auto& c : cases) {
    TKolben cylinder(c.Stroke, c.Radius);
    const TCylinder drawn = ReadCylinder(Cap.Record([&] { cylinder.Draw(c.Stroke / 2); }));
    ASSERT_FALSE(HasFailure());
    const parts::TBox piston = parts::Box(drawn.Piston);
    EXPECT_NEAR(piston.X1 - piston.X0, c.Thickness, 0.005) << "stroke " << c.Stroke;
  }
}

}  // namespace

// Tests of the driving wheel's picture as GL draws it: spokes, counterweight,
// rings, layering, turning, and the matrix it leaves behind. The layers are
// told apart by their colours, and within them each part by its shape (a
// spoke a rectangle, the rim, hub, tyre and nut closed rings), never by its
// place in the drawing order or by how many triangles it takes.
#include "Rad.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <ostream>
#include <vector>

#include "DrawnParts.h"
#include "GlCapture.h"

namespace {

using gltest::TPrimitive;
using gltest::TVertex;
using parts::AngleDiff;
using parts::Deg;
using parts::TXY;

// The layers of the picture, told apart by their two colours (the rim and the
// hub share theirs and are told apart by size).
enum class TLayer { Spokes, Rim, Hub, Tyre, Nut, Counterweight, Unknown };

const char* Name(TLayer L) {
  switch (L) {
    case TLayer::Spokes:
      return "spokes";
    case TLayer::Rim:
      return "rim";
    case TLayer::Hub:
      return "hub";
    case TLayer::Tyre:
      return "tyre";
    case TLayer::Nut:
      return "nut";
    case TLayer::Counterweight:
      return "counterweight";
    default:
      return "unknown";
  }
}

struct TColourPair {
  TLayer Layer;
  float C1[3], C2[3];
};
const TColourPair kColours[] = {
    {TLayer::Spokes, {0.5f, 0.1f, 0.1f}, {0.7f, 0.2f, 0.2f}},
    {TLayer::Rim, {0.1f, 0, 0}, {0.9f, 0, 0.1f}},
    {TLayer::Tyre, {0.7f, 0.7f, 0.7f}, {0.5f, 0.5f, 0.5f}},
    {TLayer::Nut, {0, 0, 0}, {0.2f, 0.2f, 0.2f}},
    {TLayer::Counterweight, {0.8f, 0.3f, 0.3f}, {0.4f, 0.2f, 0.2f}},
};

bool HasColour(const TVertex& V, const float* C) {
  const float tol = 1e-4f;
  return std::fabs(V.R - C[0]) <= tol && std::fabs(V.G - C[1]) <= tol &&
         std::fabs(V.B - C[2]) <= tol;
}

double Radius(const TVertex& V) { return std::hypot(V.X, V.Y); }
double AngleOf(const TVertex& V) { return Deg(std::atan2(V.Y, V.X)); }

TLayer LayerOf(const TPrimitive& P) {
  for (const auto& pair : kColours) {
    const bool all = std::all_of(P.Vertices.begin(), P.Vertices.end(), [&](const TVertex& v) {
      return HasColour(v, pair.C1) || HasColour(v, pair.C2);
    });
    if (!all) continue;
    if (pair.Layer != TLayer::Rim) return pair.Layer;
    double outer = 0;
    for (const auto& v : P.Vertices) outer = std::max(outer, Radius(v));
    return outer < 300 ? TLayer::Hub : TLayer::Rim;
  }
  return TLayer::Unknown;
}

// Twice the area of a triangle in the x-y plane.
double DoubleArea(const TPrimitive& P) {
  if (P.Vertices.size() != 3) return 0;
  const TVertex& a = P.Vertices[0];
  const TVertex& b = P.Vertices[1];
  const TVertex& c = P.Vertices[2];
  return std::fabs((static_cast<double>(b.X) - a.X) * (c.Y - a.Y) -
                   (static_cast<double>(b.Y) - a.Y) * (c.X - a.X));
}

using TPicture = std::map<TLayer, std::vector<TPrimitive>>;

// Degenerate triangles cover nothing and are left out: a ring strip ends in
// one, a disc's strip is half made of them, and Mesa joins consecutive strips
// of a display list with them, mixing the colours of two layers.
TPicture SortIntoLayers(const std::vector<TPrimitive>& Primitives) {
  TPicture picture;
  for (const auto& p : Primitives) {
    if (DoubleArea(p) > 1e-4) picture[LayerOf(p)].push_back(p);
  }
  return picture;
}

// One spoke read back from its rectangle: its direction, its extent along
// that direction and across it, and which edge carries the dark colour.
struct TSpoke {
  double Angle;               // direction from the axle, degrees
  double Near, Far;           // extent along the spoke
  double HalfWidth;           // largest distance from its axis
  bool DarkCounterClockwise;  // every dark vertex lies on its counter-clockwise side
};

// The spokes among the spoke layer's triangles: every piece of it must be
// a rectangle.
std::vector<TSpoke> ReadSpokes(const std::vector<TPrimitive>& Triangles) {
  std::vector<TSpoke> spokes;
  for (const auto& piece : parts::Pieces(Triangles)) {
    if (piece.Kind != parts::TDrawnPiece::Quad || !parts::ReadBar(piece).Rectangle) {
      const TXY at = parts::Box(piece).Middle();
      ADD_FAILURE() << "a piece of the spokes that is not a rectangle, about (" << at.X << ", " << at.Y << ")";
      continue;
    }
    const auto& corners = piece.Vertices;
    TXY mid{0, 0};
    for (const auto& c : corners)
      mid = TXY{mid.X + c.X / corners.size(), mid.Y + c.Y / corners.size()};
    TSpoke s{Deg(std::atan2(mid.Y, mid.X)), 1e9, -1e9, 0, true};
    const double ux = std::cos(parts::Rad(s.Angle)), uy = std::sin(parts::Rad(s.Angle));
    for (const auto& c : corners) {
      const double along = c.X * ux + c.Y * uy;
      const double across = -c.X * uy + c.Y * ux;  // positive: counter-clockwise side
      s.Near = std::min(s.Near, along);
      s.Far = std::max(s.Far, along);
      s.HalfWidth = std::max(s.HalfWidth, std::fabs(across));
      if (HasColour(c, kColours[0].C1) && across < 0) s.DarkCounterClockwise = false;
    }
    spokes.push_back(s);
  }
  return spokes;
}

// The counterweight read back: the angular span of its vertices about a
// given centre direction, their radii, and the chord's distance from the axle.
struct TCounterweight {
  double From, To;  // span relative to the expected centre, degrees
  double MinRadius, MaxRadius;
  double ChordDistance;   // distance of the chord's midpoint from the axle
  double ChordDirection;  // direction of that midpoint, degrees
};

TCounterweight ReadCounterweight(const std::vector<TPrimitive>& Triangles, double Centre) {
  const auto distinct = gltest::DistinctPositions(gltest::AllVertices(Triangles));
  TCounterweight w{1e9, -1e9, 1e9, 0, 0, 0};
  const TVertex* first = nullptr;
  const TVertex* last = nullptr;
  for (const auto& v : distinct) {
    const double rel = AngleDiff(AngleOf(v), Centre);
    if (rel < w.From) {
      w.From = rel;
      first = &v;
    }
    if (rel > w.To) {
      w.To = rel;
      last = &v;
    }
    w.MinRadius = std::min(w.MinRadius, Radius(v));
    w.MaxRadius = std::max(w.MaxRadius, Radius(v));
  }
  if (first && last) {
    const TXY mid{(first->X + last->X) / 2.0, (first->Y + last->Y) / 2.0};
    w.ChordDistance = std::hypot(mid.X, mid.Y);
    w.ChordDirection = Deg(std::atan2(mid.Y, mid.X));
  }
  return w;
}

class WheelTest : public ::testing::Test {
 protected:
  gltest::TGlCapture Cap;  // the context must exist before the wheel compiles its list
  TTreibRad Wheel{600, 340, 170, 15};

  std::vector<TPrimitive> Record(float Angle) {
    return Cap.Record([&] { Wheel.Draw(Angle); });
  }
};

// --- Spokes ------------------------------------------------------------------

struct TSpokeCase {
  float Angle;
  double FirstSpoke;  // direction of spoke k = 0; the others follow every 24°
};

void PrintTo(const TSpokeCase& C, std::ostream* Os) { *Os << "Draw(" << C.Angle << ")"; }

class WheelSpokesTest : public WheelTest, public ::testing::WithParamInterface<TSpokeCase> {};

TEST_P(WheelSpokesTest, SpokesPointEvery24DegreesFromTheirStart) {
  const TSpokeCase c = GetParam();
  auto picture = SortIntoLayers(Record(c.Angle));
  const auto spokes = ReadSpokes(picture[TLayer::Spokes]);
  ASSERT_EQ(spokes.size(), 15u) << "the wheel was built with 15 spokes";
  for (int k = 0; k < 15; ++k) {
    const double expected = c.FirstSpoke + 24.0 * k;
    const auto hit = std::find_if(spokes.begin(), spokes.end(), [&](const TSpoke& s) {
      return std::fabs(AngleDiff(s.Angle, expected)) < 1e-3;
    });
    EXPECT_NE(hit, spokes.end()) << "no spoke points at " << expected << "° at Draw(" << c.Angle
                                 << ")";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Angles, WheelSpokesTest,
    ::testing::Values(TSpokeCase{0, 18},     // 18 + 3·24 = 90: one spoke straight up
                      TSpokeCase{90, 108},   // turned a quarter counter-clockwise
                      TSpokeCase{-30, -12},  // a negative angle turns clockwise
                      TSpokeCase{400, 58}));

TEST_F(WheelTest, EachSpokeIsA60mmBarFromTheAxleTo570DarkOnItsCounterClockwiseEdge) {
  auto picture = SortIntoLayers(Record(0));
  const auto spokes = ReadSpokes(picture[TLayer::Spokes]);
  ASSERT_EQ(spokes.size(), 15u) << "the wheel was built with 15 spokes";
  for (const auto& s : spokes) {
    SCOPED_TRACE(::testing::Message() << "spoke at " << s.Angle << "°");
    EXPECT_NEAR(s.Near, 0, 1e-3);
    EXPECT_NEAR(s.Far, 570, 1e-3);
    EXPECT_NEAR(s.HalfWidth, 30, 1e-3);
    EXPECT_TRUE(s.DarkCounterClockwise);
  }
}

// --- Counterweight -----------------------------------------------------------

struct TCounterweightCase {
  float Angle;
  double Centre;  // direction of the counterweight's middle
};

void PrintTo(const TCounterweightCase& C, std::ostream* Os) { *Os << "Draw(" << C.Angle << ")"; }

class WheelCounterweightTest : public WheelTest,
                               public ::testing::WithParamInterface<TCounterweightCase> {};

TEST_P(WheelCounterweightTest, SpansNinetyDegreesOppositeTheCrankPin) {
  const TCounterweightCase c = GetParam();
  auto picture = SortIntoLayers(Record(c.Angle));
  ASSERT_FALSE(picture[TLayer::Counterweight].empty());
  const TCounterweight w = ReadCounterweight(picture[TLayer::Counterweight], c.Centre);
  EXPECT_NEAR(w.From, -45, 1e-3);
  EXPECT_NEAR(w.To, 45, 1e-3);
  EXPECT_NEAR(AngleDiff(w.ChordDirection, c.Centre), 0, 1e-3);
  // The arc lies at Radius / 1.05, inside the rim band (521.74..600), and the
  // chord r·cos 45° from the axle.
  EXPECT_NEAR(w.MinRadius, 571.43, 0.005);
  EXPECT_NEAR(w.MaxRadius, 571.43, 0.005);
  EXPECT_NEAR(w.ChordDistance, 404.06, 0.005);
}

INSTANTIATE_TEST_SUITE_P(Angles, WheelCounterweightTest,
                         ::testing::Values(TCounterweightCase{0, 180},  // 135..225: centred on −x
                                           TCounterweightCase{90, 270},   // straight down
                                           TCounterweightCase{-30, 150},  // clockwise
                                           TCounterweightCase{200, 20}));

// --- Rings, layers and nothing else ---------------------------------------------

TEST_F(WheelTest, EveryPrimitiveBelongsToALayerAndEachLayerSpansItsRadii) {
  const auto all = Record(0);
  auto picture = SortIntoLayers(all);
  EXPECT_TRUE(picture[TLayer::Unknown].empty())
      << picture[TLayer::Unknown].size() << " primitives in colours of no layer";

  struct TCase {
    TLayer Layer;
    double Inner, Outer;
  } const cases[] = {
      {TLayer::Spokes, 30, std::hypot(30.0, 570.0)},
      {TLayer::Rim, 600 / 1.15, 600},
      {TLayer::Hub, 0, 150},
      {TLayer::Tyre, 600, 630},
      {TLayer::Nut, 0, 60},
      {TLayer::Counterweight, 600 / 1.05, 600 / 1.05},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Name(c.Layer));
    ASSERT_FALSE(picture[c.Layer].empty());
    double inner = 1e9, outer = 0;
    for (const auto& v : gltest::AllVertices(picture[c.Layer])) {
      inner = std::min(inner, Radius(v));
      outer = std::max(outer, Radius(v));
    }
    EXPECT_NEAR(inner, c.Inner, 0.005);
    EXPECT_NEAR(outer, c.Outer, 0.005);
  }

  double outermost = 0;
  for (const auto& v : gltest::AllVertices(all)) outermost = std::max(outermost, Radius(v));
  EXPECT_NEAR(outermost, 630, 1e-3) << "the tyre's outer edge is the outermost circle";
}

// The rim, the hub, the tyre and the axle nut are each one closed ring (a
// disc for the hub and the nut) about the axle, however the display list
// joins their strips; the nut is a hexagon, six corners on its rim.
TEST_F(WheelTest, RimHubTyreAndNutAreEachOneClosedRingAboutTheAxle) {
  const auto pieces = parts::Pieces(Record(0));
  struct TCase {
    TLayer Layer;
    double Inner, Outer;
    std::size_t Corners;  // on the outer edge; 0: any
  } const cases[] = {{TLayer::Rim, 600 / 1.15, 600, 0},
                     {TLayer::Hub, 0, 150, 0},
                     {TLayer::Tyre, 600, 630, 0},
                     {TLayer::Nut, 0, 60, 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(Name(c.Layer));
    std::vector<parts::TDrawnPiece> rings;
    for (const auto& p : pieces) {
      TPrimitive all{TPrimitive::Polygon, p.Vertices};
      if (p.Kind == parts::TDrawnPiece::Ring && LayerOf(all) == c.Layer) rings.push_back(p);
    }
    ASSERT_EQ(rings.size(), 1u) << "closed rings in the layer's colours";
    EXPECT_TRUE(parts::RingAbout(parts::Rings(rings), TXY{0, 0}, c.Inner, c.Outer, 1e-3, 0.005));
    if (c.Corners == 0) continue;
    std::vector<TVertex> rim;
    for (const auto& v : rings[0].Vertices)
      if (Radius(v) > c.Outer / 2) rim.push_back(v);
    EXPECT_EQ(gltest::DistinctPositions(rim).size(), c.Corners) << "corners on the outer edge";
  }
}

TEST_F(WheelTest, LayersStandAtTheirDepths) {
  auto picture = SortIntoLayers(Record(0));
  struct TCase {
    TLayer Layer;
    float Z;
  } const cases[] = {
      {TLayer::Spokes, 0},    {TLayer::Rim, -0.01f}, {TLayer::Hub, -0.01f},
      {TLayer::Tyre, -0.01f}, {TLayer::Nut, -0.02f}, {TLayer::Counterweight, -0.02f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Name(c.Layer));
    ASSERT_FALSE(picture[c.Layer].empty());
    const auto z = parts::ZRange(picture[c.Layer]);
    EXPECT_NEAR(z.Min, c.Z, 1e-5);
    EXPECT_NEAR(z.Max, c.Z, 1e-5);
  }
}

// --- Turning and the matrix ----------------------------------------------------

class WheelFullTurnTest : public WheelTest, public ::testing::WithParamInterface<float> {};

TEST_P(WheelFullTurnTest, AFullTurnMoreDrawsTheSamePicture) {
  const float a = GetParam();
  const auto once = gltest::AllVertices(Record(a));
  const auto again = gltest::AllVertices(Record(a + 360));
  ASSERT_EQ(once.size(), again.size());
  ASSERT_FALSE(once.empty());
  for (std::size_t i = 0; i < once.size(); ++i) {
    if (std::fabs(once[i].X - again[i].X) > 2e-3f || std::fabs(once[i].Y - again[i].Y) > 2e-3f) {
      ADD_FAILURE() << "vertex " << i << " at Draw(" << a << ") is (" << once[i].X << ", "
                    << once[i].Y << "), at Draw(" << a + 360 << ") (" << again[i].X << ", "
                    << again[i].Y << ")";
      break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Angles, WheelFullTurnTest, ::testing::Values(0.f, 37.5f, -30.f, 250.f));

TEST_F(WheelTest, DrawLeavesTheModelviewMatrixAsItFoundIt) {
  std::vector<float> before, after;
  Cap.Record([&] {
    glTranslatef(-1400, 25, 0.5f);
    glRotatef(17, 0, 0, 1);
    before = gltest::TGlCapture::Matrix(GL_MODELVIEW_MATRIX);
    Wheel.Draw(123);
    after = gltest::TGlCapture::Matrix(GL_MODELVIEW_MATRIX);
  });
  EXPECT_EQ(after, before);
}

// Each vertex belongs to the wheel whose axle it lies within the tyre of;
// the two wheels behind show the front wheel's places, moved back 1400 and
// 2800, and no others.
TEST_F(WheelTest, ThreeWheelsTranslatedByMinus1400StandExactly1400Apart) {
  const auto all = gltest::AllVertices(Cap.Record([&] {
    Wheel.Draw(30);
    glTranslatef(-1400, 0, 0);
    Wheel.Draw(30);
    glTranslatef(-1400, 0, 0);
    Wheel.Draw(30);
  }));
  std::vector<TVertex> wheels[3];
  for (const auto& v : all) {
    const long k = std::lround(-v.X / 1400.0);
    if (k < 0 || k > 2 || std::hypot(v.X + 1400.0 * k, v.Y) > 630 + 1e-3) {
      ADD_FAILURE() << "a vertex at (" << v.X << ", " << v.Y << ") on none of the three wheels";
      return;
    }
    wheels[k].push_back(v);
  }
  const auto front = gltest::DistinctPositions(wheels[0]);
  ASSERT_FALSE(front.empty());
  for (int wheel = 1; wheel < 3; ++wheel) {
    SCOPED_TRACE(::testing::Message() << "wheel " << wheel);
    const auto behind = gltest::DistinctPositions(wheels[wheel]);
    EXPECT_EQ(behind.size(), front.size()) << "places drawn";
    for (const auto& v : behind) {
      const bool matched = std::any_of(front.begin(), front.end(), [&](const TVertex& f) {
        return std::fabs(v.X - (f.X - 1400.0f * wheel)) <= 1e-3f && std::fabs(v.Y - f.Y) <= 1e-3f &&
               std::fabs(v.Z - f.Z) <= 1e-6f;
      });
      if (!matched) {
        ADD_FAILURE() << "a vertex at (" << v.X << ", " << v.Y << ", " << v.Z << ") with none of the front wheel's "
                      << 1400 * wheel << " ahead of it";
        break;
      }
    }
  }
}

// --- Spoke count ---------------------------------------------------------------
//
// The wheel draws SpokeCount spokes 360 / SpokeCount apart, the last one
// straight up, and none for a count below 1; the rest of the picture does not
// depend on the count, because the spokes' turns add up to a whole turn.
// The number of spokes is the count the wheel is built with, so it is
// checked exactly.

class WheelSpokeCountTest : public ::testing::TestWithParam<int> {
 protected:
  gltest::TGlCapture Cap;
};

TEST_P(WheelSpokeCountTest, DrawsThatManySpokesEvenlyAndTheRestUnchanged) {
  const int count = GetParam();
  TTreibRad wheel(600, 340, 170, count);
  TTreibRad reference(600, 340, 170, 15);
  auto picture = SortIntoLayers(Cap.Record([&] { wheel.Draw(0); }));
  auto expected = SortIntoLayers(Cap.Record([&] { reference.Draw(0); }));

  const auto spokes = ReadSpokes(picture[TLayer::Spokes]);
  ASSERT_EQ(spokes.size(), static_cast<std::size_t>(std::max(count, 0)));
  for (int j = 1; j <= count; ++j) {
    const double direction = 90.0 + 360.0 * j / count;
    const auto hit = std::find_if(spokes.begin(), spokes.end(), [&](const TSpoke& s) {
      return std::fabs(AngleDiff(s.Angle, direction)) < 1e-3;
    });
    EXPECT_NE(hit, spokes.end()) << "no spoke at " << direction << "°";
  }

  for (TLayer layer :
       {TLayer::Rim, TLayer::Hub, TLayer::Tyre, TLayer::Nut, TLayer::Counterweight}) {
    SCOPED_TRACE(Name(layer));
    const auto got = gltest::AllVertices(picture[layer]);
    const auto want = gltest::AllVertices(expected[layer]);
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      if (std::fabs(got[i].X - want[i].X) > 1e-3f || std::fabs(got[i].Y - want[i].Y) > 1e-3f) {
        ADD_FAILURE() << "vertex " << i << " at (" << got[i].X << ", " << got[i].Y
                      << "), with 15 spokes at (" << want[i].X << ", " << want[i].Y << ")";
        break;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Counts, WheelSpokeCountTest, ::testing::Values(1, 2, 4, 7, 15, 24, 0, -3),
                         [](const ::testing::TestParamInfo<int>& i) {
                           return i.param < 0 ? "Minus" + std::to_string(-i.param)
                                              : std::to_string(i.param);
                         });

}  // namespace

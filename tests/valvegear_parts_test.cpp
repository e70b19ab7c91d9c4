// Tests of the valve gear's parts as GL draws them: the expansion link with
// its eccentric rod, the crosshead-driven valve rods, and the reversing shaft
// with its hanger, checked joint by joint. Each member is found in the
// drawing by what it is (a bar between two eyes, a closed ring, a strip at
// the slot's radii) and by the pin it hangs from, never by its place in the
// drawing order or by how many triangles it takes.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <vector>

#include "ChangedDesign.h"
#include "DrawnParts.h"
#include "GlCapture.h"
#include "HaengeGestaenge.h"
#include "SchieberStangen.h"
#include "Schwinge.h"

namespace {

using gltest::TPrimitive;
using gltest::TVertex;
using parts::AngleDiff;
using parts::TXY;

constexpr double kJointTol = 0.05;  // mm: a pin reached along two members from their other ends
constexpr double kEyeTol = 0.01;    // mm: an eye drawn where it was placed

bool HasColour(const TVertex& V, float R, float G, float B, float Tol = 1e-6f) {
  return std::fabs(V.R - R) <= Tol && std::fabs(V.G - G) <= Tol && std::fabs(V.B - B) <= Tol;
}

void ExpectAtDepth(const std::vector<TPrimitive>& Primitives, float Z) {
  const auto z = parts::ZRange(Primitives);
  EXPECT_NEAR(z.Min, Z, 1e-5);
  EXPECT_NEAR(z.Max, Z, 1e-5);
}

// ==== Expansion link ==========================================================

const TXY kLinkPivot{1890, 500};

/// Where the return crank's pin stands at CrankAngle: 170 from the axle, a
/// right angle behind the crank.
TXY ReturnCrankPin(double CrankAngle) { return parts::Polar(TXY{0, 0}, CrankAngle - 90, 170); }

/// The link as drawn: the eccentric rod from the return-crank pin and the
/// link arm from the pivot, the ring at the slot's centre of curvature and
/// the pieces of the slotted arc (whatever is left).
struct TLink {
  parts::TDrawnRod EccentricRod, LinkArm;
  parts::TDrawnPiece CentreRing;
  std::vector<parts::TDrawnPiece> Slot;
};

TLink ReadLink(const std::vector<TPrimitive>& P, TXY CrankPin) {
  TLink l;
  parts::TRodsAndRest found = parts::FindRods(P);
  parts::TRodPicker rods(found.Rods);
  l.EccentricRod = rods.From("eccentric rod", CrankPin);
  l.LinkArm = rods.From("link arm", kLinkPivot);
  EXPECT_EQ(rods.Left(), 0u) << "rods besides the eccentric rod and the link arm";
  int rings = 0;
  for (auto& piece : found.Rest) {
    if (piece.Kind == parts::TDrawnPiece::Ring) {
      ++rings;
      l.CentreRing = piece;
    } else {
      EXPECT_EQ(piece.Kind, parts::TDrawnPiece::Open) << "a quad that is not a rod's bar";
      l.Slot.push_back(piece);
    }
  }
  EXPECT_EQ(rings, 1) << "closed rings besides the rods' eyes: only the slot's centre ring";
  EXPECT_FALSE(l.Slot.empty()) << "no slotted arc";
  return l;
}

class LinkTest : public ::testing::Test {
 protected:
  LinkTest() { Trigo.Degrees = true; }

  gltest::TGlCapture Cap;
  TSchwinge Link{1400, -90, 170, MakePoint(1890, 500)};

  TLink Record(float CrankAngle) {
    const auto prims = Cap.Record([&] { Link.Draw(CrankAngle); });
    return ReadLink(prims, ReturnCrankPin(CrankAngle));
  }
};

struct TLinkCase {
  float CrankAngle;
  TXY ReturnCrankPin;
  double CouplerAngle, RockerAngle;  // to two decimals
};
void PrintTo(const TLinkCase& C, std::ostream* Os) { *Os << "crank at " << C.CrankAngle; }

class LinkTableTest : public LinkTest, public ::testing::WithParamInterface<TLinkCase> {};

TEST_P(LinkTableTest, EccentricRodAndLinkArmMeetAtTheLinksFoot) {
  const TLinkCase c = GetParam();
  const TLink l = Record(c.CrankAngle);
  if (HasFailure()) return;
  const auto& rod = l.EccentricRod;
  const auto& arm = l.LinkArm;

  const TXY pin = ReturnCrankPin(c.CrankAngle);
  EXPECT_POINT_NEAR(c.ReturnCrankPin.X, c.ReturnCrankPin.Y, pin.X, pin.Y, 1e-9);
  EXPECT_POINT_NEAR(c.ReturnCrankPin.X, c.ReturnCrankPin.Y, rod.Eye[0].Centre.X,
                    rod.Eye[0].Centre.Y, kEyeTol);
  EXPECT_NEAR(AngleDiff(rod.Angle(), c.CouplerAngle), 0, 0.005) << "eccentric rod " << rod.Angle();
  EXPECT_NEAR(Link.GetLinkAngle(), c.RockerAngle, 0.005);
  EXPECT_POINT_NEAR(kLinkPivot.X, kLinkPivot.Y, arm.Eye[0].Centre.X, arm.Eye[0].Centre.Y, kEyeTol);
  EXPECT_NEAR(AngleDiff(arm.Angle(), Link.GetLinkAngle()), 0, 1e-3) << "link arm " << arm.Angle();
  // The foot pin, reached from the return-crank pin and from the pivot.
  EXPECT_POINT_NEAR(rod.Eye[1].Centre.X, rod.Eye[1].Centre.Y, arm.Eye[1].Centre.X,
                    arm.Eye[1].Centre.Y, kJointTol);
  // The link hangs down: its foot lies to the right of the line from the
  // return-crank pin to the pivot.
  const TXY p = rod.Eye[0].Centre, foot = arm.Eye[1].Centre;
  const double cross =
      (kLinkPivot.X - p.X) * (foot.Y - p.Y) - (kLinkPivot.Y - p.Y) * (foot.X - p.X);
  EXPECT_LT(cross, 0) << "foot on the left of the line from the pin to the pivot";
}

INSTANTIATE_TEST_SUITE_P(Quarters, LinkTableTest,
                         ::testing::Values(TLinkCase{0, {0, -170}, 7.89, 274.18},
                                           TLinkCase{90, {170, 0}, 4.58, 301.52},
                                           TLinkCase{180, {0, 170}, -2.14, 276.60},
                                           TLinkCase{270, {-170, 0}, 3.40, 251.95}));

TEST_F(LinkTest, AtCrankAngleZeroTheFootPinLiesAt1919_55_96_08) {
  const TLink l = Record(0);
  if (HasFailure()) return;
  EXPECT_POINT_NEAR(1919.55, 96.08, l.LinkArm.Eye[1].Centre.X, l.LinkArm.Eye[1].Centre.Y, 0.01);
  EXPECT_POINT_NEAR(1919.55, 96.08, l.EccentricRod.Eye[1].Centre.X, l.EccentricRod.Eye[1].Centre.Y,
                    0.01);
}

TEST_F(LinkTest, LinkAngleIsZeroUntilTheFirstDrawThenThatDrawsUntilTheNext) {
  EXPECT_EQ(Link.GetLinkAngle(), 0) << "nothing solved yet";
  Link.Draw(90);
  EXPECT_NEAR(Link.GetLinkAngle(), 301.52, 0.005);
  Link.Draw(270);
  EXPECT_NEAR(Link.GetLinkAngle(), 251.95, 0.005);
}

class LinkArcTest : public LinkTest, public ::testing::WithParamInterface<float> {};

TEST_P(LinkArcTest, SlotIsAnArcAboutACentreSquareToTheLinkArmThroughThePivot) {
  const TLink l = Record(GetParam());
  if (HasFailure()) return;
  const double link = Link.GetLinkAngle();

  // The ring marks the centre of curvature, 1400 from the pivot square to the
  // link arm, forward while the link hangs down.
  const parts::TDrawnRing ring = parts::ReadRing(l.CentreRing);
  EXPECT_TRUE(parts::AtRadii(l.CentreRing, ring.Centre, 10, 20)) << "a ring of radii 10 and 20";
  const TXY centre = parts::Polar(kLinkPivot, link + 90, 1400);
  EXPECT_POINT_NEAR(centre.X, centre.Y, ring.Centre.X, ring.Centre.Y, 0.01);
  EXPECT_GT(ring.Centre.X, kLinkPivot.X) << "the centre lies ahead of the pivot";
  EXPECT_NEAR(ring.Inner, 10, 0.01);
  EXPECT_NEAR(ring.Outer, 20, 0.01);

  // Rails: concentric with that centre, 1350..1383.33 and 1416.67..1450,
  // spanning 10° either side of the pivot's direction. Caps: half rings of
  // radii 16.67 and 50 about the ends of the slot's middle line, which runs
  // at radius 1400 through the pivot. Each piece of the slot is one of the
  // four, and each of the four is there once.
  const double toPivot = parts::Direction(ring.Centre, kLinkPivot);
  struct TSlotPiece {
    const char* Name;
    TXY Centre;
    double R1, R2;
    bool Rail;
  } const pieces[] = {{"inner rail", ring.Centre, 1350, 1350 + 100.0 / 3, true},
                      {"outer rail", ring.Centre, 1450 - 100.0 / 3, 1450, true},
                      {"start cap", parts::Polar(ring.Centre, toPivot - 10, 1400), 50.0 / 3, 50, false},
                      {"end cap", parts::Polar(ring.Centre, toPivot + 10, 1400), 50.0 / 3, 50, false}};
  std::vector<bool> matched(l.Slot.size(), false);
  for (const auto& want : pieces) {
    SCOPED_TRACE(want.Name);
    std::vector<std::size_t> at;
    for (std::size_t k = 0; k < l.Slot.size(); ++k)
      if (parts::AtRadii(l.Slot[k], want.Centre, want.R1, want.R2)) at.push_back(k);
    ASSERT_EQ(at.size(), 1u) << "pieces with every vertex at " << want.R1 << " or " << want.R2 << " from ("
                             << want.Centre.X << ", " << want.Centre.Y << ")";
    matched[at[0]] = true;
    if (!want.Rail) continue;
    double lo = 1e9, hi = -1e9;
    for (const auto& v : l.Slot[at[0]].Vertices) {
      const double a = AngleDiff(parts::Direction(ring.Centre, TXY{v.X, v.Y}), toPivot);
      lo = std::min(lo, a);
      hi = std::max(hi, a);
    }
    EXPECT_NEAR(lo, -10, 1e-3);
    EXPECT_NEAR(hi, 10, 1e-3);
  }
  for (std::size_t k = 0; k < l.Slot.size(); ++k) {
    if (matched[k]) continue;
    const parts::TDrawnRing r = parts::ReadRing(l.Slot[k]);
    ADD_FAILURE() << "a piece of the slot that is neither rail nor cap, " << parts::Dist(ring.Centre, r.Centre)
                  << " from the centre";
  }
}

INSTANTIATE_TEST_SUITE_P(CrankAngles, LinkArcTest, ::testing::Values(0.f, 94.2f, 273.7f));

// The small ring ahead of the link is joined to nothing on purpose: it marks
// the slot's centre of curvature, where the radius rod's front pin would have
// to stand for the die block to slide along the slot without moving the
// valve. Found by where it lies, not by its place in the drawing order: it
// is the only thing drawn within 100 mm of that centre, and in the picture
// its band is covered all round, with its hole and its surroundings empty.
class LinkCentreRingTest : public LinkTest, public ::testing::WithParamInterface<float> {};

TEST_P(LinkCentreRingTest, TheRingAloneStandsAtTheSlotsCentreOfCurvature) {
  const auto prims = Cap.Record([&] { Link.Draw(GetParam()); });
  const TXY centre = parts::Polar(kLinkPivot, Link.GetLinkAngle() + 90, 1400);

  std::vector<parts::TDrawnPiece> nearCentre;
  for (const auto& p : parts::Pieces(prims))
    if (std::any_of(p.Vertices.begin(), p.Vertices.end(),
                    [&](const TVertex& V) { return parts::Dist(centre, V) < 100; }))
      nearCentre.push_back(p);
  ASSERT_EQ(nearCentre.size(), 1u) << "pieces within 100 mm of (" << centre.X << ", " << centre.Y << ")";
  EXPECT_EQ(nearCentre[0].Kind, parts::TDrawnPiece::Ring) << "closed all round";
  for (const auto& v : nearCentre[0].Vertices) {
    const double r = parts::Dist(centre, v);
    EXPECT_TRUE(std::fabs(r - 10) < 0.01 || std::fabs(r - 20) < 0.01) << "vertex at radius " << r;
  }
  const parts::TDrawnRing ring = parts::ReadRing(nearCentre[0]);
  EXPECT_POINT_NEAR(centre.X, centre.Y, ring.Centre.X, ring.Centre.Y, 0.01);

  // 64 pixels over 100 mm: the band from 10 to 20 mm is six pixels wide.
  Cap.Render([&] { Link.Draw(GetParam()); }, static_cast<float>(centre.X - 50),
             static_cast<float>(centre.X + 50), static_cast<float>(centre.Y - 50),
             static_cast<float>(centre.Y + 50));
  EXPECT_FALSE(Cap.Covered(static_cast<float>(centre.X), static_cast<float>(centre.Y)))
      << "the ring's hole";
  for (int a = 0; a < 360; a += 30) {
    const struct {
      double Radius;
      bool Covered;
    } probes[] = {{4, false}, {15, true}, {27, false}, {45, false}};
    for (const auto& probe : probes) {
      const TXY at = parts::Polar(centre, a, probe.Radius);
      EXPECT_EQ(Cap.Covered(static_cast<float>(at.X), static_cast<float>(at.Y)), probe.Covered)
          << probe.Radius << " mm from the centre at " << a << "°";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(CrankAngles, LinkCentreRingTest,
                         ::testing::Values(0.f, 94.2f, 180.f, 273.7f));

TEST_F(LinkTest, EverythingLiesAtDepthMinus0_2AndTheIdentityIsLoadedAfterwards) {
  std::vector<float> after;
  const auto prims = Cap.Record([&] {
    Link.Draw(45);
    after = gltest::TGlCapture::Matrix(GL_MODELVIEW_MATRIX);
  });
  EXPECT_EQ(after, parts::Identity());
  const TLink l = ReadLink(prims, ReturnCrankPin(45));
  if (HasFailure()) return;
  for (const auto* rod : {&l.EccentricRod, &l.LinkArm}) {
    ExpectAtDepth(rod->Bar, -0.2f);
    ExpectAtDepth(rod->Eyes[0], -0.21f);  // eyes in front of the bar
    ExpectAtDepth(rod->Eyes[1], -0.21f);
  }
  for (const auto& piece : l.Slot) ExpectAtDepth(piece.Triangles, -0.2f);
  ExpectAtDepth(l.CentreRing.Triangles, -0.2f);
}

TEST_F(LinkTest, OverAWholeTurnTheLinkClosesAndSwingsWithinItsRange) {
  // The link swings between about 251.9 (at 273.7°) and 301.6 (at 94.2°);
  // those figures are known to one decimal, so the swing is checked to that.
  double lowest = 1e9, highest = -1e9;
  int lowestAt = -1, highestAt = -1;
  for (int a = 0; a < 360; ++a) {
    SCOPED_TRACE(::testing::Message() << "crank at " << a);
    const TLink l = Record(static_cast<float>(a));
    if (HasFailure()) return;
    const double link = Link.GetLinkAngle();
    ASSERT_FALSE(std::isnan(link));
    const TXY fromPin = l.EccentricRod.Eye[1].Centre, fromPivot = l.LinkArm.Eye[1].Centre;
    ASSERT_FALSE(std::isnan(fromPin.X) || std::isnan(fromPin.Y));
    ASSERT_LE(parts::Dist(fromPin, fromPivot), kJointTol)
        << "foot from the pin (" << fromPin.X << ", " << fromPin.Y << "), from the pivot ("
        << fromPivot.X << ", " << fromPivot.Y << ")";
    if (link < lowest) {
      lowest = link;
      lowestAt = a;
    }
    if (link > highest) {
      highest = link;
      highestAt = a;
    }
  }
  EXPECT_NEAR(lowest, 251.9, 0.05) << "at " << lowestAt;
  EXPECT_NEAR(highest, 301.6, 0.05) << "at " << highestAt;
  EXPECT_NEAR(lowestAt, 273.7, 1);
  EXPECT_NEAR(highestAt, 94.2, 1);
}

// ==== Valve rods ================================================================

struct TValveRods {
  parts::TDrawnRod CrossheadArm, UnionLink, Lever;
};

/// The valve rods as drawn, each from the pin it hangs from: the crosshead
/// arm from the crosshead (CrossheadX, 0), the union link from the arm's
/// drawn foot, the lever from its top pin (LeverTopX, SpindleY); the three
/// rods and nothing else.
TValveRods ReadValveRods(const std::vector<TPrimitive>& P, float CrossheadX, float LeverTopX, double SpindleY) {
  parts::TRodPicker rods = parts::OnlyRods(P);
  TValveRods r;
  r.CrossheadArm = rods.From("crosshead arm", TXY{CrossheadX, 0});
  r.UnionLink = rods.From("union link", r.CrossheadArm.Eye[1].Centre);
  r.Lever = rods.From("lever", TXY{LeverTopX, SpindleY});
  EXPECT_EQ(rods.Left(), 0u) << "rods besides the three";
  return r;
}

class ValveRodsTest : public ::testing::Test {
 protected:
  ValveRodsTest() { Trigo.Degrees = true; }

  gltest::TGlCapture Cap;
  TSchieberstangen Rods{500, 108, RGBColor(1, 0.2f, 0.2f)};
  TSchieberstangen Probe{500, 108, RGBColor(0.5f, 0.5f, 0.5f)};

  TValveRods Record(float CrossheadX, float LeverTopX) {
    const auto prims = Cap.Record([&] { Rods.Draw(CrossheadX, LeverTopX, false); });
    return ReadValveRods(prims, CrossheadX, LeverTopX, 500);
  }
};

struct TValveCase {
  float CrossheadX, LeverTopX;
  double UnionLinkAngle, UnionLinkTol;
  double LeverAngle;
};
void PrintTo(const TValveCase& C, std::ostream* Os) {
  *Os << "crosshead " << C.CrossheadX << ", top pin " << C.LeverTopX;
}

class ValveRodsTableTest : public ValveRodsTest,
                           public ::testing::WithParamInterface<TValveCase> {};

TEST_P(ValveRodsTableTest, UnionLinkAndLeverMeetAheadOfTheLineFromArmFootToTopPin) {
  const TValveCase c = GetParam();
  const TValveRods r = Record(c.CrossheadX, c.LeverTopX);
  if (HasFailure()) return;

  EXPECT_NEAR(Rods.GetUnionLinkAngle(), c.UnionLinkAngle, c.UnionLinkTol);
  EXPECT_NEAR(Rods.GetLeverAngle(), c.LeverAngle, 0.005);

  // Crosshead arm straight down from the crosshead to its foot.
  const TXY foot{c.CrossheadX, -195};
  EXPECT_POINT_NEAR(c.CrossheadX, 0, r.CrossheadArm.Eye[0].Centre.X, r.CrossheadArm.Eye[0].Centre.Y,
                    kEyeTol);
  EXPECT_POINT_NEAR(foot.X, foot.Y, r.CrossheadArm.Eye[1].Centre.X, r.CrossheadArm.Eye[1].Centre.Y,
                    kEyeTol);
  // Union link from the arm's foot, lever from the top pin, both along their
  // solved angles, meeting at the lever's foot.
  EXPECT_POINT_NEAR(r.CrossheadArm.Eye[1].Centre.X, r.CrossheadArm.Eye[1].Centre.Y,
                    r.UnionLink.Eye[0].Centre.X, r.UnionLink.Eye[0].Centre.Y, kEyeTol);
  EXPECT_NEAR(AngleDiff(r.UnionLink.Angle(), Rods.GetUnionLinkAngle()), 0, 1e-3);
  EXPECT_POINT_NEAR(c.LeverTopX, 500, r.Lever.Eye[0].Centre.X, r.Lever.Eye[0].Centre.Y, kEyeTol);
  EXPECT_NEAR(AngleDiff(r.Lever.Angle(), Rods.GetLeverAngle()), 0, 1e-3);
  EXPECT_POINT_NEAR(r.UnionLink.Eye[1].Centre.X, r.UnionLink.Eye[1].Centre.Y,
                    r.Lever.Eye[1].Centre.X, r.Lever.Eye[1].Centre.Y, kJointTol);

  const TXY top{c.LeverTopX, 500}, joint = r.Lever.Eye[1].Centre;
  const double cross =
      (top.X - foot.X) * (joint.Y - foot.Y) - (top.Y - foot.Y) * (joint.X - foot.X);
  EXPECT_LT(cross, 0) << "the lever's foot lies on the left of (behind) the line from the arm's "
                         "foot to the top pin";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ValveRodsTableTest,
    ::testing::Values(
        // Mid gear at crank angle 0, the compute-only pass: the union link's
        // angle is 6.9649, checked to four decimals.
        TValveCase{3190, 3290, 6.9649, 1e-3, 297.77},
        TValveCase{3190, 3239.688f, 10.46, 0.005, 301.98},  // the drawing pass of that frame
        TValveCase{3190, 3100, -337.62, 0.005, -46.64}));   // top pin behind the foot

TEST_F(ValveRodsTest, InMidGearAtCrankAngleZeroTheLeverFootLiesAt3627_75_Minus141_52) {
  const TValveRods r = Record(3190, 3290);
  if (HasFailure()) return;
  EXPECT_POINT_NEAR(3627.75, -141.52, r.Lever.Eye[1].Centre.X, r.Lever.Eye[1].Centre.Y, 0.01);
  EXPECT_POINT_NEAR(3627.75, -141.52, r.UnionLink.Eye[1].Centre.X, r.UnionLink.Eye[1].Centre.Y,
                    0.01);
}

TEST_F(ValveRodsTest, ComputeOnlyDrawsNothingButSolvesTheSame) {
  glColor3f(0.1f, 0.9f, 0.3f);
  std::vector<float> after;
  const auto prims = Cap.Record([&] {
    Probe.Draw(3190, 3290, true);
    after = gltest::TGlCapture::Matrix(GL_MODELVIEW_MATRIX);
  });
  EXPECT_TRUE(prims.empty()) << prims.size() << " primitives from a compute-only pass";
  EXPECT_EQ(after, parts::Identity());
  const TVertex colour = gltest::TGlCapture::CurrentColor();
  EXPECT_TRUE(HasColour(colour, 0.1f, 0.9f, 0.3f)) << "the probe's colour reached GL";

  Rods.Draw(3190, 3290, false);
  EXPECT_EQ(Probe.GetLeverAngle(), Rods.GetLeverAngle());
  EXPECT_EQ(Probe.GetUnionLinkAngle(), Rods.GetUnionLinkAngle());

  // A further compute-only pass replaces the stored angles.
  Probe.Draw(3190, 3100, true);
  EXPECT_NEAR(Probe.GetLeverAngle(), -46.64, 0.005);
}

TEST_F(ValveRodsTest, TheProbeColourReachesGLOnlyWhenDrawing) {
  const auto prims = Cap.Record([&] { Probe.Draw(2829.647f, 3000, false); });
  ReadValveRods(prims, 2829.647f, 3000, 500);
  ASSERT_FALSE(HasFailure());
  int grey = 0, dark = 0, other = 0;
  for (const auto& v : gltest::AllVertices(prims)) {
    if (HasColour(v, 0.5f, 0.5f, 0.5f))
      ++grey;
    else if (HasColour(v, 0.5f / 1.3f, 0.5f / 1.3f, 0.5f / 1.3f, 1e-6f))
      ++dark;
    else
      ++other;
  }
  EXPECT_GT(grey, 0);
  EXPECT_GT(dark, 0);
  EXPECT_EQ(other, 0);
}

// Built from another design, the three members are drawn with its lengths,
// and the lever's top pin rides on the spindle's line it was given.
TEST_F(ValveRodsTest, TheMembersAreDrawnWithTheDesignsLengths) {
  const gear::TDesign d = testing_support::EveryFieldChanged();
  TSchieberstangen rods(static_cast<float>(d.ValveAxisY), static_cast<float>(d.LeverUpperArm),
                        RGBColor(1, 0.2f, 0.2f), d);
  const auto prims = Cap.Record([&] { rods.Draw(3190, 3290, false); });
  const TValveRods r = ReadValveRods(prims, 3190, 3290, d.ValveAxisY);
  ASSERT_FALSE(HasFailure());
  const struct {
    const char* Name;
    const parts::TDrawnRod* Rod;
    double Length;
  } members[] = {{"crosshead arm", &r.CrossheadArm, d.CrossheadArm},
                 {"union link", &r.UnionLink, d.UnionLink},
                 {"lever", &r.Lever, d.Lever}};
  for (const auto& m : members) {
    SCOPED_TRACE(m.Name);
    EXPECT_NEAR(m.Rod->Length(), m.Length, kEyeTol);
  }
  EXPECT_POINT_NEAR(3290, d.ValveAxisY, r.Lever.Eye[0].Centre.X, r.Lever.Eye[0].Centre.Y, kEyeTol);
  EXPECT_POINT_NEAR(3190, -d.CrossheadArm, r.CrossheadArm.Eye[1].Centre.X, r.CrossheadArm.Eye[1].Centre.Y, kEyeTol);
}

TEST_F(ValveRodsTest, MembersLieAtDepthZeroAndTheIdentityIsLoadedAfterwards) {
  std::vector<float> after;
  const auto prims = Cap.Record([&] {
    Rods.Draw(2700, 3050, false);
    after = gltest::TGlCapture::Matrix(GL_MODELVIEW_MATRIX);
  });
  EXPECT_EQ(after, parts::Identity());
  const TValveRods r = ReadValveRods(prims, 2700, 3050, 500);
  ASSERT_FALSE(HasFailure());
  for (const auto* rod : {&r.CrossheadArm, &r.UnionLink, &r.Lever}) {
    ExpectAtDepth(rod->Bar, 0);
    ExpectAtDepth(rod->Eyes[0], -0.01f);
    ExpectAtDepth(rod->Eyes[1], -0.01f);
  }
}

// ==== Reversing shaft and hanger ===============================================

const TXY kShaft{2050, 965};

struct THangerGear {
  parts::TDrawnRod ReverseArm, LiftingArm, Hanger;
};

/// The reversing gear as drawn: two arms from the shaft, the reverse arm a
/// right angle clockwise of the lifting arm (which tells them apart), and
/// the hanger from HangFrom (the arm end the gear was given); the three rods
/// and nothing else.
THangerGear ReadHangerGear(const std::vector<TPrimitive>& P, TXY HangFrom) {
  parts::TRodPicker rods = parts::OnlyRods(P);
  THangerGear g;
  std::vector<parts::TDrawnRod> arms = rods.AllFrom(kShaft);
  EXPECT_EQ(arms.size(), 2u) << "rods from the shaft";
  if (arms.size() != 2) return g;
  parts::TDrawnRod a = arms[0], b = arms[1];
  if (std::fabs(AngleDiff(b.Angle(), a.Angle() - 90)) > std::fabs(AngleDiff(a.Angle(), b.Angle() - 90)))
    std::swap(a, b);
  g.LiftingArm = a;
  g.ReverseArm = b;
  g.Hanger = rods.From("hanger", HangFrom);
  EXPECT_EQ(rods.Left(), 0u) << "rods besides the two arms and the hanger";
  return g;
}

class HangerTest : public ::testing::Test {
 protected:
  HangerTest() { Trigo.Degrees = true; }

  gltest::TGlCapture Cap;
  THaengeGestaenge Gear{MakePoint(2050, 965)};

  /// The gear drawn with the hanger at HangerAngle from HangFrom, the arm end
  /// it holds.
  THangerGear Record(float HangerAngle, TXY HangFrom) {
    const auto prims = Cap.Record([&] { Gear.Draw(HangerAngle); });
    return ReadHangerGear(prims, HangFrom);
  }
};

struct TReverserCase {
  float Position;
  float ShaftAngle;  // exactly: 40 / −300 is rounded to a single before the product
  bool HasArmEnd;
  TXY ArmEnd;
};
void PrintTo(const TReverserCase& C, std::ostream* Os) { *Os << "reverser at " << C.Position; }

class ReverserTest : public HangerTest, public ::testing::WithParamInterface<TReverserCase> {};

TEST_P(ReverserTest, ShaftTurnsFortyDegreesAtFullGearAndTheArmsFollow) {
  const TReverserCase c = GetParam();
  Gear.SetReverser(-300, 300, c.Position);
  EXPECT_EQ(Gear.GetShaftAngle(), c.ShaftAngle);
  EXPECT_EQ(std::signbit(Gear.GetShaftAngle()), std::signbit(c.ShaftAngle));

  const TPointF end = Gear.GetArmEnd();
  if (c.HasArmEnd) {
    EXPECT_POINT_NEAR(c.ArmEnd.X, c.ArmEnd.Y, end.X, end.Y, 0.01);
  }

  const float hangerAngle = -95;
  const THangerGear g = Record(hangerAngle, TXY{end.X, end.Y});
  if (HasFailure()) return;
  const double s = Gear.GetShaftAngle();
  // Lifting arm from the shaft to the arm end, at (180 + s) − 7.
  EXPECT_POINT_NEAR(kShaft.X, kShaft.Y, g.LiftingArm.Eye[0].Centre.X, g.LiftingArm.Eye[0].Centre.Y,
                    kEyeTol);
  EXPECT_POINT_NEAR(end.X, end.Y, g.LiftingArm.Eye[1].Centre.X, g.LiftingArm.Eye[1].Centre.Y,
                    kEyeTol);
  EXPECT_NEAR(AngleDiff(g.LiftingArm.Angle(), 173 + s), 0, 1e-3);
  // Reverse arm a right angle clockwise from it.
  EXPECT_POINT_NEAR(kShaft.X, kShaft.Y, g.ReverseArm.Eye[0].Centre.X, g.ReverseArm.Eye[0].Centre.Y,
                    kEyeTol);
  EXPECT_NEAR(AngleDiff(g.ReverseArm.Angle(), g.LiftingArm.Angle() - 90), 0, 1e-3);
  EXPECT_NEAR(g.ReverseArm.Length(), gear::BuiltInDesign().ReverseArm, kEyeTol);
  // Hanger from the arm end along the angle it was given.
  EXPECT_POINT_NEAR(g.LiftingArm.Eye[1].Centre.X, g.LiftingArm.Eye[1].Centre.Y,
                    g.Hanger.Eye[0].Centre.X, g.Hanger.Eye[0].Centre.Y, kEyeTol);
  EXPECT_NEAR(AngleDiff(g.Hanger.Angle(), hangerAngle), 0, 1e-3);
  EXPECT_NEAR(g.Hanger.Length(), gear::BuiltInDesign().Hanger, kEyeTol);
}

INSTANTIATE_TEST_SUITE_P(
    Positions, ReverserTest,
    ::testing::Values(TReverserCase{0, -0.0f, true, {1613.28, 1018.62}},  // mid gear
                      TReverserCase{150, -20.000002f, false, {}},
                      TReverserCase{-300, 40.000004f, true, {1680.98, 725.36}},
                      TReverserCase{300, -40.000004f, true, {1749.92, 1286.80}}));

// The shaft turns by the design's turn where the position reaches Min, by
// its other turn the other way at Max, and in proportion between each end
// and mid gear, whatever Min is.
TEST_F(HangerTest, TheShaftTurnsInProportionToThePositionUpToTheDesignsTurn) {
  const gear::TDesign d = testing_support::EveryFieldChanged();
  THaengeGestaenge reverser(MakePoint(2050, 965), d);
  for (float min : {-299.0f, -150.0f, -40.0f}) {
    const struct {
      float Position;
      double Angle;
    } cases[] = {{min, d.ShaftTurn}, {-min, -d.ShaftTurnMax * -min / d.ReverserMax}, {min / 2, d.ShaftTurn / 2},
                 {static_cast<float>(d.ReverserMax), -d.ShaftTurnMax}, {0, 0}};
    for (const auto& c : cases) {
      reverser.SetReverser(min, static_cast<float>(d.ReverserMax), c.Position);
      EXPECT_NEAR(reverser.GetShaftAngle(), c.Angle, 1e-4) << "Min " << min << " position " << c.Position;
    }
  }
}

TEST_F(HangerTest, BeforeAnyArmEndTheHangerHangsFromTheOrigin) {
  Gear.SetReverser(-300, 300, 120);
  const THangerGear g = Record(-90, TXY{0, 0});
  if (HasFailure()) return;
  EXPECT_POINT_NEAR(0, 0, g.Hanger.Eye[0].Centre.X, g.Hanger.Eye[0].Centre.Y, kEyeTol);
  EXPECT_POINT_NEAR(0, -500, g.Hanger.Eye[1].Centre.X, g.Hanger.Eye[1].Centre.Y, kEyeTol);
}

// Built from another design, the arms and the hanger are drawn with its
// lengths, and the lifting arm leans by its offset from the shaft's angle.
TEST_F(HangerTest, TheArmsAndTheHangerAreDrawnWithTheDesignsDimensions) {
  const gear::TDesign d = testing_support::EveryFieldChanged();
  THaengeGestaenge reverser(MakePoint(2050, 965), d);
  reverser.SetReverser(static_cast<float>(d.ReverserMin), static_cast<float>(d.ReverserMax), 120);
  const TPointF end = reverser.GetArmEnd();
  const auto prims = Cap.Record([&] { reverser.Draw(-80); });
  const THangerGear g = ReadHangerGear(prims, TXY{end.X, end.Y});
  ASSERT_FALSE(HasFailure());
  EXPECT_POINT_NEAR(end.X, end.Y, g.LiftingArm.Eye[1].Centre.X, g.LiftingArm.Eye[1].Centre.Y, kEyeTol);
  EXPECT_NEAR(g.ReverseArm.Length(), d.ReverseArm, kEyeTol);
  EXPECT_NEAR(g.LiftingArm.Length(), d.LiftingArm, kEyeTol);
  EXPECT_NEAR(g.Hanger.Length(), d.Hanger, kEyeTol);
  EXPECT_NEAR(AngleDiff(g.LiftingArm.Angle(), 180 + reverser.GetShaftAngle() + d.ArmOffset), 0, 1e-3);
}

TEST_F(HangerTest, EverythingLiesAtDepthMinus0_2AndTheIdentityIsLoadedAfterwards) {
  Gear.SetReverser(-300, 300, -120);
  const TPointF end = Gear.GetArmEnd();
  std::vector<float> after;
  const auto prims = Cap.Record([&] {
    Gear.Draw(-100);
    after = gltest::TGlCapture::Matrix(GL_MODELVIEW_MATRIX);
  });
  EXPECT_EQ(after, parts::Identity());
  const THangerGear g = ReadHangerGear(prims, TXY{end.X, end.Y});
  ASSERT_FALSE(HasFailure());
  for (const auto* rod : {&g.ReverseArm, &g.LiftingArm, &g.Hanger}) {
    ExpectAtDepth(rod->Bar, -0.2f);
    ExpectAtDepth(rod->Eyes[0], -0.21f);
    ExpectAtDepth(rod->Eyes[1], -0.21f);
  }
}

}  // namespace

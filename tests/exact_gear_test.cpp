// The rigid-linkage solver: every constraint measured back from the joints it
// returns, a design whose motion is known in closed form, continuity round a
// turn both ways, the branch the gear keeps, and failures reported by loop.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ExactGear.h"
#include "Motion.h"

namespace {

using gear::TDesign;
using gear::TExactGear;
using gear::TJoints;
using gear::TXY;

constexpr double kPi = 3.14159265358979323846;
constexpr double kRad = kPi / 180;
constexpr double kLimit = 1e-9;  // mm, for every constraint

double Dist(TXY A, TXY B) { return std::hypot(A.X - B.X, A.Y - B.Y); }
double Cross(TXY O, TXY A, TXY B) { return (A.X - O.X) * (B.Y - O.Y) - (A.Y - O.Y) * (B.X - O.X); }
double Dot(TXY O, TXY A, TXY B) { return (A.X - O.X) * (B.X - O.X) + (A.Y - O.Y) * (B.Y - O.Y); }
/// Distance of P from the line through A and B.
double OffLine(TXY A, TXY B, TXY P) { return std::fabs(Cross(A, B, P)) / Dist(A, B); }

/// Every constraint of the gear, measured back from the joints: name and
/// error in mm. Branch conditions are checked separately.
std::vector<std::pair<const char*, double>> ConstraintErrors(const TDesign& D, double Crank,
                                                             double Position, const TJoints& J) {
  const TXY K{D.LinkPivot.X, D.LinkPivot.Y};
  const double phi = (180 + D.ArmOffset + D.ShaftAngle(Position)) * kRad;
  const TXY arm{D.LiftingShaft.X + D.LiftingArm * std::cos(phi),
                D.LiftingShaft.Y + D.LiftingArm * std::sin(phi)};
  const double ret = (Crank + D.ReturnCrankAngle) * kRad;
  const TXY retPin{D.ReturnCrankRadius * std::cos(ret), D.ReturnCrankRadius * std::sin(ret)};
  const double slotDeg =
      std::atan2(Cross(J.ArcCentre, K, J.DieBlock), Dot(J.ArcCentre, K, J.DieBlock)) / kRad;
  return {
      {"crank pin", Dist(J.CrankPin, {D.CrankRadius * std::cos(Crank * kRad),
                                      D.CrankRadius * std::sin(Crank * kRad)})},
      {"crosshead on y = 0", std::fabs(J.Crosshead.Y)},
      {"main rod", std::fabs(Dist(J.CrankPin, J.Crosshead) - D.MainRod)},
      {"crosshead arm", Dist(J.CrossheadArmFoot, {J.Crosshead.X, J.Crosshead.Y - D.CrossheadArm})},
      {"return crank", Dist(J.ReturnCrankPin, retPin)},
      {"link arm", std::fabs(Dist(K, J.LinkFoot) - D.LinkArm)},
      {"eccentric rod", std::fabs(Dist(J.ReturnCrankPin, J.LinkFoot) - D.EccentricRod)},
      {"arc centre from pivot", std::fabs(Dist(K, J.ArcCentre) - D.SlotRadius)},
      {"arc centre square to link arm", std::fabs(Dot(K, J.ArcCentre, J.LinkFoot)) / D.LinkArm},
      {"die block on arc", std::fabs(Dist(J.ArcCentre, J.DieBlock) - D.SlotRadius)},
      {"radius rod", std::fabs(Dist(J.RadiusRodPin, J.DieBlock) - D.RadiusRod)},
      {"radius rod total", std::fabs(Dist(J.RadiusRodPin, J.TailEnd) - D.RadiusRodTotal())},
      {"tail on the rod's line", OffLine(J.RadiusRodPin, J.DieBlock, J.TailEnd)},
      {"lifting arm end", Dist(J.LiftingArmEnd, arm)},
      {"hanger", std::fabs(Dist(J.LiftingArmEnd, J.TailEnd) - D.Hanger)},
      {"top pin on valve axis", std::fabs(J.LeverTop.Y - D.ValveAxisY)},
      {"lever upper arm", std::fabs(Dist(J.LeverTop, J.RadiusRodPin) - D.LeverUpperArm)},
      {"lever", std::fabs(Dist(J.LeverTop, J.LeverFoot) - D.Lever)},
      {"radius-rod pin on the lever", OffLine(J.LeverTop, J.LeverFoot, J.RadiusRodPin)},
      {"union link", std::fabs(Dist(J.CrossheadArmFoot, J.LeverFoot) - D.UnionLink)},
      // An angle error, scaled to the arc's length in mm.
      {"slot angle", std::fabs(J.SlotDeg - slotDeg) * kRad * D.SlotRadius},
  };
}

/// The branch the gear keeps; empty when it holds, else what fails.
std::string BranchFault(const TDesign& D, const TJoints& J) {
  const TXY K{D.LinkPivot.X, D.LinkPivot.Y};
  if (!(J.Crosshead.X > J.CrankPin.X)) return "crosshead behind the crank pin";
  if (!(Cross(J.ReturnCrankPin, K, J.LinkFoot) < 0)) return "link foot left of pin->pivot";
  if (!(Cross(K, J.LinkFoot, J.ArcCentre) > 0)) return "arc centre on the arm's back side";
  if (!(Dot(J.DieBlock, J.RadiusRodPin, J.TailEnd) < 0))
    return "die block not between pin and tail";
  if (!(Dot(J.ArcCentre, K, J.DieBlock) > 0)) return "die block on the arc's far side";
  if (!(Cross(J.CrossheadArmFoot, J.LeverTop, J.LeverFoot) < 0))
    return "lever foot left of foot->top";
  if (!(J.RadiusRodPin.Y < J.LeverTop.Y)) return "radius-rod pin above the top pin";
  if (!(Dot(J.RadiusRodPin, J.LeverTop, J.LeverFoot) < 0)) return "pin not between top and foot";
  if (!(Cross(J.RadiusRodPin, J.LiftingArmEnd, J.TailEnd) > 0)) return "hanger above its arm";
  return "";
}

bool AllFinite(const TJoints& J) {
  for (const TXY* p : J.Points())
    if (!std::isfinite(p->X) || !std::isfinite(p->Y)) return false;
  return std::isfinite(J.SlotDeg);
}

double LargestMove(const TJoints& A, const TJoints& B) {
  double worst = 0;
  const auto a = A.Points(), b = B.Points();
  for (std::size_t i = 0; i < a.size(); ++i) worst = std::max(worst, Dist(*a[i], *b[i]));
  return worst;
}

/// Designs that assemble across their range: the built-in one and two
/// variations of it.
std::vector<std::pair<const char*, TDesign>> Designs() {
  TDesign longer = gear::BuiltInDesign();
  longer.CrankRadius = 320;
  longer.MainRod = 3000;
  longer.LeverUpperArm = 120;
  longer.Lever = 760;
  longer.RadiusRodTail = 250;
  TDesign moved = gear::BuiltInDesign();
  moved.LinkPivot = {1850, 520};
  moved.ReturnCrankRadius = 150;
  moved.EccentricRod = 1900;
  moved.SlotRadius = 1500;
  moved.Hanger = 480;
  return {{"built-in", gear::BuiltInDesign()}, {"longer lever", longer}, {"moved link", moved}};
}

TEST(ExactGear, EveryConstraintHoldsOverAGridOfCrankAnglesAndPositions) {
  for (const auto& [name, design] : Designs()) {
    TExactGear gear(design);
    TJoints j;
    for (double position : {-300.0, -225.0, -100.0, 0.0, 50.0, 175.0, 300.0}) {
      for (double crank = 0; crank < 360; crank += 3) {
        gear.Solve(crank, position, j);
        for (const auto& [constraint, error] : ConstraintErrors(design, crank, position, j))
          ASSERT_LE(error, kLimit)
              << name << ": " << constraint << " at crank " << crank << ", position " << position;
        ASSERT_EQ(BranchFault(design, j), "") << name << " at " << crank << ", " << position;
      }
    }
  }
}

// With no return crank the link stands still, and the pose follows in closed
// form from where the die block sits in the slot: the tail end from two
// circles (the tail about the die block, the hanger about its arm), the
// radius-rod pin on the same line, the top pin on the valve axis at the
// upper arm's length from that pin, the lever's foot on their line, and the
// crosshead arm's foot from the union link and y = -CrossheadArm; the crank
// angle then follows from the crosshead's x. Solving at that crank angle
// must give back the same pose.
TEST(ExactGear, StillLinkMatchesTheClosedForm) {
  TDesign d = gear::BuiltInDesign();
  d.ReturnCrankRadius = 0;
  TExactGear gear(d);
  TJoints still;
  gear.Solve(0, 0, still);
  const TXY c = still.ArcCentre;
  const TXY k{d.LinkPivot.X, d.LinkPivot.Y};

  for (double position : {-300.0, 0.0, 300.0}) {
    gear.Solve(0, position, still);
    const TXY e = still.LiftingArmEnd;
    int checked = 0;
    for (double slot = -15; slot <= 15; slot += 0.005) {
      // Die block on the arc, slot degrees counter-clockwise from the pivot.
      const double s = slot * kRad;
      const TXY die{c.X + (k.X - c.X) * std::cos(s) - (k.Y - c.Y) * std::sin(s),
                    c.Y + (k.X - c.X) * std::sin(s) + (k.Y - c.Y) * std::cos(s)};
      // Tail end: RadiusRodTail from the die block and Hanger from the arm's
      // end; of the two, the one whose hanger hangs below the arm.
      const double dd = Dist(die, e), t = d.RadiusRodTail, h = d.Hanger;
      if (dd > t + h || dd < std::fabs(t - h)) continue;
      const double along = (dd * dd + t * t - h * h) / (2 * dd);
      const double off = std::sqrt(t * t - along * along);
      const TXY u{(e.X - die.X) / dd, (e.Y - die.Y) / dd};
      TXY tail{}, pin{};
      int found = 0;
      for (double side : {1.0, -1.0}) {
        const TXY cand{die.X + along * u.X - side * off * u.Y,
                       die.Y + along * u.Y + side * off * u.X};
        const TXY p{die.X + (die.X - cand.X) * d.RadiusRod / t,
                    die.Y + (die.Y - cand.Y) * d.RadiusRod / t};
        if (Cross(p, e, cand) > 0) {
          tail = cand;
          pin = p;
          ++found;
        }
      }
      ASSERT_EQ(found, 1);
      // Top pin on y = ValveAxisY at the upper arm's length from the
      // radius-rod pin, on either side of it (the lever passes the vertical
      // in a turn); the lever's foot on their line.
      const double rise = d.ValveAxisY - pin.Y;
      if (rise <= 0 || rise >= d.LeverUpperArm) continue;
      for (double lean : {-1.0, 1.0}) {
        const TXY top{pin.X + lean * std::sqrt(d.LeverUpperArm * d.LeverUpperArm - rise * rise),
                      d.ValveAxisY};
        const double k2 = d.Lever / d.LeverUpperArm;
        const TXY foot{top.X + (pin.X - top.X) * k2, top.Y + (pin.Y - top.Y) * k2};
        // Crosshead arm's foot: UnionLink from the lever's foot on
        // y = -CrossheadArm, with the lever's foot on the right of the line
        // from the arm's foot to the top pin (the union link's branch).
        const double drop = foot.Y + d.CrossheadArm;
        if (std::fabs(drop) >= d.UnionLink) continue;
        for (double side : {-1.0, 1.0}) {
          const TXY armFoot{foot.X + side * std::sqrt(d.UnionLink * d.UnionLink - drop * drop),
                            -d.CrossheadArm};
          if (!(Cross(armFoot, top, foot) < 0)) continue;
          // Crank angle from the crosshead's x: x = r cos θ + √(l² − r² sin² θ).
          const double x = armFoot.X, r = d.CrankRadius, l = d.MainRod;
          const double cosine = (x * x - l * l + r * r) / (2 * x * r);
          if (std::fabs(cosine) >= 1) continue;
          for (double crank : {std::acos(cosine) / kRad, 360 - std::acos(cosine) / kRad}) {
            TJoints j;
            gear.Solve(crank, position, j);
            const std::vector<std::pair<TXY, TXY>> pairs = {{j.DieBlock, die},
                                                            {j.TailEnd, tail},
                                                            {j.RadiusRodPin, pin},
                                                            {j.LeverTop, top},
                                                            {j.LeverFoot, foot},
                                                            {j.CrossheadArmFoot, armFoot},
                                                            {j.LinkFoot, still.LinkFoot},
                                                            {j.ArcCentre, c}};
            for (const auto& [solved, closed] : pairs)
              ASSERT_LE(Dist(solved, closed), 1e-6)
                  << "slot " << slot << "°, crank " << crank << ", position " << position;
            EXPECT_NEAR(j.SlotDeg, slot, 1e-9);
            ++checked;
          }
        }
      }
    }
    // The die block only moves a fraction of a degree in the slot at a
    // fixed position (some 70 poses here); enough of them must have been
    // checked for the test to count.
    EXPECT_GE(checked, 40) << "position " << position;
  }
}

TEST(ExactGear, TurnsBothWaysContinuouslyAndComesBackToItsStart) {
  const TDesign& d = gear::BuiltInDesign();
  const double step = 0.5;
  // No joint moves more than twice as far as the crank pin (the fastest,
  // the arc's centre, 1.76 times); a change of branch would jump by
  // hundreds of mm.
  const double most = 2 * d.CrankRadius * step * kRad;
  for (double position : {-300.0, 0.0, 300.0}) {
    for (double direction : {1.0, -1.0}) {
      TExactGear gear(d);
      TJoints start, last, j;
      gear.Solve(0, position, start);
      last = start;
      for (int i = 1; i <= 720; ++i) {
        const double crank = direction * step * i;
        gear.Solve(crank, position, j);
        ASSERT_LE(LargestMove(last, j), most) << "crank " << crank << ", position " << position;
        last = j;
      }
      EXPECT_LE(LargestMove(start, j), kLimit) << "position " << position;

      // The same pose cold, without the turn's history.
      TExactGear cold(d);
      TJoints fresh;
      for (double crank : {37.0, 181.5, 299.0}) {
        gear.Solve(crank, position, j);
        cold.Reset();
        cold.Solve(crank, position, fresh);
        EXPECT_LE(LargestMove(j, fresh), 1e-8) << "crank " << crank << ", position " << position;
      }
    }
  }
}

// The reverser moved with the crank standing, as the window's scroll bar
// does, and poses asked for out of order, as a table may: every pose is the
// one found cold.
TEST(ExactGear, WarmPosesAreTheColdOnesWhateverCameBefore) {
  const TDesign& d = gear::BuiltInDesign();
  TExactGear gear(d), cold(d);
  TJoints j, fresh;
  auto same = [&](double Crank, double Position) {
    gear.Solve(Crank, Position, j);
    cold.Reset();
    cold.Solve(Crank, Position, fresh);
    EXPECT_LE(LargestMove(j, fresh), 1e-8) << "crank " << Crank << ", position " << Position;
  };
  for (double position = -300; position <= 300; position += 10) same(123, position);
  for (double position = 300; position >= -300; position -= 35) same(301, position);
  for (double crank : {0.0, 4.0, 200.0, 203.0, -90.0, 725.0, 10.0}) same(crank, 77);
}

TEST(ExactGear, KeepsTheAssembledBranchAtCrankAngleZero) {
  const TDesign& d = gear::BuiltInDesign();
  TExactGear gear(d);
  TJoints j;
  for (double position : {-300.0, 0.0, 300.0}) {
    gear.Reset();
    gear.Solve(0, position, j);
    EXPECT_GT(j.Crosshead.X, j.CrankPin.X);
    EXPECT_LT(j.LinkFoot.Y, d.LinkPivot.Y);
    EXPECT_LT(Dot(j.DieBlock, j.RadiusRodPin, j.TailEnd), 0);  // between pin and tail
    EXPECT_GT(j.LeverFoot.X, j.CrossheadArmFoot.X);
    EXPECT_LT(j.RadiusRodPin.Y, j.LeverTop.Y);
    EXPECT_LT(j.TailEnd.Y, j.LiftingArmEnd.Y);
  }
}

// Where the die block runs in the slot, and how far the valve moves: the
// figures that tell how the gear is laid out, measured over a turn.
TEST(ExactGear, SlotUseAndValveTravel) {
  const TDesign& d = gear::BuiltInDesign();
  TExactGear gear(d);
  TJoints j;
  struct TRange {
    double SlotMin = 1e9, SlotMax = -1e9, TopMin = 1e9, TopMax = -1e9;
    bool Outside = false;
  };
  auto turn = [&](double Position) {
    TRange r;
    for (double crank = 0; crank < 360; crank += 0.5) {
      gear.Solve(crank, Position, j);
      r.SlotMin = std::min(r.SlotMin, j.SlotDeg);
      r.SlotMax = std::max(r.SlotMax, j.SlotDeg);
      r.TopMin = std::min(r.TopMin, j.LeverTop.X);
      r.TopMax = std::max(r.TopMax, j.LeverTop.X);
      r.Outside = r.Outside || gear.OutsideSlot(j);
    }
    return r;
  };
  const TRange mid = turn(0), upper = turn(d.ReverserMax), lower = turn(d.ReverserMin);
  // In mid gear the lever turns about the radius-rod pin, which hardly
  // moves, so the crosshead's stroke (2 r) moves the top pin by about
  // stroke × upper arm / (lever − upper arm).
  const double lap = 2 * d.CrankRadius * d.LeverUpperArm / (d.Lever - d.LeverUpperArm);
  EXPECT_NEAR(mid.TopMax - mid.TopMin, lap, 1.0);
  EXPECT_FALSE(mid.Outside);
  EXPECT_LT(mid.SlotMax - mid.SlotMin, 1.0);
  // Full gear: the die block runs towards opposite ends of the slot, and
  // with this layout beyond them.
  EXPECT_LT(upper.SlotMax, 0);
  EXPECT_GT(lower.SlotMin, 0);
  EXPECT_TRUE(upper.Outside);
  EXPECT_TRUE(lower.Outside);
  EXPECT_GT(upper.TopMax - upper.TopMin, 2 * (mid.TopMax - mid.TopMin));
  EXPECT_GT(lower.TopMax - lower.TopMin, 2 * (mid.TopMax - mid.TopMin));
}

TEST(ExactGear, ReportsTheLoopThatCannotCloseAndNeverNaN) {
  struct TCase {
    const char* What;
    TDesign Design;
    double Crank, Position;
    const char* Loop;
  };
  const TDesign base = gear::BuiltInDesign();
  TDesign shortMainRod = base, shortEccentric = base, shortHanger = base, shortUnion = base;
  shortMainRod.MainRod = 300;  // shorter than the crank pin's height at 90°
  shortEccentric.EccentricRod = 1000;
  shortHanger.Hanger = 50;
  shortUnion.UnionLink = 100;
  const std::vector<TCase> cases = {
      {"main rod shorter than the crank", shortMainRod, 90, 0, TExactGear::kMainDriveLoop},
      {"eccentric rod cannot reach the link", shortEccentric, 0, 0, TExactGear::kLinkLoop},
      {"hanger cannot reach the tail", shortHanger, 0, 0, TExactGear::kValveLoop},
      {"union link cannot reach the lever", shortUnion, 180, 100, TExactGear::kValveLoop},
      {"position far beyond the range", base, 120, 2000, TExactGear::kValveLoop},
  };
  for (const TCase& c : cases) {
    TExactGear gear(c.Design);
    TJoints j;
    try {
      gear.Solve(c.Crank, c.Position, j);
      ADD_FAILURE() << c.What << ": solved";
    } catch (const gear::TAssemblyError& e) {
      EXPECT_EQ(e.Loop, c.Loop) << c.What;
      EXPECT_EQ(e.CrankDeg, c.Crank) << c.What;
      EXPECT_EQ(e.Position, c.Position) << c.What;
      EXPECT_NE(std::string(e.what()).find(c.Loop), std::string::npos) << e.what();
    }
    EXPECT_TRUE(AllFinite(j)) << c.What;
  }

  // A failure leaves the solver usable: the next pose is as if solved cold.
  TExactGear gear(base), cold(base);
  TJoints j, fresh;
  gear.Solve(10, 0, j);
  EXPECT_THROW(gear.Solve(11, 2000, j), gear::TAssemblyError);
  gear.Solve(12, 0, j);
  cold.Solve(12, 0, fresh);
  EXPECT_LE(LargestMove(j, fresh), 1e-8);

  EXPECT_THROW(gear.Solve(std::nan(""), 0, j), std::invalid_argument);
  EXPECT_THROW(gear.Solve(0, INFINITY, j), std::invalid_argument);
  TDesign noLever = base;
  noLever.Lever = 0;
  EXPECT_THROW(TExactGear{noLever}, std::invalid_argument);
}

TEST(ExactGear, CheckAssemblyPassesTheBuiltInGearAndSaysWhereAnotherFails) {
  EXPECT_NO_THROW(gear::CheckAssembly(gear::BuiltInDesign()));
  // A lifting arm that turns further per position takes the hanger out of
  // reach near one end of the range only.
  TDesign d = gear::BuiltInDesign();
  d.ShaftTurn = 120;
  try {
    gear::CheckAssembly(d);
    ADD_FAILURE() << "assembled";
  } catch (const gear::TAssemblyError& e) {
    EXPECT_EQ(e.Loop, TExactGear::kValveLoop);
    EXPECT_NE(e.Position, 0);
    // The same pose fails on its own.
    TExactGear gear(d);
    TJoints j;
    EXPECT_THROW(gear.Solve(e.CrankDeg, e.Position, j), gear::TAssemblyError);
  }
}

TEST(ExactGear, ExactMotionIsTheSolver) {
  auto motion = gear::MakeMotion(gear::TKinematics::Exact, gear::BuiltInDesign());
  TExactGear gear(gear::BuiltInDesign());
  TJoints a, b;
  for (double crank = 0; crank < 360; crank += 45) {
    motion->Pose(crank, 150, a);
    gear.Solve(crank, 150, b);
    EXPECT_LE(LargestMove(a, b), 1e-9);
  }
  EXPECT_STREQ(gear::KinematicsName(gear::TKinematics::Exact), "exact");
}

}  // namespace

// A design of its own, drawn by the real program: `render --design` puts
// every joint where `poses --design` says, the slot spans the design's
// half-angle, and the wheels, spokes, pivots and cylinders have the design's
// sizes and places. The design changes every field that shapes the picture.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include "DesignFile.h"
#include "PictureFiles.h"

namespace {

using picturetest::ReadPng;
using picturetest::RunProgram;
using picturetest::TPicture;

constexpr double kPi = 3.14159265358979323846;

/// Every field that shapes the picture differs from the built-in design's
/// (the laps shape none); the gear still assembles over its whole range.
gear::TDesign ChangedPictureDesign() {
  gear::TDesign d;
  d.WheelRadius = 560;
  d.SpokeCount = 11;
  d.AxleSpacing = 1300;
  d.CrankRadius = 320;
  d.MainRod = 2830;
  d.CylinderRadius = 230;
  d.ReturnCrankRadius = 160;
  d.ReturnCrankAngle = -95;
  d.EccentricRod = 1900;
  d.LinkPivot = {1860, 520};
  d.LinkArm = 420;
  d.SlotRadius = 1350;
  d.SlotHalfAngle = 15;
  d.RadiusRod = 1350;
  d.RadiusRodTail = 230;
  d.LiftingShaft = {2010, 990};
  d.LiftingArm = 460;
  d.ReverseArm = 520;
  d.Hanger = 520;
  d.ArmOffset = -5;
  d.ShaftTurn = 36;
  d.ReverserMin = -200;
  d.ReverserMax = 250;
  d.ValveAxisY = 505;
  d.LeverUpperArm = 115;
  d.Lever = 740;
  d.UnionLink = 438;
  d.CrossheadArm = 200;
  d.ValveCylinderRadius = 120;
  return d;
}

struct TXY {
  double X = 0, Y = 0;
};

/// The picture of the whole gear at 0.56 pixels a millimetre (zoom 8/7 on a
/// view 1400 pixels high), centred on (kCentreX, kCentreY) mm.
constexpr int kWidth = 4400, kHeight = 1400;
constexpr double kZoom = 8.0 / 7.0, kCentreX = 450, kCentreY = 380;
constexpr double kScale = 0.0007 * kZoom;             // view units per mm
constexpr double kPxPerMm = kScale * kHeight / 2.0;  // the view is 2 units high

struct TPixel {
  double X, Y;
};
TPixel ToPixel(TXY P) {
  return {kWidth / 2.0 + kPxPerMm * (P.X - kCentreX), kHeight / 2.0 - kPxPerMm * (P.Y - kCentreY)};
}

struct TRgb {
  int R, G, B;
};
TRgb At(const TPicture& P, TXY World) {
  const TPixel px = ToPixel(World);
  const std::uint8_t* c = P.At(static_cast<int>(std::floor(px.X)), static_cast<int>(std::floor(px.Y)));
  return {c[0], c[1], c[2]};
}

// Colour classes of the parts: the rods' own colours at full strength and
// their darker shade (÷ 1.3), the link's grey mesh, the tyres' grey, the
// cylinders' near black and the spokes' dull red.
bool Strong(int V) { return V >= 190; }
bool Weak(int V) { return V >= 25 && V <= 80; }
bool IsRed(TRgb C) { return Strong(C.R) && Weak(C.G) && Weak(C.B) && std::abs(C.G - C.B) <= 15; }
bool IsGreen(TRgb C) { return Strong(C.G) && Weak(C.R) && Weak(C.B) && std::abs(C.R - C.B) <= 15; }
bool IsBlue(TRgb C) { return Strong(C.B) && Weak(C.R) && Weak(C.G) && std::abs(C.R - C.G) <= 15; }
bool IsGreenOrBlue(TRgb C) { return IsGreen(C) || IsBlue(C); }
bool IsRedOrBlue(TRgb C) { return IsRed(C) || IsBlue(C); }
bool IsGrey(TRgb C) {
  return std::abs(C.R - C.G) <= 12 && std::abs(C.G - C.B) <= 12 && C.R >= 60 && C.R <= 200;
}
bool IsDark(TRgb C) {
  return std::max({C.R, C.G, C.B}) - std::min({C.R, C.G, C.B}) <= 12 && std::max({C.R, C.G, C.B}) <= 70;
}
bool IsSpoke(TRgb C) { return C.R >= 110 && C.R <= 190 && C.R - C.G >= 80 && C.R - C.B >= 80; }

std::string Describe(TRgb C) {
  std::ostringstream s;
  s << "(" << C.R << ", " << C.G << ", " << C.B << ")";
  return s.str();
}

using TClass = bool (*)(TRgb);

/// Whether every one of 16 points on the circle of Radius mm about Centre
/// is of the class.
bool RingOf(const TPicture& P, TXY Centre, double Radius, TClass Class) {
  for (int k = 0; k < 16; ++k) {
    const double a = k * kPi / 8;
    if (!Class(At(P, {Centre.X + Radius * std::cos(a), Centre.Y + Radius * std::sin(a)}))) return false;
  }
  return true;
}

std::vector<std::string> Cells(const std::string& Line) {
  std::vector<std::string> cells;
  std::istringstream in(Line);
  for (std::string cell; std::getline(in, cell, ',');) cells.push_back(cell);
  return cells;
}

/// The joints of one row of `poses` by column stem ("crank_pin" from
/// crank_pin_x and crank_pin_y).
std::map<std::string, TXY> Joints(const std::string& Header, const std::string& Row) {
  const auto names = Cells(Header), values = Cells(Row);
  std::map<std::string, TXY> joints;
  for (std::size_t i = 0; i + 1 < names.size() && i + 1 < values.size(); ++i) {
    const std::string& n = names[i];
    if (n.size() > 2 && n.compare(n.size() - 2, 2, "_x") == 0)
      joints[n.substr(0, n.size() - 2)] = {std::stod(values[i]), std::stod(values[i + 1])};
  }
  return joints;
}

struct TState {
  double Angle, Position;
};

/// The changed design written to a file in a directory of the test's own
/// (the tests run in parallel).
class ChangedDesign : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& ch : name)
      if (ch == '/') ch = '_';
    Dir = picturetest::FreshDirectory("design-picture-" + name);
    File = Dir + "/design.json";
    std::ofstream(File) << gear::DesignToJson(D);
  }
  const gear::TDesign D = ChangedPictureDesign();
  std::string Dir, File;
};

class ChangedDesignPicture : public ChangedDesign, public ::testing::WithParamInterface<TState> {};

TEST_P(ChangedDesignPicture, EveryPartStandsWhereTheDesignAndItsPosesPutIt) {
  const TState s = GetParam();
  const std::string angle = std::to_string(s.Angle), position = std::to_string(s.Position);
  const auto poses = RunProgram({"poses", "--design", File, "--positions", position, "--step", "90"});
  ASSERT_EQ(poses.Status, 0) << poses.Stderr;
  // The row of this crank angle: the rows run 0, 90, 180, 270.
  std::istringstream lines(poses.Stdout);
  std::string header, row;
  std::getline(lines, header);
  for (int k = 0; k <= static_cast<int>(s.Angle / 90); ++k) std::getline(lines, row);
  const std::map<std::string, TXY> j = Joints(header, row);
  ASSERT_EQ(j.size(), 12u) << poses.Stdout;

  std::ostringstream pan, zoom;
  pan.precision(17);
  zoom.precision(17);
  pan << -kScale * kCentreX << "," << -kScale * kCentreY;
  zoom << kZoom;
  const std::string png = Dir + "/picture.png";
  const auto render = RunProgram({"render", "--design", File, "-o", png, "--angle", angle, "--position",
                                  position, "--size", std::to_string(kWidth) + "x" + std::to_string(kHeight),
                                  "--zoom", zoom.str(), "--pan", pan.str()});
  ASSERT_EQ(render.Status, 0) << render.Stderr;
  TPicture p;
  ASSERT_TRUE(ReadPng(png, p));

  // Each rod end: the eye's ring (a rod's eye spans half its width to its
  // width about the pin) all round the joint, and not all round a point
  // 0.8 of a width beside it.
  struct TEye {
    const char* Joint;
    double Width;  // of the rod whose eye is probed
    TClass Class;
  };
  const double linkArmWidth = 41.666668;
  const TEye eyes[] = {
      {"crank_pin", 75, IsRed},          {"crosshead", 75, IsRed},
      {"crosshead_arm_foot", 50, IsRed}, {"return_crank_pin", 50, IsGreen},
      // The link arm's eye (blue) at its foot and at the pivot shares the
      // eccentric rod's and, near mid gear, the radius rod's.
      {"link_foot", 46, IsGreenOrBlue},  {"die_block", 50, IsRedOrBlue},
      {"radius_rod_pin", 50, IsRed},     {"tail_end", 50, IsRed},
      {"lifting_arm_end", 50, IsRed},    {"lever_top", 50, IsRed},
      {"lever_foot", 50, IsRed},
  };
  for (const TEye& e : eyes) {
    const TXY at = j.at(e.Joint);
    EXPECT_TRUE(RingOf(p, at, 0.75 * e.Width, e.Class)) << e.Joint << " at " << at.X << ", " << at.Y;
    EXPECT_FALSE(RingOf(p, {at.X + 0.8 * e.Width, at.Y}, 0.75 * e.Width, e.Class)) << e.Joint;
  }
  // The fixed pivots and the reverse arm's end, from the design itself.
  const double shaft = D.ShaftAngle(s.Position);
  const double reverse = (90 + shaft + D.ArmOffset) * kPi / 180;
  const TEye fixedEyes[] = {{"link pivot", linkArmWidth, IsBlue},
                            {"lifting shaft", 50, IsRed},
                            {"reverse arm's end", 50, IsRed}};
  const TXY fixedAt[] = {{D.LinkPivot.X, D.LinkPivot.Y},
                         {D.LiftingShaft.X, D.LiftingShaft.Y},
                         {D.LiftingShaft.X + D.ReverseArm * std::cos(reverse),
                          D.LiftingShaft.Y + D.ReverseArm * std::sin(reverse)}};
  for (int k = 0; k < 3; ++k) {
    const TEye& e = fixedEyes[k];
    const TXY at = fixedAt[k];
    EXPECT_TRUE(RingOf(p, at, 0.75 * e.Width, e.Class)) << e.Joint;
    EXPECT_FALSE(RingOf(p, {at.X + 0.8 * e.Width, at.Y}, 0.75 * e.Width, e.Class)) << e.Joint;
  }
  // The small ring (10 to 20 mm) that marks the slot arc's centre.
  EXPECT_TRUE(RingOf(p, j.at("arc_centre"), 15, IsGrey));

  // The slot's ends, ±slot_half_angle about the pivot seen from the arc's
  // centre: each closed by a half ring (a third of the 100 mm band to the
  // whole band about the end) beyond it, and nothing of the slot further on.
  const TXY c = j.at("arc_centre");
  const double toPivot = std::atan2(D.LinkPivot.Y - c.Y, D.LinkPivot.X - c.X);
  for (const int side : {1, -1}) {
    const double a = toPivot + side * D.SlotHalfAngle * kPi / 180;
    const TXY end{c.X + D.SlotRadius * std::cos(a), c.Y + D.SlotRadius * std::sin(a)};
    const TXY onward{-side * std::sin(a), side * std::cos(a)};  // along the arc, away from the slot
    const TXY cap{end.X + 33 * onward.X, end.Y + 33 * onward.Y};
    const TXY beyond{end.X + 70 * onward.X, end.Y + 70 * onward.Y};
    EXPECT_TRUE(IsGrey(At(p, cap))) << "slot end " << side << ": " << Describe(At(p, cap));
    EXPECT_FALSE(IsGrey(At(p, beyond))) << "slot end " << side << ": " << Describe(At(p, beyond));
  }

  // Each wheel's tyre, wheel_radius to 1.05 × wheel_radius about its axle,
  // axle_spacing apart, straight above and below the axle.
  for (int w = 0; w < 3; ++w) {
    const double x = -w * D.AxleSpacing;
    for (const double dir : {95.0, 265.0}) {
      const double cs = std::cos(dir * kPi / 180), sn = std::sin(dir * kPi / 180);
      auto along = [&](double r) { return At(p, {x + r * cs, r * sn}); };
      const double inner = D.WheelRadius, outer = D.TyreRadius();
      EXPECT_TRUE(IsGrey(along((inner + outer) / 2))) << "wheel " << w << " at " << dir << "°";
      EXPECT_FALSE(IsGrey(along(inner - 15))) << "wheel " << w << " at " << dir << "°";
      EXPECT_FALSE(IsGrey(along(outer + 15))) << "wheel " << w << " at " << dir << "°";
    }
  }

  // The cylinder (stroke 2 × crank_radius from one stroke ahead of the
  // crosshead's front dead centre) and the valve chest (2 × return_crank
  // radius long) are as high as the design says: dark inside their edge,
  // not outside it. Probed at whichever quarter of each is away from its
  // piston.
  struct TBody {
    const char* Name;
    double Start, Length, AxisY, Radius, Piston;
  };
  const double r = D.CrankRadius, rr = D.ReturnCrankRadius;
  const TBody bodies[] = {
      {"cylinder", 2 * r + D.MainRod, 2 * r, 0, D.CylinderRadius, j.at("crosshead").X + 3 * r},
      {"valve chest", 2.5 * r + D.MainRod, 2 * rr, D.ValveAxisY, D.ValveCylinderRadius,
       j.at("lever_top").X + 2.5 * r - 2 * rr},
  };
  for (const TBody& b : bodies) {
    const double q1 = b.Start + 0.2 * b.Length, q3 = b.Start + 0.8 * b.Length;
    const double x = std::fabs(q1 - b.Piston) > std::fabs(q3 - b.Piston) ? q1 : q3;
    for (const int side : {1, -1}) {
      EXPECT_TRUE(IsDark(At(p, {x, b.AxisY + side * (b.Radius - 15)}))) << b.Name << " " << side;
      EXPECT_FALSE(IsDark(At(p, {x, b.AxisY + side * (b.Radius + 15)}))) << b.Name << " " << side;
    }
  }
}

// The spokes of the middle wheel, counted round a circle inside the rim and
// outside the hub where (at crank angle 90°) no rod crosses the wheel.
TEST_F(ChangedDesign, TheWheelsHaveTheDesignsSpokeCount) {
  const std::string png = Dir + "/wheel.png";
  std::ostringstream pan, zoom;
  pan.precision(17);
  zoom.precision(17);
  pan << kScale * D.AxleSpacing << ",0";
  zoom << kZoom;
  const auto render = RunProgram({"render", "--design", File, "-o", png, "--angle", "90", "--size",
                                  "1400x1400", "--zoom",
                                  zoom.str(), "--pan", pan.str()});
  ASSERT_EQ(render.Status, 0) << render.Stderr;
  TPicture p;
  ASSERT_TRUE(ReadPng(png, p));
  auto at = [&](double Angle) {
    const double radius = 0.4 * D.WheelRadius * kPxPerMm;
    const std::uint8_t* c = p.At(static_cast<int>(std::floor(700 + radius * std::cos(Angle))),
                                 static_cast<int>(std::floor(700 - radius * std::sin(Angle))));
    return TRgb{c[0], c[1], c[2]};
  };
  int runs = 0;
  constexpr int kSamples = 1440;
  for (int k = 0; k < kSamples; ++k) {
    const bool here = IsSpoke(at(2 * kPi * k / kSamples));
    const bool before = IsSpoke(at(2 * kPi * (k - 1) / kSamples));
    runs += here && !before;
  }
  EXPECT_EQ(runs, D.SpokeCount);
}

INSTANTIATE_TEST_SUITE_P(States, ChangedDesignPicture,
                         ::testing::Values(TState{90, 250}, TState{270, -200}, TState{180, 0}),
                         [](const auto& I) {
                           return "at" + std::to_string(static_cast<int>(I.param.Angle)) + "deg_position" +
                                  (I.param.Position < 0 ? "m" : "") +
                                  std::to_string(static_cast<int>(std::fabs(I.param.Position)));
                         });

}  // namespace

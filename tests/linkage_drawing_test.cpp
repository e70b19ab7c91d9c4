// Any linkage drawn and modelled by its bodies' styles: in a real offscreen
// context every rod's eyes stand on its points of the solved pose, the
// wheels' rims about their pivots, the pistons in the middle of their cases,
// and the picture shows each rod in its colour at its pins; the scene draws
// a design's linkage and the built-in gear as before; the solid model's
// parts stand where the pose puts their bodies.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "DesignFile.h"
#include "DrawnParts.h"
#include "GearLinkage.h"
#include "GearModel.h"
#include "GearScene.h"
#include "GlCapture.h"
#include "PartShapes.h"
#include "Style.h"

namespace {

using linkage::TStyleKind;
using parts::TXY;

std::string Source(const std::string& Path) { return std::string(VALVEGEAR_SOURCE_DIR) + "/" + Path; }

/// The worked example with a body of each style it lacks: a fixed link with
/// a straight slot, a bracket, a lever and a hidden body.
std::string StylesFixture() {
  std::ifstream in(Source("docs/example-linkage.json"));
  std::stringstream text;
  text << in.rdbuf();
  auto file = nlohmann::ordered_json::parse(text.str());
  file["name"] = "Every style";
  auto& bodies = file["bodies"];
  bodies["guide"] = {{"fixed", true},
                     {"points", {{"a", {500, -600}}, {"b", {1500, -600}}, {"c", {1000, -900}}}},
                     {"slots", {{"rail", {{"from", "a"}, {"to", "b"}}}}},
                     {"style", {{"kind", "slotted_link"}}}};
  bodies["stand"] = {{"fixed", true}, {"points", {{"p", {1000, 900}}, {"q", {1400, 900}}}}, {"style", {{"kind", "bracket"}}}};
  bodies["ghost"] = {{"fixed", true}, {"points", {{"p", {1200, -300}}}}, {"style", {{"kind", "hidden"}}}};
  bodies["arm"] = {{"fixed", true},
                   {"points", {{"o", {-1500, 600}}, {"u", {-1000, 600}}, {"v", {-1500, 1000}}}},
                   {"style", {{"kind", "lever"}}}};
  return file.dump();
}

/// The worked example, the built-in gear's own file and the example with
/// every other style, all read as linkage designs (drawn by their styles,
/// not by the built-in gear's parts).
struct TGear {
  const char* Name;
  const char* File;  ///< null: StylesFixture
};
const TGear kGears[] = {{"example", "docs/example-linkage.json"},
                        {"built-in file", "data/gears/built-in.json"},
                        {"every style", nullptr}};

gear::TDesign Load(const TGear& G) {
  gear::TDesign d = G.File ? gear::LoadDesignFile(Source(G.File))
                           : gear::DesignFromJson(StylesFixture(), "styles.json", gear::BuiltInDesign());
  EXPECT_TRUE(d.Linkage) << G.Name << " is not read as a linkage";
  return d;
}

/// Poses across each gear's range: both full gears, mid gear and between.
std::vector<std::pair<double, double>> Poses(const gear::TDesign& D) {
  std::vector<std::pair<double, double>> poses;
  for (double f : {-1.0, -0.3, 0.0, 0.5, 1.0})
    for (double angle : {0.0, 77.0, 180.0, 301.5})
      poses.push_back({angle, f < 0 ? -f * D.ReverserMin : f * D.ReverserMax});
  return poses;
}

int VerticesAt(const std::vector<gltest::TPrimitive>& Primitives, TXY P, double Radius) {
  int n = 0;
  for (const auto& prim : Primitives)
    for (const auto& v : prim.Vertices)
      if (std::fabs(parts::Dist(P, v) - Radius) < 0.05) ++n;
  return n;
}

bool NearVertex(const std::vector<gltest::TPrimitive>& Primitives, TXY P) {
  for (const auto& prim : Primitives)
    for (const auto& v : prim.Vertices)
      if (parts::Dist(P, v) < 0.05) return true;
  return false;
}

/// The bar width a body of this style is drawn with.
double BarWidth(const linkage::TPlanBody& B) {
  if (B.Style.Width > 0) return B.Style.Width;
  return B.Style.Kind == TStyleKind::Lever || B.Style.Kind == TStyleKind::SlottedLink ? style::kLinkArmWidth
                                                                                    : style::kRodWidth;
}

/// Whether a body's bar ends at its point P: a rod's and a lever's at every
/// point, a link's at its first point and where its arms go.
bool BarEnds(const linkage::TPlan& Plan, const linkage::TPlanBody& B, int P) {
  if (B.Style.Kind != TStyleKind::SlottedLink || P == B.Points.front()) return true;
  return shape::LinkArm(Plan, B, P);
}

// At every pose, what GL drew has an eye (a closed ring from half the bar's
// width to its width) about every point of every rod, lever and link arm
// where the solver put it, a bearing's ring about each bracket point, the
// rim and the tyre of each wheel about its pivot, and a corner of each case
// at its back end: a part drawn from anything but the pose would stand off
// these places. A hidden body's points have nothing drawn about them.
TEST(LinkageDrawingTest, EveryPartStandsOnItsBodysPointsInThePose) {
  gltest::TGlCapture cap;
  for (const TGear& g : kGears) {
    SCOPED_TRACE(g.Name);
    const gear::TDesign design = Load(g);
    TGearScene scene(design, gear::TKinematics::Exact);
    ASSERT_NE(scene.Linkage(), nullptr);
    const linkage::TPlan& plan = scene.Linkage()->Plan();
    for (const auto& [angle, position] : Poses(design)) {
      SCOPED_TRACE(testing::Message() << "crank " << angle << "°, position " << position);
      const auto drawn = cap.Record([&] {
        scene.DrawMechanism(TGearState{static_cast<float>(angle), static_cast<float>(position)});
      });
      const auto rings = parts::Rings(parts::Pieces(drawn));
      const linkage::TPose& pose = *scene.LastLinkagePose();
      for (const auto& body : plan.Bodies) {
        const TStyleKind kind = body.Style.Kind;
        const TXY origin{pose.Bodies[&body - plan.Bodies.data()].X, pose.Bodies[&body - plan.Bodies.data()].Y};
        if (kind == TStyleKind::Rod || kind == TStyleKind::Lever || kind == TStyleKind::SlottedLink) {
          const double w = BarWidth(body);
          for (int p : body.Points) {
            if (!BarEnds(plan, body, p)) continue;
            const TXY at{pose.Points[p].X, pose.Points[p].Y};
            EXPECT_TRUE(parts::RingAbout(rings, at, w / 2, w)) << "an eye at " << plan.Points[p].Name;
          }
          // A straight slot: its rails' ends across each of its points, and
          // no arm along it.
          for (int sl : body.Slots) {
            const auto& slot = plan.Slots[sl];
            if (slot.Curved) continue;
            const auto a = pose.Points[slot.From], b = pose.Points[slot.To];
            const double l = std::hypot(b.X - a.X, b.Y - a.Y);
            const TXY across{-(b.Y - a.Y) / l * shape::kSlotBand / 2, (b.X - a.X) / l * shape::kSlotBand / 2};
            for (const auto& end : {a, b})
              for (double side : {-1.0, 1.0})
                EXPECT_TRUE(NearVertex(drawn, {end.X + side * across.X, end.Y + side * across.Y})) << slot.Name;
            EXPECT_EQ(parts::RingsAbout(rings, {b.X, b.Y}, style::kLinkArmWidth / 2, style::kLinkArmWidth), 0)
                << "an arm's eye along " << slot.Name;
          }
        } else if (kind == TStyleKind::Bracket) {
          for (int p : body.Points) {
            const TXY at{pose.Points[p].X, pose.Points[p].Y};
            EXPECT_TRUE(parts::RingAbout(rings, at, shape::kBracketHole, shape::kBracketRadius))
                << "a bearing at " << plan.Points[p].Name;
          }
        } else if (kind == TStyleKind::Hidden) {
          for (int p : body.Points)
            for (double r : {10.0, 25.0, 50.0, 100.0})
              EXPECT_EQ(VerticesAt(drawn, {pose.Points[p].X, pose.Points[p].Y}, r), 0) << plan.Points[p].Name;
        } else if (kind == TStyleKind::Wheel) {
          const double r = body.Style.Radius > 0 ? body.Style.Radius : plan.WheelRadius;
          EXPECT_TRUE(parts::RingAbout(rings, origin, r / 1.15, r)) << "the rim of " << body.Name;
          EXPECT_TRUE(parts::RingAbout(rings, origin, r, r * shape::kTyreOverRim)) << "the tyre of " << body.Name;
        } else if (kind == TStyleKind::Cylinder || kind == TStyleKind::ValveChest) {
          const auto back = pose.Points[plan.FindPoint(body.Name + ".back")];
          const auto front = pose.Points[plan.FindPoint(body.Name + ".front")];
          const double l = std::hypot(front.X - back.X, front.Y - back.Y);
          const TXY normal{-(front.Y - back.Y) / l, (front.X - back.X) / l};
          const double r = body.Style.Radius;
          EXPECT_TRUE(NearVertex(drawn, {back.X + normal.X * r, back.Y + normal.Y * r})) << body.Name;
          EXPECT_TRUE(NearVertex(drawn, {front.X - normal.X * r, front.Y - normal.Y * r})) << body.Name;
        }
      }
      // The coupling rods: an eye on every crank pin they join.
      for (const auto& rod : plan.Drawn)
        for (int p : rod.first)
          EXPECT_TRUE(parts::RingAbout(rings, {pose.Points[p].X, pose.Points[p].Y}, style::kMainDriveWidth / 2,
                                       style::kMainDriveWidth))
              << "a coupling rod's eye at " << plan.Points[p].Name;
    }
  }
}

/// The colour a rod of the plan is drawn in, as a test of a pixel: its own
/// channel bright, the other two dark (the bar's shade runs from the colour
/// to the colour / 1.3).
bool HasColour(const std::array<std::uint8_t, 4>& Pixel, const TRGBColor& C) {
  const float v[3] = {Pixel[0] / 255.0f, Pixel[1] / 255.0f, Pixel[2] / 255.0f};
  const float c[3] = {C.R, C.G, C.B};
  for (int i = 0; i < 3; ++i)
    if (v[i] > c[i] + 0.03f || v[i] < c[i] / 1.3f - 0.03f) return false;
  return Pixel[3] != 0;
}

// The picture (depth-tested as the window draws it, smaller z in front)
// shows every rod's colour along each of its bars between its points where
// the pose puts them (the eccentric rod's green, the link's arm blue, the
// others red), and the piston and the valve where shape::Cases puts them.
TEST(LinkageDrawingTest, ThePictureShowsEachRodInItsColourAlongItsBars) {
  constexpr int kWidth = 1800, kHeight = 700;
  gltest::TGlCapture cap(kWidth, kHeight);
  for (const TGear& g : kGears) {
    SCOPED_TRACE(g.Name);
    const gear::TDesign design = Load(g);
    TGearScene scene(design, gear::TKinematics::Exact);
    const gear::TExtent box = scene.DrawnExtent();
    const float left = static_cast<float>(box.Left) - 100, right = static_cast<float>(box.Right) + 100;
    const float cy = static_cast<float>(box.Bottom + box.Top) / 2;
    const float half = (right - left) * kHeight / kWidth / 2;
    ASSERT_GT(2 * half, box.Top - box.Bottom) << "the gear does not fit the picture";
    const linkage::TPlan& plan = scene.Linkage()->Plan();
    const auto cases = shape::Cases(gear::PlanOf(design));
    for (const auto& [angle, position] : Poses(design)) {
      SCOPED_TRACE(testing::Message() << "crank " << angle << "°, position " << position);
      cap.Render(
          [&] {
            glMatrixMode(GL_PROJECTION);
            glLoadIdentity();
            glScalef(2 / (right - left), 1 / half, 2 / (right - left));
            glTranslatef(-(left + right) / 2, -cy, 0);
            glMatrixMode(GL_MODELVIEW);
            glEnable(GL_DEPTH_TEST);
            scene.DrawMechanism(TGearState{static_cast<float>(angle), static_cast<float>(position)});
            glDisable(GL_DEPTH_TEST);
          },
          left, right, cy - half, cy + half);
      const linkage::TPose& pose = *scene.LastLinkagePose();
      for (std::size_t b = 0; b < plan.Bodies.size(); ++b) {
        const auto& body = plan.Bodies[b];
        const TStyleKind kind = body.Style.Kind;
        if (kind != TStyleKind::Rod && kind != TStyleKind::Lever && kind != TStyleKind::SlottedLink) continue;
        const TRGBColor colour = kind == TStyleKind::SlottedLink                               ? style::kLink
                                 : shape::RodRole(plan, static_cast<int>(b)).Eccentric ? style::kEccentricRod
                                                                                       : style::kRod;
        // A rod's bars run from point to point in order; a lever's and a
        // link's from the first point to each other (not to a slot's centre).
        std::vector<std::pair<int, int>> bars;
        for (std::size_t k = 1; k < body.Points.size(); ++k)
          if (BarEnds(plan, body, body.Points[k]))
            bars.push_back({kind == TStyleKind::Rod ? body.Points[k - 1] : body.Points[0], body.Points[k]});
        for (const auto& [from, to] : bars) {
          const auto a = pose.Points[from], c = pose.Points[to];
          int seen = 0;
          for (double f : {0.3, 0.4, 0.5, 0.6, 0.7})
            seen += HasColour(cap.PixelAt(static_cast<float>(a.X + f * (c.X - a.X)),
                                          static_cast<float>(a.Y + f * (c.Y - a.Y))),
                              colour);
          EXPECT_GE(seen, 1) << body.Name << "'s colour is nowhere along its bar from " << plan.Points[from].Name
                             << " to " << plan.Points[to].Name;
        }
      }
      // The piston and the valve: their light grey where the cases put them.
      const auto piston = [&](int Point, const linkage::TXY& Line, double Offset) {
        const auto q = pose.Points[Point];
        return cap.PixelAt(static_cast<float>(q.X + Line.X * Offset), static_cast<float>(q.Y + Line.Y * Offset));
      };
      for (const auto& pixel : {piston(plan.PistonPoint, plan.PistonLine, cases.PistonOffset),
                                piston(plan.ValvePoint, plan.ValveLine, cases.ValveOffset)}) {
        EXPECT_GE(int{pixel[0]}, 170) << "no piston's grey";
        EXPECT_NEAR(int{pixel[0]}, int{pixel[1]}, 3);
        EXPECT_NEAR(int{pixel[1]}, int{pixel[2]}, 3);
      }
    }
  }
}

// The example's piston is a slider crank's: its crosshead runs between
// main_rod − crank_radius and main_rod + crank_radius, so the middle of its
// travel is main_rod and the piston stands the cylinder's middle less that
// ahead of it; the valve's travel is centred in its chest too.
TEST(LinkageDrawingTest, PistonAndValveMoveAboutTheMiddleOfTheirCases) {
  const gear::TDesign design = Load(kGears[0]);
  const auto plan = gear::PlanOf(design);
  const shape::TCases cases = shape::Cases(plan);
  ASSERT_EQ(cases.Cylinder, plan->FindBody("cylinder"));
  ASSERT_EQ(cases.Chest, plan->FindBody("valve_chest"));
  const double crank = 300, rod = 2400;
  const double middle = rod + crank + 700;  // halfway from back (+300) to front (+1100)
  EXPECT_NEAR(cases.PistonOffset, middle - rod, 1e-9);
  linkage::TSolver solver(plan);
  linkage::TPose pose;
  double low = 1e300, high = -1e300;
  for (int a = 0; a < 360; ++a) {
    ASSERT_EQ(solver.Solve(a, 0, pose), nullptr);
    const double valve = pose.Points[plan->ValvePoint].X + cases.ValveOffset;
    low = std::min(low, valve);
    high = std::max(high, valve);
  }
  const double chestMiddle = (2000 + 300 + 2000 + 900) / 2.0;
  EXPECT_NEAR((low + high) / 2, chestMiddle, 0.5);  // sampled every 10° for the offset
  EXPECT_LT(high - low, 600) << "the valve leaves its chest";
}

// A design of the built-in gear, from its fields or from a short file that
// names it, is drawn by the built-in gear's own parts (its pixel digests
// guard how); a linkage file is drawn by its styles, over its extent.
TEST(LinkageSceneTest, OnlyALinkageIsDrawnByItsStyles) {
  gltest::TGlCapture cap;
  EXPECT_EQ(TGearScene().Linkage(), nullptr);
  EXPECT_EQ(TGearScene(gear::BuiltInDesign(), gear::TKinematics::Exact).Linkage(), nullptr);
  const gear::TDesign shortFile = gear::DesignFromJson(R"({"gear": "built-in", "crank_radius": 330})", "short.json",
                                                       gear::BuiltInDesign());
  EXPECT_EQ(shortFile.Linkage, nullptr);
  EXPECT_EQ(TGearScene(shortFile, gear::TKinematics::Exact).Linkage(), nullptr);

  const gear::TDesign example = Load(kGears[0]);
  TGearScene scene(example, gear::TKinematics::Exact);
  // Before any pose is solved there is nothing to draw, and nothing breaks.
  EXPECT_TRUE(cap.Record([&] { scene.DrawSolvedMechanism(); }).empty());
  const gear::TExtent& box = scene.DrawnExtent();
  // From the tyre behind the axle to the cylinder's front end, and from
  // under the tyre to above the valve chest.
  EXPECT_NEAR(box.Left, -800 * shape::kTyreOverRim, 2);
  EXPECT_NEAR(box.Right, 2400 + 300 + 1100, 2);
  EXPECT_NEAR(box.Bottom, -800 * shape::kTyreOverRim, 2);
  EXPECT_NEAR(box.Top, 800 * shape::kTyreOverRim, 2);
  // The extent leaves the scene's own pose as it was: still nothing drawn.
  EXPECT_TRUE(cap.Record([&] { scene.DrawSolvedMechanism(); }).empty());
}

// The solid model of a linkage: a part for each body drawn, keyed by it, in
// the plan's order, then the coupling rods' bars, keyed by their points; placed for a pose, every rod's
// eye (a vertex at its width from the point in its own frame) lands on the
// point's place in the pose, a curved slot's band stands about the slot's
// centre, the piston and the valve within their cases, and the wheels turn
// with the crank's growing angle.
TEST(LinkageModelTest, PartsStandWhereThePosePutsTheirBodies) {
  for (const TGear& g : kGears) {
    SCOPED_TRACE(g.Name);
    const gear::TDesign design = Load(g);
    const auto parts = model::MakeParts(design);
    const auto plan = gear::PlanOf(design);
    std::vector<int> bodies;
    for (std::size_t b = 0; b < plan->Bodies.size(); ++b)
      if (plan->Bodies[b].Style.Kind != TStyleKind::Hidden) bodies.push_back(static_cast<int>(b));
    std::size_t drawnBars = 0;
    for (const auto& d : plan->Drawn) drawnBars += d.first.size() - 1;
    ASSERT_EQ(parts.size(), bodies.size() + drawnBars);
    for (std::size_t i = 0; i < bodies.size(); ++i) {
      EXPECT_EQ(parts[i].Key, plan->Bodies[bodies[i]].Name);
      EXPECT_TRUE(parts[i].Between.empty()) << parts[i].Name;
      EXPECT_FALSE(parts[i].Pieces.empty()) << parts[i].Name;
    }
    auto motion = gear::MakeMotion(gear::TKinematics::Exact, design);
    gear::TJoints joints;
    std::vector<model::TPlacement> at;
    for (const auto& [angle, position] : Poses(design)) {
      SCOPED_TRACE(testing::Message() << "crank " << angle << "°, position " << position);
      motion->Pose(angle, position, joints);
      model::PlaceParts(design, angle + 720, *motion, joints, at);
      ASSERT_EQ(at.size(), parts.size());
      const linkage::TPose& pose = *motion->LinkagePose();
      for (std::size_t i = 0; i < bodies.size(); ++i) {
        const auto& body = plan->Bodies[bodies[i]];
        const double c = std::cos(parts::Rad(at[i].AngleDeg)), s = std::sin(parts::Rad(at[i].AngleDeg));
        if (body.Style.Kind == TStyleKind::Wheel) {
          EXPECT_DOUBLE_EQ(at[i].AngleDeg, angle + 720) << body.Name;
          EXPECT_NEAR(parts::AngleDiff(pose.Bodies[bodies[i]].AngleDeg, angle), 0, 1e-9) << body.Name;
        }
        for (int p : body.Points) {
          const auto l = plan->Points[p].Local;
          EXPECT_NEAR(at[i].X + c * l.X - s * l.Y, pose.Points[p].X, 1e-6) << plan->Points[p].Name;
          EXPECT_NEAR(at[i].Y + s * l.X + c * l.Y, pose.Points[p].Y, 1e-6) << plan->Points[p].Name;
          if (body.Style.Kind != TStyleKind::Rod) continue;
          bool eye = false;
          const auto& solid = parts[i].Pieces.front().Solid;
          for (std::size_t v = 0; v < solid.VertexCount() && !eye; ++v)
            eye = std::fabs(std::hypot(solid.Positions[3 * v] - l.X, solid.Positions[3 * v + 1] - l.Y) -
                            BarWidth(body)) < 0.05;
          EXPECT_TRUE(eye) << "no eye in the solid at " << plan->Points[p].Name;
        }
      }
      // The pieces by their styles: a curved slot's band about the slot's
      // centre where the pose puts it, and the piston's (the valve's) middle
      // within its case, from back to front.
      const auto world = [&](std::size_t Part, const float* V) {
        const double c = std::cos(parts::Rad(at[Part].AngleDeg)), s = std::sin(parts::Rad(at[Part].AngleDeg));
        return TXY{at[Part].X + c * V[0] - s * V[1], at[Part].Y + s * V[0] + c * V[1]};
      };
      const shape::TCases cases = shape::Cases(plan);
      for (std::size_t i = 0; i < bodies.size(); ++i) {
        const auto& body = plan->Bodies[bodies[i]];
        for (int sl : body.Slots) {
          const auto& slot = plan->Slots[sl];
          if (!slot.Curved) continue;
          const TXY centre{pose.Points[slot.Centre].X, pose.Points[slot.Centre].Y};
          int onBand = 0;
          for (const auto& piece : parts[i].Pieces)
            for (std::size_t v = 0; v < piece.Solid.VertexCount(); ++v)
              onBand += std::fabs(parts::Dist(centre, world(i, &piece.Solid.Positions[3 * v])) - slot.Radius -
                                  shape::kSlotBand / 2) < 0.01;
          EXPECT_GE(onBand, 30) << "no slot's outer edge about " << slot.Name << "'s centre";
        }
        for (const bool valve : {false, true}) {
          const int point = valve ? plan->ValvePoint : plan->PistonPoint;
          const int caseBody = valve ? cases.Chest : cases.Cylinder;
          if (plan->Points[point].Body != bodies[i] || caseBody < 0) continue;
          const auto& piston = parts[i].Pieces.back();
          ASSERT_EQ(piston.Material, "piston") << body.Name;
          double sum = 0;
          for (std::size_t v = 0; v < piston.Solid.VertexCount(); ++v) {
            const TXY p = world(i, &piston.Solid.Positions[3 * v]);
            const auto& line = valve ? plan->ValveLine : plan->PistonLine;
            sum += p.X * line.X + p.Y * line.Y;
          }
          const double middle = sum / static_cast<double>(piston.Solid.VertexCount());
          const auto& caseDef = plan->Bodies[static_cast<std::size_t>(caseBody)];
          const auto back = pose.Points[plan->FindPoint(caseDef.Name + ".back")];
          const auto front = pose.Points[plan->FindPoint(caseDef.Name + ".front")];
          EXPECT_GE(middle, std::min(back.X, front.X) - 0.01) << body.Name;  // float vertices
          EXPECT_LE(middle, std::max(back.X, front.X) + 0.01) << body.Name;
        }
      }
      // A coupling rod's part stands on its first pin, turned towards its second.
      std::size_t i = bodies.size();
      for (const auto& d : plan->Drawn)
        for (std::size_t k = 0; k + 1 < d.first.size(); ++k, ++i) {
          const auto a = pose.Points[d.first[k]], b = pose.Points[d.first[k + 1]];
          EXPECT_EQ(parts[i].Between,
                    (std::vector<std::string>{plan->Points[d.first[k]].Name, plan->Points[d.first[k + 1]].Name}));
          EXPECT_EQ(parts[i].Key, "");
          EXPECT_NEAR(at[i].X, a.X, 1e-9);
          EXPECT_NEAR(at[i].Y, a.Y, 1e-9);
          EXPECT_NEAR(parts::AngleDiff(at[i].AngleDeg, parts::Direction({a.X, a.Y}, {b.X, b.Y})), 0, 1e-9);
        }
    }
  }
}

// A linkage's parts are named as the window names them, and no two alike:
// a body by its label, a drawn rod's bars by its label, numbered where a
// label has several bars; a body whose label another part has too carries
// its key, and a name still taken (or the sides' "side") is numbered on.
// The built-in gear's own file as it ships, and with labels that meet each
// of those rules.
TEST(LinkageModelTest, PartsAreNamedAsTheWindowNamesThemAndNoTwoAlike) {
  std::ifstream in(Source("data/gears/built-in.json"));
  std::stringstream text;
  text << in.rdbuf();
  const auto shipped = nlohmann::ordered_json::parse(text.str());
  auto clashing = shipped;
  auto& bodies = clashing["bodies"];
  bodies["hanger"]["name"] = "coupling rods 2";       // a numbered bar's name
  bodies["union_link"]["name"] = "side";              // what holds a side's parts
  bodies["lever"]["name"] = "driving wheel (wheel)";  // a wheel's name with its key
  const auto style = clashing["draw"][0]["style"];
  clashing["draw"] = {{{"between", {"rear_wheel.crank_pin", "middle_wheel.crank_pin"}}, {"style", style}},
                      {{"between", {"middle_wheel.crank_pin", "wheel.crank_pin"}}, {"style", style}},
                      {{"between", {"cylinder.front", "valve_chest.front"}}, {"style", style}, {"name", "main rod"}}};
  struct TCase {
    const char* Name;
    nlohmann::ordered_json File;
    /// The expected name of each part, by its body's key or its bar's first point.
    std::vector<std::pair<std::string, std::string>> Names;
  } cases[] = {
      {"as shipped",
       shipped,
       {{"wheel", "driving wheel (wheel)"},
        {"middle_wheel", "driving wheel (middle_wheel)"},
        {"rear_wheel", "driving wheel (rear_wheel)"},
        {"main_rod", "main rod"},
        {"crosshead", "crosshead"},
        {"eccentric_rod", "eccentric rod"},
        {"link", "expansion link"},
        {"lifting_shaft", "reversing shaft"},
        {"hanger", "hanger"},
        {"radius_rod", "radius rod"},
        {"lever", "combination lever"},
        {"union_link", "union link"},
        {"valve", "valve spindle"},
        {"cylinder", "cylinder"},
        {"valve_chest", "valve chest"},
        {"rear_wheel.crank_pin", "coupling rods 1"},
        {"middle_wheel.crank_pin", "coupling rods 2"}}},
      {"clashing labels",
       clashing,
       {{"wheel", "driving wheel (wheel)"},
        {"middle_wheel", "driving wheel (middle_wheel)"},
        {"main_rod", "main rod (main_rod)"},
        {"hanger", "coupling rods 2 (hanger)"},
        {"union_link", "side (union_link)"},
        {"lever", "driving wheel (wheel) 2"},
        {"crosshead", "crosshead"},
        {"rear_wheel.crank_pin", "coupling rods 1"},
        {"middle_wheel.crank_pin", "coupling rods 2"},
        {"cylinder.front", "main rod"}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const gear::TDesign design = gear::DesignFromJson(c.File.dump(), "names.json", gear::BuiltInDesign());
    ASSERT_TRUE(design.Linkage);
    const auto parts = model::MakeParts(design);
    std::set<std::string> names;
    for (const auto& part : parts) {
      EXPECT_TRUE(names.insert(part.Name).second) << part.Name << " twice";
      EXPECT_NE(part.Name, model::kSideName);
    }
    for (const auto& [key, name] : c.Names) {
      int found = 0;
      for (const auto& part : parts)
        if (part.Key == key || (!part.Between.empty() && part.Between[0] == key)) {
          ++found;
          EXPECT_EQ(part.Name, name) << key;
        }
      EXPECT_EQ(found, 1) << key;
    }
  }
}

}  // namespace

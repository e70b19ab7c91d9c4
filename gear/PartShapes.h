// The shape of each drawn style, in numbers and without GL: a wheel's spokes,
// rim, tyre, hub, axle nut and counterweight as parts of its radius, a rod's
// eyes, a crosshead's block, a bracket's bearing, and where a cylinder's
// piston and a valve chest's valve stand in their cases. The window's parts
// (mechanism/), the drawing of any linkage and the solid model (model/) all
// read them here, so that a picture and a model of one gear agree.
//
// Every size below in millimetres, and the widths of gear/Style.h, are
// those of a gear of its default size; a gear much smaller or larger is
// drawn with them scaled (DrawnScale), all alike through TSizes.
#pragma once

#include <algorithm>
#include <cmath>
#include <memory>

#include "Design.h"
#include "Plan.h"
#include "Solver.h"
#include "Style.h"

namespace shape {

// The driving wheel, about its axle, as parts of the rim's outer radius R.
/// The rim's inner edge: R / this (long double, as the wheel's display list has it).
constexpr long double kRimInnerDivisor = 1.15L;
/// The hub's radius: R × this.
constexpr float kHubOverRadius = 0.25f;
/// The tyre's outer edge: R × this.
constexpr double kTyreOverRim = gear::TDesign::kTyreOverRim;
/// Half a spoke's width: R / this; a spoke reaches from the axle to R less that.
constexpr float kSpokeHalfWidthDivisor = 20.0f;
/// The axle nut's radius, R / this, and its sides.
constexpr float kAxleNutDivisor = 10.0f;
constexpr int kAxleNutSides = 6;
/// The counterweight: the segment of the circle of radius R / this opposite
/// the crank pin, from kCounterweightStartDeg over kCounterweightSpanDeg.
constexpr long double kCounterweightDivisor = 1.05L;
constexpr float kCounterweightStartDeg = 135;
constexpr float kCounterweightSpanDeg = 90;
/// Spokes of a wheel whose style gives no count (the built-in gear's).
constexpr int kDefaultSpokes = 15;

// A rod: a bar Width wide between eyes of outer radius Width, each with a
// hole half as wide (mechanism/Stange.h draws it, model/ builds its solid).
/// The eye's hole: Width × this.
constexpr float kEyeHoleOverWidth = 0.5f;

// A case cut open (a cylinder, a valve chest) and the piston in it.
/// Half the piston's thickness: the case's length / this.
constexpr float kPistonHalfThicknessDivisor = 30.0f;
/// The built-in gear's cylinder: its near end this many crank radii ahead
/// of the main rod's length, as long as the stroke (2 crank radii); the
/// piston this many crank radii ahead of the crosshead.
constexpr double kCylinderNearEndCranks = 2;
constexpr double kCrossheadToPistonCranks = 3;
/// The built-in gear's valve chest: its near end this many crank radii ahead
/// of the main rod's length, two return-crank radii long.
constexpr double kValveChestNearEndCranks = 2.5;

/// Half the height of a cylinder and a valve chest whose style gives no
/// radius: the built-in gear's.
constexpr double kDefaultCylinderRadius = 200;
constexpr double kDefaultChestRadius = 100;

// The crosshead's block about its pin, mm: half its length and height.
constexpr double kCrossheadHalfLength = 150;
constexpr double kCrossheadHalfHeight = 80;

// A fixed bracket's bearing at each of its points: a ring, mm.
constexpr float kBracketHole = 30;
constexpr float kBracketRadius = 70;

// A slotted link: the band the slot is cut in, mm across (its rails a
// third of it each, the slot the middle third).
constexpr float kSlotBand = 100;
/// The built-in link's mark at its slot's centre of curvature: a ring, mm.
constexpr float kSlotCentreHole = 10;
constexpr float kSlotCentreRadius = 20;

// --- The drawn sizes of a gear of any size ----------------------------------
//
// A gear's size is its plan's largest coordinate or length
// (linkage::TPlan::Largest); Ratio is that over the same of its default
// design (the built-in design for the built-in gear, a linkage file's own
// parameter values for the file's gear). The drawn widths are scaled by
//
//   1            for Ratio within [1/2, 2]: the picture is as ever;
//   Ratio        for Ratio at most 1/4 or at least 4: the picture is the
//                default gear's, shrunk or grown whole;
//   (2 Ratio)²   for Ratio within [1/4, 1/2], and (Ratio / 2)² within
//                [2, 4]: between the two, continuous and growing with Ratio.

/// Half and twice the default size: the band where widths keep their mm.
constexpr double kKeepWidthsBelow = 2;
/// A quarter and four times the default size: beyond, widths scale with the gear.
constexpr double kScaleWidthsFrom = 4;

/// The scale of the drawn widths for a gear Ratio times its default size
/// (1 for a Ratio that is not a positive finite number).
inline double DrawnScale(double Ratio) {
  if (!(Ratio > 0) || !std::isfinite(Ratio)) return 1;
  // Symmetric about 1 in the logarithm: a gear 1/k the size as one k times it.
  const bool small = Ratio < 1;
  const double r = small ? 1 / Ratio : Ratio;
  double scale = 1;
  if (r >= kScaleWidthsFrom)
    scale = r;
  else if (r > kKeepWidthsBelow)
    scale = (r / kKeepWidthsBelow) * (r / kKeepWidthsBelow);
  return small ? 1 / scale : scale;
}

/// Every size a gear's parts are drawn with that is not a length of the
/// gear itself, mm, at one drawn scale: the rods' widths (Style.h), the
/// slotted link's band, the crosshead's block, the brackets' bearings and
/// the cases' default radii. The default is the default gear's (scale 1).
struct TSizes {
  double Scale = 1;
  float MainDriveWidth = style::kMainDriveWidth;
  float RodWidth = style::kRodWidth;
  float LinkArmWidth = style::kLinkArmWidth;
  float SlotBand = kSlotBand;
  float SlotCentreHole = kSlotCentreHole;
  float SlotCentreRadius = kSlotCentreRadius;
  double CrossheadHalfLength = kCrossheadHalfLength;
  double CrossheadHalfHeight = kCrossheadHalfHeight;
  float BracketHole = kBracketHole;
  float BracketRadius = kBracketRadius;
  double CylinderRadius = kDefaultCylinderRadius;  ///< a cylinder's whose style gives none
  double ChestRadius = kDefaultChestRadius;        ///< a valve chest's whose style gives none

  /// A width or radius a linkage file's style gives (0: none given) as
  /// drawn: as it is where its expression names a parameter (OfParameters:
  /// a length of the gear), else scaled (a size of the drawing, mm at the
  /// file's own values); Default (one of the above, or a length of the
  /// gear) where none is given.
  double Given(double Value, bool OfParameters, double Default) const {
    return Value > 0 ? (OfParameters ? Value : Scale * Value) : Default;
  }
  double Width(const linkage::TStyle& Style, double Default) const {
    return Given(Style.Width, Style.WidthOfParameters, Default);
  }
  double Radius(const linkage::TStyle& Style, double Default) const {
    return Given(Style.Radius, Style.RadiusOfParameters, Default);
  }
  /// A length of the drawing's own, mm at the default size, as drawn.
  double Of(double Millimetres) const { return Scale * Millimetres; }
};

/// The sizes at Scale (at 1, exactly the constants).
inline TSizes Sizes(double Scale) {
  auto f = [Scale](float Mm) { return static_cast<float>(Scale * Mm); };
  TSizes s;
  s.Scale = Scale;
  s.MainDriveWidth = f(style::kMainDriveWidth);
  s.RodWidth = f(style::kRodWidth);
  s.LinkArmWidth = f(style::kLinkArmWidth);
  s.SlotBand = f(kSlotBand);
  s.SlotCentreHole = f(kSlotCentreHole);
  s.SlotCentreRadius = f(kSlotCentreRadius);
  s.CrossheadHalfLength = Scale * kCrossheadHalfLength;
  s.CrossheadHalfHeight = Scale * kCrossheadHalfHeight;
  s.BracketHole = f(kBracketHole);
  s.BracketRadius = f(kBracketRadius);
  s.CylinderRadius = Scale * kDefaultCylinderRadius;
  s.ChestRadius = Scale * kDefaultChestRadius;
  return s;
}

/// The drawn scale of Design's gear: DrawnScale of its plan's size over its
/// default design's (exactly 1 for the built-in design, and for any design
/// whose plan is as large as its default's). Compiles both plans: call it
/// once when the parts are made, not for each frame. Throws
/// linkage::TLinkageError where Design's plan does not compile; a linkage
/// file whose own values do not compile is drawn at scale 1.
double DrawingScale(const gear::TDesign& Design);

/// Sizes(DrawingScale(Design)).
inline TSizes SizesOf(const gear::TDesign& Design) { return Sizes(DrawingScale(Design)); }

/// Each point of another body that body B of Plan is pinned to: by a pin
/// joint on one of its points or, for a rod between two pins, at its ends.
template <typename TVisit>
void ForEachPinnedPoint(const linkage::TPlan& Plan, int B, TVisit Visit) {
  for (const auto& e : Plan.Equations) {
    if (e.Kind == linkage::TEquationKind::PinX) {
      if (Plan.Points[e.P].Body == B) Visit(e.Q);
      if (Plan.Points[e.Q].Body == B) Visit(e.P);
    } else if (e.Kind == linkage::TEquationKind::Distance && e.Rod == B) {
      Visit(e.P);
      Visit(e.Q);
    }
  }
}

/// Whether point P of Plan is a wheel's first point (its crank pin), or,
/// with First false, another point of a wheel (an eccentric, a return
/// crank's pin).
inline bool OnWheel(const linkage::TPlan& Plan, int P, bool First) {
  const auto& body = Plan.Bodies[Plan.Points[P].Body];
  if (body.Style.Kind != linkage::TStyleKind::Wheel || body.Points.empty()) return false;
  return (body.Points.front() == P) == First;
}

/// How a rod of a linkage is drawn: as an eccentric rod (pinned to a
/// wheel's point other than its crank pin, in the eccentric rod's colour),
/// and as part of the main drive (pinned to a crank pin: a main rod, drawn
/// with the coupling rods).
struct TRodRole {
  bool Eccentric = false;
  bool MainDrive = false;
};
inline TRodRole RodRole(const linkage::TPlan& Plan, int B) {
  TRodRole role;
  ForEachPinnedPoint(Plan, B, [&](int P) {
    role.Eccentric = role.Eccentric || OnWheel(Plan, P, false);
    role.MainDrive = role.MainDrive || OnWheel(Plan, P, true);
  });
  return role;
}

/// The point where a crosshead's or a valve's rods start: the piston's or
/// the valve's point when it lies on body B, else the body's first (−1 for
/// a body without points).
inline int RolePoint(const linkage::TPlan& Plan, int B) {
  for (const int p : {Plan.PistonPoint, Plan.ValvePoint})
    if (p >= 0 && Plan.Points[p].Body == B) return p;
  return Plan.Bodies[B].Points.empty() ? -1 : Plan.Bodies[B].Points.front();
}

/// Whether a slotted link draws its arm from its first point to point P:
/// not to a curved slot's centre (a point of construction, off the metal),
/// nor along a straight slot from one of its ends to the other.
inline bool LinkArm(const linkage::TPlan& Plan, const linkage::TPlanBody& Body, int P) {
  const int first = Body.Points.empty() ? -1 : Body.Points.front();
  for (const int s : Body.Slots) {
    const linkage::TPlanSlot& slot = Plan.Slots[s];
    if (slot.Curved && slot.Centre == P) return false;
    if (!slot.Curved && ((slot.From == first && slot.To == P) || (slot.To == first && slot.From == P))) return false;
  }
  return P != first;
}

/// Where a linkage's piston and valve stand in their cases: the case bodies
/// (styles cylinder and valve_chest; −1 where the file has none) and how
/// far along the piston's (valve's) line the piston (valve) stands ahead of
/// the role's point. Each is placed so that its travel over a turn in mid
/// gear is centred in its case: the case's middle less the travel's middle.
struct TCases {
  int Cylinder = -1;
  int Chest = -1;
  double PistonOffset = 0;
  double ValveOffset = 0;
};

namespace detail {
inline double Dot(const linkage::TXY& A, const linkage::TXY& B) { return A.X * B.X + A.Y * B.Y; }
}  // namespace detail

/// The cases of Plan and the offsets of piston and valve in them, from a
/// turn in mid gear every 10° (poses that do not assemble are left out;
/// with none, the piston and valve stand at their points).
inline TCases Cases(const std::shared_ptr<const linkage::TPlan>& Plan) {
  const linkage::TPlan& plan = *Plan;
  TCases cases;
  for (std::size_t b = 0; b < plan.Bodies.size(); ++b) {
    const auto kind = plan.Bodies[b].Style.Kind;
    if (kind == linkage::TStyleKind::Cylinder && cases.Cylinder < 0) cases.Cylinder = static_cast<int>(b);
    if (kind == linkage::TStyleKind::ValveChest && cases.Chest < 0) cases.Chest = static_cast<int>(b);
  }
  linkage::TSolver solver(Plan);
  linkage::TPose pose;
  double pistonMin = HUGE_VAL, pistonMax = -HUGE_VAL, valveMin = HUGE_VAL, valveMax = -HUGE_VAL;
  if (!solver.HomeFailure()) {
    for (int angle = 0; angle < 360; angle += 10) {
      if (solver.Solve(angle, 0, pose)) continue;
      const double piston = detail::Dot(pose.Points[plan.PistonPoint], plan.PistonLine);
      const double valve = detail::Dot(pose.Points[plan.ValvePoint], plan.ValveLine);
      pistonMin = std::min(pistonMin, piston);
      pistonMax = std::max(pistonMax, piston);
      valveMin = std::min(valveMin, valve);
      valveMax = std::max(valveMax, valve);
    }
  }
  // A case's middle: halfway between its points `back` and `front`.
  auto middle = [&](int Body, const linkage::TXY& Line) {
    const int back = plan.FindPoint(plan.Bodies[Body].Name + ".back");
    const int front = plan.FindPoint(plan.Bodies[Body].Name + ".front");
    if (back < 0 || front < 0) return HUGE_VAL;
    const linkage::TXY a = plan.Points[back].Local, b = plan.Points[front].Local;
    return detail::Dot({(a.X + b.X) / 2, (a.Y + b.Y) / 2}, Line);
  };
  if (cases.Cylinder >= 0 && pistonMin <= pistonMax) {
    const double m = middle(cases.Cylinder, plan.PistonLine);
    if (std::isfinite(m)) cases.PistonOffset = m - (pistonMin + pistonMax) / 2;
  }
  if (cases.Chest >= 0 && valveMin <= valveMax) {
    const double m = middle(cases.Chest, plan.ValveLine);
    if (std::isfinite(m)) cases.ValveOffset = m - (valveMin + valveMax) / 2;
  }
  return cases;
}

}  // namespace shape

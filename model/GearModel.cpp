// The parts' solids and their placement from a pose.
#include "GearModel.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <stdexcept>

#include "Angles.h"
#include "GearLinkage.h"
#include "Motion.h"
#include "PartShapes.h"
#include "Style.h"

namespace model {
namespace {

using gear::Degrees;
using gear::Radians;

/// How far a rod's eyes stand proud of its bar on either face.
constexpr float kEyeProud = 2;

/// Front-to-back order of the window's drawing, as distances out from the
/// wheels' plane (mm at the default size; Scaled for the gear's drawn
/// scale): what the window draws in front stands further out. Within one
/// depth of the window the part drawn first is in front.
struct TLayer {
  float Back, Front;
  float Proud = kEyeProud;  ///< how far a rod's eyes stand out of its bar's faces
};

/// Layer at the drawn scale K (shape::TSizes::Scale): exactly Layer at 1.
TLayer Scaled(const TLayer& Layer, double K) {
  return TLayer{static_cast<float>(K * Layer.Back), static_cast<float>(K * Layer.Front),
                static_cast<float>(K * Layer.Proud)};
}
constexpr TLayer kLever{0, 25};
constexpr TLayer kUnionLink{30, 55};
constexpr TLayer kCrossheadArm{60, 85};
constexpr TLayer kPistonRod{90, 115};  ///< also the crosshead and the cylinder's axis
constexpr TLayer kSpokes{120, 145};
constexpr TLayer kRim{120, 155};       ///< rim, hub and tyre
constexpr TLayer kNut{155, 170};       ///< axle nut and counterweight
constexpr TLayer kMainRod{175, 200};
constexpr TLayer kCouplingRod{205, 230};
constexpr TLayer kReturnCrank{235, 260};
constexpr TLayer kValveSpindle{265, 290};
constexpr TLayer kHanger{295, 320};
constexpr TLayer kLiftingArm{325, 350};
constexpr TLayer kReverseArm{355, 380};
constexpr TLayer kRadiusRod{385, 410};
constexpr TLayer kLink{415, 440};      ///< the link and the die block in its slot
constexpr TLayer kEccentricRod{445, 470};
/// Steps of a full circle in the round solids.
constexpr int kCircleSteps = 36;

struct TXYf {
  double X, Y;
};

void AddVertex(TSolid& S, double X, double Y, double Z, double NX, double NY, double NZ) {
  S.Positions.insert(S.Positions.end(),
                     {static_cast<float>(X), static_cast<float>(Y), static_cast<float>(Z)});
  S.Normals.insert(S.Normals.end(),
                   {static_cast<float>(NX), static_cast<float>(NY), static_cast<float>(NZ)});
}

/// Two triangles of the quad A B C D (counter-clockwise seen from outside).
void AddQuadIndices(TSolid& S, std::uint32_t A) {
  S.Indices.insert(S.Indices.end(), {A, A + 1, A + 2, A, A + 2, A + 3});
}

/// The upright face from A to B between z = Z0 and Z1, facing (NX, NY):
/// A on the left seen from outside.
void AddUpright(TSolid& S, const TXYf& A, const TXYf& B, double Z0, double Z1, double NX,
                double NY) {
  const auto first = static_cast<std::uint32_t>(S.VertexCount());
  AddVertex(S, A.X, A.Y, Z0, NX, NY, 0);
  AddVertex(S, B.X, B.Y, Z0, NX, NY, 0);
  AddVertex(S, B.X, B.Y, Z1, NX, NY, 0);
  AddVertex(S, A.X, A.Y, Z1, NX, NY, 0);
  AddQuadIndices(S, first);
}

/// A straight prism over a convex outline (counter-clockwise seen from +z)
/// between z = Z0 and Z1: both caps and every side face, flat shaded.
void AddPrism(TSolid& S, const std::vector<TXYf>& Outline, double Z0, double Z1) {
  const auto n = static_cast<std::uint32_t>(Outline.size());
  for (int cap = 0; cap < 2; ++cap) {
    const double z = cap == 0 ? Z1 : Z0, nz = cap == 0 ? 1 : -1;
    const auto first = static_cast<std::uint32_t>(S.VertexCount());
    for (const TXYf& p : Outline) AddVertex(S, p.X, p.Y, z, 0, 0, nz);
    for (std::uint32_t i = 1; i + 1 < n; ++i) {
      if (cap == 0)
        S.Indices.insert(S.Indices.end(), {first, first + i, first + i + 1});
      else
        S.Indices.insert(S.Indices.end(), {first, first + i + 1, first + i});
    }
  }
  for (std::uint32_t i = 0; i < n; ++i) {
    const TXYf& a = Outline[i];
    const TXYf& b = Outline[(i + 1) % n];
    const double dx = b.X - a.X, dy = b.Y - a.Y, length = std::hypot(dx, dy);
    if (length == 0) continue;
    AddUpright(S, a, b, Z0, Z1, dy / length, -dx / length);
  }
}

void AddBox(TSolid& S, double X0, double Y0, double X1, double Y1, double Z0, double Z1) {
  AddPrism(S, {{X0, Y0}, {X1, Y0}, {X1, Y1}, {X0, Y1}}, Z0, Z1);
}

/// The triangles of a strip of Steps quads whose points come in pairs from
/// First on (the pair's first point, its second, the next pair's …): quads
/// turning from a pair's first point to its second point when Forward,
/// the other way round otherwise.
void AddStrip(TSolid& S, std::uint32_t First, int Steps, bool Forward) {
  for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(Steps); ++i) {
    const std::uint32_t a = First + 2 * i;
    if (Forward)
      S.Indices.insert(S.Indices.end(), {a, a + 1, a + 3, a, a + 3, a + 2});
    else
      S.Indices.insert(S.Indices.end(), {a, a + 3, a + 1, a, a + 2, a + 3});
  }
}

/// A band between radii R0 < R1 about (CX, CY) from angle A0 to A1 degrees
/// (A0 < A1), between z = Z0 and Z1. A full turn is closed; a part of one
/// gets flat end faces. R0 = 0 gives a disc or a sector.
void AddBand(TSolid& S, double CX, double CY, double R0, double R1, double A0, double A1,
             double Z0, double Z1, int Steps = kCircleSteps) {
  const bool full = A1 - A0 >= 360 - 1e-9;
  const int steps = std::max(1, static_cast<int>(std::ceil(Steps * (A1 - A0) / 360 - 1e-9)));
  auto at = [&](int I, double R) {
    const double a = Radians(A0 + (A1 - A0) * I / steps);
    return TXYf{CX + R * std::cos(a), CY + R * std::sin(a)};
  };
  auto radial = [&](int I) {
    const double a = Radians(A0 + (A1 - A0) * I / steps);
    return TXYf{std::cos(a), std::sin(a)};
  };
  // Faces at Z1 (towards +z) and Z0: strips of the inner and outer edge's
  // points (one centre point for a disc).
  for (int cap = 0; cap < 2; ++cap) {
    const double z = cap == 0 ? Z1 : Z0, nz = cap == 0 ? 1 : -1;
    const auto first = static_cast<std::uint32_t>(S.VertexCount());
    if (R0 > 0) {
      for (int i = 0; i <= steps; ++i) {
        const TXYf in = at(i, R0), out = at(i, R1);
        AddVertex(S, in.X, in.Y, z, 0, 0, nz);
        AddVertex(S, out.X, out.Y, z, 0, 0, nz);
      }
      AddStrip(S, first, steps, cap == 0);
    } else {
      AddVertex(S, CX, CY, z, 0, 0, nz);
      for (int i = 0; i <= steps; ++i) {
        const TXYf out = at(i, R1);
        AddVertex(S, out.X, out.Y, z, 0, 0, nz);
      }
      for (std::uint32_t i = 1; i <= static_cast<std::uint32_t>(steps); ++i) {
        if (cap == 0)
          S.Indices.insert(S.Indices.end(), {first, first + i, first + i + 1});
        else
          S.Indices.insert(S.Indices.end(), {first, first + i + 1, first + i});
      }
    }
  }
  // The outer wall, and the inner one where there is a hole, shaded round.
  for (int wall = 0; wall < (R0 > 0 ? 2 : 1); ++wall) {
    const double r = wall == 0 ? R1 : R0, sign = wall == 0 ? 1 : -1;
    const auto first = static_cast<std::uint32_t>(S.VertexCount());
    for (int i = 0; i <= steps; ++i) {
      const TXYf p = at(i, r), n = radial(i);
      AddVertex(S, p.X, p.Y, Z0, sign * n.X, sign * n.Y, 0);
      AddVertex(S, p.X, p.Y, Z1, sign * n.X, sign * n.Y, 0);
    }
    AddStrip(S, first, steps, wall != 0);
  }
  if (full) return;
  for (int end = 0; end < 2; ++end) {
    const int i = end == 0 ? 0 : steps;
    const TXYf r = radial(i);
    // The start faces back along the band, the end forward.
    const double nx = end == 0 ? r.Y : -r.Y, ny = end == 0 ? -r.X : r.X;
    const TXYf inner = at(i, R0), outer = at(i, R1);
    AddUpright(S, end == 0 ? inner : outer, end == 0 ? outer : inner, Z0, Z1, nx, ny);
  }
}

/// A rod as the window draws it: a bar Width wide along +x between eyes of
/// outer radius Width, with a pin hole half as wide, at 0, at Length and at
/// each of Eyes.
TSolid Bar(double Length, double Width, TLayer Layer, std::vector<double> Eyes = {}) {
  TSolid s;
  const double h = Width / 2;
  if (Length - h > h) AddBox(s, h, -h, Length - h, h, Layer.Back, Layer.Front);
  Eyes.push_back(0);
  Eyes.push_back(Length);
  for (double x : Eyes)
    AddBand(s, x, 0, Width * shape::kEyeHoleOverWidth, Width, 0, 360, Layer.Back - Layer.Proud,
            Layer.Front + Layer.Proud, 24);
  return s;
}

TRGBColor Mean(const style::TShade& Shade) {
  return TRGBColor{(Shade.Near.R + Shade.Far.R) / 2, (Shade.Near.G + Shade.Far.G) / 2,
                   (Shade.Near.B + Shade.Far.B) / 2};
}

TPart Part(const char* Name, TMotionKind Motion, const char* Material, TSolid Solid) {
  TPart part;
  part.Name = Name;
  part.Motion = Motion;
  part.Pieces.push_back(TPiece{Material, std::move(Solid)});
  return part;
}

/// The driving wheel of rim radius R with the axle at the origin and the
/// crank pin on +x, its layers at the drawn scale K.
TPart Wheel(const std::string& Name, double R, int Spokes, double K) {
  const TLayer spokeLayer = Scaled(kSpokes, K), rimLayer = Scaled(kRim, K), nutLayer = Scaled(kNut, K);
  TPart wheel;
  wheel.Name = Name;
  wheel.Motion = kTurns;
  TSolid spokes, rim, tyre, nut, weight;
  const double t = R / shape::kSpokeHalfWidthDivisor;  // half a spoke's width
  for (int k = 0; k < Spokes; ++k) {
    // Each spoke straight up, turned by a further 360 / count.
    const double a = Radians(360.0 * (k + 1) / Spokes);
    const double c = std::cos(a), s = std::sin(a);
    auto turned = [&](double X, double Y) { return TXYf{X * c - Y * s, X * s + Y * c}; };
    AddPrism(spokes, {turned(-t, 0), turned(t, 0), turned(t, R - t), turned(-t, R - t)},
             spokeLayer.Back, spokeLayer.Front);
  }
  AddBand(rim, 0, 0, R / static_cast<double>(shape::kRimInnerDivisor), R, 0, 360, rimLayer.Back, rimLayer.Front, 72);
  AddBand(rim, 0, 0, 0, R * shape::kHubOverRadius, 0, 360, rimLayer.Back, rimLayer.Front);
  AddBand(tyre, 0, 0, R, R * shape::kTyreOverRim, 0, 360, rimLayer.Back, rimLayer.Front, 72);
  AddBand(nut, 0, 0, 0, R / shape::kAxleNutDivisor, 0, 360, nutLayer.Back, nutLayer.Front, shape::kAxleNutSides);
  // The counterweight: the segment of a circle opposite the crank pin.
  std::vector<TXYf> segment;
  const double weight_r = R / static_cast<double>(shape::kCounterweightDivisor);
  const int first = static_cast<int>(shape::kCounterweightStartDeg);
  for (int a = first; a <= first + static_cast<int>(shape::kCounterweightSpanDeg); a += 10)
    segment.push_back({weight_r * std::cos(Radians(a)), weight_r * std::sin(Radians(a))});
  AddPrism(weight, segment, nutLayer.Back, nutLayer.Front);
  wheel.Pieces = {{"wheel spokes", spokes}, {"wheel rim", rim}, {"tyre", tyre},
                  {"axle nut", nut},        {"counterweight", weight}};
  return wheel;
}

/// The link with its arm from the pivot (the origin) along +x to the foot,
/// and the slotted arc about its centre at (0, SlotRadius).
TPart LinkPart(const gear::TDesign& D, const shape::TSizes& Sizes) {
  const TLayer link = Scaled(kLink, Sizes.Scale);
  TSolid s = Bar(D.LinkArm, Sizes.LinkArmWidth, link);
  const double a = D.SlotRadius, band = Sizes.SlotBand, rail = band / 3;
  const double a0 = -90 - D.SlotHalfAngle, a1 = -90 + D.SlotHalfAngle;
  const double endAngle = Degrees(band / 2 / a);
  AddBand(s, 0, a, a - band / 2, a - band / 2 + rail, a0, a1, link.Back, link.Front);
  AddBand(s, 0, a, a + band / 2 - rail, a + band / 2, a0, a1, link.Back, link.Front);
  AddBand(s, 0, a, a - band / 2, a + band / 2, a0 - endAngle, a0, link.Back, link.Front, 360);
  AddBand(s, 0, a, a - band / 2, a + band / 2, a1, a1 + endAngle, link.Back, link.Front, 360);
  return Part("link", kTurns, "link", std::move(s));
}

double CrossheadToPiston(const gear::TDesign& D) { return shape::kCrossheadToPistonCranks * D.CrankRadius; }

/// From the lever's top pin forward to the valve: the window's valve chest
/// stands 2.5 crank radii ahead of the main rod's length, the valve's place
/// in it measured from the top pin less the main rod and the chest's length.
double LeverTopToValve(const gear::TDesign& D) {
  return shape::kValveChestNearEndCranks * D.CrankRadius - 2 * D.ReturnCrankRadius;
}

double ReturnCrankLength(const gear::TDesign& D) {
  const double a = Radians(D.ReturnCrankAngle);
  return std::hypot(D.ReturnCrankRadius * std::cos(a) - D.CrankRadius,
                    D.ReturnCrankRadius * std::sin(a));
}

}  // namespace

const std::vector<TMaterial>& Materials() {
  static const std::vector<TMaterial> materials = {
      {"rod", style::kRod},
      {"eccentric rod", style::kEccentricRod},
      {"link", style::kLink},
      {"wheel spokes", Mean(style::kSpoke)},
      {"wheel rim", Mean(style::kRim)},
      {"tyre", Mean(style::kTyre)},
      {"axle nut", Mean(style::kAxleNut)},
      {"counterweight", Mean(style::kCounterweight)},
      {"cylinder", Mean(style::kCylinderBody)},
      {"piston", Mean(style::kPiston)},
  };
  return materials;
}

std::vector<TPart> BuiltInParts(const gear::TDesign& D) {
  // Widths, depths and the fixed parts' own sizes at the gear's drawn scale.
  const shape::TSizes sizes = shape::SizesOf(D);
  const double k = sizes.Scale;
  auto L = [k](const TLayer& Layer) { return Scaled(Layer, k); };
  const TLayer pistonRod = L(kPistonRod), valveSpindle = L(kValveSpindle), link = L(kLink);
  const double r = D.CrankRadius, w = sizes.RodWidth, mw = sizes.MainDriveWidth;
  std::vector<TPart> parts;
  parts.push_back(Wheel("driving wheel", D.WheelRadius, D.SpokeCount, k));
  parts.push_back(Wheel("middle wheel", D.WheelRadius, D.SpokeCount, k));
  parts.push_back(Wheel("rear wheel", D.WheelRadius, D.SpokeCount, k));
  parts.push_back(Part("front coupling rod", kMoves, "rod", Bar(D.AxleSpacing, mw, L(kCouplingRod))));
  parts.push_back(Part("rear coupling rod", kMoves, "rod", Bar(D.AxleSpacing, mw, L(kCouplingRod))));
  parts.push_back(Part("main rod", kMovesAndTurns, "rod", Bar(D.MainRod, mw, L(kMainRod))));
  {
    TSolid s;
    AddBox(s, -sizes.CrossheadHalfLength, -sizes.CrossheadHalfHeight, sizes.CrossheadHalfLength,
           sizes.CrossheadHalfHeight, pistonRod.Back, pistonRod.Front);
    parts.push_back(Part("crosshead", kMoves, "piston", std::move(s)));
  }
  {
    TSolid s;
    AddBox(s, 0, -mw * 0.3, CrossheadToPiston(D), mw * 0.3, pistonRod.Back, pistonRod.Front);
    parts.push_back(Part("piston rod", kMoves, "piston", std::move(s)));
  }
  const double cylinderAxisZ = (pistonRod.Back + pistonRod.Front) / 2;
  {
    // As thick as the window draws it, as high as the cylinder's bore, and
    // reaching from the cylinder's back half out to the piston rod's face.
    TSolid s;
    const double t = 2 * r / shape::kPistonHalfThicknessDivisor;
    AddBox(s, -t, -D.CylinderRadius, t, D.CylinderRadius, cylinderAxisZ - D.CylinderRadius,
           pistonRod.Front);
    parts.push_back(Part("piston", kMoves, "piston", std::move(s)));
  }
  parts.push_back(
      Part("return crank", kMovesAndTurns, "rod", Bar(ReturnCrankLength(D), w, L(kReturnCrank))));
  parts.push_back(Part("eccentric rod", kMovesAndTurns, "eccentric rod",
                       Bar(D.EccentricRod, w, L(kEccentricRod))));
  parts.push_back(LinkPart(D, sizes));
  {
    // Across the slot's middle third, along the slot.
    TSolid s;
    AddBox(s, -sizes.Of(15), -sizes.Of(50), sizes.Of(15), sizes.Of(50), link.Back, link.Front);
    parts.push_back(Part("die block", kMovesAndTurns, "piston", std::move(s)));
  }
  parts.push_back(Part("radius rod", kMovesAndTurns, "rod",
                       Bar(D.RadiusRodTotal(), w, L(kRadiusRod), {D.RadiusRod})));
  parts.push_back(Part("lifting arm", kTurns, "rod", Bar(D.LiftingArm, w, L(kLiftingArm))));
  parts.push_back(Part("reverse arm", kTurns, "rod", Bar(D.ReverseArm, w, L(kReverseArm))));
  parts.push_back(Part("hanger", kMovesAndTurns, "rod", Bar(D.Hanger, w, L(kHanger))));
  parts.push_back(Part("crosshead arm", kMoves, "rod", Bar(D.CrossheadArm, w, L(kCrossheadArm))));
  parts.push_back(Part("union link", kMovesAndTurns, "rod", Bar(D.UnionLink, w, L(kUnionLink))));
  parts.push_back(Part("combination lever", kMovesAndTurns, "rod",
                       Bar(D.Lever, w, L(kLever), {D.LeverUpperArm})));
  const double toValve = LeverTopToValve(D);
  parts.push_back(Part("valve spindle", kMoves, "rod",
                       Bar(toValve > w ? toValve : 2 * D.ReturnCrankRadius, w, L(kValveSpindle))));
  const double valveAxisZ = (valveSpindle.Back + valveSpindle.Front) / 2;
  {
    TSolid s;
    const double t = 2 * D.ReturnCrankRadius / shape::kPistonHalfThicknessDivisor;
    AddBox(s, -t, -D.ValveCylinderRadius, t, D.ValveCylinderRadius,
           valveAxisZ - D.ValveCylinderRadius, valveSpindle.Front);
    parts.push_back(Part("valve", kMoves, "piston", std::move(s)));
  }

  // Fixed parts, in the side-view plane's own coordinates. The cylinders
  // are cut open down their axes, as the window shows them, so that the
  // piston and the valve can be seen.
  {
    TSolid s;
    const double nearEnd = shape::kCylinderNearEndCranks * r + D.MainRod;
    AddBox(s, nearEnd, -D.CylinderRadius, nearEnd + 2 * r, D.CylinderRadius,
           cylinderAxisZ - D.CylinderRadius - sizes.Of(10), cylinderAxisZ - D.CylinderRadius);
    AddBox(s, nearEnd, D.CylinderRadius, nearEnd + 2 * r, D.CylinderRadius + sizes.Of(20),
           cylinderAxisZ - D.CylinderRadius, cylinderAxisZ);
    AddBox(s, nearEnd, -D.CylinderRadius - sizes.Of(20), nearEnd + 2 * r, -D.CylinderRadius,
           cylinderAxisZ - D.CylinderRadius, cylinderAxisZ);
    parts.push_back(Part("cylinder", kFixed, "cylinder", std::move(s)));
  }
  {
    TSolid s;
    const double nearEnd = shape::kValveChestNearEndCranks * r + D.MainRod, length = 2 * D.ReturnCrankRadius;
    const double y = D.ValveAxisY, rv = D.ValveCylinderRadius;
    const double back = sizes.Of(10), wall = sizes.Of(15);
    AddBox(s, nearEnd, y - rv, nearEnd + length, y + rv, valveAxisZ - rv - back, valveAxisZ - rv);
    AddBox(s, nearEnd, y + rv, nearEnd + length, y + rv + wall, valveAxisZ - rv, valveAxisZ);
    AddBox(s, nearEnd, y - rv - wall, nearEnd + length, y - rv, valveAxisZ - rv, valveAxisZ);
    parts.push_back(Part("valve chest", kFixed, "cylinder", std::move(s)));
  }
  {
    // Plates behind the pivots, reaching up to the frame.
    TSolid s;
    const TLayer layer = L(kReverseArm);
    AddBox(s, D.LinkPivot.X - sizes.Of(60), D.LinkPivot.Y - sizes.Of(60), D.LinkPivot.X + sizes.Of(60),
           D.LinkPivot.Y + sizes.Of(200), layer.Back, layer.Front);
    parts.push_back(Part("link bracket", kFixed, "cylinder", std::move(s)));
  }
  {
    TSolid s;
    const TLayer layer = L(kHanger);
    AddBox(s, D.LiftingShaft.X - sizes.Of(70), D.LiftingShaft.Y - sizes.Of(70), D.LiftingShaft.X + sizes.Of(70),
           D.LiftingShaft.Y + sizes.Of(150), layer.Back, layer.Front);
    parts.push_back(Part("lifting-shaft bracket", kFixed, "cylinder", std::move(s)));
  }
  return parts;
}

namespace {

double Direction(const gear::TXY& From, const gear::TXY& To) {
  return Degrees(std::atan2(To.Y - From.Y, To.X - From.X));
}

TPlacement At(const gear::TXY& P, double AngleDeg = 0) { return TPlacement{P.X, P.Y, AngleDeg}; }

}  // namespace

void PlaceParts(const gear::TDesign& D, double CrankDeg, const gear::TJoints& J,
                std::vector<TPlacement>& Out) {
  if (D.Linkage)
    throw std::logic_error("the parts of a linkage are placed from its pose, not from the built-in gear's joints");
  const double a = D.AxleSpacing;
  const double lifting = Direction({D.LiftingShaft.X, D.LiftingShaft.Y}, J.LiftingArmEnd);
  const gear::TXY pivot{D.LinkPivot.X, D.LinkPivot.Y};
  Out = {
      {0, 0, CrankDeg},
      {-a, 0, CrankDeg},
      {-2 * a, 0, CrankDeg},
      {J.CrankPin.X - a, J.CrankPin.Y, 0},
      {J.CrankPin.X - 2 * a, J.CrankPin.Y, 0},
      At(J.Crosshead, Direction(J.Crosshead, J.CrankPin)),
      At(J.Crosshead),
      At(J.Crosshead),
      {J.Crosshead.X + CrossheadToPiston(D), 0, 0},
      At(J.CrankPin, Direction(J.CrankPin, J.ReturnCrankPin)),
      At(J.ReturnCrankPin, Direction(J.ReturnCrankPin, J.LinkFoot)),
      At(pivot, Direction(pivot, J.LinkFoot)),
      At(J.DieBlock, Direction(J.ArcCentre, J.DieBlock)),
      At(J.RadiusRodPin, Direction(J.RadiusRodPin, J.DieBlock)),
      {D.LiftingShaft.X, D.LiftingShaft.Y, lifting},
      {D.LiftingShaft.X, D.LiftingShaft.Y, lifting - 90},
      At(J.LiftingArmEnd, Direction(J.LiftingArmEnd, J.TailEnd)),
      At(J.Crosshead, -90),
      At(J.CrossheadArmFoot, Direction(J.CrossheadArmFoot, J.LeverFoot)),
      At(J.LeverTop, Direction(J.LeverTop, J.LeverFoot)),
      At(J.LeverTop),
      {J.LeverTop.X + LeverTopToValve(D), D.ValveAxisY, 0},
      {}, {}, {}, {},  // the fixed parts
  };
}

// --- Any linkage -----------------------------------------------------------

namespace {

using linkage::TPlan;
using linkage::TStyleKind;

/// The parts of a linkage: one for each body drawn (not hidden, with points),
/// in the plan's order, then one for each bar of its drawn rods.
struct TPartRef {
  int Body = -1;       ///< the body, or −1 for a drawn rod
  int Drawn = -1;      ///< a drawn rod's bar: which of the plan's drawn rods
  int A = -1, B = -1;  ///< a drawn rod's bar: its two points
};

std::vector<TPartRef> PartRefs(const TPlan& Plan) {
  std::vector<TPartRef> refs;
  for (std::size_t b = 0; b < Plan.Bodies.size(); ++b)
    if (Plan.Bodies[b].Style.Kind != TStyleKind::Hidden && !Plan.Bodies[b].Points.empty())
      refs.push_back({static_cast<int>(b)});
  for (std::size_t d = 0; d < Plan.Drawn.size(); ++d) {
    const std::vector<int>& points = Plan.Drawn[d].first;
    for (std::size_t k = 0; k + 1 < points.size(); ++k)
      refs.push_back({-1, static_cast<int>(d), points[k], points[k + 1]});
  }
  return refs;
}

/// The name of each part of Refs, as MakeParts gives them (GearModel.h):
/// the window's labels, made unique among the parts and apart from
/// kSideName, so that a modelling program has no name to rename.
std::vector<std::string> PartNames(const TPlan& Plan, const std::vector<TPartRef>& Refs) {
  std::map<std::string, int> bars;  // of each drawn rods' label
  for (const TPartRef& ref : Refs)
    if (ref.Body < 0) ++bars[Plan.DrawnLabels[static_cast<std::size_t>(ref.Drawn)]];
  std::vector<std::string> names;
  std::map<std::string, int> numbered, taken{{kSideName, 1}};
  for (const TPartRef& ref : Refs) {
    if (ref.Body >= 0) {
      names.push_back(Plan.Bodies[static_cast<std::size_t>(ref.Body)].Label);
    } else {
      const std::string& label = Plan.DrawnLabels[static_cast<std::size_t>(ref.Drawn)];
      names.push_back(bars[label] > 1 ? label + " " + std::to_string(++numbered[label]) : label);
    }
    ++taken[names.back()];
  }
  // Two bodies of one label ("driving wheel" for each wheel) are told apart
  // by their keys.
  for (std::size_t i = 0; i < Refs.size(); ++i)
    if (Refs[i].Body >= 0 && taken[names[i]] > 1)
      names[i] += " (" + Plan.Bodies[static_cast<std::size_t>(Refs[i].Body)].Name + ")";
  // What would still be taken twice (a label that is another part's name
  // with its key or number) is numbered on.
  std::set<std::string> used{kSideName};
  for (std::string& name : names) {
    const std::string base = name;
    for (int n = 2; used.count(name); ++n) name = base + " " + std::to_string(n);
    used.insert(name);
  }
  return names;
}

/// Appends From to Into turned by AngleDeg about the origin and moved to At.
void AppendPlaced(TSolid& Into, const TSolid& From, double AngleDeg, TXYf At) {
  const double c = std::cos(Radians(AngleDeg)), s = std::sin(Radians(AngleDeg));
  const auto first = static_cast<std::uint32_t>(Into.VertexCount());
  for (std::size_t v = 0; v < From.VertexCount(); ++v) {
    const float* p = &From.Positions[3 * v];
    const float* n = &From.Normals[3 * v];
    AddVertex(Into, At.X + c * p[0] - s * p[1], At.Y + s * p[0] + c * p[1], p[2], c * n[0] - s * n[1],
              s * n[0] + c * n[1], n[2]);
  }
  for (const std::uint32_t i : From.Indices) Into.Indices.push_back(first + i);
}

TXYf Local(const TPlan& Plan, int P) { return {Plan.Points[P].Local.X, Plan.Points[P].Local.Y}; }

/// A bar with eyes from A to B (in one frame).
void AddBar(TSolid& S, TXYf A, TXYf B, double Width, TLayer Layer) {
  const double dx = B.X - A.X, dy = B.Y - A.Y;
  AppendPlaced(S, Bar(std::hypot(dx, dy), Width, Layer), Degrees(std::atan2(dy, dx)), A);
}

/// Each body's own layer: the crosshead's at the piston rod's, every other
/// moving body and drawn rod a layer of its own further out, in order.
struct TLayers {
  std::vector<TLayer> Body;
  std::vector<TLayer> Drawn;
};

TLayers Layers(const TPlan& Plan, const std::vector<TPartRef>& Refs, double K) {
  TLayers layers;
  layers.Body.assign(Plan.Bodies.size(), Scaled(kPistonRod, K));
  int next = 0;
  auto fresh = [&] {
    const float back = kMainRod.Back + 30.0f * static_cast<float>(next++);
    return Scaled(TLayer{back, back + 25}, K);
  };
  for (const TPartRef& ref : Refs) {
    if (ref.Body < 0) {
      layers.Drawn.push_back(fresh());
      continue;
    }
    const TStyleKind kind = Plan.Bodies[ref.Body].Style.Kind;
    if (kind != TStyleKind::Wheel && kind != TStyleKind::Crosshead && kind != TStyleKind::Cylinder &&
        kind != TStyleKind::ValveChest)
      layers.Body[ref.Body] = fresh();
  }
  return layers;
}

/// The case's length and direction from `back` to `front`, in its frame.
struct TCaseLine {
  TXYf Back{0, 0};
  double Length = 0, AngleDeg = 0;
};

bool CaseLine(const TPlan& Plan, int Body, TCaseLine& Out) {
  if (Body < 0) return false;
  const int back = Plan.FindPoint(Plan.Bodies[Body].Name + ".back");
  const int front = Plan.FindPoint(Plan.Bodies[Body].Name + ".front");
  if (back < 0 || front < 0) return false;
  const TXYf a = Local(Plan, back), b = Local(Plan, front);
  Out.Back = a;
  Out.Length = std::hypot(b.X - a.X, b.Y - a.Y);
  Out.AngleDeg = Degrees(std::atan2(b.Y - a.Y, b.X - a.X));
  return Out.Length > 0;
}

/// The piston (valve) with its rod, in the frame of the crosshead (valve)
/// body B that slides along its line: the rod from the role's point to the
/// piston, the piston as thick as its case's length / 15 and as high as its
/// case, standing out to the rod's face from the case's back.
void AddPiston(TPart& Part, const TPlan& Plan, int B, bool Valve, const shape::TCases& Cases,
               TLayer Layer, const shape::TSizes& Sizes) {
  const int point = Valve ? Plan.ValvePoint : Plan.PistonPoint;
  const int caseBody = Valve ? Cases.Chest : Cases.Cylinder;
  TCaseLine line;
  if (point < 0 || Plan.Points[point].Body != B || !Plan.Bodies[B].Slides || !CaseLine(Plan, caseBody, line))
    return;
  const linkage::TXY dir = Valve ? Plan.ValveLine : Plan.PistonLine;
  const double offset = Valve ? Cases.ValveOffset : Cases.PistonOffset;
  const double radius = Sizes.Radius(Plan.Bodies[caseBody].Style, Valve ? Sizes.ChestRadius : Sizes.CylinderRadius);
  const TXYf at = Local(Plan, point);
  const double angle = Degrees(std::atan2(dir.Y, dir.X));
  const double axis = (Layer.Back + Layer.Front) / 2;
  const double width = Valve ? Sizes.RodWidth : Sizes.MainDriveWidth;
  TSolid rod, piston, box;
  AddBox(box, 0, -width * 0.3, offset, width * 0.3, Layer.Back, Layer.Front);
  AppendPlaced(rod, box, angle, at);
  box = TSolid{};
  const double t = line.Length / shape::kPistonHalfThicknessDivisor;
  AddBox(box, offset - t, -radius, offset + t, radius, axis - radius, Layer.Front);
  AppendPlaced(piston, box, angle, at);
  Part.Pieces.push_back({Valve ? "rod" : "piston", std::move(rod)});
  Part.Pieces.push_back({"piston", std::move(piston)});
}

/// A case cut open down its axis, as the window shows it: a back wall and
/// the two side walls from `back` to `front`, about the axis of the layer
/// its piston (valve) moves in.
void AddCase(TPart& Part, const TPlan& Plan, int B, TLayer Axis, const shape::TSizes& Sizes) {
  TCaseLine line;
  if (!CaseLine(Plan, B, line)) return;
  const bool valve = Plan.Bodies[B].Style.Kind == TStyleKind::ValveChest;
  const double r = Sizes.Radius(Plan.Bodies[B].Style, valve ? Sizes.ChestRadius : Sizes.CylinderRadius);
  const double wall = Sizes.Of(valve ? 15 : 20), z = (Axis.Back + Axis.Front) / 2, l = line.Length;
  TSolid box, s;
  AddBox(box, 0, -r, l, r, z - r - Sizes.Of(10), z - r);
  AddBox(box, 0, r, l, r + wall, z - r, z);
  AddBox(box, 0, -r - wall, l, -r, z - r, z);
  AppendPlaced(s, box, line.AngleDeg, line.Back);
  Part.Pieces.push_back({"cylinder", std::move(s)});
}

/// A curved slot cut in its band, with rounded ends, in the body's frame.
void AddCurvedSlot(TSolid& S, const TPlan& Plan, const linkage::TPlanSlot& Slot, TLayer Layer, double Band) {
  const TXYf c = Local(Plan, Slot.Centre);
  const TXYf m = Slot.Middle >= 0 ? Local(Plan, Slot.Middle) : TXYf{0, 0};
  const double mid = Degrees(std::atan2(m.Y - c.Y, m.X - c.X));
  const double a = Slot.Radius, band = Band, rail = band / 3;
  const double a0 = mid - Slot.HalfAngleDeg, a1 = mid + Slot.HalfAngleDeg;
  const double endAngle = Degrees(band / 2 / a);
  AddBand(S, c.X, c.Y, a - band / 2, a - band / 2 + rail, a0, a1, Layer.Back, Layer.Front);
  AddBand(S, c.X, c.Y, a + band / 2 - rail, a + band / 2, a0, a1, Layer.Back, Layer.Front);
  AddBand(S, c.X, c.Y, std::max(0.0, a - band / 2), a + band / 2, a0 - endAngle, a0, Layer.Back, Layer.Front, 360);
  AddBand(S, c.X, c.Y, std::max(0.0, a - band / 2), a + band / 2, a1, a1 + endAngle, Layer.Back, Layer.Front, 360);
}

/// A straight slot: two rails and a closed end at each of its points.
void AddStraightSlot(TSolid& S, const TPlan& Plan, const linkage::TPlanSlot& Slot, TLayer Layer, double Band) {
  const TXYf a = Local(Plan, Slot.From), b = Local(Plan, Slot.To);
  const double l = std::hypot(b.X - a.X, b.Y - a.Y), h = Band / 2, rail = Band / 3;
  TSolid box;
  AddBox(box, 0, h - rail, l, h, Layer.Back, Layer.Front);
  AddBox(box, 0, -h, l, -h + rail, Layer.Back, Layer.Front);
  AddBand(box, 0, 0, 0, h, 90, 270, Layer.Back, Layer.Front);
  AddBand(box, l, 0, 0, h, -90, 90, Layer.Back, Layer.Front);
  AppendPlaced(S, box, Degrees(std::atan2(b.Y - a.Y, b.X - a.X)), a);
}

TMotionKind MotionOf(const linkage::TPlanBody& Body) {
  if (Body.Mobility == linkage::TMobility::Fixed) return kFixed;
  if (Body.Mobility == linkage::TMobility::Pivoted) return kTurns;
  return Body.Slides ? kMoves : kMovesAndTurns;
}

TPart BodyPart(const TPlan& Plan, int B, const shape::TCases& Cases, const TLayers& Layers,
               const shape::TSizes& Sizes) {
  const linkage::TPlanBody& body = Plan.Bodies[B];
  const std::vector<int>& points = body.Points;
  const TLayer layer = Layers.Body[B];
  if (body.Style.Kind == TStyleKind::Wheel) {
    TPart wheel = Wheel(body.Label, Sizes.Radius(body.Style, Plan.WheelRadius),
                        body.Style.Spokes > 0 ? body.Style.Spokes : shape::kDefaultSpokes, Sizes.Scale);
    wheel.Key = body.Name;
    wheel.Motion = MotionOf(body);
    return wheel;
  }
  TPart part;
  part.Name = body.Label;
  part.Key = body.Name;
  part.Motion = MotionOf(body);
  TSolid s;
  const char* material = "rod";
  switch (body.Style.Kind) {
    case TStyleKind::Rod: {
      if (shape::RodRole(Plan, B).Eccentric) material = "eccentric rod";
      const double width = Sizes.Width(body.Style, Sizes.RodWidth);
      for (std::size_t k = 0; k + 1 < points.size(); ++k)
        AddBar(s, Local(Plan, points[k]), Local(Plan, points[k + 1]), width, layer);
      break;
    }
    case TStyleKind::Lever:
      for (std::size_t k = 1; k < points.size(); ++k)
        AddBar(s, Local(Plan, points[0]), Local(Plan, points[k]), Sizes.Width(body.Style, Sizes.LinkArmWidth), layer);
      break;
    case TStyleKind::SlottedLink:
      material = "link";
      for (std::size_t k = 1; k < points.size(); ++k) {
        if (shape::LinkArm(Plan, body, points[k])) AddBar(s, Local(Plan, points[0]), Local(Plan, points[k]), Sizes.Width(body.Style, Sizes.LinkArmWidth), layer);
      }
      for (const int sl : body.Slots) {
        if (Plan.Slots[sl].Curved)
          AddCurvedSlot(s, Plan, Plan.Slots[sl], layer, Sizes.SlotBand);
        else
          AddStraightSlot(s, Plan, Plan.Slots[sl], layer, Sizes.SlotBand);
      }
      break;
    case TStyleKind::Crosshead:
    case TStyleKind::Valve: {
      const bool valve = body.Style.Kind == TStyleKind::Valve;
      const int from = shape::RolePoint(Plan, B);
      for (const int p : points)
        if (p != from) AddBar(s, Local(Plan, from), Local(Plan, p), Sizes.Width(body.Style, Sizes.RodWidth), layer);
      if (!valve) {
        TSolid block;
        AddBox(block, -Sizes.CrossheadHalfLength, -Sizes.CrossheadHalfHeight, Sizes.CrossheadHalfLength,
               Sizes.CrossheadHalfHeight, layer.Back, layer.Front);
        const linkage::TXY dir = Plan.PistonLine;
        TSolid placed;
        AppendPlaced(placed, block, Degrees(std::atan2(dir.Y, dir.X)), Local(Plan, from));
        part.Pieces.push_back({"piston", std::move(placed)});
      }
      AddPiston(part, Plan, B, valve, Cases, layer, Sizes);
      break;
    }
    case TStyleKind::Cylinder:
    case TStyleKind::ValveChest: {
      const bool valve = body.Style.Kind == TStyleKind::ValveChest;
      const int mover = valve ? Plan.ValvePoint : Plan.PistonPoint;
      AddCase(part, Plan, B, mover >= 0 ? Layers.Body[Plan.Points[mover].Body] : layer, Sizes);
      break;
    }
    case TStyleKind::Bracket:
      material = "cylinder";
      for (const int p : points) {
        const TXYf at = Local(Plan, p);
        AddBand(s, at.X, at.Y, Sizes.BracketHole, Sizes.BracketRadius, 0, 360, layer.Back, layer.Front);
      }
      break;
    case TStyleKind::Wheel:
    case TStyleKind::Hidden:
      break;
  }
  if (s.VertexCount() > 0) part.Pieces.insert(part.Pieces.begin(), TPiece{material, std::move(s)});
  // A body with nothing of its style to show (a rod of one point, a case
  // without its ends) is an eye at its first point, so that it is seen.
  if (part.Pieces.empty()) {
    TSolid eye;
    const TXYf at = Local(Plan, points.front());
    AddBand(eye, at.X, at.Y, Sizes.RodWidth * shape::kEyeHoleOverWidth, Sizes.RodWidth, 0, 360, layer.Back,
            layer.Front, 24);
    part.Pieces.push_back({"rod", std::move(eye)});
  }
  return part;
}

std::vector<TPart> LinkageParts(const gear::TDesign& D) {
  const auto plan = gear::PlanOf(D);
  const shape::TCases cases = shape::Cases(plan);
  const std::vector<TPartRef> refs = PartRefs(*plan);
  const shape::TSizes sizes = shape::SizesOf(D);
  const TLayers layers = Layers(*plan, refs, sizes.Scale);
  // The drawn rods' lengths: their points' distances at crank angle 0 in mid gear.
  linkage::TSolver solver(plan);
  linkage::TPose home;
  const bool assembled = !solver.HomeFailure() && !solver.Solve(0, 0, home);
  const std::vector<std::string> names = PartNames(*plan, refs);
  std::vector<TPart> parts;
  std::size_t drawn = 0;
  for (std::size_t i = 0; i < refs.size(); ++i) {
    const TPartRef& ref = refs[i];
    if (ref.Body >= 0) {
      parts.push_back(BodyPart(*plan, ref.Body, cases, layers, sizes));
    } else {
      const double length = assembled ? std::hypot(home.Points[ref.B].X - home.Points[ref.A].X,
                                                   home.Points[ref.B].Y - home.Points[ref.A].Y)
                                      : 0;
      const double width = sizes.Width(plan->Drawn[static_cast<std::size_t>(ref.Drawn)].second, sizes.MainDriveWidth);
      parts.push_back(Part("", kMovesAndTurns, "rod", Bar(length, width, layers.Drawn[drawn++])));
      parts.back().Between = {plan->Points[ref.A].Name, plan->Points[ref.B].Name};
    }
    parts.back().Name = names[i];
  }
  return parts;
}

}  // namespace

std::vector<TPart> MakeParts(const gear::TDesign& D) { return D.Linkage ? LinkageParts(D) : BuiltInParts(D); }

void PlaceLinkageParts(const linkage::TPlan& Plan, const linkage::TPose& Pose, double CrankDeg,
                       std::vector<TPlacement>& Out) {
  const std::vector<TPartRef> refs = PartRefs(Plan);
  Out.resize(refs.size());
  for (std::size_t i = 0; i < refs.size(); ++i) {
    const TPartRef& ref = refs[i];
    if (ref.Body >= 0) {
      const linkage::TPlacement& at = Pose.Bodies[ref.Body];
      // The wheels keep the crank's angle as it grows through the animation.
      const bool crank = Plan.Bodies[ref.Body].Driver == linkage::TDriver::Crank;
      Out[i] = {at.X, at.Y, crank ? CrankDeg : at.AngleDeg};
    } else {
      const linkage::TXY& a = Pose.Points[ref.A];
      const linkage::TXY& b = Pose.Points[ref.B];
      Out[i] = {a.X, a.Y, Degrees(std::atan2(b.Y - a.Y, b.X - a.X))};
    }
  }
}

void PlaceParts(const gear::TDesign& Design, double CrankDeg, const gear::TMotion& Motion,
                const gear::TJoints& Joints, std::vector<TPlacement>& Out) {
  if (!Design.Linkage) return PlaceParts(Design, CrankDeg, Joints, Out);
  const linkage::TPlan* plan = Motion.LinkagePlan();
  const linkage::TPose* pose = Motion.LinkagePose();
  if (!plan || !pose || pose->Bodies.size() != plan->Bodies.size())
    throw std::logic_error("a linkage's parts are placed from a pose its motion has solved");
  PlaceLinkageParts(*plan, *pose, CrankDeg, Out);
}

}  // namespace model

// The skeleton at crank angle 0 in mid gear and where each field's
// dimension stands on it.
#include "DesignDrawing.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>

#include "Angles.h"
#include "DesignFile.h"
#include "GearLinkage.h"
#include "Motion.h"
#include "PartShapes.h"
#include "Plan.h"
#include "SlotOverrun.h"
#include "Solver.h"

namespace gear {

namespace {


TXY Along(const TXY& P, double Deg, double Length) {
  return {P.X + Length * std::cos(Radians(Deg)), P.Y + Length * std::sin(Radians(Deg))};
}
TXY Mid(const TXY& A, const TXY& B) { return {(A.X + B.X) / 2, (A.Y + B.Y) / 2}; }
double DirectionDeg(const TXY& From, const TXY& To) {
  return Degrees(std::atan2(To.Y - From.Y, To.X - From.X));
}

TDimension Length(const TXY& A, const TXY& B, double Offset) {
  TDimension d;
  d.Kind = TDimensionKind::Length;
  d.A = A;
  d.B = B;
  // The dimension line stands Offset to the left of A→B.
  const double len = std::hypot(B.X - A.X, B.Y - A.Y);
  const TXY n = len > 0 ? TXY{-(B.Y - A.Y) / len, (B.X - A.X) / len} : TXY{0, 0};
  d.LineA = {A.X + Offset * n.X, A.Y + Offset * n.Y};
  d.LineB = {B.X + Offset * n.X, B.Y + Offset * n.Y};
  d.Anchor = Mid(d.LineA, d.LineB);
  return d;
}

TDimension Angle(const TXY& Centre, double Radius, double FromDeg, double ToDeg) {
  TDimension d;
  d.Kind = TDimensionKind::Angle;
  d.Centre = Centre;
  d.Radius = Radius;
  d.FromDeg = FromDeg;
  d.ToDeg = ToDeg;
  d.Anchor = Along(Centre, (FromDeg + ToDeg) / 2, Radius);
  return d;
}

TDimension Point(const TXY& At) {
  TDimension d;
  d.Kind = TDimensionKind::Point;
  d.Anchor = At;
  return d;
}

void Grow(TXY& Min, TXY& Max, const TXY& P) {
  Min = {std::min(Min.X, P.X), std::min(Min.Y, P.Y)};
  Max = {std::max(Max.X, P.X), std::max(Max.Y, P.Y)};
}

/// Every line, arc and anchor of the drawing within Out.Min and Out.Max.
void Extent(TDesignDrawing& out) {
  const TSkeleton& s = out.Skeleton;
  TXY lo{0, 0}, hi{0, 0};
  for (std::size_t w = 0; w < s.WheelCentres.size(); ++w) {
    const TXY& c = s.WheelCentres[w];
    const double tyre = w < s.WheelRadii.size() ? s.WheelRadii[w] * TDesign::kTyreOverRim : s.TyreRadius;
    Grow(lo, hi, {c.X - tyre, c.Y - tyre});
    Grow(lo, hi, {c.X + tyre, c.Y + tyre});
  }
  for (const TSkeletonRod& rod : s.Rods) {
    Grow(lo, hi, rod.A);
    Grow(lo, hi, rod.B);
  }
  for (const TSkeletonBox& b : s.Boxes) {
    Grow(lo, hi, {b.Left, b.Bottom});
    Grow(lo, hi, {b.Right, b.Top});
  }
  if (s.SlotRadius > 0)
    for (const double deg : {s.SlotFromDeg, s.SlotToDeg}) Grow(lo, hi, Along(s.SlotCentre, deg, s.SlotRadius));
  for (const TSkeleton::TArc& a : s.Slots)
    for (const double deg : {a.FromDeg, a.ToDeg}) Grow(lo, hi, Along(a.Centre, deg, a.Radius));
  for (const TDimension& d : out.Dimensions) {
    Grow(lo, hi, d.Anchor);
    if (d.Kind == TDimensionKind::Length) {
      Grow(lo, hi, d.LineA);
      Grow(lo, hi, d.LineB);
    }
    if (d.Kind == TDimensionKind::Angle) {
      Grow(lo, hi, Along(d.Centre, d.FromDeg, d.Radius));
      Grow(lo, hi, Along(d.Centre, d.ToDeg, d.Radius));
    }
  }
  out.Min = lo;
  out.Max = hi;
}

/// True when Expression names the parameter Name (as a whole word: names
/// hold letters, digits, '_' and '.').
bool Mentions(const std::string& Expression, const std::string& Name) {
  auto part = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.'; };
  for (std::size_t at = Expression.find(Name); at != std::string::npos; at = Expression.find(Name, at + 1)) {
    const std::size_t end = at + Name.size();
    if ((at == 0 || !part(Expression[at - 1])) && (end == Expression.size() || !part(Expression[end]))) return true;
  }
  return false;
}

double Distance(const TXY& A, const TXY& B) { return std::hypot(B.X - A.X, B.Y - A.Y); }

TDesignDrawing LinkageDrawing(const TDesign& D, TFigures Figures) {
  const auto motion = MakeMotion(TKinematics::Exact, D);
  TJoints joints;
  motion->Pose(0, 0, joints);
  const linkage::TPlan& plan = *motion->LinkagePlan();
  // The wheels' and the cases' sizes as the picture draws them.
  const shape::TSizes sizes = shape::SizesOf(D);
  const linkage::TPose& pose = *motion->LinkagePose();
  const linkage::TLinkageFile& file = *D.Linkage;
  const std::vector<TXY>& at = pose.Points;

  TDesignDrawing out;
  TSkeleton& s = out.Skeleton;
  s.WheelRadius = D.WheelRadius;
  s.TyreRadius = D.TyreRadius();
  s.SpokeCount = D.SpokeCount;
  // The world place of a body's frame origin: its pivot, or where its
  // placement puts it.
  auto origin = [&](std::size_t B) { return TXY{pose.Bodies[B].X, pose.Bodies[B].Y}; };
  for (std::size_t b = 0; b < plan.Bodies.size(); ++b) {
    const linkage::TPlanBody& body = plan.Bodies[b];
    const linkage::TStyle& style = body.Style;
    std::vector<TXY> points;
    // A curved slot's centre is a point of construction, off the metal.
    for (const int p : body.Points) {
      bool centre = false;
      for (const int slot : body.Slots)
        centre = centre || (plan.Slots[static_cast<std::size_t>(slot)].Curved &&
                            plan.Slots[static_cast<std::size_t>(slot)].Centre == p);
      if (!centre || style.Kind == linkage::TStyleKind::Wheel) points.push_back(at[static_cast<std::size_t>(p)]);
    }
    switch (style.Kind) {
      case linkage::TStyleKind::Hidden:
        continue;
      case linkage::TStyleKind::Wheel: {
        s.WheelCentres.push_back(origin(b));
        s.WheelRadii.push_back(sizes.Radius(style, D.WheelRadius));
        s.SpokeCount = style.Spokes > 0 ? style.Spokes : shape::kDefaultSpokes;
        // The wheel's cranks: from the axle to each pin.
        for (const TXY& p : points)
          if (Distance(p, origin(b)) > 0) s.Rods.push_back({origin(b), p});
        continue;
      }
      case linkage::TStyleKind::Cylinder:
      case linkage::TStyleKind::ValveChest:
        if (points.size() >= 2) {
          const double r = sizes.Radius(style, style.Kind == linkage::TStyleKind::Cylinder ? sizes.CylinderRadius
                                                                                          : sizes.ChestRadius);
          s.Boxes.push_back({std::min(points[0].X, points[1].X), std::min(points[0].Y, points[1].Y) - r,
                             std::max(points[0].X, points[1].X), std::max(points[0].Y, points[1].Y) + r});
          continue;
        }
        break;
      default:
        break;
    }
    if (body.Mobility == linkage::TMobility::Pivoted) {
      // A body turning about a pivot: an arm from the pivot to each point.
      s.FixedPivots.push_back(body.Pivot);
      for (const TXY& p : points)
        if (Distance(p, body.Pivot) > 0) s.Rods.push_back({body.Pivot, p});
    } else {
      for (std::size_t i = 1; i < points.size(); ++i) s.Rods.push_back({points[i - 1], points[i]});
    }
  }
  for (const auto& [drawn, style] : plan.Drawn)
    for (std::size_t i = 1; i < drawn.size(); ++i)
      s.Rods.push_back({at[static_cast<std::size_t>(drawn[i - 1])], at[static_cast<std::size_t>(drawn[i])]});
  for (const linkage::TPlanSlot& slot : plan.Slots) {
    if (slot.Curved) {
      const TXY centre = at[static_cast<std::size_t>(slot.Centre)];
      const TXY middle = slot.Middle >= 0 ? at[static_cast<std::size_t>(slot.Middle)] : origin(static_cast<std::size_t>(slot.Body));
      const double towards = DirectionDeg(centre, middle);
      s.Slots.push_back({centre, slot.Radius, towards - slot.HalfAngleDeg, towards + slot.HalfAngleDeg});
    } else {
      s.Rods.push_back({at[static_cast<std::size_t>(slot.From)], at[static_cast<std::size_t>(slot.To)], true});
    }
  }
  // The pins, each joint's first point, and the guides of the points that
  // slide on a line (dashed, across the place they are at).
  for (const linkage::TJointDef& joint : file.Joints) {
    const int p = joint.Kind == linkage::TJointKind::SameTurn ? -1 : plan.FindPoint(joint.A);
    if (p >= 0) s.Pins.push_back(at[static_cast<std::size_t>(p)]);
  }
  const double guide = 0.06 * plan.Size;
  auto addGuide = [&](const TXY& P, const TXY& Dir) {
    s.Rods.push_back({{P.X - guide * Dir.X, P.Y - guide * Dir.Y}, {P.X + guide * Dir.X, P.Y + guide * Dir.Y}, true});
  };
  for (const linkage::TPlanBody& body : plan.Bodies)
    if (body.Slides && body.SlidePoint >= 0) addGuide(at[static_cast<std::size_t>(body.SlidePoint)], body.LineDir);
  for (const linkage::TEquation& e : plan.Equations)
    if (e.Kind == linkage::TEquationKind::Line) addGuide(at[static_cast<std::size_t>(e.P)], e.Dir);

  // Where each parameter is shown.
  const double offset = 0.03 * plan.Size;
  auto place = [&](std::size_t Parameter) -> TDimension {
    const std::string& name = file.Parameters[Parameter].Name;
    const double value = D.Values[Parameter];
    const double tolerance = 1e-9 * std::max(1.0, std::fabs(value));
    for (std::size_t b = 0; b < file.Bodies.size(); ++b) {
      const linkage::TBodyDef& def = file.Bodies[b];
      const linkage::TPlanBody& body = plan.Bodies[b];
      if (body.Style.Kind == linkage::TStyleKind::Wheel && Mentions(def.Style.Radius, name))
        return Length(origin(b), Along(origin(b), 120, body.Style.Radius), 0);
      for (std::size_t i = 0; i < def.Points.size(); ++i) {
        if (!Mentions(def.Points[i].At.X, name) && !Mentions(def.Points[i].At.Y, name)) continue;
        const auto& local = plan.Points[static_cast<std::size_t>(body.Points[i])].Local;
        const TXY world = at[static_cast<std::size_t>(body.Points[i])];
        if (std::fabs(std::hypot(local.X, local.Y) - value) <= tolerance && value > 0)
          return Length(origin(b), world, offset);
        for (std::size_t k = 0; k < def.Points.size(); ++k) {
          const auto& other = plan.Points[static_cast<std::size_t>(body.Points[k])].Local;
          if (k != i && value > 0 && std::fabs(std::hypot(local.X - other.X, local.Y - other.Y) - value) <= tolerance)
            return Length(at[static_cast<std::size_t>(body.Points[k])], world, offset);
        }
        return Point(world);
      }
      if (def.Mobility == linkage::TMobility::Pivoted && (Mentions(def.Pivot.X, name) || Mentions(def.Pivot.Y, name)))
        return Point(body.Pivot);
      if (Mentions(def.Style.Radius, name) || Mentions(def.Style.Width, name)) {
        for (const int p : body.Points) return Point(at[static_cast<std::size_t>(p)]);
        return Point(origin(b));
      }
    }
    for (const linkage::TJointDef& joint : file.Joints)
      if (Mentions(joint.Through.X, name) || Mentions(joint.Through.Y, name) || Mentions(joint.Angle, name)) {
        const int p = plan.FindPoint(joint.A);
        if (p >= 0) return Point(at[static_cast<std::size_t>(p)]);
      }
    if (plan.ValvePoint >= 0 && (Mentions(file.Lap, name) || Mentions(file.ExhaustLap, name)))
      return Point(at[static_cast<std::size_t>(plan.ValvePoint)]);
    if (plan.PistonPoint >= 0 && (Mentions(file.Bore, name) || Mentions(file.ClearancePct, name)))
      return Point(at[static_cast<std::size_t>(plan.PistonPoint)]);
    if (plan.ReverserBody >= 0 &&
        (Mentions(file.ReverserAngle, name) || Mentions(file.ReverserMin, name) || Mentions(file.ReverserMax, name)))
      return Point(plan.Bodies[static_cast<std::size_t>(plan.ReverserBody)].Pivot);
    return Point({0, 0});
  };
  const std::vector<TFieldText> texts = DesignFieldTexts(D, Figures);
  for (std::size_t i = 0; i < texts.size() && i < file.Parameters.size(); ++i) {
    TDimension d = place(i);
    d.Key = texts[i].Key;
    d.Value = texts[i].Value;
    out.Dimensions.push_back(d);
  }
  Extent(out);
  return out;
}

}  // namespace

TDesignDrawing DesignDrawing(const TDesign& D, TFigures Figures) {
  if (D.Linkage) return LinkageDrawing(D, Figures);
  const auto motion = MakeMotion(TKinematics::Exact, D);
  TJoints j;
  motion->Pose(0, 0, j);

  TDesignDrawing out;
  TSkeleton& s = out.Skeleton;
  const TXY axle{0, 0};
  const TXY pivot{D.LinkPivot.X, D.LinkPivot.Y};
  const TXY shaft{D.LiftingShaft.X, D.LiftingShaft.Y};
  const double r = D.CrankRadius, rr = D.ReturnCrankRadius;

  // The arms of the reversing shaft at a position.
  auto liftingArmEnd = [&](double Position) {
    return Along(shaft, 180 + D.ArmOffset + D.ShaftAngle(Position), D.LiftingArm);
  };
  const TXY reverseArmEnd = Along(shaft, 90 + D.ArmOffset + D.ShaftAngle(0), D.ReverseArm);

  // The skeleton: the coupled wheels and their rods, the main drive, the
  // link and its rods, the reversing shaft and the combination lever.
  for (int w = 0; w < 3; ++w) s.WheelCentres.push_back({-w * D.AxleSpacing, 0});
  s.WheelRadius = D.WheelRadius;
  s.TyreRadius = D.TyreRadius();
  s.SpokeCount = D.SpokeCount;
  const TXY rearPin{j.CrankPin.X - 2 * D.AxleSpacing, j.CrankPin.Y};
  s.Rods = {
      {rearPin, j.CrankPin},
      {j.CrankPin, j.Crosshead},
      {j.Crosshead, j.CrossheadArmFoot},
      {j.CrossheadArmFoot, j.LeverFoot},
      {j.ReturnCrankPin, j.LinkFoot},
      {pivot, j.LinkFoot},
      {j.RadiusRodPin, j.TailEnd},
      {shaft, j.LiftingArmEnd},
      {shaft, reverseArmEnd},
      {j.LiftingArmEnd, j.TailEnd},
      {j.LeverTop, j.LeverFoot},
      {axle, j.ReturnCrankPin},
      {shaft, liftingArmEnd(D.ReverserMin), true},
      {shaft, liftingArmEnd(D.ReverserMax), true},
  };
  s.Pins = {j.CrankPin,   j.Crosshead,    j.CrossheadArmFoot, j.ReturnCrankPin, j.LinkFoot,
            j.DieBlock,   j.RadiusRodPin, j.TailEnd,          j.LiftingArmEnd,  reverseArmEnd,
            j.LeverTop,   j.LeverFoot,    rearPin,            {rearPin.X + D.AxleSpacing, rearPin.Y}};
  s.FixedPivots = {s.WheelCentres[0], s.WheelCentres[1], s.WheelCentres[2], pivot, shaft};
  s.SlotCentre = j.ArcCentre;
  s.SlotRadius = D.SlotRadius;
  const double toPivot = DirectionDeg(j.ArcCentre, pivot);
  s.SlotFromDeg = toPivot - D.SlotHalfAngle;
  s.SlotToDeg = toPivot + D.SlotHalfAngle;
  // The cylinder: one stroke long from half a stroke (one crank radius)
  // past the crosshead's front dead centre (r + main rod); the valve chest
  // as the window draws it.
  const double cylinder = 2 * r + D.MainRod, chest = 2.5 * r + D.MainRod;
  s.Boxes = {{cylinder, -D.CylinderRadius, cylinder + 2 * r, D.CylinderRadius},
             {chest, D.ValveAxisY - D.ValveCylinderRadius, chest + 2 * rr, D.ValveAxisY + D.ValveCylinderRadius}};
  s.ValveAxisY = D.ValveAxisY;
  // Beyond each end of the slot, the furthest the die block goes past it
  // over the positions the assembly check solves.
  {
    const auto overruns = SlotOverruns(TKinematics::Exact, D, AssemblyCheckPositions(D));
    for (const int side : {1, -1}) {
      const TSlotOverrun* worst = nullptr;
      for (const TSlotOverrun& o : overruns) {
        const double reach = side > 0 ? o.HighDeg : -o.LowDeg;
        if (reach > D.SlotHalfAngle && (!worst || reach > (side > 0 ? worst->HighDeg : -worst->LowDeg))) worst = &o;
      }
      if (!worst) continue;
      const double reach = side > 0 ? worst->HighDeg : worst->LowDeg;
      char label[96];
      std::snprintf(label, sizeof label, "die block to %.2f° (slot ±%g°) at %.10g", reach, D.SlotHalfAngle,
                    worst->Position + 0.0);
      s.SlotOverruns.push_back({toPivot + side * D.SlotHalfAngle, toPivot + reach, label});
    }
  }

  // Where each field is shown, by key.
  const double tyre = D.TyreRadius();
  const TXY rearAxle = s.WheelCentres[2], middleAxle = s.WheelCentres[1];
  const double cylinderEnd = cylinder + 2 * r;
  const double liftingDeg = 180 + D.ArmOffset + D.ShaftAngle(0);
  const std::map<std::string, std::function<TDimension()>> place = {
      {"wheel_radius", [&] { return Length(rearAxle, Along(rearAxle, 120, D.WheelRadius), 0); }},
      {"spoke_count", [&] { return Point(Along(middleAxle, 240, 0.6 * D.WheelRadius)); }},
      {"axle_spacing", [&] { return Length(rearAxle, middleAxle, -(tyre + 120)); }},
      {"crank_radius", [&] { return Length(axle, j.CrankPin, 0.45 * D.WheelRadius); }},
      {"main_rod", [&] { return Length(j.CrankPin, j.Crosshead, -(tyre + 120)); }},
      {"cylinder_radius",
       [&] { return Length({cylinderEnd + 120, 0}, {cylinderEnd + 120, -D.CylinderRadius}, 0); }},
      {"return_crank_radius", [&] { return Length(axle, j.ReturnCrankPin, 0); }},
      {"return_crank_angle", [&] { return Angle(axle, 0.7 * D.WheelRadius, 0, D.ReturnCrankAngle); }},
      {"eccentric_rod", [&] { return Length(j.ReturnCrankPin, j.LinkFoot, -150); }},
      {"link_pivot", [&] { return Point(pivot); }},
      {"link_arm", [&] { return Length(pivot, j.LinkFoot, 120); }},
      {"slot_radius", [&] { return Length(j.ArcCentre, pivot, -250); }},
      {"slot_half_angle",
       [&] { return Angle(j.ArcCentre, D.SlotRadius + 150, toPivot, toPivot + D.SlotHalfAngle); }},
      {"radius_rod", [&] { return Length(j.RadiusRodPin, j.DieBlock, 130); }},
      {"radius_rod_tail", [&] { return Length(j.DieBlock, j.TailEnd, 130); }},
      {"lifting_shaft", [&] { return Point(shaft); }},
      {"lifting_arm", [&] { return Length(shaft, j.LiftingArmEnd, 90); }},
      {"reverse_arm", [&] { return Length(shaft, reverseArmEnd, 90); }},
      {"hanger", [&] { return Length(j.LiftingArmEnd, j.TailEnd, 110); }},
      {"arm_offset", [&] { return Angle(shaft, 0.55 * D.LiftingArm, liftingDeg - D.ArmOffset, liftingDeg); }},
      {"shaft_turn",
       [&] { return Angle(shaft, 0.8 * D.LiftingArm, liftingDeg, liftingDeg + D.ShaftAngle(D.ReverserMin)); }},
      {"shaft_turn_max",
       [&] { return Angle(shaft, 0.8 * D.LiftingArm, liftingDeg, liftingDeg + D.ShaftAngle(D.ReverserMax)); }},
      {"reverser_min", [&] { return Point(liftingArmEnd(D.ReverserMin)); }},
      {"reverser_max", [&] { return Point(liftingArmEnd(D.ReverserMax)); }},
      {"valve_axis_y", [&] { return Length({cylinderEnd + 280, 0}, {cylinderEnd + 280, D.ValveAxisY}, 0); }},
      {"lever_upper_arm", [&] { return Length(j.LeverTop, j.RadiusRodPin, -70); }},
      {"lever", [&] { return Length(j.LeverTop, j.LeverFoot, 130); }},
      {"union_link", [&] { return Length(j.CrossheadArmFoot, j.LeverFoot, -140); }},
      {"crosshead_arm", [&] { return Length(j.Crosshead, j.CrossheadArmFoot, 90); }},
      {"valve_cylinder_radius",
       [&] {
         return Length({chest + 2 * rr + 60, D.ValveAxisY}, {chest + 2 * rr + 60, D.ValveAxisY + D.ValveCylinderRadius}, 0);
       }},
      {"cylinder_bore", [&] { return Point({cylinder + 0.3 * 2 * r, 0.5 * D.CylinderRadius}); }},
      {"clearance_pct", [&] { return Point({cylinder + 0.7 * 2 * r, -0.5 * D.CylinderRadius}); }},
      {"lap", [&] { return Point({chest + 0.3 * 2 * rr, D.ValveAxisY + 0.5 * D.ValveCylinderRadius}); }},
      {"exhaust_lap", [&] { return Point({chest + 0.7 * 2 * rr, D.ValveAxisY - 0.5 * D.ValveCylinderRadius}); }},
      {"valve_spindle_change", [&] { return Point({0.5 * (j.LeverTop.X + chest), D.ValveAxisY}); }},
  };
  for (const TFieldText& field : DesignFieldTexts(D, Figures)) {
    const auto it = place.find(field.Key);
    // A field with no place of its own yet still gets its label, on a
    // leader to the driving axle.
    TDimension d = it != place.end() ? it->second() : Point(axle);
    d.Key = field.Key;
    d.Value = field.Value;
    out.Dimensions.push_back(d);
  }

  Extent(out);
  return out;
}

}  // namespace gear

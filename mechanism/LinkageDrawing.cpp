// Building the drawing of a linkage from its plan, and drawing a pose.
#include "LinkageDrawing.h"

#include <GL/gl.h>

#include <cmath>

#include "Angles.h"
#include "Stange.h"
#include "Style.h"

namespace {

using linkage::TPlan;
using linkage::TStyleKind;
using linkage::TXY;

// Depths of the built-in gear's drawing (smaller in front).
constexpr float kMainDriveZ = -0.03f;
constexpr float kValveGearZ = -0.2f;
constexpr float kCrossheadZ = 0;
constexpr float kBracketZ = 0.05f;

// S counts in lengths of Dir, so it is a distance only when Dir has length 1; a negative S goes
// backwards.
TXY Along(const TXY& P, const TXY& Dir, double S) { return {P.X + Dir.X * S, P.Y + Dir.Y * S}; }

/// Translates to From at depth Z and turns +x towards To; the length between.
float Towards(const TXY& From, const TXY& To, float Z) {
  // The rotation is issued after the translation, so it acts first and turns the part about From.
  // From (0, 0) to (0, 5) turns by 90 degrees and returns 5; coinciding points give no turn and
  // length 0.
  const double dx = To.X - From.X, dy = To.Y - From.Y;
  glTranslatef(static_cast<float>(From.X), static_cast<float>(From.Y), Z);
  glRotatef(static_cast<float>(gear::Degrees(std::atan2(dy, dx))), 0, 0, 1);
  return static_cast<float>(std::hypot(dx, dy));
}

/// A style's width (radius) as Sizes draws it, else Default.
float Width(const shape::TSizes& Sizes, const linkage::TStyle& Style, double Default) {
  return static_cast<float>(Sizes.Width(Style, Default));
}
float Radius(const shape::TSizes& Sizes, const linkage::TStyle& Style, double Default) {
  return static_cast<float>(Sizes.Radius(Style, Default));
}

}  // namespace

TLinkageDrawing::TLinkageDrawing(std::shared_ptr<const linkage::TPlan> Plan, const shape::TCases& Cases,
                                 const shape::TSizes& Sizes)
    : FPlan(std::move(Plan)), FCases(Cases), FSizes(Sizes) {
  // Read through the member: the parameter Plan has been moved from and is null by now.
  const TPlan& plan = *FPlan;
  // Wheels first, behind the rods on their pins.
  for (std::size_t b = 0; b < plan.Bodies.size(); ++b)
    if (plan.Bodies[b].Style.Kind == TStyleKind::Wheel) AddBody(static_cast<int>(b));
  for (std::size_t d = 0; d < plan.Drawn.size(); ++d) {
    const auto& drawn = plan.Drawn[d];
    // Adding 1 to k rather than taking 1 from size() keeps an empty list from wrapping round; a
    // list of one point gives no bar either.
    for (std::size_t k = 0; k + 1 < drawn.first.size(); ++k)
      AddBar(-1 - static_cast<int>(d), drawn.first[k], drawn.first[k + 1],
             Width(FSizes, drawn.second, FSizes.MainDriveWidth), style::kRod, kMainDriveZ);
  }
  for (std::size_t b = 0; b < plan.Bodies.size(); ++b)
    if (plan.Bodies[b].Style.Kind != TStyleKind::Wheel) AddBody(static_cast<int>(b));
  FBearingMesh.Color1 = style::kCylinderBody.Far;
  FBearingMesh.Color2 = style::kCylinderBody.Near;
  // Must come after every item is made, since a body counts as drawn only if some item carries its
  // index.
  NameParts();
}

TLinkageDrawing::~TLinkageDrawing() = default;

// Stores point indices and no length: Draw measures the bar anew from each pose.
void TLinkageDrawing::AddBar(int Body, int A, int B, float Width, const TRGBColor& Colour, float Z) {
  TItem item;
  item.Kind = TKind::Bar;
  item.Body = Body;
  item.A = A;
  item.B = B;
  item.Width = Width;
  item.Colour = Colour;
  item.Z = Z;
  FItems.push_back(item);
}

// Turns one body into items for Draw and Place, which both read the same list. A body that adds
// none here, such as a hidden one, gets no part and no name.
void TLinkageDrawing::AddBody(int B) {
  const TPlan& plan = *FPlan;
  const linkage::TPlanBody& body = plan.Bodies[B];
  const std::vector<int>& points = body.Points;
  TItem item;
  item.Body = B;
  switch (body.Style.Kind) {
    case TStyleKind::Wheel: {
      const float radius = Radius(FSizes, body.Style, static_cast<float>(plan.WheelRadius));
      const int spokes = body.Style.Spokes > 0 ? body.Style.Spokes : shape::kDefaultSpokes;
      // Wheels alike share one display list.
      for (std::size_t w = 0; w < FWheels.size(); ++w)
        if (FWheels[w]->GetRadius() == radius && FWheelSpokes[w] == spokes) item.Wheel = static_cast<int>(w);
      // The radius and spoke count are compared exactly. FWheels and FWheelSpokes grow together,
      // so one index serves both. The wheel is built at 0, 0 because Draw moves it to the body's
      // placement first.
      if (item.Wheel < 0) {
        FWheels.emplace_back(new TTreibRad(radius, 0, 0, spokes));
        FWheelSpokes.push_back(spokes);
        item.Wheel = static_cast<int>(FWheels.size()) - 1;
      }
      item.Kind = TKind::Wheel;
      FItems.push_back(item);
      break;
    }
    case TStyleKind::Rod: {
      const shape::TRodRole role = shape::RodRole(plan, B);
      const float width = Width(FSizes, body.Style, FSizes.RodWidth);
      const TRGBColor& colour = role.Eccentric ? style::kEccentricRod : style::kRod;
      // A rod with points p0, p1, p2 becomes two bars, p0 to p1 and p1 to p2, unlike a lever,
      // whose bars all start at its first point.
      for (std::size_t k = 0; k + 1 < points.size(); ++k)
        AddBar(B, points[k], points[k + 1], width, colour, role.MainDrive ? kMainDriveZ : kValveGearZ);
      break;
    }
    case TStyleKind::Lever:
      for (std::size_t k = 1; k < points.size(); ++k)
        AddBar(B, points[0], points[k], Width(FSizes, body.Style, FSizes.LinkArmWidth), style::kRod,
               kValveGearZ);
      break;
    case TStyleKind::SlottedLink: {
      // The arms first: at one depth what is drawn first stays in front, and
      // the built-in link's arm lies over its slot.
      for (std::size_t k = 1; k < points.size(); ++k) {
        if (shape::LinkArm(plan, body, points[k]))
          AddBar(B, points[0], points[k], Width(FSizes, body.Style, FSizes.LinkArmWidth), style::kLink,
                 kValveGearZ);
      }
      // Each slot gets its own copy of item, so a link with two slots yields two items of the same
      // body, and both count towards one part.
      for (const int s : body.Slots) {
        const linkage::TPlanSlot& slot = plan.Slots[s];
        TItem cut = item;
        cut.Slot = s;
        cut.Z = kValveGearZ;
        cut.Kind = slot.Curved ? TKind::CurvedSlot : TKind::StraightSlot;
        // A curved slot is placed by its centre of curvature and turned towards its middle; a
        // straight one runs between its two ends. Slot.Middle may be negative, which Draw answers
        // with the body's origin.
        cut.A = slot.Curved ? slot.Centre : slot.From;
        cut.B = slot.Curved ? slot.Middle : slot.To;
        FItems.push_back(cut);
      }
      break;
    }
    case TStyleKind::Crosshead:
    case TStyleKind::Valve: {
      const bool valve = body.Style.Kind == TStyleKind::Valve;
      const int from = shape::RolePoint(plan, B);
      // Without a point for its role the body adds no item at all, not even its block or arms.
      if (from < 0) break;
      const float z = valve ? kValveGearZ : kCrossheadZ;
      if (!valve) {
        TItem block = item;
        block.Kind = TKind::Block;
        block.A = from;
        block.Z = kCrossheadZ;
        FItems.push_back(block);
      }
      // The rod from the point forward to the case, when it drives one: a
      // piston rod or a valve spindle, reaching to the case's near end while
      // the piston (valve) is at mid travel.
      const bool drives = from == (valve ? plan.ValvePoint : plan.PistonPoint);
      const int caseBody = valve ? FCases.Chest : FCases.Cylinder;
      if (drives && caseBody >= 0) {
        const int back = plan.FindPoint(plan.Bodies[caseBody].Name + ".back");
        const int front = plan.FindPoint(plan.Bodies[caseBody].Name + ".front");
        const double offset = valve ? FCases.ValveOffset : FCases.PistonOffset;
        double half = 0;
        if (back >= 0 && front >= 0)
          half = std::hypot(plan.Points[front].Local.X - plan.Points[back].Local.X,
                            plan.Points[front].Local.Y - plan.Points[back].Local.Y) / 2;
        // The offset runs from the point to the piston, so taking off half the case leaves the
        // distance to the near end. An offset of -1500 with a case 800 long gives 1500 - 400 =
        // 1100, stored as -1100 so that the rod points backwards. Without both end points half
        // stays 0 and the rod reaches the piston's place itself.
        const double length = std::fabs(offset) - half;
        // When the point lies within half a case length of the piston, there is nothing to draw
        // outside the case.
        if (length > 0) {
          TItem rod = item;
          rod.Kind = valve ? TKind::ValveSpindle : TKind::PistonRod;
          rod.A = from;
          rod.Length = static_cast<float>(offset < 0 ? -length : length);
          rod.Width = valve ? FSizes.RodWidth : FSizes.MainDriveWidth;
          rod.Colour = style::kRod;
          rod.Z = z;
          FItems.push_back(rod);
        }
      }
      for (const int p : points)
        if (p != from) AddBar(B, from, p, Width(FSizes, body.Style, FSizes.RodWidth), style::kRod, z);
      break;
    }
    case TStyleKind::Cylinder:
    case TStyleKind::ValveChest: {
      const bool valve = body.Style.Kind == TStyleKind::ValveChest;
      const int back = plan.FindPoint(body.Name + ".back");
      const int front = plan.FindPoint(body.Name + ".front");
      // Both ends are needed to measure and place the case; without them the body adds no item.
      if (back < 0 || front < 0) break;
      TCaseDrawing drawing;
      drawing.Back = back;
      drawing.Front = front;
      drawing.Valve = valve;
      // Local coordinates do not depend on a pose, so the length can be fixed here and the case
      // built once.
      const TXY a = plan.Points[back].Local, b = plan.Points[front].Local;
      const float length = static_cast<float>(std::hypot(b.X - a.X, b.Y - a.Y));
      const float radius =
          Radius(FSizes, body.Style, static_cast<float>(valve ? FSizes.ChestRadius : FSizes.CylinderRadius));
      drawing.Case.reset(new TKolben(length, radius));
      FCaseDrawings.push_back(std::move(drawing));
      item.Kind = TKind::Case;
      item.Width = radius;
      // The index is taken after the push, so it names the case just added.
      item.Case = static_cast<int>(FCaseDrawings.size()) - 1;
      // A second case of a kind is drawn empty: the roles move one piston
      // and one valve.
      if ((valve ? FCases.Chest : FCases.Cylinder) != B) item.Case = -1 - item.Case;
      FItems.push_back(item);
      break;
    }
    case TStyleKind::Bracket:
      for (const int p : points) {
        TItem bearing = item;
        bearing.Kind = TKind::Bearing;
        bearing.A = p;
        bearing.Z = kBracketZ;
        FItems.push_back(bearing);
      }
      break;
    case TStyleKind::Hidden:
      break;
  }
}

// Moves from the driving point along its line by the fixed offset. The role's point must exist in
// the plan, as it is used as an index unchecked; Draw asks only for a case that holds the moving
// piston or valve.
TXY TLinkageDrawing::Piston(const linkage::TPose& Pose, bool Valve) const {
  const TPlan& plan = *FPlan;
  return Valve ? Along(Pose.Points[plan.ValvePoint], plan.ValveLine, FCases.ValveOffset)
               : Along(Pose.Points[plan.PistonPoint], plan.PistonLine, FCases.PistonOffset);
}

void TLinkageDrawing::Draw(const linkage::TPose& Pose) {
  const TPlan& plan = *FPlan;
  // The items index straight into the pose, so its sizes must match the plan's before any item is
  // read.
  if (Pose.Points.size() != plan.Points.size() || Pose.Bodies.size() != plan.Bodies.size()) return;
  const auto& P = Pose.Points;
  for (const TItem& item : FItems) {
    switch (item.Kind) {
      case TKind::Wheel: {
        const linkage::TPlacement& at = Pose.Bodies[item.Body];
        glTranslatef(static_cast<float>(at.X), static_cast<float>(at.Y), 0);
        FWheels[item.Wheel]->Draw(static_cast<float>(at.AngleDeg));
        break;
      }
      case TKind::Bar: {
        const float length = Towards(P[item.A], P[item.B], item.Z);
        TStange::DrawBar(item.Width, length, item.Colour, FBarMesh);
        break;
      }
      case TKind::CurvedSlot: {
        const linkage::TPlanSlot& slot = plan.Slots[item.Slot];
        const linkage::TPlacement& at = Pose.Bodies[item.Body];
        // Only the direction from the centre to this point matters; it sets the arc's zero angle.
        const TXY middle = item.B >= 0 ? P[item.B] : TXY{at.X, at.Y};
        Towards(P[item.A], middle, item.Z);
        const float r = static_cast<float>(slot.Radius), half = static_cast<float>(slot.HalfAngleDeg);
        // The arc is laid out evenly about +x, which now points at the slot's middle. A radius of
        // 1000 and a band of 60 give rails from 970 to 1030.
        FSlotMesh.SlottedArc(r - FSizes.SlotBand / 2, r + FSizes.SlotBand / 2, -half, half);
        break;
      }
      case TKind::StraightSlot: {
        const float length = Towards(P[item.A], P[item.B], item.Z);
        FSlotMesh.SlottedBar(length, FSizes.SlotBand);
        break;
      }
      case TKind::Block: {
        const TXY& at = P[item.A];
        // The step of 1 only gives a direction: it turns the block along the piston line, whatever
        // way its body is turned.
        Towards(at, Along(at, plan.PistonLine, 1), item.Z);
        const float l = static_cast<float>(FSizes.CrossheadHalfLength);
        const float h = static_cast<float>(FSizes.CrossheadHalfHeight);
        glBegin(GL_QUADS);
        // The call reads three floats starting at R, so the colour's components must lie one after
        // another in memory.
        glColor3fv(&style::kPiston.Near.R);
        glVertex3f(-l, -h, 0);
        glVertex3f(l, -h, 0);
        glColor3fv(&style::kPiston.Far.R);
        glVertex3f(l, h, 0);
        glVertex3f(-l, h, 0);
        glEnd();
        break;
      }
      case TKind::PistonRod:
      case TKind::ValveSpindle: {
        const TXY& at = P[item.A];
        const TXY& line = item.Kind == TKind::ValveSpindle ? plan.ValveLine : plan.PistonLine;
        // A negative Length puts the far point behind, so the turn comes out reversed and the
        // length returned is positive again, as the bar needs.
        const float length = Towards(at, Along(at, line, item.Length), item.Z);
        TStange::DrawBar(item.Width, length, item.Colour, FBarMesh);
        break;
      }
      case TKind::Case: {
        const bool moves = item.Case >= 0;
        // Undoes the mark AddBody put on an empty case: -1 gives case 0 and -2 gives case 1.
        const TCaseDrawing& c = FCaseDrawings[static_cast<std::size_t>(moves ? item.Case : -1 - item.Case)];
        const TXY back = P[c.Back], front = P[c.Front];
        const float length = Towards(back, front, 0);
        // The piston's place along the case's axis; a case without one shows
        // it at its back end, out of the way.
        float at = 0;
        if (moves && length > 0) {
          const TXY piston = Piston(Pose, c.Valve);
          // Projects the piston onto the axis, measured from the back end. With the back at (0,
          // 0), the front at (400, 0) and the piston at (150, 20), it is 150 * 400 / 400 = 150;
          // the 20 sideways drops out. The result is not limited to the case's length.
          at = static_cast<float>(((piston.X - back.X) * (front.X - back.X) +
                                   (piston.Y - back.Y) * (front.Y - back.Y)) / length);
        }
        c.Case->Draw(at);
        break;
      }
      case TKind::Bearing: {
        const TXY& at = P[item.A];
        glTranslatef(static_cast<float>(at.X), static_cast<float>(at.Y), item.Z);
        FBearingMesh.Ring(FSizes.BracketHole, FSizes.BracketRadius);
        break;
      }
    }
    // Each item multiplies its own move and turn onto the matrix, so without this reset the next
    // one would be placed relative to the last.
    glLoadIdentity();
  }
}

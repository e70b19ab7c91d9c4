// Where the parts of a linkage's drawing lie in a pose, for their names and
// for the part under the pointer: the pieces read from the drawing's own
// items, so that a name sits on what is drawn.
#include <cmath>

#include "Angles.h"
#include "LinkageDrawing.h"

namespace {

using linkage::TXY;

TXY Lerp(const TXY& A, const TXY& B, double T) { return {A.X + T * (B.X - A.X), A.Y + T * (B.Y - A.Y)}; }
TXY Polar(const TXY& Centre, double Radius, double Deg) {
  const double a = gear::Radians(Deg);
  return {Centre.X + Radius * std::cos(a), Centre.Y + Radius * std::sin(a)};
}

/// Where along a bar a name may point, the middle first.
constexpr double kAlong[] = {0.5, 0.35, 0.65, 0.2, 0.8};
/// Directions about a round part, from below (a wheel's rods lie mostly
/// above its axle) round both ways.
constexpr double kRound[] = {-90, -60, -120, -30, -150, 0, 180, 90};

/// The k-th point of Piece where its name may point (k from 0), on its drawn
/// pixels: along a bar, on a wheel's tyre, a slot's outer rail, a bearing's
/// ring, in a case's upper half. False when the piece has no more.
bool Candidate(const parts::TPiece& Piece, std::size_t K, TXY& Out) {
  if (Piece.Ring) {
    // A slot's band: its outer rail, from the middle of the arc outwards.
    constexpr double kArc[] = {0.5, 0.3, 0.7, 0.15, 0.85};
    if (K >= std::size(kArc)) return false;
    const double deg = Piece.StartDeg + kArc[K] * (Piece.EndDeg - Piece.StartDeg);
    Out = Polar(Piece.A, Piece.Reach - (Piece.Reach - Piece.Inner) / 6, deg);
    return true;
  }
  const bool disc = Piece.A.X == Piece.B.X && Piece.A.Y == Piece.B.Y;
  if (disc) {
    if (K >= std::size(kRound)) return false;
    // Between Inner and the edge: a wheel's tyre, a bearing's ring.
    Out = Polar(Piece.A, 0.5 * (Piece.Inner + Piece.Reach), kRound[K]);
    return true;
  }
  if (K >= std::size(kAlong)) return false;
  Out = Lerp(Piece.A, Piece.B, kAlong[K]);
  return true;
}

}  // namespace

void TLinkageDrawing::NameParts() {
  const linkage::TPlan& plan = *FPlan;
  FBodyPart.assign(plan.Bodies.size(), -1);
  FPartNames.clear();
  for (std::size_t b = 0; b < plan.Bodies.size(); ++b)
    for (const TItem& item : FItems)
      if (item.Body == static_cast<int>(b)) {
        FBodyPart[b] = static_cast<int>(FPartNames.size());
        FPartNames.push_back(plan.Bodies[b].Label.c_str());
        break;
      }
  FDrawnPart = static_cast<int>(FPartNames.size());
  for (const std::string& label : plan.DrawnLabels) FPartNames.push_back(label.c_str());
}

void TLinkageDrawing::Place(const linkage::TPose& Pose, parts::TPartPlaces& Out) const {
  const linkage::TPlan& plan = *FPlan;
  Out.Pieces.clear();
  if (Pose.Points.size() != plan.Points.size() || Pose.Bodies.size() != plan.Bodies.size()) {
    Out.Names.clear();
    Out.Anchors.clear();
    return;
  }
  Out.Names.assign(FPartNames.begin(), FPartNames.end());
  Out.Anchors.assign(FPartNames.size(), TXY{});
  const auto& P = Pose.Points;
  for (const TItem& item : FItems) {
    parts::TPiece piece;
    piece.Part = item.Body >= 0 ? FBodyPart[static_cast<std::size_t>(item.Body)] : FDrawnPart - 1 - item.Body;
    switch (item.Kind) {
      case TKind::Wheel: {
        const linkage::TPlacement& at = Pose.Bodies[static_cast<std::size_t>(item.Body)];
        piece.A = piece.B = {at.X, at.Y};
        piece.Inner = FWheels[static_cast<std::size_t>(item.Wheel)]->GetRadius();
        piece.Reach = piece.Inner * shape::kTyreOverRim;
        break;
      }
      case TKind::Bar:
        piece.A = P[item.A];
        piece.B = P[item.B];
        piece.Reach = item.Width / 2.0;
        break;
      case TKind::CurvedSlot: {
        const linkage::TPlanSlot& slot = plan.Slots[static_cast<std::size_t>(item.Slot)];
        const linkage::TPlacement& at = Pose.Bodies[static_cast<std::size_t>(item.Body)];
        const TXY centre = P[item.A], middle = item.B >= 0 ? P[item.B] : TXY{at.X, at.Y};
        const double towards = gear::Degrees(std::atan2(middle.Y - centre.Y, middle.X - centre.X));
        piece.A = piece.B = centre;
        piece.Ring = true;
        piece.Inner = slot.Radius - FSizes.SlotBand / 2;
        piece.Reach = slot.Radius + FSizes.SlotBand / 2;
        piece.StartDeg = towards - slot.HalfAngleDeg;
        piece.EndDeg = towards + slot.HalfAngleDeg;
        break;
      }
      case TKind::StraightSlot: {
        // Along one rail: the slot's middle third is open.
        const TXY a = P[item.A], b = P[item.B];
        const double l = std::hypot(b.X - a.X, b.Y - a.Y), off = l > 0 ? FSizes.SlotBand / 3 / l : 0;
        const TXY normal{-(b.Y - a.Y) * off, (b.X - a.X) * off};
        piece.A = {a.X + normal.X, a.Y + normal.Y};
        piece.B = {b.X + normal.X, b.Y + normal.Y};
        piece.Reach = FSizes.SlotBand / 6;
        break;
      }
      case TKind::Block: {
        const TXY& at = P[item.A];
        const double l = FSizes.CrossheadHalfLength;
        piece.A = {at.X - plan.PistonLine.X * l, at.Y - plan.PistonLine.Y * l};
        piece.B = {at.X + plan.PistonLine.X * l, at.Y + plan.PistonLine.Y * l};
        piece.Reach = FSizes.CrossheadHalfHeight;
        break;
      }
      case TKind::PistonRod:
      case TKind::ValveSpindle: {
        const TXY& at = P[item.A];
        const TXY& line = item.Kind == TKind::ValveSpindle ? plan.ValveLine : plan.PistonLine;
        piece.A = at;
        piece.B = {at.X + line.X * item.Length, at.Y + line.Y * item.Length};
        piece.Reach = item.Width / 2.0;
        break;
      }
      case TKind::Case: {
        const TCaseDrawing& c = FCaseDrawings[static_cast<std::size_t>(item.Case >= 0 ? item.Case : -1 - item.Case)];
        piece.A = P[c.Back];
        piece.B = P[c.Front];
        piece.Reach = item.Width;
        break;
      }
      case TKind::Bearing:
        piece.A = piece.B = P[item.A];
        piece.Inner = FSizes.BracketHole;
        piece.Reach = FSizes.BracketRadius;
        break;
    }
    if (piece.Part >= 0) Out.Pieces.push_back(piece);
  }
  // Each anchor: the first point of the part's pieces where the part is the
  // one under it; else its first piece's first point.
  for (std::size_t part = 0; part < Out.Names.size(); ++part) {
    bool first = true, clear = false;
    for (const parts::TPiece& piece : Out.Pieces) {
      if (piece.Part != static_cast<int>(part)) continue;
      TXY at;
      for (std::size_t k = 0; !clear && Candidate(piece, k, at); ++k) {
        if (first) Out.Anchors[part] = at, first = false;
        if (parts::PartAt(Out, at.X, at.Y) == static_cast<int>(part)) {
          Out.Anchors[part] = at;
          clear = true;
        }
      }
      if (clear) break;
    }
  }
}

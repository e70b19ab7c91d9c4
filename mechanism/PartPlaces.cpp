// The table of the parts' names and their places in a pose.
#include "PartPlaces.h"

#include <cmath>

#include "Angles.h"
#include "ApproximateGear.h"

namespace parts {

namespace {

using gear::kPi;

gear::TXY Mid(const gear::TXY& A, const gear::TXY& B) { return {0.5 * (A.X + B.X), 0.5 * (A.Y + B.Y)}; }
gear::TXY Plus(const gear::TXY& A, double X, double Y) { return {A.X + X, A.Y + Y}; }

/// Distance from P to the segment AB.
double ToSegment(const gear::TXY& P, const gear::TXY& A, const gear::TXY& B) {
  const double dx = B.X - A.X, dy = B.Y - A.Y, len2 = dx * dx + dy * dy;
  double t = len2 > 0 ? ((P.X - A.X) * dx + (P.Y - A.Y) * dy) / len2 : 0;
  t = t < 0 ? 0 : (t > 1 ? 1 : t);
  return std::hypot(P.X - (A.X + t * dx), P.Y - (A.Y + t * dy));
}

/// Whether Deg lies in [Start, End], taken modulo 360.
bool WithinArc(double Deg, double Start, double End) {
  const double d = std::fmod(std::fmod(Deg - Start, 360.0) + 360.0, 360.0);
  return d <= End - Start;
}

}  // namespace

const std::array<TPartName, kPartCount>& PartNames() {
  static const std::array<TPartName, kPartCount> names = {{
      {"driving wheel", "turns with the crank; drawn at all three axles"},
      {"crank", "turns with the driving wheel; the main rod drives it"},
      {"coupling rods", "join the three crank pins, so all wheels drive"},
      {"main rod", "takes the crosshead's push and pull to the crank"},
      {"crosshead", "slides along the cylinder's axis with the piston"},
      {"piston rod", "joins the piston to the crosshead"},
      {"cylinder", "steam pushes the piston in it, at each end in turn"},
      {"return crank", "on the driving crank pin: drives the eccentric rod"},
      {"eccentric rod", "rocks the expansion link about its pivot"},
      {"expansion link", "rocks about its pivot; its curved slot carries the die block"},
      {"die block", "slides in the link's slot: where it sits sets the valve's travel"},
      {"radius rod", "takes the die block's swing to the combination lever"},
      {"radius rod tail", "the hanger holds it, and with it the die block's place"},
      {"reversing shaft", "turned by the reverser: sets gear and direction"},
      {"lifting arm", "raises or lowers the radius rod through the hanger"},
      {"reverse arm", "the reach rod from the cab turns the shaft by it"},
      {"hanger", "hangs the radius rod's tail from the lifting arm"},
      {"crosshead arm", "hangs from the crosshead and moves with it"},
      {"union link", "joins the crosshead arm to the combination lever"},
      {"combination lever", "adds the crosshead's motion (lap and lead) to the link's"},
      {"valve spindle", "moves the piston valve in its chest"},
      {"valve chest", "the piston valve in it lets steam in and out of the cylinder"},
      {"slot outlines", "marks of the turning: the outer one rocks 18° and back each turn; no part of the gear"},
  }};
  return names;
}

void PlaceParts(const gear::TDesign& D, const shape::TSizes& S, const gear::TJoints& J, double CrankDeg,
                TPartPlaces& Out) {
  Out.Pieces.clear();
  Out.Anchors.assign(kPartCount, gear::TXY{});
  Out.Names.resize(kPartCount);
  for (std::size_t i = 0; i < kPartCount; ++i) Out.Names[i] = PartNames()[i].Name;
  auto bar = [&Out](TPart Part, const gear::TXY& A, const gear::TXY& B, double Reach) {
    TPiece p;
    p.Part = static_cast<int>(Part);
    p.A = A;
    p.B = B;
    p.Reach = Reach;
    Out.Pieces.push_back(p);
  };
  auto ring = [&Out](TPart Part, const gear::TXY& Centre, double Inner, double Outer, double Start, double End) {
    TPiece p;
    p.Part = static_cast<int>(Part);
    p.A = p.B = Centre;
    p.Ring = true;
    p.Inner = Inner;
    p.Reach = Outer;
    p.StartDeg = Start;
    p.EndDeg = End;
    Out.Pieces.push_back(p);
  };
  auto anchor = [&Out](TPart Part, const gear::TXY& At) { Out.Anchors[static_cast<std::size_t>(Part)] = At; };

  // The drawing's own sizes, as the parts are made (mechanism/GearScene).
  const double R = static_cast<float>(D.WheelRadius);
  const double as = static_cast<float>(D.AxleSpacing);
  const double cr = static_cast<float>(D.CrankRadius);
  const double rcr = static_cast<float>(D.ReturnCrankRadius);
  const double mainRod = static_cast<float>(D.MainRod);
  const double mainHalf = S.MainDriveWidth / 2.0, rodHalf = S.RodWidth / 2.0;
  const gear::TXY axle{0, 0};

  for (int k = 0; k < 3; ++k) bar(TPart::DrivingWheel, {-k * as, 0}, {-k * as, 0}, D.TyreRadius());
  anchor(TPart::DrivingWheel, {-as, -0.5 * (R + D.TyreRadius())});  // on the middle wheel's tyre

  bar(TPart::Crank, axle, J.CrankPin, mainHalf);
  anchor(TPart::Crank, Mid(axle, J.CrankPin));

  const gear::TXY middlePin = Plus(J.CrankPin, -as, 0), rearPin = Plus(J.CrankPin, -2 * as, 0);
  bar(TPart::CouplingRods, J.CrankPin, middlePin, mainHalf);
  bar(TPart::CouplingRods, middlePin, rearPin, mainHalf);
  anchor(TPart::CouplingRods, Mid(middlePin, rearPin));

  bar(TPart::MainRod, J.Crosshead, J.CrankPin, mainHalf);
  anchor(TPart::MainRod, Mid(J.Crosshead, J.CrankPin));
  bar(TPart::Crosshead, J.Crosshead, J.Crosshead, S.MainDriveWidth);
  // A joint is drawn as an eye, a ring: the name points at the ring itself.
  anchor(TPart::Crosshead, Plus(J.Crosshead, 0.75 * S.MainDriveWidth, 0));

  // The cylinder's near end is one stroke ahead of the crosshead's front dead centre.
  const double cylinderX = 2 * cr + mainRod;
  const gear::TXY pistonEnd = Plus(J.Crosshead, 2 * cr, 0);
  bar(TPart::PistonRod, J.Crosshead, pistonEnd, mainHalf);
  anchor(TPart::PistonRod, {0.5 * (J.Crosshead.X + std::fmin(pistonEnd.X, cylinderX)), 0});
  bar(TPart::Cylinder, {cylinderX, 0}, {cylinderX + 2 * cr, 0}, D.CylinderRadius);
  anchor(TPart::Cylinder, {cylinderX + 1.5 * cr, 0.5 * D.CylinderRadius});

  bar(TPart::ReturnCrank, axle, J.ReturnCrankPin, rodHalf);
  anchor(TPart::ReturnCrank, Mid(axle, J.ReturnCrankPin));
  bar(TPart::EccentricRod, J.ReturnCrankPin, J.LinkFoot, rodHalf);
  anchor(TPart::EccentricRod, Mid(J.ReturnCrankPin, J.LinkFoot));

  const gear::TXY pivot{D.LinkPivot.X, D.LinkPivot.Y};
  bar(TPart::ExpansionLink, pivot, J.LinkFoot, S.LinkArmWidth / 2.0);
  const double toPivot = std::atan2(pivot.Y - J.ArcCentre.Y, pivot.X - J.ArcCentre.X) * 180 / kPi;
  ring(TPart::ExpansionLink, J.ArcCentre, D.SlotRadius - S.RodWidth, D.SlotRadius + S.RodWidth,
       toPivot - D.SlotHalfAngle, toPivot + D.SlotHalfAngle);
  anchor(TPart::ExpansionLink, Mid(pivot, J.LinkFoot));

  bar(TPart::DieBlock, J.DieBlock, J.DieBlock, S.RodWidth);
  anchor(TPart::DieBlock, J.DieBlock);
  bar(TPart::RadiusRod, J.RadiusRodPin, J.DieBlock, rodHalf);
  anchor(TPart::RadiusRod, Mid(J.RadiusRodPin, J.DieBlock));
  bar(TPart::RadiusRodTail, J.DieBlock, J.TailEnd, rodHalf);
  anchor(TPart::RadiusRodTail, Mid(J.DieBlock, J.TailEnd));

  const gear::TXY shaft{D.LiftingShaft.X, D.LiftingShaft.Y};
  bar(TPart::ReversingShaft, shaft, shaft, S.RodWidth);
  {
    const double l = std::hypot(J.LiftingArmEnd.X - shaft.X, J.LiftingArmEnd.Y - shaft.Y);
    const double k = l > 0 ? 0.75 * S.RodWidth / l : 0;
    anchor(TPart::ReversingShaft, Plus(shaft, k * (J.LiftingArmEnd.X - shaft.X), k * (J.LiftingArmEnd.Y - shaft.Y)));
  }
  bar(TPart::LiftingArm, shaft, J.LiftingArmEnd, rodHalf);
  anchor(TPart::LiftingArm, Mid(shaft, J.LiftingArmEnd));
  // The reverse arm stands a right angle clockwise of the lifting arm
  // (mechanism/HaengeGestaenge).
  const double liftDir = std::atan2(J.LiftingArmEnd.Y - shaft.Y, J.LiftingArmEnd.X - shaft.X) - kPi / 2;
  const gear::TXY reverseEnd{shaft.X + D.ReverseArm * std::cos(liftDir), shaft.Y + D.ReverseArm * std::sin(liftDir)};
  bar(TPart::ReverseArm, shaft, reverseEnd, rodHalf);
  anchor(TPart::ReverseArm, Mid(shaft, reverseEnd));
  bar(TPart::Hanger, J.LiftingArmEnd, J.TailEnd, rodHalf);
  anchor(TPart::Hanger, Mid(J.LiftingArmEnd, J.TailEnd));

  bar(TPart::CrossheadArm, J.Crosshead, J.CrossheadArmFoot, rodHalf);
  anchor(TPart::CrossheadArm, Mid(J.Crosshead, J.CrossheadArmFoot));
  bar(TPart::UnionLink, J.CrossheadArmFoot, J.LeverFoot, rodHalf);
  anchor(TPart::UnionLink, Mid(J.CrossheadArmFoot, J.LeverFoot));
  bar(TPart::CombinationLever, J.LeverFoot, J.LeverTop, rodHalf);
  anchor(TPart::CombinationLever, Mid(J.LeverFoot, J.RadiusRodPin));
  const gear::TXY spindleEnd = Plus(J.LeverTop, 2 * rcr, 0);
  bar(TPart::ValveSpindle, J.LeverTop, spindleEnd, rodHalf);
  anchor(TPart::ValveSpindle, Mid(J.LeverTop, spindleEnd));
  const double chestX = 2.5 * cr + mainRod;
  bar(TPart::ValveChest, {chestX, D.ValveAxisY}, {chestX + 2 * rcr, D.ValveAxisY}, D.ValveCylinderRadius);
  anchor(TPart::ValveChest, {chestX + 1.5 * rcr, D.ValveAxisY + 0.5 * D.ValveCylinderRadius});

  // The slot outlines about the rear wheel, the outer one rocking with the crank.
  const gear::TXY rear{-2 * as, 0};
  const double rock = gear::RockingAngle(static_cast<float>(CrankDeg));
  ring(TPart::SlotOutlines, rear, 1.2 * R, 1.4 * R, 0, 60);
  ring(TPart::SlotOutlines, rear, 1.2 * R, 1.4 * R, 90, 180);
  ring(TPart::SlotOutlines, rear, 1.4 * R, 1.6 * R, rock - 30, rock + 30);
  // On the inner rail of the fixed slot behind the rear wheel.
  anchor(TPart::SlotOutlines, {rear.X + 1.23 * R * std::cos(150 * kPi / 180), 1.23 * R * std::sin(150 * kPi / 180)});
}

int PartAt(const TPartPlaces& Places, double X, double Y) {
  int best = -1;
  double bestWidth = 0;
  const gear::TXY p{X, Y};
  for (const TPiece& piece : Places.Pieces) {
    double width = piece.Reach;
    bool inside = false;
    if (piece.Ring) {
      const double r = std::hypot(X - piece.A.X, Y - piece.A.Y);
      const double deg = std::atan2(Y - piece.A.Y, X - piece.A.X) * 180 / kPi;
      inside = r >= piece.Inner && r <= piece.Reach && WithinArc(deg, piece.StartDeg, piece.EndDeg);
      width = (piece.Reach - piece.Inner) / 2;
    } else {
      inside = ToSegment(p, piece.A, piece.B) <= piece.Reach;
      // A disc at a joint (the die block, the crosshead) lies over the rods
      // that meet there; a wheel, four times a rod's reach and more, under them.
      if (piece.A.X == piece.B.X && piece.A.Y == piece.B.Y) width = piece.Reach / 4;
    }
    if (inside && (best < 0 || width <= bestWidth)) {  // of equals, the one drawn later
      best = piece.Part;
      bestWidth = width;
    }
  }
  return best;
}

}  // namespace parts

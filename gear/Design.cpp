// The built-in design and comparisons of designs.
#include "Design.h"

namespace gear {

bool IsBuiltIn(const TDesign& D) {
  const TDesign& B = BuiltInDesign();
  return D.WheelRadius == B.WheelRadius && D.SpokeCount == B.SpokeCount &&
         D.AxleSpacing == B.AxleSpacing && D.CrankRadius == B.CrankRadius &&
         D.MainRod == B.MainRod && D.CylinderRadius == B.CylinderRadius &&
         D.ReturnCrankRadius == B.ReturnCrankRadius &&
         D.ReturnCrankAngle == B.ReturnCrankAngle && D.EccentricRod == B.EccentricRod &&
         D.LinkPivot.X == B.LinkPivot.X && D.LinkPivot.Y == B.LinkPivot.Y &&
         D.LinkArm == B.LinkArm && D.SlotRadius == B.SlotRadius &&
         D.SlotHalfAngle == B.SlotHalfAngle && D.RadiusRod == B.RadiusRod &&
         D.RadiusRodTail == B.RadiusRodTail && D.LiftingShaft.X == B.LiftingShaft.X &&
         D.LiftingShaft.Y == B.LiftingShaft.Y && D.LiftingArm == B.LiftingArm &&
         D.ReverseArm == B.ReverseArm && D.Hanger == B.Hanger && D.ArmOffset == B.ArmOffset &&
         D.ShaftTurn == B.ShaftTurn && D.ReverserMin == B.ReverserMin &&
         D.ReverserMax == B.ReverserMax && D.ValveAxisY == B.ValveAxisY &&
         D.LeverUpperArm == B.LeverUpperArm && D.Lever == B.Lever &&
         D.UnionLink == B.UnionLink && D.CrossheadArm == B.CrossheadArm &&
         D.ValveCylinderRadius == B.ValveCylinderRadius;
}

}  // namespace gear

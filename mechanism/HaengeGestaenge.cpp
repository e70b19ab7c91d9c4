// The reversing shaft and hanger.
#include "HaengeGestaenge.h"

#include <GL/gl.h>

#include "Style.h"

// Places and draws a shaft with two arms and a hanger. SetReverser turns a position into the shaft
// angle, GetArmEnd turns that angle into the point the hanger hangs from, and Draw reads both.
// Draw does not recompute the arm end, so GetArmEnd must run after a SetReverser. DrawSolved takes
// both values from its caller instead.
THaengeGestaenge::THaengeGestaenge(TPointF Pivot, const gear::TDesign& Design, const shape::TSizes& Sizes)
    : Pivot(Pivot),
      ShaftTurn(static_cast<float>(Design.ShaftTurn)),
      ShaftTurnMax(static_cast<float>(Design.ShaftTurnMax)),
      ArmOffset(static_cast<float>(Design.ArmOffset)) {
  const TRGBColor& red = style::kRod;
  const float width = Sizes.RodWidth;
  Hanger.reset(new TStange(width, static_cast<float>(Design.Hanger), red));
  LiftingArm.reset(new TStange(width, static_cast<float>(Design.LiftingArm), red));
  ReverseArm.reset(new TStange(width, static_cast<float>(Design.ReverseArm), red));
}

THaengeGestaenge::~THaengeGestaenge() {
  ReverseArm.reset();
  LiftingArm.reset();
  Hanger.reset();
}

void THaengeGestaenge::SetReverser(float Min, float Max, float Position) {
  // As TDesign::ShaftAngle: each side of mid gear to its own end stop.
  const float k = Position > 0 ? -ShaftTurnMax / Max : ShaftTurn / Min;
  // With ShaftTurn 40 and Min -50, position -25 gives k = -0.8 and an angle of 20. Position 0
  // takes the Min branch, so even there Min must not be 0.
  ShaftAngle = k * Position;
}

TPointF THaengeGestaenge::GetArmEnd() {
  ArmEnd = DegreeTrigo.Polar((180.0f + ShaftAngle) + ArmOffset, LiftingArm->Length) + Pivot;
  return ArmEnd;
}

void THaengeGestaenge::DrawSolved(float NewShaftAngle, TPointF NewArmEnd, float HangerAngle) {
  ShaftAngle = NewShaftAngle;
  ArmEnd = NewArmEnd;
  Draw(HangerAngle);
}

void THaengeGestaenge::Draw(float HangerAngle) {
  glTranslatef(Pivot.X, Pivot.Y, -0.2f);
  glRotatef((90.0f + ShaftAngle) + ArmOffset, 0, 0, 1);
  ReverseArm->Draw();
  glLoadIdentity();

  glTranslatef(Pivot.X, Pivot.Y, -0.2f);
  glRotatef((180.0f + ShaftAngle) + ArmOffset, 0, 0, 1);
  LiftingArm->Draw();
  glLoadIdentity();

  glTranslatef(ArmEnd.X, ArmEnd.Y, -0.2f);
  glRotatef(HangerAngle, 0, 0, 1);
  Hanger->Draw();
  glLoadIdentity();
}

// The reversing shaft and hanger.
#include "HaengeGestaenge.h"

#include <GL/gl.h>

THaengeGestaenge::THaengeGestaenge(TPointF Pivot) : Pivot(Pivot) {
  Hanger.reset(new TStange(50, 500, RGBColor(1, 0.2f, 0.2f)));
  LiftingArm.reset(new TStange(50, 440, RGBColor(1, 0.2f, 0.2f)));
  ReverseArm.reset(new TStange(50, 468, RGBColor(1, 0.2f, 0.2f)));
}

THaengeGestaenge::~THaengeGestaenge() {
  ReverseArm.reset();
  LiftingArm.reset();
  Hanger.reset();
}

void THaengeGestaenge::SetReverser(float Min, float /*Max*/, float Position) {
  const float k = 40.0f / Min;
  ShaftAngle = k * Position;
}

TPointF THaengeGestaenge::GetArmEnd() {
  ArmEnd = Trigo.Polar((180.0f + ShaftAngle) - 7.0f, LiftingArm->Length) + Pivot;
  return ArmEnd;
}

void THaengeGestaenge::Draw(float HangerAngle) {
  glTranslatef(Pivot.X, Pivot.Y, -0.2f);
  glRotatef((90.0f + ShaftAngle) - 7.0f, 0, 0, 1);
  ReverseArm->Draw();
  glLoadIdentity();

  glTranslatef(Pivot.X, Pivot.Y, -0.2f);
  glRotatef((180.0f + ShaftAngle) - 7.0f, 0, 0, 1);
  LiftingArm->Draw();
  glLoadIdentity();

  glTranslatef(ArmEnd.X, ArmEnd.Y, -0.2f);
  glRotatef(HangerAngle, 0, 0, 1);
  Hanger->Draw();
  glLoadIdentity();
}

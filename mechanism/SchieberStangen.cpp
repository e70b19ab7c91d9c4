// Solving and drawing the crosshead-driven valve rods.
#include "SchieberStangen.h"

#include <GL/gl.h>

TSchieberstangen::TSchieberstangen(float SpindleY, float LeverUpperArm, const TRGBColor& Color)
    : CrossheadArmLength(195), SpindleY(SpindleY), LeverUpperArm(LeverUpperArm), Color(Color) {
  CombinationLever.reset(new TStange(50, 725, Color));
  UnionLink.reset(new TStange(50, 441, Color));
  CrossheadArm.reset(new TStange(50, CrossheadArmLength, Color));
}

TSchieberstangen::~TSchieberstangen() {
  CrossheadArm.reset();
  UnionLink.reset();
  CombinationLever.reset();
}

void TSchieberstangen::Draw(float CrossheadX, float LeverTopX, bool ComputeOnly) {
  const TPointF foot = MakePoint(CrossheadX, -CrossheadArmLength);
  const TPointF top = MakePoint(LeverTopX, SpindleY);
  Linkage.Solve(foot, top, UnionLink->Length, CombinationLever->Length, true);
  if (ComputeOnly) return;

  glTranslatef(CrossheadX, 0, 0);
  glPushMatrix();
    glRotatef(-90, 0, 0, 1);
    CrossheadArm->Draw();
  glPopMatrix();
  glTranslatef(0, -CrossheadArmLength, 0);
  glRotatef(Linkage.Angle1, 0, 0, 1);
  UnionLink->DrawColored(Color);
  glLoadIdentity();

  glTranslatef(LeverTopX, SpindleY, 0);
  glRotatef(Linkage.Angle2, 0, 0, 1);
  CombinationLever->DrawColored(Color);
  glLoadIdentity();
}

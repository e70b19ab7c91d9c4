// Solving and drawing the crosshead-driven valve rods.
#include "SchieberStangen.h"

#include <GL/gl.h>

#include "Style.h"

TSchieberstangen::TSchieberstangen(float SpindleY, float LeverUpperArm, const TRGBColor& Color,
                                   const gear::TDesign& Design, const shape::TSizes& Sizes)
    : CrossheadArmLength(static_cast<float>(Design.CrossheadArm)),
      SpindleY(SpindleY),
      LeverUpperArm(LeverUpperArm),
      Color(Color) {
  CombinationLever.reset(new TStange(Sizes.RodWidth, static_cast<float>(Design.Lever), Color));
  UnionLink.reset(new TStange(Sizes.RodWidth, static_cast<float>(Design.UnionLink), Color));
  CrossheadArm.reset(new TStange(Sizes.RodWidth, CrossheadArmLength, Color));
}

TSchieberstangen::~TSchieberstangen() {
  CrossheadArm.reset();
  UnionLink.reset();
  CombinationLever.reset();
}

void TSchieberstangen::Draw(float CrossheadX, float LeverTopX, bool ComputeOnly) {
  const TPointF foot = MakePoint(CrossheadX, -CrossheadArmLength);
  const TPointF top = MakePoint(LeverTopX, SpindleY);
  TGelenk solved;
  solved.Solve(foot, top, UnionLink->Length, CombinationLever->Length, true);
  DrawSolved(CrossheadX, LeverTopX, solved, ComputeOnly);
}

void TSchieberstangen::DrawSolved(float CrossheadX, float LeverTopX, const TGelenk& Solved,
                                  bool ComputeOnly) {
  Linkage = Solved;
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

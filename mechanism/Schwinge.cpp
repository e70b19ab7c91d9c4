// Solving and drawing the expansion link.
#include "Schwinge.h"

#include <GL/gl.h>

#include "PartShapes.h"
#include "Style.h"

TSchwinge::TSchwinge(float ArcRadius, float ReturnCrankAngle, float ReturnCrankRadius,
                     TPointF Pivot, const gear::TDesign& Design,
                     const shape::TSizes& Sizes)
    : ArcRadius(ArcRadius),
      ReturnCrankAngle(ReturnCrankAngle),
      ReturnCrankRadius(ReturnCrankRadius),
      Pivot(Pivot),
      SlotHalfAngle(static_cast<float>(Design.SlotHalfAngle)),
      SlotBand(Sizes.SlotBand),
      CentreHole(Sizes.SlotCentreHole),
      CentreRadius(Sizes.SlotCentreRadius) {
  Mesh.reset(new TMesh());
  EccentricRod.reset(new TStange(Sizes.RodWidth, static_cast<float>(Design.EccentricRod), style::kEccentricRod));
  LinkArm.reset(new TStange(Sizes.LinkArmWidth, static_cast<float>(Design.LinkArm), style::kLink));
}

TSchwinge::~TSchwinge() {
  LinkArm.reset();
  EccentricRod.reset();
  Mesh.reset();
}

void TSchwinge::Draw(float CrankAngle) {
  TKurbelSchwinge solved;
  solved.Solve(CrankAngle + ReturnCrankAngle, ReturnCrankRadius, Pivot, EccentricRod->Length,
               LinkArm->Length, true);
  DrawSolved(solved);
}

void TSchwinge::DrawSolved(const TKurbelSchwinge& Solved) {
  Linkage = Solved;

  glTranslatef(Linkage.CrankPin.X, Linkage.CrankPin.Y, -0.2f);
  glRotatef(Linkage.CouplerAngle, 0, 0, 1);
  EccentricRod->Draw();
  glLoadIdentity();

  glTranslatef(Pivot.X, Pivot.Y, -0.2f);
  glRotatef(Linkage.RockerAngle, 0, 0, 1);
  LinkArm->Draw();
  // Move to the arc's centre of curvature; +x then points back to the pivot.
  glRotatef(-90, 0, 0, 1);
  glTranslatef(-ArcRadius, 0, 0);
  Mesh->SlottedArc(ArcRadius - SlotBand / 2, ArcRadius + SlotBand / 2, -SlotHalfAngle, SlotHalfAngle);
  Mesh->Ring(CentreHole, CentreRadius);
  glLoadIdentity();
}

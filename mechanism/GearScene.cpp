// Building the parts from the design and drawing a frame from a pose.
#include "GearScene.h"

#include <GL/gl.h>

#include "ApproximateGear.h"
#include "Style.h"

namespace {
inline float F(double Value) { return static_cast<float>(Value); }
}  // namespace

TGearParts::TGearParts(const gear::TDesign& D) {
  // Drive side.
  Wheel.reset(new TTreibRad(F(D.WheelRadius), F(D.CrankRadius), F(D.ReturnCrankRadius),
                            D.SpokeCount));
  AxleSpacing = F(D.AxleSpacing);
  MainDrive.reset(new TTreibGestaenge(AxleSpacing, F(D.MainRod), Wheel->GetCrankRadius(), D));
  // Valve gear.
  ValveAxisY = F(D.ValveAxisY);
  ValveChestX = 2.5f * Wheel->GetCrankRadius() + MainDrive->GetMainRodLength();
  Reverser.reset(new THaengeGestaenge(MakePoint(F(D.LiftingShaft.X), F(D.LiftingShaft.Y)), D));
  RadiusRod.reset(new TStange(style::kRodWidth, F(D.RadiusRod), style::kRod));
  Link.reset(new TSchwinge(F(D.SlotRadius), F(D.ReturnCrankAngle), Wheel->GetReturnCrankRadius(),
                           MakePoint(F(D.LinkPivot.X), F(D.LinkPivot.Y)), D));
  RadiusRodTail.reset(new TStange(style::kRodWidth, F(D.RadiusRodTail), style::kRod));
  ValveRods.reset(new TSchieberstangen(ValveAxisY, F(D.LeverUpperArm), style::kRod, D));
  ValveRodsProbe.reset(
      new TSchieberstangen(ValveAxisY, F(D.LeverUpperArm), style::kProbe, D));
  ValveCylinder.reset(
      new TKolben(2 * Wheel->GetReturnCrankRadius(), F(D.ValveCylinderRadius)));
  ValveSpindle.reset(new TStange(style::kRodWidth, 2 * Wheel->GetReturnCrankRadius(), style::kRod));
  Mesh.reset(new TMesh());
}

TGearScene::TGearScene(const gear::TDesign& Design, gear::TKinematics Kinematics)
    : FDesign(Design), FKinematics(Kinematics), FParts(Design) {
  gear::CheckKinematicsFits(Kinematics, Design);
  if (Kinematics == gear::TKinematics::Exact) FExact = gear::MakeMotion(Kinematics, Design);
}

TGearScene::~TGearScene() = default;

void TGearScene::SetView(int Width, int Height, const TViewState& View) {
  glViewport(0, 0, Width, Height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // An empty view has no aspect; keep the matrix finite so that drawing
  // resumes as soon as it has a size again.
  const float aspect = (Width > 0 && Height > 0)
                           ? static_cast<float>(static_cast<double>(Height) /
                                                static_cast<double>(Width))
                           : 1.0f;
  glScalef(aspect, 1, 1);
  glTranslatef(View.PanX, View.PanY, 0);
  glScalef(View.Scale, View.Scale, View.Scale);
}

void TGearScene::DrawBackdrop() {
  const TRGBColor& clear = style::kBackground[0];
  glClearColor(clear.R, clear.G, clear.B, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  DrawBackground();
}

void TGearScene::DrawBackground() {
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
    glLoadIdentity();
    glBegin(GL_QUADS);
    glColor3fv(&style::kBackground[0].R);
    glVertex3f(-1, -1, 0.999f);
    glColor3fv(&style::kBackground[1].R);
    glVertex3f(1, -1, 0.999f);
    glColor3fv(&style::kBackground[2].R);
    glVertex3f(1, 1, 0.999f);
    glColor3fv(&style::kBackground[3].R);
    glVertex3f(-1, 1, 0.999f);
    glEnd();
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
}

void TGearScene::DrawFrame(const TGearState& State) {
  DrawBackdrop();
  DrawMechanism(State);
}

void TGearScene::DrawMechanism(const TGearState& State) {
  if (FExact) {
    FExact->Pose(State.CrankAngle, State.Position, FJoints);
    gear::PoseFromJoints(FDesign, State.CrankAngle, State.Position, FJoints, FPose);
  } else {
    gear::SolveApproximate(FDesign, State.CrankAngle, State.Position, FPose, &FFrame);
  }
  DrawDriveSide();
  DrawValveGear();
}

void TGearScene::DrawDriveSide() {
  TGearParts& p = FParts;
  const float R = p.Wheel->GetRadius();
  const float r12 = static_cast<float>(1.2L * R);
  const float r14 = static_cast<float>(1.4L * R);
  const float r16 = static_cast<float>(1.6L * R);

  // Slot outlines about the rear wheel, the outer one rocking with the crank.
  glTranslatef(-2 * p.AxleSpacing, 0, 0);
  p.Mesh->SlottedArc(r12, r14, 0, 60);
  p.Mesh->SlottedArc(r12, r14, 90, 180);
  glRotatef(FPose.RockingAngle, 0, 0, 1);
  p.Mesh->SlottedArc(r14, r16, -30, 30);
  glLoadIdentity();

  // The three coupled wheels, all at the same crank angle.
  p.Wheel->Draw(FPose.CrankAngle);
  glTranslatef(-p.AxleSpacing, 0, 0);
  p.Wheel->Draw(FPose.CrankAngle);
  glTranslatef(-p.AxleSpacing, 0, 0);
  p.Wheel->Draw(FPose.CrankAngle);
  glLoadIdentity();

  p.MainDrive->DrawSolved(FPose.Crank);
}

void TGearScene::DrawValveGear() {
  TGearParts& p = FParts;
  p.Link->DrawSolved(FPose.Link);
  if (!FExact) p.ValveRodsProbe->DrawSolved(FFrame.C, FFrame.FirstX, FFrame.Probe, true);

  glTranslatef(p.ValveChestX, p.ValveAxisY, 0);
  p.ValveCylinder->Draw(FPose.ValvePosition);
  glLoadIdentity();

  p.ValveRods->DrawSolved(FPose.CrossheadX, FPose.LeverTopX, FPose.ValveRods, false);

  glTranslatef(FPose.RadiusRodPin.X, FPose.RadiusRodPin.Y, -0.2f);
  glRotatef(FPose.RadiusRodAngle, 0, 0, 1);
  p.RadiusRod->Draw();
  glTranslatef(p.RadiusRod->Length, 0, 0);
  p.RadiusRodTail->Draw();
  glLoadIdentity();

  p.Reverser->DrawSolved(FPose.ShaftAngle, FPose.ArmEnd, FPose.HangerAngle);

  glTranslatef(FPose.LeverTopX, p.ValveAxisY, -0.2f);
  p.ValveSpindle->Draw();
  glLoadIdentity();
}

// Building the parts from the design and drawing a frame from a pose.
#include "GearScene.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "ApproximateGear.h"
#include "DesignFile.h"
#include "GearLinkage.h"
#include "PartShapes.h"
#include "Style.h"

namespace {
inline float F(double Value) { return static_cast<float>(Value); }
}  // namespace

TGearParts::TGearParts(const gear::TDesign& D, const shape::TSizes& S) {
  // Drive side.
  Wheel.reset(new TTreibRad(F(D.WheelRadius), F(D.CrankRadius), F(D.ReturnCrankRadius),
                            D.SpokeCount));
  AxleSpacing = F(D.AxleSpacing);
  MainDrive.reset(new TTreibGestaenge(AxleSpacing, F(D.MainRod), Wheel->GetCrankRadius(), D, S));
  // Valve gear.
  ValveAxisY = F(D.ValveAxisY);
  ValveChestX = static_cast<float>(shape::kValveChestNearEndCranks) * Wheel->GetCrankRadius() +
                MainDrive->GetMainRodLength();
  Reverser.reset(new THaengeGestaenge(MakePoint(F(D.LiftingShaft.X), F(D.LiftingShaft.Y)), D, S));
  RadiusRod.reset(new TStange(S.RodWidth, F(D.RadiusRod), style::kRod));
  Link.reset(new TSchwinge(F(D.SlotRadius), F(D.ReturnCrankAngle), Wheel->GetReturnCrankRadius(),
                           MakePoint(F(D.LinkPivot.X), F(D.LinkPivot.Y)), D, S));
  RadiusRodTail.reset(new TStange(S.RodWidth, F(D.RadiusRodTail), style::kRod));
  ValveRods.reset(new TSchieberstangen(ValveAxisY, F(D.LeverUpperArm), style::kRod, D, S));
  ValveRodsProbe.reset(
      new TSchieberstangen(ValveAxisY, F(D.LeverUpperArm), style::kProbe, D, S));
  ValveCylinder.reset(
      new TKolben(2 * Wheel->GetReturnCrankRadius(), F(D.ValveCylinderRadius)));
  ValveSpindle.reset(new TStange(S.RodWidth, 2 * Wheel->GetReturnCrankRadius(), style::kRod));
  Mesh.reset(new TMesh());
}

TGearScene::TGearScene(const gear::TDesign& Design, gear::TKinematics Kinematics)
    : FDesign(Design), FKinematics(Kinematics), FSizes(shape::SizesOf(Design)), FParts(Design, FSizes) {
  gear::CheckKinematicsFits(Kinematics, Design);
  if (Kinematics == gear::TKinematics::Exact) FExact = gear::MakeMotion(Kinematics, Design);
  if (Design.Linkage) {
    const auto plan = gear::PlanOf(Design);
    FLinkage.reset(new TLinkageDrawing(plan, shape::Cases(plan), FSizes));
  }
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
  ClearFrame();
  DrawOverClear();
}

void TGearScene::ClearFrame() {
  const TRGBColor& clear = style::kBackground[0];
  glClearColor(clear.R, clear.G, clear.B, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void TGearScene::DrawOverClear() {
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

void TGearScene::MoveTo(const TGearState& State, gear::TMotion* Exact) {
  if (Exact && FLinkage) {
    Exact->Pose(State.CrankAngle, State.Position, FJoints);
    FLinkagePose = Exact->LinkagePose();
  } else if (Exact) {
    Exact->Pose(State.CrankAngle, State.Position, FJoints);
    gear::PoseFromJoints(FDesign, State.CrankAngle, State.Position, FJoints, FPose);
  } else {
    gear::SolveApproximate(FDesign, State.CrankAngle, State.Position, FPose, &FFrame);
  }
}

void TGearScene::LastJoints(gear::TJoints& Out) const {
  if (FExact)
    Out = FJoints;
  else
    gear::ApproximateJoints(FDesign, FPose, FFrame, Out);
}

void TGearScene::PlaceParts(double CrankDeg, parts::TPartPlaces& Out) const {
  if (FLinkage) {
    static const linkage::TPose kUnsolved;
    FLinkage->Place(FLinkagePose ? *FLinkagePose : kUnsolved, Out);
    return;
  }
  gear::TJoints joints;
  LastJoints(joints);
  parts::PlaceParts(FDesign, FSizes, joints, CrankDeg, Out);
}

void TGearScene::DrawMechanism(const TGearState& State) {
  MoveTo(State);
  DrawSolvedMechanism();
}

void TGearScene::MoveTo(const TGearState& State) { MoveTo(State, FExact.get()); }

void TGearScene::DrawSolvedMechanism() {
  if (FLinkage) {
    if (FLinkagePose) FLinkage->Draw(*FLinkagePose);
    return;
  }
  DrawDriveSide();
  DrawValveGear();
}

namespace {

// The feedback's view spans ±kFeedbackReach mm on kFeedbackSide pixels:
// beyond any design file's coordinates (at most 1e6 mm) with the rods on
// them, and still within a few hundredths of a millimetre.
constexpr double kFeedbackReach = 4e6;
constexpr int kFeedbackSide = 2048;
/// A gear drawn smaller than this, mm each way, has its extent measured
/// again in a view about it alone: the first view's hundredths of a
/// millimetre would be a visible part of it (11 pixels of a fitted picture
/// of the built-in gear scaled by 0.001).
constexpr double kRefineBelow = 400;
/// The extent's frames: every 10° of a turn at this many steps across the
/// reverser's range, both ends included.
constexpr int kExtentPositions = 12;
/// ExtentFootprint's margins: a share of the extent's width and height on
/// each side (a point 1000 mm from its centre of turning strays 4 mm from
/// the chord between two frames 10° apart), and pixels.
constexpr double kExtentMargin = 0.01;
constexpr double kExtentMarginPx = 3;

/// The box of the view's pixels that a run of points covers: columns from the
/// view's left edge, rows from its top.
struct TPixelBox {
  double Left = 0, Top = 0, Right = 0, Bottom = 0;
  /// Starts the box at (Column, Row) where First, else grows it to hold it.
  void Add(double Column, double Row, bool First) {
    if (First) {
      Left = Right = Column;
      Top = Bottom = Row;
      return;
    }
    Left = std::min(Left, Column);
    Right = std::max(Right, Column);
    Top = std::min(Top, Row);
    Bottom = std::max(Bottom, Row);
  }
};

/// How the feedback's window coordinates map back to millimetres: measured
/// on two points rather than assumed, since a renderer may turn the window's
/// y upside down (an offscreen one drawing the way a window's framebuffer is
/// drawn does).
struct TFeedbackMap {
  double X0 = 0, Y0 = 0, PerMmX = 1, PerMmY = 1;
};

/// Each vertex of the first Count values of a GL_2D feedback Buffer, passed
/// to Vertex(index in its primitive, x, y, whether it is the primitive's
/// last). Returns false where the buffer holds something it cannot read.
template <typename TVertex>
bool ForEachPrimitive(const std::vector<GLfloat>& Buffer, GLint Count, TVertex Vertex) {
  for (GLint i = 0; i < Count;) {
    const auto token = static_cast<GLint>(Buffer[i++]);
    GLint vertices = 0;
    switch (token) {
      case GL_POLYGON_TOKEN: vertices = i < Count ? static_cast<GLint>(Buffer[i++]) : 0; break;
      case GL_LINE_TOKEN: case GL_LINE_RESET_TOKEN: vertices = 2; break;
      case GL_POINT_TOKEN: case GL_BITMAP_TOKEN: case GL_DRAW_PIXEL_TOKEN: case GL_COPY_PIXEL_TOKEN:
        vertices = 1;
        break;
      case GL_PASS_THROUGH_TOKEN: ++i; continue;
      default: return false;
    }
    for (GLint k = 0; k < vertices && i + 1 < Count; ++k, i += 2) Vertex(k, Buffer[i], Buffer[i + 1], k + 1 == vertices);
  }
  return true;
}

/// Each vertex of the first Count values of a GL_2D feedback Buffer, in
/// order, passed to Vertex(x, y). Returns false where the buffer holds
/// something it cannot read.
template <typename TVertex>
bool ForEachVertex(const std::vector<GLfloat>& Buffer, GLint Count, TVertex Vertex) {
  return ForEachPrimitive(Buffer, Count, [&](int, double X, double Y, bool) { Vertex(X, Y); });
}

/// Draws Draw in feedback mode into Buffer, growing it until it holds the
/// whole drawing; returns the number of values.
template <typename TDraw>
GLint Feedback(std::vector<GLfloat>& Buffer, TDraw Draw) {
  for (;;) {
    glFeedbackBuffer(static_cast<GLsizei>(Buffer.size()), GL_2D, Buffer.data());
    glRenderMode(GL_FEEDBACK);
    Draw();
    const GLint count = glRenderMode(GL_RENDER);
    if (count >= 0) return count;
    Buffer.resize(2 * Buffer.size());  // it overflowed: again with room
  }
}

/// The map from the feedback of the points (CX, CY) and (CX, CY) + Reach/2,
/// as millimetres from (CX, CY).
TFeedbackMap MeasureFeedbackMap(std::vector<GLfloat>& Buffer, double CX, double CY, double Reach) {
  const double at = Reach / 2;
  const GLint count = Feedback(Buffer, [=] {
    glBegin(GL_POINTS);
    glVertex2d(CX, CY);
    glVertex2d(CX + at, CY + at);
    glEnd();
  });
  double x[2] = {0, at}, y[2] = {0, at};
  int seen = 0;
  ForEachVertex(Buffer, count, [&](double X, double Y) {
    if (seen < 2) x[seen] = X, y[seen] = Y;
    ++seen;
  });
  TFeedbackMap map;
  map.X0 = x[0];
  map.Y0 = y[0];
  map.PerMmX = (x[1] - x[0]) / at;
  map.PerMmY = (y[1] - y[0]) / at;
  return map;
}

/// The extents measured in this process, the one used last at the back:
/// the box is the same for the same design in the same kinematics, and
/// measuring it again costs Mesa's feedback another 5-30 MB that it never
/// gives back. Only designs of the built-in gear are kept, keyed by every
/// field (DesignToJson): a linkage's design names its file, whose contents
/// may have changed when it is opened again.
constexpr std::size_t kKeptExtents = 16;
std::mutex gExtentsMutex;
std::vector<std::pair<std::string, gear::TExtent>>& KeptExtents() {
  static std::vector<std::pair<std::string, gear::TExtent>> kept;
  return kept;
}

std::string ExtentKey(const gear::TDesign& Design, gear::TKinematics Kinematics, bool SlotEdges) {
  if (Design.Linkage) return {};
  return std::string(Kinematics == gear::TKinematics::Exact ? "exact" : "approximate") +
         (SlotEdges ? " edges\n" : "\n") + gear::DesignToJson(Design);
}

bool FindKeptExtent(const std::string& Key, gear::TExtent& Out) {
  if (Key.empty()) return false;
  std::lock_guard<std::mutex> lock(gExtentsMutex);
  auto& kept = KeptExtents();
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (kept[i].first != Key) continue;
    Out = kept[i].second;
    std::rotate(kept.begin() + static_cast<std::ptrdiff_t>(i), kept.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                kept.end());
    return true;
  }
  return false;
}

void KeepExtent(std::string Key, const gear::TExtent& Extent) {
  if (Key.empty()) return;
  std::lock_guard<std::mutex> lock(gExtentsMutex);
  auto& kept = KeptExtents();
  if (kept.size() >= kKeptExtents) kept.erase(kept.begin());
  kept.emplace_back(std::move(Key), Extent);
}

}  // namespace

void TGearScene::ForgetExtents() {
  std::lock_guard<std::mutex> lock(gExtentsMutex);
  KeptExtents().clear();
}

const gear::TExtent& TGearScene::DrawnExtent() {
  if (FExtentKnown) return FExtent;
  const std::string key = ExtentKey(FDesign, FKinematics, FSlotEdges);
  if (FindKeptExtent(key, FExtent)) {
    FExtentKnown = true;
    return FExtent;
  }
  // The parts keep what they last solved only for inspection; the window's
  // next frame solves again. The exact solver's warm start is its own.
  const gear::TJoints joints = FJoints;
  const gear::TGearPose pose = FPose;
  const gear::TValveGearFrame frame = FFrame;
  std::unique_ptr<gear::TMotion> exact;
  if (FExact) exact = gear::MakeMotion(FKinematics, FDesign);

  glPushAttrib(GL_VIEWPORT_BIT | GL_TRANSFORM_BIT);
  glViewport(0, 0, kFeedbackSide, kFeedbackSide);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  std::vector<GLfloat> buffer(1 << 16);
  // The extent of every frame drawn in a view of ±Reach mm about (CX, CY).
  auto measure = [&](double CX, double CY, double Reach) {
    gear::TExtent extent;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glScaled(1 / Reach, 1 / Reach, 1);
    glTranslated(-CX, -CY, 0);
    glMatrixMode(GL_MODELVIEW);
    const TFeedbackMap map = MeasureFeedbackMap(buffer, CX, CY, Reach);
    // The drive side of the built-in gear (wheels, slot outlines, main
    // drive) moves with the crank alone: drawn at the first position of
    // each angle that can be assembled, it is not drawn at the others,
    // which halves what the feedback reads, and so what Mesa keeps of it.
    bool driveDrawn[360 / 10] = {};
    // Positions every 1/12 of the range: the arms of the reversing shaft
    // stand highest between its ends.
    for (int step = 0; step <= kExtentPositions; ++step) {
      const double position =
          FDesign.ReverserMin + (FDesign.ReverserMax - FDesign.ReverserMin) * step / kExtentPositions;
      for (int angle = 0; angle < 360; angle += 10) {
        try {
          MoveTo(TGearState{static_cast<float>(angle), static_cast<float>(position)}, exact.get());
        } catch (const gear::TAssemblyError&) {
          continue;
        }
        bool& drive = driveDrawn[angle / 10];
        const GLint count = Feedback(buffer, [&] {
          if (FLinkage || !drive) {
            DrawSolvedMechanism();
          } else {
            DrawValveGear();
          }
        });
        drive = true;
        ForEachVertex(buffer, count, [&](double X, double Y) {
          extent.Add(CX + (X - map.X0) / map.PerMmX, CY + (Y - map.Y0) / map.PerMmY);
        });
      }
    }
    return extent;
  };
  FExtent = measure(0, 0, kFeedbackReach);
  const double side = std::max(FExtent.Right - FExtent.Left, FExtent.Top - FExtent.Bottom);
  if (!FExtent.Empty() && side < kRefineBelow) {
    // Again about the gear alone, with room for the first view's error.
    if (FExact) exact = gear::MakeMotion(FKinematics, FDesign);
    FExtent = measure((FExtent.Left + FExtent.Right) / 2, (FExtent.Bottom + FExtent.Top) / 2, side + 1);
  }
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glPopAttrib();
  FJoints = joints;
  FPose = pose;
  FFrame = frame;
  FLinkagePose = FLinkage && FExact ? FExact->LinkagePose() : nullptr;
  FExtentKnown = true;
  KeepExtent(key, FExtent);
  return FExtent;
}

bool TGearScene::Footprint(TBoxSink Sink, void* Context) {
  // Drawn into someone else's feedback or selection: theirs is left alone.
  GLint mode = GL_RENDER;
  glGetIntegerv(GL_RENDER_MODE, &mode);
  if (mode != GL_RENDER) return false;
  if (FFeedback.empty()) FFeedback.resize(1 << 16);
  const GLint count = Feedback(FFeedback, [this] {
    // Where the view's corners fall, to read the feedback by: a renderer
    // drawing into a buffer stored top row first may count window rows from
    // the top. Points at ±1/2 of the view, with the matrices cleared.
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glBegin(GL_POINTS);
    glVertex2f(-0.5f, 0.5f);
    glVertex2f(0.5f, -0.5f);
    glEnd();
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    DrawSolvedMechanism();
  });
  // Window x and y of normalised device coordinates: Origin + Scale × ndc.
  double x[2] = {0, 0}, y[2] = {0, 0};
  TPixelBox box;
  int seen = 0;
  double originX = 0, originY = 0, scaleX = 1, scaleY = 1;
  const bool read = ForEachPrimitive(FFeedback, count, [&](int Vertex, double X, double Y, bool Last) {
    if (seen < 2) {
      x[seen] = X;
      y[seen] = Y;
      if (++seen == 2) {
        scaleX = x[1] - x[0];
        scaleY = y[0] - y[1];
        originX = 0.5 * (x[0] + x[1]);
        originY = 0.5 * (y[0] + y[1]);
      }
      return;
    }
    // Columns from the view's left edge (ndc −1), rows from its top (ndc +1).
    const double column = (X - (originX - scaleX)) * (scaleX < 0 ? -1 : 1);
    const double row = (originY + scaleY - Y) * (scaleY < 0 ? -1 : 1);
    box.Add(column, row, Vertex == 0);
    // A pixel more each way: the feedback and the rasteriser transform the
    // vertices each in its own single-precision steps.
    if (Last) Sink(Context, box.Left - 1, box.Top - 1, box.Right + 1, box.Bottom + 1);
  });
  return read && seen == 2;
}

bool TGearScene::ExtentFootprint(TBoxSink Sink, void* Context) {
  const gear::TExtent& extent = DrawnExtent();
  if (extent.Empty()) return false;
  // The parts are drawn from an identity model-view (each loads it before
  // placing itself): the projection alone takes millimetres to the view.
  GLdouble m[16];
  GLint viewport[4];
  glGetDoublev(GL_PROJECTION_MATRIX, m);
  glGetIntegerv(GL_VIEWPORT, viewport);
  const double padX = kExtentMargin * (extent.Right - extent.Left);
  const double padY = kExtentMargin * (extent.Top - extent.Bottom);
  TPixelBox box;
  for (int corner = 0; corner < 4; ++corner) {
    const double x = corner & 1 ? extent.Right + padX : extent.Left - padX;
    const double y = corner & 2 ? extent.Top + padY : extent.Bottom - padY;
    const double w = m[3] * x + m[7] * y + m[15];
    if (!(w > 0)) return false;
    const double ndcX = (m[0] * x + m[4] * y + m[12]) / w, ndcY = (m[1] * x + m[5] * y + m[13]) / w;
    // Columns from the viewport's left edge (ndc -1), rows from its top
    // (ndc +1): the picture's top row, whichever way up it is stored.
    const double column = (ndcX + 1) / 2 * viewport[2], row = (1 - ndcY) / 2 * viewport[3];
    box.Add(column, row, corner == 0);
  }
  Sink(Context, box.Left - kExtentMarginPx, box.Top - kExtentMarginPx, box.Right + kExtentMarginPx,
       box.Bottom + kExtentMarginPx);
  return true;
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
  if (FSlotEdges) {
    glPushAttrib(GL_LINE_BIT | GL_CURRENT_BIT);
    glLineWidth(2);
    glPushMatrix();
    glTranslatef(0, 0, -0.005f);  // over their own faces
    const TRGBColor face = p.Mesh->Color1;
    p.Mesh->Color1 = style::kSlotEdge;
    p.Mesh->SlottedArcOutline(r12, r14, 0, 60);
    p.Mesh->SlottedArcOutline(r12, r14, 90, 180);
    glRotatef(FPose.RockingAngle, 0, 0, 1);
    p.Mesh->SlottedArcOutline(r14, r16, -30, 30);
    p.Mesh->Color1 = face;
    glPopMatrix();
    glPopAttrib();
  }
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

// The whole picture of one side's gear, drawn from a state: every part made
// once from the design, the view set up as the window sets it, and each frame
// drawn from the pose that the gear library computed. The window, the
// offscreen renderer, the tests and the benchmarks all draw through this.
#pragma once

#include <memory>
#include <vector>

#include "Design.h"
#include "GearPose.h"
#include "HaengeGestaenge.h"
#include "Joints.h"
#include "LinkageDrawing.h"
#include "Mesh.h"
#include "Motion.h"
#include "PartShapes.h"
#include "PartPlaces.h"
#include "Rad.h"
#include "SchieberStangen.h"
#include "Schwinge.h"
#include "Stange.h"
#include "TreibGestaenge.h"
#include "ViewState.h"
#include "Zylinder.h"

using gear::TGearState;
using gear::TViewState;

/// Every part of the built-in gear's picture, made from one design (for a
/// design of another gear they are made from the design's fields and not
/// drawn: TGearScene draws its linkage).
struct TGearParts {
  /// The parts of Design, their widths, bands and rings as Sizes says.
  TGearParts(const gear::TDesign& Design, const shape::TSizes& Sizes);

  std::unique_ptr<TTreibRad> Wheel;  ///< one wheel drawn at all three axles
  float AxleSpacing = 0;
  std::unique_ptr<TTreibGestaenge> MainDrive;
  std::unique_ptr<TMesh> Mesh;       ///< the slot outlines about the rear wheel
  float ValveAxisY = 0;
  float ValveChestX = 0;             ///< near end of the valve's chest
  std::unique_ptr<THaengeGestaenge> Reverser;
  std::unique_ptr<TStange> RadiusRod;
  std::unique_ptr<TSchwinge> Link;
  std::unique_ptr<TStange> RadiusRodTail;
  std::unique_ptr<TSchieberstangen> ValveRods;
  std::unique_ptr<TSchieberstangen> ValveRodsProbe;  ///< keeps the scheme's probe; never drawn
  std::unique_ptr<TKolben> ValveCylinder;
  std::unique_ptr<TStange> ValveSpindle;
};

class TGearScene {
 public:
  /// Builds every part (the wheel compiles a display list, so a GL context
  /// must be current, and stay current for drawing and the destructor).
  /// Throws std::invalid_argument for the approximate scheme with a design
  /// other than the built-in one.
  explicit TGearScene(const gear::TDesign& Design = gear::BuiltInDesign(),
                      gear::TKinematics Kinematics = gear::TKinematics::Approximate);
  ~TGearScene();
  TGearScene(const TGearScene&) = delete;
  TGearScene& operator=(const TGearScene&) = delete;

  /// Viewport and projection for a view of Width × Height pixels, exactly as
  /// the window sets them when it is resized, panned or zoomed.
  static void SetView(int Width, int Height, const TViewState& View);
  /// Clears the frame and draws the background gradient behind everything.
  static void DrawBackdrop();
  /// DrawBackdrop in its two steps: the clear of colour and depth, then the
  /// state the parts are drawn with and the background gradient.
  static void ClearFrame();
  static void DrawOverClear();
  /// The background gradient alone, over the whole view.
  static void DrawBackground();

  /// Computes the pose for State and draws the drive side and the valve gear.
  /// Throws gear::TAssemblyError from exact kinematics where the gear cannot
  /// be assembled; nothing is drawn then.
  void DrawMechanism(const TGearState& State);
  /// DrawMechanism in its two steps: moving the parts to State (their pose
  /// is computed and kept; throws as DrawMechanism does, before anything is
  /// drawn), then drawing them where they were moved to.
  void MoveTo(const TGearState& State);
  void DrawSolvedMechanism();
  /// Receives the box of one primitive: Left, Top, Right, Bottom.
  using TBoxSink = void (*)(void* Context, double Left, double Top, double Right, double Bottom);
  /// Draws the pose computed last in GL's feedback mode: nothing reaches the
  /// framebuffer, and Sink gets the box of every primitive its drawing would
  /// rasterise, a pixel wider on each side, in pixels of the viewport in
  /// force (columns from its left, rows from its top). False when GL's
  /// feedback could not be read whole (Sink may have missed some), or when GL
  /// is not rendering (a feedback or selection of someone else's is under
  /// way, and is left alone: Sink then gets nothing).
  bool Footprint(TBoxSink Sink, void* Context);
  /// What every frame of this gear may cover, without drawing anything: the
  /// box of DrawnExtent, a hundredth of its size wider on each side (for
  /// the poses between those it was measured at) and three pixels more (the
  /// rasteriser), through the projection and viewport in force, given to
  /// Sink as Footprint gives a box. The window limits its frames by this
  /// rather than by Footprint: Mesa 22's feedback mode keeps a reference to
  /// each immediate-mode vertex buffer it reads, which is then never freed,
  /// so a feedback pass every frame made the window grow by 6 MB a second.
  /// False (Sink gets nothing) when the extent is empty. DrawnExtent's
  /// first call draws in feedback mode; later calls use what it kept.
  bool ExtentFootprint(TBoxSink Sink, void* Context);
  /// One whole frame: backdrop and mechanism. Does not swap or finish.
  void DrawFrame(const TGearState& State);

  /// The box that the mechanism covers, millimetres, over a whole turn of
  /// the crank across the reverser's range, as its
  /// parts are drawn: read back from GL's feedback of those frames, so that
  /// every part counts. Measured once and kept; the context must be current.
  /// A design of the built-in gear measured before in this process, in the
  /// same kinematics (the last 16 such), is not measured again: Mesa 22's
  /// feedback keeps the vertex buffers it reads for good, 5-30 MB a
  /// measure, even after the context is destroyed.
  /// Poses that cannot be assembled are left out. The frames drawn
  /// afterwards are those drawn without it (it solves with a motion of its
  /// own), and the projection and viewport are left as they were.
  const gear::TExtent& DrawnExtent();
  /// Forgets the extents kept in this process: the next DrawnExtent of each
  /// design measures again.
  static void ForgetExtents();

  /// Whether the slot outlines get an edge of their own colour
  /// (style::kSlotEdge), for a picture on a transparent background; off by
  /// default, as the window draws them.
  void SetSlotEdges(bool On) { FSlotEdges = On; }
  /// The joints of the pose computed last, in either kinematics.
  void LastJoints(gear::TJoints& Out) const;
  /// Where each drawn part lies in the pose computed last, with its name,
  /// for the labels and the part under the pointer: the table's parts for the
  /// built-in gear (parts::PlaceParts; CrankDeg, the pose's, rocks the slot
  /// outlines), a linkage's bodies (TLinkageDrawing::Place). Allocates
  /// nothing once Out has held this gear's places.
  void PlaceParts(double CrankDeg, parts::TPartPlaces& Out) const;

  TGearParts& Parts() { return FParts; }
  /// The drawing of a design's linkage (Design.Linkage set), else null.
  const TLinkageDrawing* Linkage() const { return FLinkage.get(); }
  /// The linkage's pose of the last DrawMechanism, else null.
  const linkage::TPose* LastLinkagePose() const { return FLinkagePose; }
  const gear::TDesign& Design() const { return FDesign; }
  /// The sizes the parts are drawn with (shape::SizesOf the design): for
  /// whatever has to agree with the picture, as the parts' places.
  const shape::TSizes& Sizes() const { return FSizes; }
  gear::TKinematics Kinematics() const { return FKinematics; }
  /// The pose of the last DrawMechanism, and the scheme's steps (approximate
  /// kinematics only), kept for inspection; the built-in gear's only (a
  /// linkage's is LastLinkagePose).
  const gear::TGearPose& LastPose() const { return FPose; }
  const gear::TValveGearFrame& LastValveGear() const { return FFrame; }

 private:
  gear::TDesign FDesign;
  gear::TKinematics FKinematics;
  shape::TSizes FSizes;
  TGearParts FParts;
  std::unique_ptr<gear::TMotion> FExact;  // exact kinematics only
  std::unique_ptr<TLinkageDrawing> FLinkage;   // a design of another gear
  const linkage::TPose* FLinkagePose = nullptr;  // what FLinkage draws: a motion's last pose
  gear::TJoints FJoints{};
  gear::TGearPose FPose{};
  gear::TValveGearFrame FFrame{};
  gear::TExtent FExtent;
  bool FExtentKnown = false;
  bool FSlotEdges = false;
  std::vector<float> FFeedback;  // the feedback of Footprint, kept for the next frame

  /// Moves the parts to State: its pose into FJoints, FPose and FFrame;
  /// Exact is the exact motion to pose them with (exact kinematics only).
  void MoveTo(const TGearState& State, gear::TMotion* Exact);
  void DrawDriveSide();
  void DrawValveGear();
};

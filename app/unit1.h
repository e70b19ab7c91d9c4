// The program's one window: its controls, the animation clock, the view with
// pan and zoom, and the assembly that solves and draws the whole gear from
// one crank angle and one reversing position every frame.
#pragma once

#include <cstdint>
#include <memory>

#include "Companion.h"
#include "Forms.h"
#include "GearScene.h"
#include "PartPlaces.h"
#include "Readout.h"
#include "ReverserSteps.h"
#include "ViewOverlay.h"

using gear::TValveGearFrame;

/// How the window starts: what the command line asked for. Set between the
/// form's construction and its creation (with Kinematics); FormCreate applies
/// it. The defaults are the window's own start state.
struct TStartOptions {
  float CrankAngle = 0;          ///< degrees; any finite value, reduced to [0, 360)
  /// Reversing position, within the design's range: on one of its steps
  /// (gear::TReverserSteps), or any value between them, kept as it is.
  double Position = 0;
  bool Paused = false;           ///< the timer toggle starts released
  float AngleStep = gear::kStartAngleStep;  ///< crank degrees per tick
  bool FullScreen = false;
  bool Analysis = false;         ///< the analysis window opens with the main one
  bool Labels = false;           ///< every part's name shown (key L)
  bool Readout = false;          ///< the readout panel shown (key I)
};

/// What key L shows of the parts' names: none (the window's start), every
/// name beside its part and the pointer's part in a tag, or the tag alone.
enum class TNames : std::int32_t { None, All, Pointer };

class TForm1 : public tk::TForm {
 public:
  TForm1();

  TStartOptions Start;

  // Controls, filled from the layout.
  tk::TCoolBar* CoolBar1 = nullptr;
  tk::TToolBar* ToolBar1 = nullptr;
  tk::TToolButton* ToolButton1 = nullptr;
  tk::TToolButton* ToolButton2 = nullptr;
  tk::TToolButton* ToolButton3 = nullptr;
  tk::TToolButton* ToolButton4 = nullptr;
  tk::TToolButton* ToolButton5 = nullptr;
  tk::TToolButton* ToolButton6 = nullptr;
  tk::TPanel* Panel1 = nullptr;
  tk::TButton* Button1 = nullptr;
  tk::TButton* Button2 = nullptr;
  tk::TToggleBox* ToggleBoxTimer = nullptr;
  tk::TScrollBar* ScrollBar1 = nullptr;
  tk::TOpenGLControl* OpenGLControl1 = nullptr;
  tk::TTimer* Timer1 = nullptr;

  // Window and clock.
  void FormCreate(tk::TObject* Sender);
  void FormDestroy(tk::TObject* Sender);
  void Timer1Timer(tk::TObject* Sender);
  void Button1Click(tk::TObject* Sender);
  void Button2Click(tk::TObject* Sender);
  void ButtonWinkelClick(tk::TObject* Sender);
  void ScrollBar1Change(tk::TObject* Sender);
  /// The window's keys, seen before the control with the focus sees them.
  void FormKeyDown(tk::TObject* Sender, int& Key, tk::TShiftState Shift);
  /// Back to the start view: no pan, the first zoom.
  void ResetView();
  /// Key F: zoom and pan so that the whole gear, as it moves, fills the view
  /// with a small margin, and keep it so as the view changes size until the
  /// view is panned, zoomed or reset (R).
  void FitView();
  /// Keys . and , while paused: the crank Degrees on (Ahead) or back in the
  /// running direction, within [0, 360).
  void StepCrank(bool Ahead, float Degrees);
  /// The crank's degrees per tick as the clock applies them: AngleStep, or a
  /// quarter of it in slow motion (key S).
  float EffectiveStep() const { return SlowMotion ? AngleStep * 0.25f : AngleStep; }
  /// F11: full screen on or off. Entering it fits the view to the screen;
  /// leaving it brings back the view from before, unless the view was
  /// panned, zoomed, reset or fitted meanwhile.
  void SetFullScreen(bool On);

  /// Makes the analysis window beside this one; set before the form is
  /// created. Empty (as in tests without a display): key E does nothing.
  std::function<std::unique_ptr<analysiswindow::TCompanionWindow>(TForm1&)> MakeCompanion;
  /// The analysis window, made at its first opening; it follows the view's
  /// crank angle and position every tick while it is shown.
  std::unique_ptr<analysiswindow::TCompanionWindow> Companion;
  /// Opens the analysis window, or closes it when it is open (key E).
  void ToggleCompanion();
  /// Switches the view between the quick scheme and rigid rods (key K), for
  /// the built-in gear; a gear of its own stays on rigid rods.
  void ToggleKinematics();
  /// Runs NewDesign from now on (it must assemble): the scene is made anew,
  /// in exact kinematics unless it is the built-in gear and the window was
  /// started in the approximate scheme; the reverser keeps its position
  /// within the new range.
  void SetDesign(const gear::TDesign& NewDesign);

  // View.
  void OpenGLControl1Paint(tk::TObject* Sender);
  /// Poses the gear for State, for the paint to draw with
  /// TGearScene::DrawSolvedMechanism; with Cover also finds what of the view
  /// it covers, into GearCoverage, from GL's feedback before anything is
  /// drawn (all of the view where the feedback cannot be read): what the
  /// paint tells the view (TOpenGLControl::LimitFrameTo). False where nothing
  /// of the gear is drawn: it cannot be assembled there (GearCoverage then
  /// covers nothing).
  bool PoseGear(const TGearState& State, bool Cover);
  tk::TCoverage GearCoverage;
  void OpenGLControl1Resize(tk::TObject* Sender);
  void OpenGLControl1MouseMove(tk::TObject* Sender, tk::TShiftState Shift, int X, int Y);
  /// The pointer has left the view: no part is under it.
  void OpenGLControl1MouseLeave(tk::TObject* Sender);
  void OpenGLControl1MouseWheelDown(tk::TObject* Sender, tk::TShiftState Shift,
                                    tk::TPoint MousePos, bool& Handled);
  void OpenGLControl1MouseWheelUp(tk::TObject* Sender, tk::TShiftState Shift,
                                  tk::TPoint MousePos, bool& Handled);

  // Animation and view state (single precision throughout).
  float Scale = 0;       ///< GL units per millimetre
  float PanX = 0;        ///< view offset in normalised device units
  float PanY = 0;
  float LastMouseX = 0;  ///< pointer at the last mouse move, pixels
  float LastMouseY = 0;
  std::int32_t Forward = 0;  ///< 1: the crank angle grows with each tick; 0: it falls
  float ReverseMin = 0;
  float ReverseMax = 0;
  /// The reverser position as the picture takes it (single precision), and
  /// as the readout and the analysis window take it (the position given).
  float ReversePosition = 0;
  double Position = 0;
  /// The steps of the scroll bar and its keys over the design's range: the
  /// scroll bar's index times the step is the position.
  gear::TReverserSteps ReverserSteps;
  float AngleStep = 0;   ///< degrees per tick
  float CrankAngle = 0;  ///< degrees, wrapped once per tick

  // What the view shows over the gear, all off at the start.
  TNames Names = TNames::None;
  bool ShowReadout = false;
  bool SlowMotion = false;   ///< the clock turns the crank a quarter as fast
  int PointerPart = -1;      ///< the part under the pointer (parts::TPart), or -1
  /// The overlay's drawing, the parts' places and names of the last frame
  /// drawn with names, and the readout of the last frame drawn with it.
  std::unique_ptr<overlay::TViewOverlay> Overlay;
  parts::TPartPlaces Places;
  bool PlacesKnown = false;
  overlay::TLabelLayout Labels;
  std::unique_ptr<analysis::TReadoutSource> ReadoutSource;  // made at the first readout
  analysis::TReadout Readout;
  /// Key I: the readout on or off; key L: the next of TNames.
  void ToggleReadout();
  void NextNames();

  /// Which motion the view shows; set before the form is created.
  gear::TKinematics Kinematics = gear::TKinematics::Approximate;
  /// The gear the view shows, and its reverser range the scroll bar's; set
  /// before the form is created (the approximate scheme takes only the
  /// built-in design).
  gear::TDesign Design;

  /// The picture: every part, made from the design at creation, and
  /// the frame drawn from the pose computed for the crank angle and position.
  std::unique_ptr<TGearScene> Scene;

  // The scene's parts, under the names the window has always given them.
  // Drive side.
  TTreibRad* Wheel = nullptr;  ///< one wheel drawn at all three axles
  float AxleSpacing = 0;
  TTreibGestaenge* MainDrive = nullptr;
  TMesh* Mesh = nullptr;  ///< the slot outlines about the rear wheel

  // Valve gear.
  float ValveAxisY = 0;
  THaengeGestaenge* Reverser = nullptr;
  TStange* RadiusRod = nullptr;
  TSchwinge* Link = nullptr;
  TStange* RadiusRodTail = nullptr;
  TSchieberstangen* ValveRods = nullptr;
  TSchieberstangen* ValveRodsProbe = nullptr;  ///< compute-only, never drawn
  TKolben* ValveCylinder = nullptr;
  TStange* ValveSpindle = nullptr;

  /// What the valve-gear scheme of the last frame computed, kept only so that
  /// it can be inspected; every frame recomputes all of it before use.
  TValveGearFrame LastValveGear{};

  /// Value × Factor (or ÷ Factor), formed in extended precision and stored as
  /// a single. Wide keeps the extended result, which takes over while the
  /// single is infinite, zero or subnormal: as many presses back undo an
  /// overflow or an underflow.
  static float Rescale(float Value, long double& Wide, long double Factor, bool Divide);

 private:
  /// What decides the view's picture, as it was at the last paint.
  struct TShownState {
    float CrankAngle, ReversePosition, Scale, PanX, PanY;
    std::int32_t Width, Height, Samples;
    // The overlay: which names, the readout and what it reads, the pointer.
    std::int32_t Names, Readout, PointerPart, PointerX, PointerY, Running;
    float Step;
  };
  /// Draws what is asked for over the gear (names, tag, readout); false
  /// when nothing is.
  bool OverlayShown() const;
  void DrawOverlay();
  TShownState CurrentShownState() const;
  /// Whether a paint now would show something else than the last one did.
  bool ShownStateChanged() const;
  /// The per-tick rule: one step of the crank (while the toggle is down),
  /// wrapped once, and the angle brought back into range after a huge step.
  void AdvanceOneTick();

  /// The fitted view follows the view's size (key F pressed or full screen
  /// entered, not yet panned, zoomed or reset).
  bool FFitFollowsSize = false;
  /// The view followed the size before full screen (key F): leaving full
  /// screen keeps it fitted rather than bringing back the view from before.
  bool FFittedBeforeFullScreen = false;
  TViewState FViewBeforeFullScreen{};
  long double FScaleWideBeforeFullScreen = 0;
  /// Scale and pan of the fitted view for the control's size.
  void FitToControl();
  /// The scroll bar's place in the layout, and the least width it keeps.
  static constexpr int kScrollBarLeft = 320, kScrollBarWidth = 353, kScrollBarMargin = 8;
  static constexpr int kMinScrollBarWidth = 120;
  /// The scroll bar's width for the panel's: as laid out, or narrower where
  /// the window is too narrow for it.
  void FitScrollBar();

  TShownState FShown{};
  bool FShownValid = false;
  /// Ticks since the last paint (as many as fell due), up to kStillTicks; at it
  /// the still picture is drawn with the full samples (see RepaintStill).
  static constexpr int kStillTicks = 25;
  int FStillTicks = 0;

  bool FOpenCompanion = false;    // the analysis window opens at the next tick
  bool FPointerInView = false;    // the pointer has moved in the view and not left it
  /// The part under the pointer in Places (parts::PartAt), or -1.
  int PartUnderPointer() const;
  long double AngleStepWide = 0;  // AngleStep beyond the single range
  long double ScaleWide = 0;      // Scale beyond the single range

  void CreateMechanism();
  /// The float ends, the steps and the scroll bar's indices of the design's
  /// reverser range.
  void AdoptReverserRange();
  /// Puts the reverser at Position (within the range): the scroll bar's
  /// thumb at the nearest step, the picture, caption and running direction
  /// at Position itself.
  void SetReverserPosition(double Position);
  /// A reverser key: the scroll bar's thumb to Index (within its ends) and
  /// the reverser onto that step.
  void MoveReverserTo(int Index);
  /// What follows from the reverser at Position: the picture's reverser,
  /// the caption, the running direction.
  void AdoptReverserPosition(double Position);
  /// The part pointers, from the scene.
  void AdoptScene();
  void FreeMechanism();
};

extern TForm1* Form1;

/// The window's layout data: every control, its placement and settings.
const tk::TLayout& Form1Layout();

// The window: layout data, creation and destruction, the clock, the buttons,
// the scroll bar, the frame with its view, and the per-frame assembly of the
// drive side and the valve gear.
#include "unit1.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "Narrow.h"
#include "Running.h"

TForm1* Form1 = nullptr;

namespace {

/// The scroll bar's hint for Design: its keys with the steps they move by.
std::string ReverserHint(const gear::TDesign& Design) {
  const gear::TReverserSteps steps = gear::ReverserSteps(Design.ReverserMin, Design.ReverserMax);
  char one[32], fifty[32];
  steps.Format(steps.PositionAt(1), one, sizeof one);
  steps.Format(steps.PositionAt(50), fifty, sizeof fifty);
  return std::string("Reversing position: Left/Right by ") + one + ", Page Up/Page Down by " + fifty + ", Home/End " +
         gear::FullGearName(Design.ReverserMin) + " / " + gear::FullGearName(Design.ReverserMax) + ", 0 mid gear";
}

}  // namespace

// The window as data: every control with its placement and settings, and for
// each event the name of the handler that serves it.
const tk::TLayout& Form1Layout() {
  static const tk::TLayout layout = {
      {"TForm", "Form1", "",
       {{"Left", "69"}, {"Top", "374"}, {"ClientWidth", "1469"}, {"ClientHeight", "513"},
        {"Caption", "Form1"}, {"KeyPreview", "True"}, {"OnCreate", "FormCreate"},
        {"OnDestroy", "FormDestroy"}, {"OnKeyDown", "FormKeyDown"}}},
      {"TCoolBar", "CoolBar1", "Form1",
       {{"Align", "alTop"}, {"Height", "34"}, {"AutoSize", "True"}, {"Bands", "179:ToolBar1"}}},
      {"TToolBar", "ToolBar1", "CoolBar1",
       {{"Left", "24"}, {"Top", "5"}, {"Width", "203"}, {"Height", "24"}, {"AutoSize", "True"},
        {"ShowCaptions", "True"}}},
      {"TToolButton", "ToolButton1", "ToolBar1",
       {{"Left", "1"}, {"Top", "2"}, {"Width", "76"}, {"Height", "22"}, {"Style", "tbsCheck"},
        {"Caption", "ToolButton1"}}},
      {"TToolButton", "ToolButton2", "ToolBar1",
       {{"Left", "77"}, {"Top", "2"}, {"Width", "8"}, {"Height", "22"},
        {"Style", "tbsSeparator"}}},
      {"TToolButton", "ToolButton3", "ToolBar1",
       {{"Left", "85"}, {"Top", "2"}, {"Width", "23"}, {"Height", "22"}, {"Caption", "0°"},
        {"Tag", "0"}, {"Hint", "Crank at 0° (key 1)"}, {"OnClick", "ButtonWinkelClick"}}},
      {"TToolButton", "ToolButton4", "ToolBar1",
       {{"Left", "108"}, {"Top", "2"}, {"Width", "27"}, {"Height", "22"}, {"Caption", "90°"},
        {"Tag", "90"}, {"Hint", "Crank at 90° (key 2)"}, {"OnClick", "ButtonWinkelClick"}}},
      {"TToolButton", "ToolButton5", "ToolBar1",
       {{"Left", "135"}, {"Top", "2"}, {"Width", "34"}, {"Height", "22"}, {"Caption", "180°"},
        {"Tag", "180"}, {"Hint", "Crank at 180° (key 3)"}, {"OnClick", "ButtonWinkelClick"}}},
      {"TToolButton", "ToolButton6", "ToolBar1",
       {{"Left", "169"}, {"Top", "2"}, {"Width", "34"}, {"Height", "22"}, {"Caption", "270°"},
        {"Tag", "270"}, {"Hint", "Crank at 270° (key 4)"}, {"OnClick", "ButtonWinkelClick"}}},
      {"TPanel", "Panel1", "Form1", {{"Align", "alTop"}, {"Top", "34"}, {"Height", "40"}}},
      {"TButton", "Button1", "Panel1",
       {{"Left", "8"}, {"Top", "8"}, {"Width", "25"}, {"Height", "25"}, {"Caption", "+"},
        {"Hint", "Faster (keys +, = and keypad +)"}, {"TabOrder", "0"}, {"OnClick", "Button1Click"}}},
      {"TButton", "Button2", "Panel1",
       {{"Left", "40"}, {"Top", "8"}, {"Width", "25"}, {"Height", "25"}, {"Caption", "-"},
        {"Hint", "Slower (keys - and keypad -)"}, {"TabOrder", "1"}, {"OnClick", "Button2Click"}}},
      {"TToggleBox", "ToggleBoxTimer", "Panel1",
       {{"Left", "104"}, {"Top", "10"}, {"Width", "90"}, {"Height", "23"},
        {"Caption", "Timer on/off"}, {"Checked", "True"}, {"Hint", "Pause or resume (Space)"},
        {"TabOrder", "2"}}},
      {"TScrollBar", "ScrollBar1", "Panel1",
       {{"Left", "320"}, {"Top", "10"}, {"Width", "353"}, {"Height", "14"}, {"PageSize", "0"},
        {"SmallChange", "1"}, {"LargeChange", "1"}, {"TabOrder", "3"},
        {"Hint", ReverserHint(gear::BuiltInDesign())},
        {"OnChange", "ScrollBar1Change"}}},
      {"TOpenGLControl", "OpenGLControl1", "Form1",
       {{"Align", "alClient"}, {"Top", "74"}, {"Width", "1469"}, {"Height", "439"},
        {"DepthBits", "24"}, {"StencilBits", "0"}, {"AlphaBits", "0"}, {"MultiSampling", "4"},
        {"OnPaint", "OpenGLControl1Paint"}, {"OnResize", "OpenGLControl1Resize"},
        {"OnMouseMove", "OpenGLControl1MouseMove"}, {"OnMouseLeave", "OpenGLControl1MouseLeave"},
        {"OnMouseWheelDown", "OpenGLControl1MouseWheelDown"},
        {"OnMouseWheelUp", "OpenGLControl1MouseWheelUp"}}},
      {"TTimer", "Timer1", "Form1",
       {{"Interval", "20"}, {"Enabled", "False"}, {"OnTimer", "Timer1Timer"}}},
  };
  return layout;
}

TForm1::TForm1() {
  PublishField("CoolBar1", CoolBar1);
  PublishField("ToolBar1", ToolBar1);
  PublishField("ToolButton1", ToolButton1);
  PublishField("ToolButton2", ToolButton2);
  PublishField("ToolButton3", ToolButton3);
  PublishField("ToolButton4", ToolButton4);
  PublishField("ToolButton5", ToolButton5);
  PublishField("ToolButton6", ToolButton6);
  PublishField("Panel1", Panel1);
  PublishField("Button1", Button1);
  PublishField("Button2", Button2);
  PublishField("ToggleBoxTimer", ToggleBoxTimer);
  PublishField("ScrollBar1", ScrollBar1);
  PublishField("OpenGLControl1", OpenGLControl1);
  PublishField("Timer1", Timer1);

  auto notify = [this](void (TForm1::*Handler)(tk::TObject*)) {
    return tk::THandler(tk::TNotifyEvent([this, Handler](tk::TObject* S) { (this->*Handler)(S); }));
  };
  PublishHandler("FormCreate", notify(&TForm1::FormCreate));
  PublishHandler("FormDestroy", notify(&TForm1::FormDestroy));
  PublishHandler("Timer1Timer", notify(&TForm1::Timer1Timer));
  PublishHandler("Button1Click", notify(&TForm1::Button1Click));
  PublishHandler("Button2Click", notify(&TForm1::Button2Click));
  PublishHandler("ButtonWinkelClick", notify(&TForm1::ButtonWinkelClick));
  PublishHandler("ScrollBar1Change", notify(&TForm1::ScrollBar1Change));
  PublishHandler("FormKeyDown",
                 tk::TKeyEvent([this](tk::TObject* S, int& Key, tk::TShiftState Shift) {
                   FormKeyDown(S, Key, Shift);
                 }));
  PublishHandler("OpenGLControl1Paint", notify(&TForm1::OpenGLControl1Paint));
  PublishHandler("OpenGLControl1Resize", notify(&TForm1::OpenGLControl1Resize));
  PublishHandler("OpenGLControl1MouseMove",
                 tk::TMouseMoveEvent([this](tk::TObject* S, tk::TShiftState Shift, int X, int Y) {
                   OpenGLControl1MouseMove(S, Shift, X, Y);
                 }));
  PublishHandler("OpenGLControl1MouseLeave", notify(&TForm1::OpenGLControl1MouseLeave));
  PublishHandler("OpenGLControl1MouseWheelDown",
                 tk::TMouseWheelUpDownEvent(
                     [this](tk::TObject* S, tk::TShiftState Shift, tk::TPoint P, bool& Handled) {
                       OpenGLControl1MouseWheelDown(S, Shift, P, Handled);
                     }));
  PublishHandler("OpenGLControl1MouseWheelUp",
                 tk::TMouseWheelUpDownEvent(
                     [this](tk::TObject* S, tk::TShiftState Shift, tk::TPoint P, bool& Handled) {
                       OpenGLControl1MouseWheelUp(S, Shift, P, Handled);
                     }));
  LoadLayout(Form1Layout());
  // Fewer samples when frames get too slow for the clock, as on a small
  // machine or in a large window; a fixed count (set before the window is
  // realized) turns this off.
  OpenGLControl1->AdaptiveSampling = true;
}

// --- Creation and destruction ---------------------------------------------

void TForm1::FormCreate(tk::TObject* /*Sender*/) {
  tk::BindOpenGL("libGL.so.1");
  // The wheel compiles a display list while it is constructed.
  OpenGLControl1->MakeCurrent();
  Scale = gear::kStartScale;
  CreateMechanism();
  ReversePosition = 0;
  AdoptReverserRange();
  ScrollBar1->SetPosition(0);
  ScrollBar1Change(ScrollBar1);
  // The window's angle record in degrees, as it always was; the scheme and
  // the parts compute in degrees of their own (DegreeTrigo).
  Trigo.Degrees = true;

  // The state the command line asked for (the defaults change nothing).
  AngleStep = Start.AngleStep;
  if (std::isfinite(Start.CrankAngle)) CrankAngle = gear::WrappedAngle(Start.CrankAngle);
  SetReverserPosition(Start.Position);
  if (Start.Paused) ToggleBoxTimer->SetChecked(false);
  if (Start.FullScreen) SetFullScreen(true);
  OnCloseQuery = [this] { return !Companion || Companion->ConfirmClose(); };
  // Opened at the first tick, once this window is on the screen.
  FOpenCompanion = Start.Analysis;
  if (Start.Labels) Names = TNames::All;
  if (Start.Readout) ToggleReadout();
  // A gear drawn at a scale of its own is far smaller or larger than its
  // default design, for whose size the start view is made: it starts fitted,
  // as after F.
  if (Scene && Scene->Sizes().Scale != 1) FitView();

  Timer1->SetEnabled(true);
}

void TForm1::AdoptReverserRange() {
  // Design and linkage files hold each end 1 to TDesign::kFarthestReverserEnd
  // from mid gear, so these hold in a float, and the steps' indices in an int.
  ReverseMin = gear::NarrowToFloat(Design.ReverserMin, "reverser_min");
  ReverseMax = gear::NarrowToFloat(Design.ReverserMax, "reverser_max");
  // Whole steps, -300 to 300, for the built-in design; 0.005 steps, indices
  // -200 to 200, for a linkage gear's -1 to 1.
  ReverserSteps = gear::ReverserSteps(Design.ReverserMin, Design.ReverserMax);
  ScrollBar1->SetMin(ReverserSteps.First);
  ScrollBar1->SetMax(ReverserSteps.Last);
  ScrollBar1->SetHint(ReverserHint(Design));
}

void TForm1::SetReverserPosition(double NewPosition) {
  // The thumb's move calls ScrollBar1Change, as a user's does; a position
  // between steps is then kept as it was given.
  const int index = ReverserSteps.NearestIndex(NewPosition);
  ScrollBar1->SetPosition(index);
  if (Position != NewPosition) AdoptReverserPosition(NewPosition);
}

void TForm1::MoveReverserTo(int Index) {
  ScrollBar1->SetPosition(Index);
  // The thumb may already stand at the step while the reverser stands
  // between steps: it goes onto the step without a change of the thumb.
  const double step = ReverserSteps.PositionAt(ScrollBar1->GetPosition());
  if (Position != step) AdoptReverserPosition(step);
}

void TForm1::AdoptReverserPosition(double NewPosition) {
  Position = NewPosition;
  ReversePosition = static_cast<float>(NewPosition);
  if (Reverser) Reverser->SetReverser(ReverseMin, ReverseMax, ReversePosition);
  char text[32];
  ReverserSteps.Format(NewPosition, text, sizeof text);
  SetCaption(text);
  Forward = gear::CrankSense(NewPosition) > 0 ? 1 : 0;
}

void TForm1::CreateMechanism() {
  Scene.reset(new TGearScene(Design, Kinematics));
  AdoptScene();
}

void TForm1::AdoptScene() {
  TGearParts& p = Scene->Parts();
  Wheel = p.Wheel.get();
  AxleSpacing = p.AxleSpacing;
  MainDrive = p.MainDrive.get();
  Mesh = p.Mesh.get();
  ValveAxisY = p.ValveAxisY;
  Reverser = p.Reverser.get();
  RadiusRod = p.RadiusRod.get();
  Link = p.Link.get();
  RadiusRodTail = p.RadiusRodTail.get();
  ValveRods = p.ValveRods.get();
  ValveRodsProbe = p.ValveRodsProbe.get();
  ValveCylinder = p.ValveCylinder.get();
  ValveSpindle = p.ValveSpindle.get();
}

void TForm1::FormDestroy(tk::TObject* /*Sender*/) {
  // No tick may reach an object that is being freed.
  if (Timer1) Timer1->SetEnabled(false);
  Companion.reset();
  // The wheel deletes its display list, which needs the context.
  if (OpenGLControl1) OpenGLControl1->MakeCurrent();
  Overlay.reset();  // its texture, too
  FreeMechanism();
}

void TForm1::FreeMechanism() {
  Wheel = nullptr;
  MainDrive = nullptr;
  Mesh = nullptr;
  Reverser = nullptr;
  RadiusRod = nullptr;
  Link = nullptr;
  RadiusRodTail = nullptr;
  ValveRods = nullptr;
  ValveRodsProbe = nullptr;
  ValveCylinder = nullptr;
  ValveSpindle = nullptr;
  Scene.reset();
}

// --- Clock, buttons and scroll bar ----------------------------------------

void TForm1::Timer1Timer(tk::TObject* /*Sender*/) {
  // Time drives the crank: a dispatch that comes late stands for every tick
  // that fell due meanwhile, and each of them is applied as a tick of its own.
  const int due = Timer1->TicksDue();
  for (int i = 0; i < due; ++i) AdvanceOneTick();
  if (FOpenCompanion) {
    FOpenCompanion = false;
    ToggleCompanion();
  }
  if (Companion && Companion->Showing()) Companion->Follow(CrankAngle, Position);
  // A paused animation still follows pan and zoom; a view that would show
  // what it shows already, or that nobody can see, is not drawn again.
  if (!OpenGLControl1->IsShowing()) return;
  if (ShownStateChanged()) {
    OpenGLControl1->Repaint();
  } else if (FStillTicks < kStillTicks) {
    // Half a second without a change: a picture that stands still is drawn
    // once with the full samples, even where moving frames cannot afford them.
    FStillTicks += due;
    if (FStillTicks >= kStillTicks) {
      FStillTicks = kStillTicks;
      OpenGLControl1->RepaintStill();
    }
  }
}

void TForm1::AdvanceOneTick() {
  // A step of more than a turn drives the angle far out of 0..360, or to
  // infinity and NaN, from where one wrap per tick never brings it back (and
  // a large angle no longer changes by a small step). Once the step is within
  // a turn again, the angle is brought back into range: the crank turns again.
  if (AngleStep <= 360 && !(CrankAngle > -360 && CrankAngle < 720)) CrankAngle = gear::WrappedAngle(CrankAngle);
  if (ToggleBoxTimer->GetChecked()) {
    const float step = EffectiveStep();
    if (Forward == 1) {
      CrankAngle = CrankAngle + step;
      if (CrankAngle > 360) CrankAngle = CrankAngle - 360;
    } else {
      CrankAngle = CrankAngle - step;
      if (CrankAngle < 0) CrankAngle = CrankAngle + 360;
    }
  }
}

TForm1::TShownState TForm1::CurrentShownState() const {
  TShownState s{};
  s.CrankAngle = CrankAngle;
  s.ReversePosition = ReversePosition;
  s.Scale = Scale;
  s.PanX = PanX;
  s.PanY = PanY;
  s.Width = OpenGLControl1->Width;
  s.Height = OpenGLControl1->Height;
  s.Samples = OpenGLControl1->ActualSamples();
  s.Names = static_cast<std::int32_t>(Names);
  s.Readout = ShowReadout;
  s.PointerPart = Names != TNames::None ? PointerPart : -1;
  s.PointerX = s.PointerPart >= 0 ? static_cast<std::int32_t>(LastMouseX) : 0;
  s.PointerY = s.PointerPart >= 0 ? static_cast<std::int32_t>(LastMouseY) : 0;
  // The readout's speed and port figures follow the clock and the step.
  s.Running = ShowReadout && ToggleBoxTimer->GetChecked();
  s.Step = ShowReadout ? EffectiveStep() : 0;
  return s;
}

bool TForm1::ShownStateChanged() const {
  // Compared bit for bit: a NaN angle is the same picture as the last NaN.
  const TShownState now = CurrentShownState();
  return !FShownValid || std::memcmp(&now, &FShown, sizeof now) != 0;
}

float TForm1::Rescale(float Value, long double& Wide, long double Factor, bool Divide) {
  // While Value is a normal single the product is formed from it; once it has
  // left the single range (infinite, zero or subnormal) the extended copy
  // carries on, so that undoing the presses brings the value back.
  const long double base = std::isnormal(Value) ? static_cast<long double>(Value) : Wide;
  Wide = Divide ? base / Factor : base * Factor;
  return static_cast<float>(Wide);
}

void TForm1::Button1Click(tk::TObject* /*Sender*/) {
  // Faster up to half a turn per tick, where the picture still follows the crank.
  AngleStep = Rescale(AngleStep, AngleStepWide, 1.1L, false);
  if (AngleStep > gear::kMostAngleStep) {
    AngleStep = gear::kMostAngleStep;
    AngleStepWide = gear::kMostAngleStep;
  }
}

void TForm1::Button2Click(tk::TObject* /*Sender*/) {
  AngleStep = Rescale(AngleStep, AngleStepWide, 1.1L, true);
}

void TForm1::ButtonWinkelClick(tk::TObject* Sender) {
  if (!Sender) return;
  switch (Sender->Tag) {
    case 0: CrankAngle = 0; break;
    case 90: CrankAngle = 90; break;
    case 180: CrankAngle = 180; break;
    case 270: CrankAngle = 270; break;
    default: break;
  }
}

void TForm1::ScrollBar1Change(tk::TObject* /*Sender*/) {
  AdoptReverserPosition(ReverserSteps.PositionAt(ScrollBar1->GetPosition()));
}

// --- Keys --------------------------------------------------------------------

void TForm1::FormKeyDown(tk::TObject* /*Sender*/, int& Key, tk::TShiftState Shift) {
  // Shift is part of typing '+'; any other modifier makes another key.
  const tk::TShiftState held = Shift & (tk::ssCtrl | tk::ssAlt | tk::ssSuper | tk::ssMeta);
  if (held == tk::ssCtrl && (Key == 'Q' || Key == 'W')) {
    Key = tk::VK_UNKNOWN;
    Close();  // as the window manager's close does
    return;
  }
  if (held != 0) return;
  // The reverser keys move the scroll bar, so that the caption and the
  // direction of running follow from its change. From a position between
  // two steps (as --position gives) a key moves to the next step its way.
  const int position = ScrollBar1->GetPosition();
  const double thumb = ReverserSteps.PositionAt(position);
  const int below = thumb <= Position ? position : position - 1;  // the step at or below
  const int above = thumb >= Position ? position : position + 1;  // the step at or above
  switch (Key) {
    case tk::VK_SPACE: ToggleBoxTimer->Click(); break;
    case tk::VK_OEM_PLUS: case tk::VK_ADD: Button1->Click(); break;
    case tk::VK_OEM_MINUS: case tk::VK_SUBTRACT: Button2->Click(); break;
    case '1': case tk::VK_NUMPAD0 + 1: ToolButton3->Click(); break;
    case '2': case tk::VK_NUMPAD0 + 2: ToolButton4->Click(); break;
    case '3': case tk::VK_NUMPAD0 + 3: ToolButton5->Click(); break;
    case '4': case tk::VK_NUMPAD0 + 4: ToolButton6->Click(); break;
    case tk::VK_LEFT: MoveReverserTo(above - 1); break;
    case tk::VK_RIGHT: MoveReverserTo(below + 1); break;
    case tk::VK_PRIOR: MoveReverserTo(above - 50); break;
    case tk::VK_NEXT: MoveReverserTo(below + 50); break;
    case tk::VK_HOME: MoveReverserTo(ScrollBar1->GetMin()); break;
    case tk::VK_END: MoveReverserTo(ScrollBar1->GetMax()); break;
    case '0': case tk::VK_NUMPAD0: MoveReverserTo(0); break;
    case 'R': ResetView(); break;
    case 'E': ToggleCompanion(); break;
    case 'F': FitView(); break;
    case 'L': NextNames(); break;
    case 'I': ToggleReadout(); break;
    case 'S': SlowMotion = !SlowMotion; break;
    case tk::VK_OEM_PERIOD: StepCrank(true, (Shift & tk::ssShift) ? 10.0f : 1.0f); break;
    case tk::VK_OEM_COMMA: StepCrank(false, (Shift & tk::ssShift) ? 10.0f : 1.0f); break;
    case 'K': ToggleKinematics(); break;
    case tk::VK_F11: SetFullScreen(GetWindowState() != tk::TWindowState::wsFullScreen); break;
    default: return;
  }
  Key = tk::VK_UNKNOWN;
}

void TForm1::StepCrank(bool Ahead, float Degrees) {
  // While the clock turns the crank, it alone does.
  if (ToggleBoxTimer->GetChecked()) return;
  const bool grows = (Forward == 1) == Ahead;
  CrankAngle = gear::WrappedAngle(static_cast<double>(CrankAngle) + (grows ? Degrees : -Degrees));
}

void TForm1::NextNames() {
  Names = Names == TNames::None ? TNames::All : Names == TNames::All ? TNames::Pointer : TNames::None;
}

void TForm1::ToggleReadout() {
  if (!ShowReadout && !ReadoutSource && Scene) {
    try {
      ReadoutSource = std::make_unique<analysis::TReadoutSource>(Scene->Design(), Scene->Kinematics());
    } catch (const std::exception&) {
      return;  // a gear the analysis cannot take has no readout
    }
  }
  ShowReadout = !ShowReadout && ReadoutSource;
}

void TForm1::ResetView() {
  FFitFollowsSize = false;
  Scale = gear::kStartScale;
  ScaleWide = 0;
  PanX = 0;
  PanY = 0;
  OpenGLControl1->MakeCurrent();
  OpenGLControl1Resize(OpenGLControl1);
}

// --- The analysis window and a design of the user's ------------------------

void TForm1::ToggleCompanion() {
  if (!Companion) {
    if (!MakeCompanion || !Scene) return;
    Companion = MakeCompanion(*this);
    Companion->DesignChanged(Scene->Design(), Scene->Kinematics());
  }
  if (Companion->Showing()) {
    Companion->Hide();
  } else {
    Companion->Show();
    Companion->Follow(CrankAngle, Position);
  }
}

void TForm1::ToggleKinematics() {
  // The quick scheme is the built-in gear's alone: another gear stays on rigid rods.
  if (!Scene || !gear::HasBuiltInGear(Design)) return;
  Kinematics = Scene->Kinematics() == gear::TKinematics::Approximate ? gear::TKinematics::Exact
                                                                     : gear::TKinematics::Approximate;
  SetDesign(Design);
}

void TForm1::SetDesign(const gear::TDesign& NewDesign) {
  const gear::TKinematics kinematics =
      Kinematics == gear::TKinematics::Approximate && gear::HasBuiltInGear(NewDesign)
          ? gear::TKinematics::Approximate
          : gear::TKinematics::Exact;
  Design = NewDesign;
  OpenGLControl1->MakeCurrent();
  FreeMechanism();
  Scene.reset(new TGearScene(Design, kinematics));
  AdoptScene();
  // The position stays where it was, as far as the new range reaches; the
  // new scene's reverser takes it whether or not it moved.
  const double kept = std::clamp(Position, Design.ReverserMin, Design.ReverserMax);
  AdoptReverserRange();
  ScrollBar1->SetPosition(ReverserSteps.NearestIndex(kept));
  AdoptReverserPosition(kept);
  ReadoutSource.reset();
  if (ShowReadout) {
    ShowReadout = false;
    ToggleReadout();
  }
  PlacesKnown = false;
  FShownValid = false;  // the next tick draws the new gear, paused or not
  if (Companion) Companion->DesignChanged(Scene->Design(), Scene->Kinematics());
}

void TForm1::FitView() {
  // From now on the view keeps the gear fitted as the window changes size
  // (maximised, restored, resized), until it is panned, zoomed or reset.
  FFitFollowsSize = true;
  OpenGLControl1->MakeCurrent();
  FitToControl();
  OpenGLControl1Resize(OpenGLControl1);
}

void TForm1::FitScrollBar() {
  // The scroll bar keeps its layout width where the panel has room for it,
  // and gives up what the panel lacks, down to a usable kMinScrollBarWidth,
  // so that its arrows and slider stay in a narrow window.
  if (!ScrollBar1 || !Panel1 || Panel1->Width <= 0) return;
  const int room = Panel1->Width - kScrollBarLeft - kScrollBarMargin;
  const int width = std::clamp(room, kMinScrollBarWidth, kScrollBarWidth);
  if (width != ScrollBar1->Width)
    ScrollBar1->SetBounds(ScrollBar1->Left, ScrollBar1->Top, width, ScrollBar1->Height);
}

void TForm1::FitToControl() {
  if (!Scene) return;
  const TViewState fitted =
      gear::FitView(Scene->DrawnExtent(), OpenGLControl1->Width, OpenGLControl1->Height);
  Scale = fitted.Scale;
  ScaleWide = 0;
  PanX = fitted.PanX;
  PanY = fitted.PanY;
}

void TForm1::SetFullScreen(bool On) {
  if (On == (GetWindowState() == tk::TWindowState::wsFullScreen)) return;
  OpenGLControl1->MakeCurrent();
  if (On) {
    // The view fits the gear to the screen, once the window has its size,
    // and the view of the window comes back with it.
    FViewBeforeFullScreen = {Scale, PanX, PanY};
    FScaleWideBeforeFullScreen = ScaleWide;
    FFittedBeforeFullScreen = FFitFollowsSize;
    FFitFollowsSize = true;
  } else if (FFitFollowsSize && !FFittedBeforeFullScreen) {
    // Unless the view was panned or zoomed meanwhile.
    Scale = FViewBeforeFullScreen.Scale;
    ScaleWide = FScaleWideBeforeFullScreen;
    PanX = FViewBeforeFullScreen.PanX;
    PanY = FViewBeforeFullScreen.PanY;
    FFitFollowsSize = false;
  }
  SetWindowState(On ? tk::TWindowState::wsFullScreen : tk::TWindowState::wsNormal);
  OpenGLControl1Resize(OpenGLControl1);
}

// --- The frame and the view -----------------------------------------------

void TForm1::OpenGLControl1Paint(tk::TObject* /*Sender*/) {
  FShown = CurrentShownState();
  FShownValid = true;
  FStillTicks = 0;
  // An infinite step leaves the crank at no angle: the approximate scheme's
  // pose of it draws nothing, and the rigid gear has none, so the view shows
  // the background until the step is back within range and the crank turns.
  const bool noPose = Kinematics == gear::TKinematics::Exact && !std::isfinite(CrankAngle);
  const TGearState state{CrankAngle, ReversePosition};
  // Beyond what the gear covers the frame shows the background alone: where
  // the view can use that, it is found first.
  // What the overlay draws lies beyond the gear: such a frame is drawn whole.
  const bool overlay = OverlayShown();
  const bool limit = OpenGLControl1->FramesCanBeLimited();
  const bool posed = !noPose && PoseGear(state, limit && !overlay);
  if (overlay && limit) GearCoverage.AddAll();
  TGearScene::ClearFrame();
  if (limit) OpenGLControl1->LimitFrameTo(GearCoverage);
  TGearScene::DrawOverClear();
  if (posed) Scene->DrawSolvedMechanism();
  if (Scene && !noPose) LastValveGear = Scene->LastValveGear();
  // The parts' places, for the names and for the part under the pointer.
  PlacesKnown = posed && Names != TNames::None;
  if (PlacesKnown) {
    Scene->PlaceParts(CrankAngle, Places);
    // The parts move under a pointer that stands still.
    if (FPointerInView) PointerPart = PartUnderPointer();
  }
  if (overlay) DrawOverlay();
  OpenGLControl1->SwapBuffers();
}

bool TForm1::OverlayShown() const {
  return Names == TNames::All || ShowReadout || (Names == TNames::Pointer && PointerPart >= 0);
}

void TForm1::DrawOverlay() {
  const int w = OpenGLControl1->Width, h = OpenGLControl1->Height;
  if (w <= 0 || h <= 0) return;
  if (!Overlay) Overlay = std::make_unique<overlay::TViewOverlay>();
  Overlay->SetViewHeight(h);
  const TViewState view{Scale, PanX, PanY};
  const bool readout = ShowReadout && ReadoutSource;
  if (readout) {
    const double degreesPerSecond =
        ToggleBoxTimer->GetChecked() ? static_cast<double>(EffectiveStep()) * gear::kTicksPerSecond : 0.0;
    ReadoutSource->Fill(CrankAngle, Position, degreesPerSecond, Readout);
  }
  if (PlacesKnown && Names == TNames::All) {
    const overlay::TLabelBox panel = overlay::PanelBox(Overlay->Text(), Readout.Lines, Readout.Count);
    overlay::LayOutLabels(Places, w, h, view, Overlay->Text(), Labels, readout ? &panel : nullptr);
    Overlay->DrawLabels(Labels, w, h);
  }
  if (readout) Overlay->DrawPanel(Readout.Lines, Readout.Count, w, h);
  const auto pointed = static_cast<std::size_t>(PointerPart);
  if (PlacesKnown && PointerPart >= 0 && pointed < Places.PartCount())
    Overlay->DrawTag(Places.Names[pointed], overlay::TPixel{LastMouseX, LastMouseY}, w, h);
}

bool TForm1::PoseGear(const TGearState& State, bool Cover) {
  GearCoverage.Reset(OpenGLControl1->Width, OpenGLControl1->Height);
  if (!Scene) return false;  // the mechanism exists from creation to destruction
  try {
    Scene->MoveTo(State);
  } catch (const gear::TAssemblyError&) {
    // Exact kinematics only: where the rods cannot be assembled the view
    // shows the wheels and the background, and the gear again once it can.
    return false;
  }
  auto cover = [](void* Coverage, double Left, double Top, double Right, double Bottom) {
    static_cast<tk::TCoverage*>(Coverage)->Add(Left, Top, Right, Bottom);
  };
  // The gear's box over its whole motion, not this frame's feedback (see
  // ExtentFootprint): the same picture, with no feedback pass a frame.
  if (Cover && !Scene->ExtentFootprint(cover, &GearCoverage)) GearCoverage.AddAll();
  return true;
}

void TForm1::OpenGLControl1Resize(tk::TObject* /*Sender*/) {
  FitScrollBar();
  if (FFitFollowsSize) FitToControl();
  TGearScene::SetView(OpenGLControl1->Width, OpenGLControl1->Height,
                      TViewState{Scale, PanX, PanY});
}

void TForm1::OpenGLControl1MouseMove(tk::TObject* Sender, tk::TShiftState Shift, int X, int Y) {
  if (Shift == tk::ssLeft) {
    const float dx = static_cast<float>(X) - LastMouseX;
    const float dy = static_cast<float>(Y) - LastMouseY;
    PanX = static_cast<float>(PanX + gear::kPanPerPixel * dx);
    PanY = static_cast<float>(PanY + gear::kPanPerPixel * -dy);
    FFitFollowsSize = false;
    OpenGLControl1Resize(Sender);
  }
  LastMouseX = static_cast<float>(X);
  LastMouseY = static_cast<float>(Y);
  // The part under the pointer, from the places of the frame on the screen.
  FPointerInView = true;
  PointerPart = Names != TNames::None && PlacesKnown ? PartUnderPointer() : -1;
}

int TForm1::PartUnderPointer() const {
  const gear::TXY at = overlay::FromPixel(overlay::TPixel{LastMouseX + 0.5, LastMouseY + 0.5}, OpenGLControl1->Width,
                                          OpenGLControl1->Height, TViewState{Scale, PanX, PanY});
  return parts::PartAt(Places, at.X, at.Y);
}

void TForm1::OpenGLControl1MouseLeave(tk::TObject* /*Sender*/) {
  FPointerInView = false;
  PointerPart = -1;
}

void TForm1::OpenGLControl1MouseWheelDown(tk::TObject* Sender, tk::TShiftState /*Shift*/,
                                          tk::TPoint /*MousePos*/, bool& /*Handled*/) {
  Scale = Rescale(Scale, ScaleWide, gear::kZoomPerNotch, false);
  FFitFollowsSize = false;
  OpenGLControl1Resize(Sender);
}

void TForm1::OpenGLControl1MouseWheelUp(tk::TObject* Sender, tk::TShiftState /*Shift*/,
                                        tk::TPoint /*MousePos*/, bool& /*Handled*/) {
  Scale = Rescale(Scale, ScaleWide, gear::kZoomPerNotch, true);
  FFitFollowsSize = false;
  OpenGLControl1Resize(Sender);
}

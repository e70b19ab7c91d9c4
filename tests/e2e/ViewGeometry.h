// Where things must appear in the program's window: the layout's control
// rectangles, the view's world-to-pixel mapping with pan and zoom, and the
// world positions of the parts that the end-to-end tests look for.
#pragma once

#include <cmath>

#include "ApproximateGear.h"
#include "Design.h"
#include "ViewState.h"

namespace e2e {

constexpr double kPi = 3.14159265358979323846;

/// A rectangle in client pixels: left, top, width, height.
struct Rect {
  int Left, Top, Width, Height;
  int Right() const { return Left + Width; }    // exclusive
  int Bottom() const { return Top + Height; }   // exclusive
  double CentreX() const { return Left + Width / 2.0; }
  double CentreY() const { return Top + Height / 2.0; }
};

/// A point in client pixels (continuous: pixel (i, j) covers [i, i+1) × [j, j+1)).
struct PointF {
  double X = 0, Y = 0;
};

/// The window and its controls as the layout places them.
namespace layout {
constexpr int kWindowLeft = 69, kWindowTop = 374;
constexpr int kClientWidth = 1469, kClientHeight = 513;

constexpr Rect kCoolBar{0, 0, 1469, 34};
constexpr Rect kToolBar{24, 5, 203, 24};
// Tool buttons: tool-bar-relative x spans, all at top 2 and 22 high.
constexpr Rect ToolBarChild(int X0, int X1) { return {kToolBar.Left + X0, kToolBar.Top + 2, X1 - X0, 22}; }
constexpr Rect kToolButton1 = ToolBarChild(1, 77);
constexpr Rect kSeparator = ToolBarChild(77, 85);
constexpr Rect kPreset0 = ToolBarChild(85, 108);
constexpr Rect kPreset90 = ToolBarChild(108, 135);
constexpr Rect kPreset180 = ToolBarChild(135, 169);
constexpr Rect kPreset270 = ToolBarChild(169, 203);

constexpr Rect kPanel{0, 34, 1469, 40};
constexpr Rect PanelChild(int L, int T, int W, int H) { return {kPanel.Left + L, kPanel.Top + T, W, H}; }
constexpr Rect kPlus = PanelChild(8, 8, 25, 25);
constexpr Rect kMinus = PanelChild(40, 8, 25, 25);
constexpr Rect kToggle = PanelChild(104, 10, 90, 23);
constexpr Rect kScrollBar = PanelChild(320, 10, 353, 14);

constexpr Rect kView{0, 74, 1469, 439};

// The scroll bar as GTK 2 draws it with its default metrics: square arrow
// steppers at both ends (as wide as the bar is high) and, with a page size
// of 0, a slider of the minimum length between them.
constexpr int kStepperWidth = 14;
constexpr int kSliderLength = 21;
constexpr int kScrollMin = -300, kScrollMax = 300;
inline PointF LeftArrow() { return {kScrollBar.Left + kStepperWidth / 2.0, kScrollBar.CentreY()}; }
inline PointF RightArrow() { return {kScrollBar.Right() - kStepperWidth / 2.0, kScrollBar.CentreY()}; }
/// The centre of the slider at a scroll position of a scroll bar from Min
/// to Max (the built-in design's range unless given).
inline PointF SliderAt(int Position, int Min = kScrollMin, int Max = kScrollMax) {
  const double travel = kScrollBar.Width - 2.0 * kStepperWidth - kSliderLength;
  const double f = double(Position - Min) / (Max - Min);
  return {kScrollBar.Left + kStepperWidth + f * travel + kSliderLength / 2.0, kScrollBar.CentreY()};
}
}  // namespace layout

/// The view's projection state: zoom in GL units per millimetre and the pan
/// offset in normalised device units.
struct ViewState : gear::TViewState {

  /// A left-button drag by (Dx, Dy) pointer pixels.
  void Drag(int Dx, int Dy) {
    PanX = static_cast<float>(PanX + 0.005 * Dx);
    PanY = static_cast<float>(PanY + 0.005 * -Dy);
  }
  /// Wheel notches: positive turned down (zoom in), negative up.
  void Wheel(int Notches) {
    for (; Notches > 0; --Notches) Scale = static_cast<float>(Scale * 1.05);
    for (; Notches < 0; ++Notches) Scale = static_cast<float>(Scale / 1.05);
  }

  /// Client pixel of a world point (mm): x′ = a·(Scale·x + PanX),
  /// y′ = Scale·y + PanY with a = height / width of the view, then the
  /// viewport transform with y downward.
  PointF ToClient(double X, double Y) const {
    const double w = layout::kView.Width, h = layout::kView.Height;
    const double a = static_cast<float>(h / w);
    const double nx = a * (Scale * X + PanX);
    const double ny = Scale * Y + PanY;
    return {layout::kView.Left + (nx + 1.0) / 2.0 * w, layout::kView.Top + (1.0 - ny) / 2.0 * h};
  }
  /// Pixels per millimetre.
  double PixelsPerMm() const { return Scale * layout::kView.Height / 2.0; }
};

/// World positions of the mechanism (mm, origin at the driving axle, y up),
/// from the design the program draws.
namespace world {
inline const gear::TDesign& Design() { return gear::BuiltInDesign(); }
inline double AxleX(int Wheel) { return -Wheel * Design().AxleSpacing; }  // 0 driving, 1 middle, 2 rear
const double kCrankRadius = Design().CrankRadius;
const double kTyreInner = Design().WheelRadius, kTyreOuter = Design().WheelRadius * 1.05;
const double kRimInner = Design().WheelRadius / 1.15;
constexpr double kMainRodEyeHole = 37.5, kMainRodEyeOuter = 75.0;
constexpr double kValveRodEyeHole = 25.0, kValveRodEyeOuter = 50.0;

struct Pt {
  double X, Y;
};

inline double Rad(double Degrees) { return Degrees * kPi / 180.0; }

/// The crank pin of wheel `Wheel` (0 driving, 1 middle, 2 rear) at a crank angle.
inline Pt CrankPin(int Wheel, double CrankAngle) {
  return {kCrankRadius * std::cos(Rad(CrankAngle)) + AxleX(Wheel),
          kCrankRadius * std::sin(Rad(CrankAngle))};
}

/// The end of the reversing shaft's lifting arm, where the hanger hangs, for
/// a reversing position, as the program computes it.
inline Pt LiftingArmEnd(int Position) {
  float shaft = 0;
  TPointF end{0, 0};
  Trigo.Degrees = true;  // the program's angles are in degrees
  gear::SolveReverser(Design(), static_cast<float>(Position), shaft, end);
  return {end.X, end.Y};
}
}  // namespace world

}  // namespace e2e

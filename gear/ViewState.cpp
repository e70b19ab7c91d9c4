// Fitting the view to a box.
#include "ViewState.h"

#include <algorithm>
#include <cmath>

namespace gear {

float WrappedAngle(double Degrees) {
  if (!std::isfinite(Degrees)) return 0;
  double a = std::fmod(Degrees, 360.0);
  if (a < 0) a += 360.0;
  const float f = static_cast<float>(a);
  return f >= 360.0f ? 0.0f : f + 0.0f;  // rounded up to a whole turn: 0; no "-0"
}

void TExtent::Add(double X, double Y) {
  if (Empty()) {
    Left = Right = X;
    Bottom = Top = Y;
    return;
  }
  Left = std::min(Left, X);
  Right = std::max(Right, X);
  Bottom = std::min(Bottom, Y);
  Top = std::max(Top, Y);
}

TViewState FitView(const TExtent& Extent, int Width, int Height) {
  if (Extent.Empty() || Width <= 0 || Height <= 0) return TViewState{};
  // The view maps x to (Height / Width) × (PanX + Scale × x) and y to
  // PanY + Scale × y, both in −1 … 1.
  const double aspect = static_cast<double>(Height) / Width;
  const double room = 2 * (1 - kFitMargin);
  const double wide = std::max(Extent.Right - Extent.Left, 1e-9);
  const double high = std::max(Extent.Top - Extent.Bottom, 1e-9);
  const double scale = std::min(room / (aspect * wide), room / high);
  TViewState view;
  view.Scale = static_cast<float>(scale);
  view.PanX = static_cast<float>(-scale * 0.5 * (Extent.Left + Extent.Right));
  view.PanY = static_cast<float>(-scale * 0.5 * (Extent.Bottom + Extent.Top));
  return view;
}

}  // namespace gear

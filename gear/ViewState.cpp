// Where a box falls in the view, and fitting the view to a box.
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

float ViewAspect(int Width, int Height) {
  if (Width <= 0 || Height <= 0) return 1.0f;
  return static_cast<float>(static_cast<double>(Height) / static_cast<double>(Width));
}

TPixelBox PixelsOf(const TExtent& Extent, const TViewState& View, int Width, int Height, int Border) {
  if (Extent.Empty() || Width <= 0 || Height <= 0) return TPixelBox{};
  // The view maps x to Aspect × (PanX + Scale × x) and y to PanY + Scale × y
  // in −1 … 1, across the columns left to right and the rows bottom to top.
  const double aspect = ViewAspect(Width, Height);
  auto column = [&](double X) { return (aspect * (View.PanX + View.Scale * X) + 1) * 0.5 * Width; };
  auto row = [&](double Y) { return (1 - (View.PanY + View.Scale * Y)) * 0.5 * Height; };
  const double x0 = column(Extent.Left), x1 = column(Extent.Right);
  const double y0 = row(Extent.Top), y1 = row(Extent.Bottom);
  const double left = std::min(x0, x1) - Border, right = std::max(x0, x1) + Border;
  const double top = std::min(y0, y1) - Border, bottom = std::max(y0, y1) + Border;
  // NaN (an infinite zoom) fails every comparison: the whole view then.
  auto clamp = [](double V, int Limit, int IfNaN) {
    if (!(V == V)) return IfNaN;
    return static_cast<int>(std::clamp(V, 0.0, static_cast<double>(Limit)));
  };
  TPixelBox box;
  box.Left = clamp(std::floor(left), Width, 0);
  box.Right = clamp(std::ceil(right), Width, Width);
  box.Top = clamp(std::floor(top), Height, 0);
  box.Bottom = clamp(std::ceil(bottom), Height, Height);
  if (box.Empty()) return TPixelBox{};
  return box;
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

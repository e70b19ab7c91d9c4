// A cylinder seen from the side, cut open, with its piston.
#pragma once

/// The body is a dark rectangle at z = +0.1, behind every other part; the
/// piston a light bar at z = 0, as high as the body and Stroke / 15 thick.
class TKolben {
 public:
  TKolben(float Stroke, float Radius);

  /// The cylinder's near end at the current origin, its axis on y = 0, the
  /// piston's centre at x = Position (not clamped to 0..Stroke). The matrix
  /// is not touched.
  void Draw(float Position);

 private:
  float Stroke;  // body length along x, the piston travel, mm
  float Radius;  // half the height of body and piston, mm
};

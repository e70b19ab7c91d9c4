// The whole picture of one side's gear, drawn from a state: every part made
// once from the design, the view set up as the window does it, and the frame
// drawn from the pose that the gear library computed. The window, the
// offscreen renderer, the tests and the benchmarks all draw through this.
#pragma once

#include <memory>

#include "Design.h"
#include "Motion.h"

/// What a frame shows: crank angle and reverser position, and the view.
struct TGearState {
  float CrankAngle = 0;   ///< degrees
  float Position = 0;     ///< reverser position
};

/// The view of the mechanism: zoom (GL units per mm) and pan (normalised
/// device units), as the window's mouse changes them.
struct TViewState {
  float Scale = 0.0007f;
  float PanX = 0;
  float PanY = 0;
};

class TGearScene {
 public:
  /// Builds every part (the wheel compiles a display list, so a GL context
  /// must be current, and stay current for Draw and the destructor).
  explicit TGearScene(const gear::TDesign& Design = gear::BuiltInDesign(),
                      gear::TKinematics Kinematics = gear::TKinematics::Approximate);
  ~TGearScene();
  TGearScene(const TGearScene&) = delete;
  TGearScene& operator=(const TGearScene&) = delete;

  /// Viewport and projection for a view of Width × Height pixels, exactly
  /// as the window sets them when it is resized or panned or zoomed.
  static void SetView(int Width, int Height, const TViewState& View);
  /// One whole frame: clear, background, the drive side and the valve gear.
  /// Does not swap or finish. Throws gear::TAssemblyError from exact
  /// kinematics where the gear cannot be assembled.
  void DrawFrame(const TGearState& State);

 private:
  struct TParts;
  std::unique_ptr<TParts> FParts;
};

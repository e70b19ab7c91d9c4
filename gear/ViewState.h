// The window's state as plain values: what a frame shows (crank angle and
// reverser position) and how it is viewed (zoom and pan). A renderer without
// a window takes the same values.
#pragma once

namespace gear {

/// What a frame shows.
struct TGearState {
  float CrankAngle = 0;  ///< degrees
  float Position = 0;    ///< reverser position
};

/// The view of the mechanism: zoom in GL units per millimetre and pan in
/// normalised device units, as the window's mouse changes them. The start
/// view shows the whole gear in the window's default size.
struct TViewState {
  float Scale = 0.0007f;
  float PanX = 0;
  float PanY = 0;
};

}  // namespace gear

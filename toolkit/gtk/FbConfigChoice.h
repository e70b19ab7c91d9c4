// Picking the best of the framebuffer configurations the GLX server offers
// for an OpenGL control, kept apart from GLX so the choice can be tested on
// made-up tables.
#pragma once

#include <vector>

namespace tk::gtkbackend {

/// What matters about one configuration for the choice.
struct TFbConfigInfo {
  bool DoubleBuffer = true;
  int Red = 8, Green = 8, Blue = 8, Alpha = 0;
  int Depth = 24, Stencil = 0;
  int SampleBuffers = 0, Samples = 0;
  bool Slow = false;       // GLX_SLOW_CONFIG caveat
  bool HasVisual = true;   // an X visual exists that GDK knows
  int VisualDepth = 24;
  bool KeepsBackBuffer = false;  // the swap copies the back buffer and leaves it (GLX_SWAP_COPY_OML)
};

/// What the control asks for. Samples <= 1 means no multisampling.
struct TFbRequest {
  int Alpha = 0, Depth = 24, Stencil = 0, Samples = 1;
  int ScreenDepth = 24;
};

/// Index of the configuration that meets the request's minimums and comes
/// closest to it, or -1 when none does. Closeness, most important first: no
/// slow caveat, the exact alpha, stencil and sample counts, the smallest
/// depth buffer that is enough, no more than 8 bits per colour, the screen's
/// own depth, a swap that keeps the back buffer (the same pixels, and a frame
/// can then redraw only what changed). Ties keep the server's order.
int ChooseFbConfig(const std::vector<TFbConfigInfo>& Configs, const TFbRequest& Want);

}  // namespace tk::gtkbackend

// Scoring of GLX framebuffer configurations against an OpenGL control's request.
#include "FbConfigChoice.h"

#include <array>
#include <cstdlib>

namespace tk::gtkbackend {

// Drops configurations that miss a hard minimum, then ranks the rest by an eight-part penalty
// compared left to right, so a later part counts only when all earlier ones tie.
int ChooseFbConfig(const std::vector<TFbConfigInfo>& Configs, const TFbRequest& Want) {
  const bool multisample = Want.Samples > 1;
  const int wantSamples = multisample ? Want.Samples : 0;
  int best = -1;
  std::array<int, 8> bestPenalty{};
  for (std::size_t i = 0; i < Configs.size(); ++i) {
    const TFbConfigInfo& c = Configs[i];
    const int samples = c.SampleBuffers > 0 ? c.Samples : 0;
    if (!c.DoubleBuffer || !c.HasVisual || c.Red < 8 || c.Green < 8 || c.Blue < 8 ||
        c.Alpha < Want.Alpha || c.Depth < Want.Depth || c.Stencil < Want.Stencil)
      continue;
    // With 4 samples wanted, 2 are rejected and 8 pass with a penalty of 4. Without multisampling
    // wantSamples is 0, so a multisampled configuration is only penalised.
    if (multisample && samples < wantSamples) continue;
    const std::array<int, 8> penalty = {
        c.Slow ? 1 : 0,
        std::abs(c.Alpha - Want.Alpha),
        std::abs(c.Stencil - Want.Stencil),
        std::abs(samples - wantSamples),
        c.Depth - Want.Depth,
        c.Red + c.Green + c.Blue - 24,
        c.VisualDepth == Want.ScreenDepth ? 0 : 1,
        c.KeepsBackBuffer ? 0 : 1,
    };
    if (best < 0 || penalty < bestPenalty) {
      best = static_cast<int>(i);
      bestPenalty = penalty;
    }
  }
  return best;
}

}  // namespace tk::gtkbackend

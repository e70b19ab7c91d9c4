// What the headless backend lets a test reach that the toolkit interface
// hides: the offscreen buffer an OpenGL control draws into.
#pragma once

#include "Forms.h"
#include "OffscreenRenderer.h"

namespace tk::headless {

/// The offscreen renderer of an OpenGL control of a created form, or null for
/// a control that has none yet. Its buffer is the control's size, at least 1 x 1.
render::TOffscreenRenderer* OffscreenContextOf(const TOpenGLControl* Control);

/// Whether the form has been shown (by Application.Run).
bool IsShown(const TForm* Form);

/// Off (the default): every OpenGL control draws into one sample per pixel,
/// whatever its MultiSampling asks. On: controls created from then on get
/// the samples they ask for (as far as the driver offers them) and draw the
/// way a window's framebuffer is drawn (flipped), so that their frames equal
/// the real window's.
void UseWindowMultisampling(bool On);

/// What the control's IsShowing reports from now on (true at first), to play
/// a window that is iconified or covered.
void SetShowing(const TOpenGLControl* Control, bool Showing);

}  // namespace tk::headless

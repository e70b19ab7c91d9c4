// What the headless backend lets a test reach that the toolkit interface
// hides: the offscreen buffer an OpenGL control draws into.
#pragma once

#include "Forms.h"
#include "OffscreenContext.h"

namespace tk::headless {

/// The offscreen context of an OpenGL control of a created form, or null for
/// a control that has none yet. Its buffer is the control's size, at least 1 x 1.
TOffscreenContext* OffscreenContextOf(const TOpenGLControl* Control);

/// Whether the form has been shown (by Application.Run).
bool IsShown(const TForm* Form);

/// What the control's IsShowing reports from now on (true at first), to play
/// a window that is iconified or covered.
void SetShowing(const TOpenGLControl* Control, bool Showing);

}  // namespace tk::headless

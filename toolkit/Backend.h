// The functions that the backend-independent toolkit code calls into; the GTK
// backend and the headless backend each define all of them, and exactly one
// of the two is linked into any executable.
#pragma once

#include <memory>
#include <string>

#include "Forms.h"

namespace tk {

namespace backend {

/// Opens the display and checks that OpenGL is usable; on failure prints one
/// line to standard error and exits with status 1. Safe to call again.
void Initialize();

/// Gives every control of the form its backend state and makes the first
/// OpenGL control's context current, so that OnCreate can use GL.
void RealizeForm(TForm& Form);
/// Shows the form; the OpenGL controls then report their size (OnResize).
void ShowForm(TForm& Form);
/// Hides a form that is not the main form, or ends the event loop for it.
void CloseForm(TForm& Form, bool IsMainForm);
/// The form is about to free its controls: stop reacting to its widgets.
void FormDestroying(TForm& Form);

/// Runs the event loop until the main form closes or Terminate is called.
/// Returns false when the backend has no loop to run (headless), in which
/// case the forms stay alive for the caller.
bool RunLoop();
void ProcessMessages();
void Terminate();

/// Called from ~TControl, after the control's peer has been freed.
void ControlDestroyed(const TControl& Control);
/// The control's Left/Top/Width/Height changed.
void BoundsChanged(TControl& Control);
void CaptionChanged(TControl& Control);
/// A checked, down or scroll-bar state changed from the program's side.
void StateChanged(TControl& Control);
/// The control's tool-tip text changed.
void HintChanged(TControl& Control);
/// The form's window state (full screen or not) changed from the program's side.
void WindowStateChanged(TForm& Form);

/// Arms a periodic timer whose first tick is one interval from now.
std::unique_ptr<TTimer::TSource> StartTimer(TTimer& Timer, int IntervalMs);

bool GLMakeCurrent(TOpenGLControl& Control);
void GLSwapBuffers(TOpenGLControl& Control);
/// See TOpenGLControl::LimitFrameTo; a backend that does not keep the last
/// picture draws every frame whole and ignores it.
void GLLimitFrame(TOpenGLControl& Control, const TCoverage& Drawn);
bool GLFramesCanBeLimited(const TOpenGLControl& Control);
void GLInvalidate(TOpenGLControl& Control);
void GLRepaint(TOpenGLControl& Control);
int GLActualSamples(const TOpenGLControl& Control);
/// The sample counts the control can switch between while its context
/// lives, highest first, written to Counts (at most Max); returns how many.
/// 0 or 1 when the count is fixed.
int GLSampleLevels(const TOpenGLControl& Control, int* Counts, int Max);
/// Draws the control's next frames with this many samples (one of its levels).
void GLSetSamples(TOpenGLControl& Control, int Samples);
bool GLIsShowing(const TOpenGLControl& Control);

/// Loads the GL library (where the backend needs one) and reads the strings.
bool BindOpenGL(const char* LibraryName, std::string& Version, std::string& Extensions);

}  // namespace backend
}  // namespace tk

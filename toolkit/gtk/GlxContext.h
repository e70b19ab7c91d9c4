// The GTK backend's own GLX binding: choosing a framebuffer configuration
// for an OpenGL control, creating its context and making it current, and the
// one-line exit when any of that is impossible.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glx.h>
#include <gdk/gdk.h>

#include <string>
#include <vector>

#include "Forms.h"

namespace tk::gtkbackend {

/// Prints "<program>: error: <What>" as the only line on standard error and
/// exits with status 1.
[[noreturn]] void Fail(const std::string& What);

/// The display name for messages ("" shows as "(unset)").
std::string DisplayName();

struct TGlxConfig {
  GLXFBConfig Config = nullptr;
  GdkVisual* Visual = nullptr;  // the configuration's X visual, as GDK knows it
  int Samples = 0;              // GLX_SAMPLES of the configuration
  bool KeepsBackBuffer = false; // its swap copies the back buffer and leaves it
};

/// The configuration for the control's request with `Samples` samples per
/// pixel, multisampled when that is more than 1 and the server has one, else
/// the same without. Exits when none fits.
TGlxConfig ChooseConfig(Display* Dpy, GdkScreen* Screen, const TOpenGLControl& Control, int Samples);

/// The entry points for drawing into framebuffer objects, looked up once.
struct TGlFunctions {
  bool Resolved = false, Complete = false;
  PFNGLGENFRAMEBUFFERSPROC GenFramebuffers = nullptr;
  PFNGLDELETEFRAMEBUFFERSPROC DeleteFramebuffers = nullptr;
  PFNGLBINDFRAMEBUFFERPROC BindFramebuffer = nullptr;
  PFNGLFRAMEBUFFERRENDERBUFFERPROC FramebufferRenderbuffer = nullptr;
  PFNGLCHECKFRAMEBUFFERSTATUSPROC CheckFramebufferStatus = nullptr;
  PFNGLGENRENDERBUFFERSPROC GenRenderbuffers = nullptr;
  PFNGLDELETERENDERBUFFERSPROC DeleteRenderbuffers = nullptr;
  PFNGLBINDRENDERBUFFERPROC BindRenderbuffer = nullptr;
  PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC RenderbufferStorageMultisample = nullptr;
  PFNGLGETRENDERBUFFERPARAMETERIVPROC GetRenderbufferParameteriv = nullptr;
  PFNGLBLITFRAMEBUFFERPROC BlitFramebuffer = nullptr;
  PFNGLCLIPCONTROLPROC ClipControl = nullptr;
  PFNGLGETINTERNALFORMATIVPROC GetInternalformativ = nullptr;  // may be missing
};
const TGlFunctions& Gl();
/// Looks the entry points up; false when one that is needed is missing.
bool ResolveFramebufferFunctions();

/// What the driver offers for drawing multisampled into a framebuffer object
/// and resolving it into a single-sampled window: found once, with a
/// throw-away context on a 1 x 1 pixel buffer.
struct TFramebufferSupport {
  bool Usable = false;      // framebuffer objects, multisampled renderbuffers, blits, clip control
  std::vector<int> Counts;  // the multisampled counts it offers, highest first
};
const TFramebufferSupport& FramebufferSupport(Display* Dpy, int Screen);

/// A direct context for the configuration. Exits when it cannot be created.
GLXContext CreateContextOrFail(Display* Dpy, GLXFBConfig Config);

/// Makes the context current on the window. Exits when that fails.
void MakeCurrentOrFail(Display* Dpy, Window Drawable, GLXContext Context);

}  // namespace tk::gtkbackend

// The GTK backend's own GLX binding: choosing a framebuffer configuration
// for an OpenGL control, creating its context and making it current, and the
// one-line exit when any of that is impossible.
#pragma once

#include <GL/glx.h>
#include <gdk/gdk.h>

#include <string>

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
};

/// The configuration for the control's request, multisampled when it asks for
/// that and the server has one, else the same without. Exits when none fits.
TGlxConfig ChooseConfig(Display* Dpy, GdkScreen* Screen, const TOpenGLControl& Control);

/// A direct context for the configuration. Exits when it cannot be created.
GLXContext CreateContextOrFail(Display* Dpy, GLXFBConfig Config);

/// Makes the context current on the window. Exits when that fails.
void MakeCurrentOrFail(Display* Dpy, Window Drawable, GLXContext Context);

}  // namespace tk::gtkbackend

// GLX framebuffer choice, context creation and the failure exits.
#include "GlxContext.h"

#include <gdk/gdkx.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "FbConfigChoice.h"

namespace tk::gtkbackend {

void Fail(const std::string& What) {
  const char* program = g_get_prgname();
  std::fprintf(stderr, "%s: error: %s\n", program ? program : program_invocation_short_name, What.c_str());
  std::fflush(stderr);
  std::exit(1);
}

std::string DisplayName() {
  const char* d = std::getenv("DISPLAY");
  return d && *d ? d : "(unset)";
}

namespace {

int Attrib(Display* Dpy, GLXFBConfig Config, int Name) {
  int value = 0;
  glXGetFBConfigAttrib(Dpy, Config, Name, &value);
  return value;
}

TGlxConfig Attempt(Display* Dpy, GdkScreen* Screen, const TOpenGLControl& Control, bool Multisample) {
  std::vector<int> attribs = {
      GLX_X_RENDERABLE,  True,
      GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT,
      GLX_RENDER_TYPE,   GLX_RGBA_BIT,
      GLX_X_VISUAL_TYPE, GLX_TRUE_COLOR,
      GLX_DOUBLEBUFFER,  True,
      GLX_RED_SIZE,      8,
      GLX_GREEN_SIZE,    8,
      GLX_BLUE_SIZE,     8,
      GLX_ALPHA_SIZE,    Control.AlphaBits,
      GLX_DEPTH_SIZE,    Control.DepthBits,
      GLX_STENCIL_SIZE,  Control.StencilBits,
  };
  if (Multisample) {
    attribs.insert(attribs.end(), {GLX_SAMPLE_BUFFERS, 1, GLX_SAMPLES, Control.MultiSampling});
  }
  attribs.push_back(None);

  int count = 0;
  GLXFBConfig* list = glXChooseFBConfig(Dpy, gdk_screen_get_number(Screen), attribs.data(), &count);
  TGlxConfig result;
  if (!list) return result;

  std::vector<TFbConfigInfo> infos(static_cast<std::size_t>(count));
  std::vector<GdkVisual*> visuals(infos.size(), nullptr);
  for (int i = 0; i < count; ++i) {
    TFbConfigInfo& info = infos[static_cast<std::size_t>(i)];
    info.DoubleBuffer = Attrib(Dpy, list[i], GLX_DOUBLEBUFFER) != 0;
    info.Red = Attrib(Dpy, list[i], GLX_RED_SIZE);
    info.Green = Attrib(Dpy, list[i], GLX_GREEN_SIZE);
    info.Blue = Attrib(Dpy, list[i], GLX_BLUE_SIZE);
    info.Alpha = Attrib(Dpy, list[i], GLX_ALPHA_SIZE);
    info.Depth = Attrib(Dpy, list[i], GLX_DEPTH_SIZE);
    info.Stencil = Attrib(Dpy, list[i], GLX_STENCIL_SIZE);
    info.SampleBuffers = Attrib(Dpy, list[i], GLX_SAMPLE_BUFFERS);
    info.Samples = Attrib(Dpy, list[i], GLX_SAMPLES);
    info.Slow = Attrib(Dpy, list[i], GLX_CONFIG_CAVEAT) == GLX_SLOW_CONFIG;
    XVisualInfo* vi = glXGetVisualFromFBConfig(Dpy, list[i]);
    if (vi) {
      visuals[static_cast<std::size_t>(i)] = gdk_x11_screen_lookup_visual(Screen, vi->visualid);
      info.VisualDepth = vi->depth;
      XFree(vi);
    }
    info.HasVisual = visuals[static_cast<std::size_t>(i)] != nullptr;
  }

  TFbRequest want;
  want.Alpha = Control.AlphaBits;
  want.Depth = Control.DepthBits;
  want.Stencil = Control.StencilBits;
  want.Samples = Multisample ? Control.MultiSampling : 1;
  want.ScreenDepth = gdk_visual_get_depth(gdk_screen_get_system_visual(Screen));
  const int chosen = ChooseFbConfig(infos, want);
  if (chosen >= 0) {
    // The configurations outlive the list, which only holds pointers to them.
    result.Config = list[chosen];
    result.Visual = visuals[static_cast<std::size_t>(chosen)];
    const TFbConfigInfo& info = infos[static_cast<std::size_t>(chosen)];
    result.Samples = info.SampleBuffers > 0 ? info.Samples : 0;
  }
  XFree(list);
  return result;
}

}  // namespace

TGlxConfig ChooseConfig(Display* Dpy, GdkScreen* Screen, const TOpenGLControl& Control) {
  if (Control.MultiSampling > 1) {
    TGlxConfig multisampled = Attempt(Dpy, Screen, Control, true);
    if (multisampled.Config) return multisampled;
  }
  TGlxConfig plain = Attempt(Dpy, Screen, Control, false);
  if (!plain.Config) {
    Fail("no usable OpenGL framebuffer configuration on X display " + DisplayName() +
         " (double-buffered RGB with 8 bits each, " + std::to_string(Control.AlphaBits) + " alpha, " +
         std::to_string(Control.DepthBits) + " depth and " + std::to_string(Control.StencilBits) +
         " stencil bits, for " + Control.Name + ")");
  }
  return plain;
}

GLXContext CreateContextOrFail(Display* Dpy, GLXFBConfig Config) {
  gdk_error_trap_push();
  GLXContext context = glXCreateNewContext(Dpy, Config, GLX_RGBA_TYPE, nullptr, True);
  gdk_flush();
  const int error = gdk_error_trap_pop();
  if (!context || error) {
    if (context) glXDestroyContext(Dpy, context);
    Fail("cannot create an OpenGL context on X display " + DisplayName() + " (glXCreateNewContext failed)");
  }
  return context;
}

void MakeCurrentOrFail(Display* Dpy, Window Drawable, GLXContext Context) {
  gdk_error_trap_push();
  const Bool ok = glXMakeContextCurrent(Dpy, Drawable, Drawable, Context);
  gdk_flush();
  const int error = gdk_error_trap_pop();
  if (!ok || error)
    Fail("cannot make the OpenGL context current on X display " + DisplayName() +
         " (glXMakeContextCurrent failed)");
}

}  // namespace tk::gtkbackend

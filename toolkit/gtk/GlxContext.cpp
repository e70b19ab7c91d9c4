// GLX framebuffer choice, context creation and the failure exits.
#include "GlxContext.h"

#include <gdk/gdkx.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <vector>

#include "FbConfigChoice.h"

namespace tk::gtkbackend {

// Turns a control's request into a GLX configuration, creates contexts and makes them current,
// ending the process with one message when a required step fails. ChooseConfig tries multisampling
// through Attempt, then falls back to a plain configuration; Attempt leaves the ranking to
// ChooseFbConfig. Separately, FramebufferSupport probes once, on a temporary context, whether
// multisampled framebuffer objects can be used, resolving the entry points that Gl hands out. X
// errors around context creation and switching are trapped through GDK, so they arrive as a code
// to test instead of reaching the default handler.
void Fail(const std::string& What) {
  // GLib returns null while no program name is set; the C library's own copy then stands in.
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

// The status is ignored: a failed query leaves the initial 0, which the caller reads as absent or
// false.
int Attrib(Display* Dpy, GLXFBConfig Config, int Name) {
  int value = 0;
  glXGetFBConfigAttrib(Dpy, Config, Name, &value);
  return value;
}

// Returns a result with a null Config when nothing fits, which ChooseConfig tests; it does not
// exit itself.
TGlxConfig Attempt(Display* Dpy, GdkScreen* Screen, const TOpenGLControl& Control, int Samples) {
  const bool Multisample = Samples > 1;
  // GLX treats these sizes as minimums, so larger ones can come back; how close each is gets
  // judged by the scoring below.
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
    attribs.insert(attribs.end(), {GLX_SAMPLE_BUFFERS, 1, GLX_SAMPLES, Samples});
  }
  // The terminator has to follow the optional multisample pair, or GLX would stop reading before
  // it.
  attribs.push_back(None);

  int count = 0;
  GLXFBConfig* list = glXChooseFBConfig(Dpy, gdk_screen_get_number(Screen), attribs.data(), &count);
  TGlxConfig result;
  if (!list) return result;

  // Both vectors share the index of the GLX list, so the one chosen index is valid in all three.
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
    // 0 where the server does not know the attribute (GLX_OML_swap_method).
    info.KeepsBackBuffer = Attrib(Dpy, list[i], GLX_SWAP_METHOD_OML) == GLX_SWAP_COPY_OML;
    // Without an X visual the entry in visuals stays null, HasVisual becomes false and
    // ChooseFbConfig skips the configuration. The depth is read before the XVisualInfo is freed.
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
  want.Samples = Multisample ? Samples : 1;
  want.ScreenDepth = gdk_visual_get_depth(gdk_screen_get_system_visual(Screen));
  const int chosen = ChooseFbConfig(infos, want);
  if (chosen >= 0) {
    // The configurations outlive the list, which only holds pointers to them.
    result.Config = list[chosen];
    result.Visual = visuals[static_cast<std::size_t>(chosen)];
    const TFbConfigInfo& info = infos[static_cast<std::size_t>(chosen)];
    result.Samples = info.SampleBuffers > 0 ? info.Samples : 0;
    result.KeepsBackBuffer = info.KeepsBackBuffer;
  }
  XFree(list);
  return result;
}

}  // namespace

// The fallback goes straight to no multisampling: if 8 samples are requested and no configuration
// has at least 8, 4 is not tried here.
TGlxConfig ChooseConfig(Display* Dpy, GdkScreen* Screen, const TOpenGLControl& Control, int Samples) {
  if (Samples > 1) {
    TGlxConfig multisampled = Attempt(Dpy, Screen, Control, Samples);
    if (multisampled.Config) return multisampled;
  }
  TGlxConfig plain = Attempt(Dpy, Screen, Control, 1);
  if (!plain.Config) {
    Fail("no usable OpenGL framebuffer configuration on X display " + DisplayName() +
         " (double-buffered RGB with 8 bits each, " + std::to_string(Control.AlphaBits) + " alpha, " +
         std::to_string(Control.DepthBits) + " depth and " + std::to_string(Control.StencilBits) +
         " stencil bits, for " + Control.Name + ")");
  }
  return plain;
}

namespace {

TGlFunctions gGl;  // filled by ResolveFramebufferFunctions

// Matches whole names only: a hit must start the string or follow a space, and end at a space or
// the terminator. A hit inside a longer name is passed over and the search resumes one character
// on.
bool HasExtension(const char* Extensions, const char* Name) {
  if (!Extensions) return false;
  const std::size_t n = std::strlen(Name);
  for (const char* p = std::strstr(Extensions, Name); p; p = std::strstr(p + 1, Name))
    if ((p == Extensions || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0')) return true;
  return false;
}

// Every early exit returns the default, unusable support. The caller's current context and
// drawables are noted first and put back at the end.
TFramebufferSupport ProbeFramebufferSupport(Display* Dpy, int Screen) {
  TFramebufferSupport support;
  const int attribs[] = {GLX_DRAWABLE_TYPE, GLX_PBUFFER_BIT, GLX_RENDER_TYPE, GLX_RGBA_BIT,
                         GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, None};
  int count = 0;
  GLXFBConfig* configs = glXChooseFBConfig(Dpy, Screen, attribs, &count);
  if (!configs || count == 0) {
    if (configs) XFree(configs);
    return support;
  }
  GLXFBConfig config = configs[0];
  XFree(configs);
  const int size[] = {GLX_PBUFFER_WIDTH, 1, GLX_PBUFFER_HEIGHT, 1, None};
  // The trap stays open until the temporary objects are destroyed, so an error from any step in
  // between is counted.
  gdk_error_trap_push();
  GLXPbuffer buffer = glXCreatePbuffer(Dpy, config, size);
  GLXContext context = buffer ? glXCreateNewContext(Dpy, config, GLX_RGBA_TYPE, nullptr, True) : nullptr;
  GLXContext previous = glXGetCurrentContext();
  GLXDrawable previousDraw = glXGetCurrentDrawable(), previousRead = glXGetCurrentReadDrawable();
  if (context && glXMakeContextCurrent(Dpy, buffer, buffer, context)) {
    const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    const auto* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    // GL_VERSION begins with major.minor: "4.5" yields 4 and then 5 from the text after the first
    // dot, which satisfies v45.
    const int major = version ? std::atoi(version) : 0;
    const int minor = version && std::strchr(version, '.') ? std::atoi(std::strchr(version, '.') + 1) : 0;
    const bool v30 = major >= 3, v45 = major > 4 || (major == 4 && minor >= 5);
    const bool fbo = v30 || HasExtension(extensions, "GL_ARB_framebuffer_object");
    const bool clip = v45 || HasExtension(extensions, "GL_ARB_clip_control");
    const bool query = major > 4 || (major == 4 && minor >= 2) || HasExtension(extensions, "GL_ARB_internalformat_query");
    GLint maxSamples = 0;
    if (fbo) glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    // Looking up addresses comes last because GLX may return a non-null pointer even for a
    // function the driver lacks; the version and extension tests are what establish support.
    if (fbo && clip && maxSamples > 1 && ResolveFramebufferFunctions()) {
      // This pointer is tested separately since Complete does not cover it.
      if (query && Gl().GetInternalformativ) {
        GLint n = 0;
        Gl().GetInternalformativ(GL_RENDERBUFFER, GL_RGBA8, GL_NUM_SAMPLE_COUNTS, 1, &n);
        if (n > 0) {
          std::vector<GLint> counts(static_cast<std::size_t>(n));
          Gl().GetInternalformativ(GL_RENDERBUFFER, GL_RGBA8, GL_SAMPLES, n, counts.data());
          for (GLint c : counts)
            if (c > 1) support.Counts.push_back(c);
        }
      }
      // Without a reported list the counts are derived by halving the maximum: 8 gives 8, 4, 2,
      // and the loop ends before 1.
      if (support.Counts.empty())
        for (int c = maxSamples; c > 1; c /= 2) support.Counts.push_back(c);
      // An ascending sort over reverse iterators leaves the highest count first.
      std::sort(support.Counts.rbegin(), support.Counts.rend());
      support.Usable = true;
    }
  }
  // The earlier context is restored, or none made current, before the temporary one and its pixel
  // buffer are destroyed.
  if (previous)
    glXMakeContextCurrent(Dpy, previousDraw, previousRead, previous);
  else
    glXMakeContextCurrent(Dpy, None, None, nullptr);
  if (context) glXDestroyContext(Dpy, context);
  if (buffer) glXDestroyPbuffer(Dpy, buffer);
  // X errors arrive asynchronously; flushing makes the server answer before the trap is popped.
  // One error discards the whole finding, even if counts were already collected.
  gdk_flush();
  if (gdk_error_trap_pop()) support = TFramebufferSupport{};
  return support;
}

}  // namespace

const TGlFunctions& Gl() { return gGl; }

bool ResolveFramebufferFunctions() {
  TGlFunctions& f = gGl;
  if (f.Resolved) return f.Complete;
  // Set before the lookups, so an incomplete result is remembered too and later calls only return
  // Complete.
  f.Resolved = true;
  auto get = [](const char* Name) { return glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(Name)); };
  f.GenFramebuffers = reinterpret_cast<PFNGLGENFRAMEBUFFERSPROC>(get("glGenFramebuffers"));
  f.DeleteFramebuffers = reinterpret_cast<PFNGLDELETEFRAMEBUFFERSPROC>(get("glDeleteFramebuffers"));
  f.BindFramebuffer = reinterpret_cast<PFNGLBINDFRAMEBUFFERPROC>(get("glBindFramebuffer"));
  f.FramebufferRenderbuffer = reinterpret_cast<PFNGLFRAMEBUFFERRENDERBUFFERPROC>(get("glFramebufferRenderbuffer"));
  f.CheckFramebufferStatus = reinterpret_cast<PFNGLCHECKFRAMEBUFFERSTATUSPROC>(get("glCheckFramebufferStatus"));
  f.GenRenderbuffers = reinterpret_cast<PFNGLGENRENDERBUFFERSPROC>(get("glGenRenderbuffers"));
  f.DeleteRenderbuffers = reinterpret_cast<PFNGLDELETERENDERBUFFERSPROC>(get("glDeleteRenderbuffers"));
  f.BindRenderbuffer = reinterpret_cast<PFNGLBINDRENDERBUFFERPROC>(get("glBindRenderbuffer"));
  f.RenderbufferStorageMultisample =
      reinterpret_cast<PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC>(get("glRenderbufferStorageMultisample"));
  f.GetRenderbufferParameteriv =
      reinterpret_cast<PFNGLGETRENDERBUFFERPARAMETERIVPROC>(get("glGetRenderbufferParameteriv"));
  f.BlitFramebuffer = reinterpret_cast<PFNGLBLITFRAMEBUFFERPROC>(get("glBlitFramebuffer"));
  f.ClipControl = reinterpret_cast<PFNGLCLIPCONTROLPROC>(get("glClipControl"));
  f.GetInternalformativ = reinterpret_cast<PFNGLGETINTERNALFORMATIVPROC>(get("glGetInternalformativ"));
  // GetInternalformativ is left out on purpose: without it the probe can still derive sample
  // counts.
  f.Complete = f.GenFramebuffers && f.DeleteFramebuffers && f.BindFramebuffer && f.FramebufferRenderbuffer &&
               f.CheckFramebufferStatus && f.GenRenderbuffers && f.DeleteRenderbuffers && f.BindRenderbuffer &&
               f.RenderbufferStorageMultisample && f.GetRenderbufferParameteriv && f.BlitFramebuffer &&
               f.ClipControl;
  return f.Complete;
}

// The static is initialised by the first call, so its display and screen decide the answer for the
// rest of the run.
const TFramebufferSupport& FramebufferSupport(Display* Dpy, int Screen) {
  static const TFramebufferSupport support = ProbeFramebufferSupport(Dpy, Screen);
  return support;
}

GLXContext CreateContextOrFail(Display* Dpy, GLXFBConfig Config) {
  gdk_error_trap_push();
  GLXContext context = glXCreateNewContext(Dpy, Config, GLX_RGBA_TYPE, nullptr, True);
  gdk_flush();
  const int error = gdk_error_trap_pop();
  // Both are tested because the client can hold a non-null context although the server reported an
  // error for it.
  if (!context || error) {
    if (context) glXDestroyContext(Dpy, context);
    Fail("cannot create an OpenGL context on X display " + DisplayName() + " (glXCreateNewContext failed)");
  }
  return context;
}

// The window serves for both drawing and reading. A false return and a trapped X error are treated
// alike, and the flush brings the latter in before the trap closes.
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

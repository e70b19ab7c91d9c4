// EGL (surfaceless platform) context with framebuffer objects.
#define GL_GLEXT_PROTOTYPES 1
#include "OffscreenRenderer.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace render {
namespace {

// One display for the whole process, initialised on first use and kept: EGL
// counts no references, and terminating it would end every context at once.
struct TDisplay {
  EGLDisplay Display = EGL_NO_DISPLAY;
  EGLConfig Config = nullptr;  // null: contexts without a config
  std::string Error;
};

bool HasExtension(const char* List, const char* Name) {
  if (!List) return false;
  const std::size_t n = std::strlen(Name);
  for (const char* p = List; (p = std::strstr(p, Name)) != nullptr; p += n) {
    if ((p == List || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0')) return true;
  }
  return false;
}

const TDisplay& Display() {
  static TDisplay display;
  static std::once_flag once;
  std::call_once(once, [] {
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!HasExtension(clientExtensions, "EGL_MESA_platform_surfaceless")) {
      display.Error = "EGL offers no surfaceless platform (is Mesa's EGL installed?)";
      return;
    }
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay) {
      display.Error = "EGL has no eglGetPlatformDisplayEXT";
      return;
    }
    EGLDisplay d = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (d == EGL_NO_DISPLAY || !eglInitialize(d, &major, &minor)) {
      display.Error = "cannot initialise EGL's surfaceless display (no GL driver?)";
      return;
    }
    const char* extensions = eglQueryString(d, EGL_EXTENSIONS);
    if (!HasExtension(extensions, "EGL_KHR_surfaceless_context")) {
      display.Error = "the EGL driver cannot make a context current without a surface";
      return;
    }
    if (!HasExtension(extensions, "EGL_KHR_no_config_context")) {
      const EGLint attribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
      EGLint count = 0;
      if (!eglChooseConfig(d, attribs, &display.Config, 1, &count) || count < 1) {
        display.Error = "the EGL driver has no configuration for desktop OpenGL";
        return;
      }
    }
    display.Display = d;
  });
  return display;
}

// The names of renderbuffers and framebuffers are per context; these helpers
// work on the current one.
bool Storage(unsigned Renderbuffer, int Samples, GLenum Format, int W, int H, int& Actual) {
  glBindRenderbuffer(GL_RENDERBUFFER, Renderbuffer);
  if (Samples > 1)
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, Samples, Format, W, H);
  else
    glRenderbufferStorage(GL_RENDERBUFFER, Format, W, H);
  GLint samples = 0;
  glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_SAMPLES, &samples);
  Actual = std::max<int>(samples, 1);
  return glGetError() == GL_NO_ERROR;
}

GLenum DepthFormat(int Bits) {
  if (Bits <= 16) return GL_DEPTH_COMPONENT16;
  if (Bits <= 24) return GL_DEPTH_COMPONENT24;
  return GL_DEPTH_COMPONENT32;
}

}  // namespace

TOffscreenRenderer::TOffscreenRenderer(int Width, int Height, int DepthBits)
    : TOffscreenRenderer(TRendererOptions{Width, Height, 1, DepthBits, false}) {}

TOffscreenRenderer::TOffscreenRenderer(const TRendererOptions& Options)
    : FWidth(std::max(Options.Width, 1)),
      FHeight(std::max(Options.Height, 1)),
      FWantedSamples(std::max(Options.Samples, 1)),
      FDepthBits(std::max(Options.DepthBits, 0)),
      FFlip(Options.FlipLikeWindow) {
  const TDisplay& display = Display();
  if (display.Display == EGL_NO_DISPLAY) {
    FError = display.Error;
    return;
  }
  // The API is a property of the calling thread: bind it in every thread
  // that makes a context.
  if (!eglBindAPI(EGL_OPENGL_API)) {
    FError = "EGL cannot bind desktop OpenGL";
    return;
  }
  const EGLint attribs[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK,
                            EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};
  EGLContext context = eglCreateContext(
      display.Display, display.Config ? display.Config : EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attribs);
  if (context == EGL_NO_CONTEXT) {
    FError = "cannot create an OpenGL compatibility context with EGL";
    return;
  }
  FContext = context;
  if (!eglMakeCurrent(display.Display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
    FError = "cannot make the offscreen OpenGL context current";
    return;
  }
  if (!CreateBuffers()) return;
  if (FFlip) glClipControl(GL_UPPER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
  glViewport(0, 0, FWidth, FHeight);
}

TOffscreenRenderer::~TOffscreenRenderer() {
  if (!FContext) return;
  const EGLDisplay d = Display().Display;
  // Queued immediate-mode work is finished while the context is still there.
  if (eglGetCurrentContext() == static_cast<EGLContext>(FContext)) {
    glFinish();
    DeleteBuffers();
    eglMakeCurrent(d, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  }
  eglDestroyContext(d, static_cast<EGLContext>(FContext));
}

bool TOffscreenRenderer::CreateBuffers() {
  while (glGetError() != GL_NO_ERROR) {
  }
  GLint maxSize = 0;
  glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxSize);
  if (FWidth > maxSize || FHeight > maxSize) {
    FError = "the driver's largest buffer is " + std::to_string(maxSize) + " pixels a side";
    return false;
  }
  glGenFramebuffers(1, &FDrawFbo);
  glGenRenderbuffers(1, &FColour);
  glGenRenderbuffers(1, &FDepth);
  int colourSamples = 1, depthSamples = 1;
  bool ok = Storage(FColour, FWantedSamples, GL_RGBA8, FWidth, FHeight, colourSamples);
  if (FDepthBits > 0)
    ok = ok && Storage(FDepth, FWantedSamples, DepthFormat(FDepthBits), FWidth, FHeight,
                       depthSamples);
  FSamples = colourSamples;
  glBindFramebuffer(GL_FRAMEBUFFER, FDrawFbo);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, FColour);
  if (FDepthBits > 0)
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, FDepth);
  if (!ok || glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    FError = "cannot make an offscreen buffer of " + std::to_string(FWidth) + " x " +
             std::to_string(FHeight) + " pixels with " + std::to_string(FWantedSamples) +
             " samples";
    return false;
  }
  auto singleSample = [&](unsigned& Fbo, unsigned& Colour) {
    glGenFramebuffers(1, &Fbo);
    glGenRenderbuffers(1, &Colour);
    int actual = 1;
    Storage(Colour, 1, GL_RGBA8, FWidth, FHeight, actual);
    glBindFramebuffer(GL_FRAMEBUFFER, Fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, Colour);
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  };
  if (FSamples > 1 && !singleSample(FResolveFbo, FResolveColour)) ok = false;
  if (FFlip && !singleSample(FUprightFbo, FUprightColour)) ok = false;
  glBindFramebuffer(GL_FRAMEBUFFER, FDrawFbo);
  if (!ok) {
    FError = "cannot make the offscreen buffers to resolve into";
    return false;
  }
  return true;
}

void TOffscreenRenderer::DeleteBuffers() {
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  const GLuint fbos[] = {FDrawFbo, FResolveFbo, FUprightFbo};
  const GLuint rbs[] = {FColour, FDepth, FResolveColour, FUprightColour};
  glDeleteFramebuffers(3, fbos);
  glDeleteRenderbuffers(4, rbs);
  FDrawFbo = FResolveFbo = FUprightFbo = 0;
  FColour = FDepth = FResolveColour = FUprightColour = 0;
}

bool TOffscreenRenderer::MakeCurrent() {
  if (!Valid()) return false;
  if (eglGetCurrentContext() != static_cast<EGLContext>(FContext)) {
    eglBindAPI(EGL_OPENGL_API);
    if (!eglMakeCurrent(Display().Display, EGL_NO_SURFACE, EGL_NO_SURFACE,
                        static_cast<EGLContext>(FContext)))
      return false;
  }
  glBindFramebuffer(GL_FRAMEBUFFER, FDrawFbo);
  return true;
}

void TOffscreenRenderer::Release() {
  if (FContext && eglGetCurrentContext() == static_cast<EGLContext>(FContext))
    eglMakeCurrent(Display().Display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

bool TOffscreenRenderer::Resize(int Width, int Height) {
  if (!Valid() || !MakeCurrent()) return false;
  const int w = std::max(Width, 1), h = std::max(Height, 1);
  if (w != FWidth || h != FHeight) {
    glFinish();
    DeleteBuffers();
    FWidth = w;
    FHeight = h;
    FStale = true;
    if (!CreateBuffers()) return false;
    if (FFlip) glClipControl(GL_UPPER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, FDrawFbo);
  return true;
}

unsigned TOffscreenRenderer::ReadFbo() const {
  if (FFlip) return FUprightFbo;
  return FSamples > 1 ? FResolveFbo : FDrawFbo;
}

void TOffscreenRenderer::Present() {
  if (!Valid()) return;
  // A multisampled resolve copies the same rectangle; turning the picture
  // upright is a second blit between single-sample buffers.
  const unsigned single = FSamples > 1 ? FResolveFbo : FDrawFbo;
  if (FSamples > 1) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, FDrawFbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, FResolveFbo);
    glBlitFramebuffer(0, 0, FWidth, FHeight, 0, 0, FWidth, FHeight, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
  }
  if (FFlip) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, single);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, FUprightFbo);
    glBlitFramebuffer(0, 0, FWidth, FHeight, 0, FHeight, FWidth, 0, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
  }
  // Drawing goes on into the drawing buffer; reads see the finished picture.
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, FDrawFbo);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, ReadFbo());
  glFinish();
  FStale = true;
}

void TOffscreenRenderer::ReadBack() {
  FBuffer.resize(static_cast<std::size_t>(FWidth) * FHeight * 4);
  if (!MakeCurrent()) return;
  Present();
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, FWidth, FHeight, GL_RGBA, GL_UNSIGNED_BYTE, FBuffer.data());
  FStale = false;
}

void TOffscreenRenderer::ReadTopDown(std::vector<std::uint8_t>& Out) {
  const std::size_t row = static_cast<std::size_t>(FWidth) * 4;
  Out.resize(row * FHeight);
  if (!MakeCurrent()) return;
  Present();
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  if (FFlip) {
    // The flipped buffer holds the top row first already: no upright copy,
    // no row swapping.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, FSamples > 1 ? FResolveFbo : FDrawFbo);
    glReadPixels(0, 0, FWidth, FHeight, GL_RGBA, GL_UNSIGNED_BYTE, Out.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, ReadFbo());
    return;
  }
  glReadPixels(0, 0, FWidth, FHeight, GL_RGBA, GL_UNSIGNED_BYTE, Out.data());
  // Rows swapped in place: a frame read this way allocates nothing once Out
  // has its size.
  for (int top = 0, bottom = FHeight - 1; top < bottom; ++top, --bottom) {
    std::uint8_t* a = Out.data() + row * top;
    std::swap_ranges(a, a + row, Out.data() + row * bottom);
  }
}

const std::vector<std::uint8_t>& TOffscreenRenderer::Buffer() const {
  if (FStale) const_cast<TOffscreenRenderer*>(this)->ReadBack();
  return FBuffer;
}

const std::uint8_t* TOffscreenRenderer::Pixel(int X, int Y) const {
  return Buffer().data() + (static_cast<std::size_t>(Y) * FWidth + X) * 4;
}

bool TOffscreenRenderer::Available(std::string* Why) {
  const TDisplay& display = Display();
  if (display.Display == EGL_NO_DISPLAY) {
    if (Why) *Why = display.Error;
    return false;
  }
  return true;
}

std::vector<int> TOffscreenRenderer::OfferedSamples() {
  std::vector<int> offered;
  const EGLContext previous = eglGetCurrentContext();
  for (int samples : {1, 2, 4, 8, 16}) {
    TOffscreenRenderer probe(TRendererOptions{4, 4, samples, 24, false});
    if (probe.Valid() && probe.Samples() == samples) offered.push_back(samples);
    if (!probe.Valid() && samples == 1) break;
  }
  if (previous != EGL_NO_CONTEXT)
    eglMakeCurrent(Display().Display, EGL_NO_SURFACE, EGL_NO_SURFACE, previous);
  return offered;
}

}  // namespace render

// The toolkit backend without a display: no widgets, an offscreen renderer
// (EGL, framebuffer objects) per OpenGL control, a timer that only ticks when told to, and an
// event loop that returns at once, so tests can drive a form step by step.
#include <GL/gl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "Backend.h"
#include "Headless.h"

namespace tk {
namespace {

struct TGLState {
  TOpenGLControl* Control = nullptr;
  std::unique_ptr<render::TOffscreenRenderer> Context;
  bool Invalid = false;  // to be painted by the next ProcessMessages
  bool Showing = true;   // what IsShowing reports; tests hide the view to play a covered window
  int ReportedWidth = -1, ReportedHeight = -1;  // size at the last OnResize
};

std::map<const TControl*, TGLState>& GLStates() {
  static std::map<const TControl*, TGLState> m;
  return m;
}
bool gWindowMultisampling = false;

std::set<const TForm*>& ShownForms() {
  static std::set<const TForm*> s;
  return s;
}

const TForm* FormOf(const TControl* C) {
  while (C->Parent) C = C->Parent;
  return dynamic_cast<const TForm*>(C);
}

void CollectGL(TWinControl& W, std::vector<TOpenGLControl*>& Out) {
  for (TControl* c : W.Controls) {
    if (auto* gl = dynamic_cast<TOpenGLControl*>(c)) Out.push_back(gl);
    if (auto* w = dynamic_cast<TWinControl*>(c)) CollectGL(*w, Out);
  }
}

// OnResize fires when a shown control's size differs from the one it last
// reported, as a real window's allocation would make it.
void ReportSize(TOpenGLControl& C, bool Always) {
  auto it = GLStates().find(&C);
  if (it == GLStates().end()) return;
  TGLState& s = it->second;
  if (!Always && s.ReportedWidth == C.Width && s.ReportedHeight == C.Height) return;
  s.ReportedWidth = C.Width;
  s.ReportedHeight = C.Height;
  s.Context->MakeCurrent();
  C.DoResize();
}

}  // namespace

namespace headless {

render::TOffscreenRenderer* OffscreenContextOf(const TOpenGLControl* Control) {
  auto it = GLStates().find(Control);
  return it == GLStates().end() ? nullptr : it->second.Context.get();
}

bool IsShown(const TForm* Form) { return ShownForms().count(Form) != 0; }

void UseWindowMultisampling(bool On) { gWindowMultisampling = On; }

void SetShowing(const TOpenGLControl* Control, bool Showing) {
  auto it = GLStates().find(Control);
  if (it != GLStates().end()) it->second.Showing = Showing;
}

}  // namespace headless

namespace backend {

void Initialize() {}

void RealizeForm(TForm& Form) {
  std::vector<TOpenGLControl*> gls;
  CollectGL(Form, gls);
  for (TOpenGLControl* gl : gls) {
    render::TRendererOptions options;
    options.Width = gl->Width;
    options.Height = gl->Height;
    options.DepthBits = gl->DepthBits;
    options.Samples = gWindowMultisampling ? gl->MultiSampling : 1;
    options.FlipLikeWindow = gWindowMultisampling;
    auto context = std::make_unique<render::TOffscreenRenderer>(options);
    if (!context->Valid() && options.Samples > 1) {
      // As a window would, fall back to no multisampling.
      options.Samples = 1;
      context = std::make_unique<render::TOffscreenRenderer>(options);
    }
    if (!context->Valid()) {
      std::fprintf(stderr, "error: cannot create an offscreen OpenGL context for %s: %s\n",
                   gl->Name.c_str(), context->Error().c_str());
      std::exit(1);
    }
    TGLState& state = GLStates()[gl];
    state.Control = gl;
    state.Context = std::move(context);
  }
  // OnCreate runs next and expects the (first) view's context to be current.
  if (!gls.empty()) GLStates()[gls.front()].Context->MakeCurrent();
}

void ShowForm(TForm& Form) {
  if (!ShownForms().insert(&Form).second) return;
  Form.AlignControls();
  std::vector<TOpenGLControl*> gls;
  CollectGL(Form, gls);
  for (TOpenGLControl* gl : gls) ReportSize(*gl, true);
}

void CloseForm(TForm&, bool) {}

void FormDestroying(TForm& Form) {
  ShownForms().erase(&Form);
  std::vector<TOpenGLControl*> gls;
  CollectGL(Form, gls);
  for (TOpenGLControl* gl : gls) {
    auto it = GLStates().find(gl);
    if (it != GLStates().end()) it->second.Invalid = false;
  }
}

bool RunLoop() { return false; }

void ProcessMessages() {
  // Invalidated views are painted at the next chance, as a real loop would.
  std::vector<TOpenGLControl*> pending;
  for (auto& [control, state] : GLStates())
    if (state.Invalid) pending.push_back(state.Control);
  for (TOpenGLControl* gl : pending) GLRepaint(*gl);
}

void Terminate() {}

void ControlDestroyed(const TControl& Control) {
  GLStates().erase(&Control);
}

void BoundsChanged(TControl& Control) {
  auto* gl = dynamic_cast<TOpenGLControl*>(&Control);
  if (!gl) return;
  render::TOffscreenRenderer* context = headless::OffscreenContextOf(gl);
  if (!context) return;
  const int w = std::max(gl->Width, 1), h = std::max(gl->Height, 1);
  if (w != context->Width() || h != context->Height()) context->Resize(w, h);
  const TForm* form = FormOf(gl);
  if (form && ShownForms().count(form)) ReportSize(*gl, false);
}

void CaptionChanged(TControl&) {}
void StateChanged(TControl&) {}
void HintChanged(TControl&) {}
void WindowStateChanged(TForm&) {}

std::unique_ptr<TTimer::TSource> StartTimer(TTimer&, int) { return nullptr; }

bool GLMakeCurrent(TOpenGLControl& Control) {
  render::TOffscreenRenderer* context = headless::OffscreenContextOf(&Control);
  return context && context->MakeCurrent();
}

void GLSwapBuffers(TOpenGLControl& Control) {
  render::TOffscreenRenderer* context = headless::OffscreenContextOf(&Control);
  if (context) context->Present();
}

// Offscreen frames are read back whole: each is drawn whole.
void GLLimitFrame(TOpenGLControl&, const TCoverage&) {}
bool GLFramesCanBeLimited(const TOpenGLControl&) { return false; }

void GLInvalidate(TOpenGLControl& Control) {
  auto it = GLStates().find(&Control);
  if (it != GLStates().end()) it->second.Invalid = true;
}

void GLRepaint(TOpenGLControl& Control) {
  auto it = GLStates().find(&Control);
  if (it == GLStates().end()) return;
  it->second.Invalid = false;
  if (!it->second.Context->MakeCurrent()) return;
  Control.DoPaint();
  it->second.Context->Touch();
}

int GLActualSamples(const TOpenGLControl& Control) {
  const render::TOffscreenRenderer* context = headless::OffscreenContextOf(&Control);
  return context && context->Samples() > 1 ? context->Samples() : 0;
}

// The headless backend draws at the samples it was made with: the window's
// adaptation of its samples has no levels to choose from here.
int GLSampleLevels(const TOpenGLControl&, int*, int) { return 0; }
void GLSetSamples(TOpenGLControl&, int) {}

bool GLIsShowing(const TOpenGLControl& Control) {
  auto it = GLStates().find(&Control);
  return it != GLStates().end() && it->second.Showing;
}

bool BindOpenGL(const char*, std::string& Version, std::string& Extensions) {
  // The offscreen context is the GL here: no library to load, only strings.
  const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  const auto* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  Version = version ? version : "";
  Extensions = extensions ? extensions : "";
  return true;
}

}  // namespace backend
}  // namespace tk

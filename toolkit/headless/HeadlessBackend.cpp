// The toolkit backend without a display: no widgets, an offscreen OSMesa
// context per OpenGL control, a timer that only ticks when told to, and an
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
  std::unique_ptr<TOffscreenContext> Context;
  bool Invalid = false;  // to be painted by the next ProcessMessages
  int ReportedWidth = -1, ReportedHeight = -1;  // size at the last OnResize
};

std::map<const TControl*, TGLState>& GLStates() {
  static std::map<const TControl*, TGLState> m;
  return m;
}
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

TOffscreenContext* OffscreenContextOf(const TOpenGLControl* Control) {
  auto it = GLStates().find(Control);
  return it == GLStates().end() ? nullptr : it->second.Context.get();
}

bool IsShown(const TForm* Form) { return ShownForms().count(Form) != 0; }

}  // namespace headless

namespace backend {

void Initialize() {}

void RealizeForm(TForm& Form) {
  std::vector<TOpenGLControl*> gls;
  CollectGL(Form, gls);
  for (TOpenGLControl* gl : gls) {
    auto context = std::make_unique<TOffscreenContext>(gl->Width, gl->Height, gl->DepthBits);
    if (!context->Valid()) {
      std::fprintf(stderr, "error: cannot create an offscreen OpenGL context (OSMesa) for %s\n",
                   gl->Name.c_str());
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
  TOffscreenContext* context = headless::OffscreenContextOf(gl);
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
  TOffscreenContext* context = headless::OffscreenContextOf(&Control);
  return context && context->MakeCurrent();
}

void GLSwapBuffers(TOpenGLControl&) { glFinish(); }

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
}

int GLActualSamples(const TOpenGLControl&) { return 0; }

bool BindOpenGL(const char*, std::string& Version, std::string& Extensions) {
  // The OSMesa context is the GL here: no library to load, only strings.
  const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  const auto* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  Version = version ? version : "";
  Extensions = extensions ? extensions : "";
  return true;
}

}  // namespace backend
}  // namespace tk

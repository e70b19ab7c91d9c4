// Tests of the toolkit's core on the headless backend: building a form from
// its layout, alignment, binding by name and its errors, scroll-bar, toggle,
// tool-button and timer state, the timer's deadline arithmetic, and OpenGL
// controls drawing into their offscreen buffers.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Forms.h"
#include "Headless.h"
#include "TimerSchedule.h"

namespace {

using tk::TObject;

constexpr int kFormW = 400, kFormH = 300;
constexpr int kToolLeft = 24, kToolTop = 5, kToolW = 150;
constexpr int kButtonTop = 2, kButtonH = 22;
constexpr int kPanelH = 40;
constexpr int kScrollStart = 250;  // outside the default range of 0..100

tk::TLayout BaseLayout() {
  const std::string w = std::to_string(kFormW), h = std::to_string(kFormH);
  const std::string bt = std::to_string(kButtonTop), bh = std::to_string(kButtonH);
  return {
      {"TForm", "F", "",
       {{"Left", "10"}, {"Top", "20"}, {"ClientWidth", w}, {"ClientHeight", h}, {"Caption", "Test"},
        {"OnCreate", "FormCreate"}, {"OnDestroy", "FormDestroy"}}},
      {"TCoolBar", "Bar", "F", {{"Align", "alTop"}, {"Height", "10"}, {"AutoSize", "True"}, {"Bands", "150:Tools"}}},
      {"TToolBar", "Tools", "Bar",
       {{"Left", std::to_string(kToolLeft)}, {"Top", std::to_string(kToolTop)}, {"Width", std::to_string(kToolW)},
        {"Height", "10"}, {"AutoSize", "True"}, {"ShowCaptions", "True"}}},
      {"TToolButton", "Check", "Tools",
       {{"Left", "1"}, {"Top", bt}, {"Width", "60"}, {"Height", bh}, {"Style", "tbsCheck"}, {"Caption", "Check"},
        {"OnClick", "ToolClick"}}},
      {"TToolButton", "Angle", "Tools",
       {{"Left", "61"}, {"Top", bt}, {"Width", "23"}, {"Height", bh}, {"Caption", "90\u00b0"}, {"Tag", "90"},
        {"OnClick", "ToolClick"}}},
      {"TPanel", "Panel", "F", {{"Align", "alTop"}, {"Height", std::to_string(kPanelH)}}},
      {"TButton", "Button", "Panel",
       {{"Left", "8"}, {"Top", "8"}, {"Width", "25"}, {"Height", "25"}, {"Caption", "+"}, {"TabOrder", "0"},
        {"OnClick", "ButtonClick"}}},
      {"TToggleBox", "Toggle", "Panel",
       {{"Left", "40"}, {"Top", "8"}, {"Width", "90"}, {"Height", "23"}, {"Checked", "True"}, {"TabOrder", "1"}}},
      {"TScrollBar", "Scroll", "Panel",
       {{"Left", "200"}, {"Top", "10"}, {"Width", "150"}, {"Height", "14"}, {"Position", std::to_string(kScrollStart)},
        {"Min", "-300"}, {"Max", "300"}, {"OnChange", "ScrollChange"}}},
      {"TOpenGLControl", "View", "F",
       {{"Align", "alClient"}, {"MultiSampling", "4"}, {"OnPaint", "ViewPaint"}, {"OnResize", "ViewResize"},
        {"OnMouseMove", "ViewMouseMove"}, {"OnMouseWheelDown", "ViewWheelDown"}, {"OnMouseWheelUp", "ViewWheelUp"}}},
      {"TTimer", "Clock", "F", {{"Interval", "20"}, {"Enabled", "False"}, {"OnTimer", "ClockTimer"}}},
  };
}

/// One handler call: which handler, and the Sender it got.
struct TCall {
  std::string Handler;
  TObject* Sender;
};

class TTestForm : public tk::TForm {
 public:
  explicit TTestForm(const tk::TLayout& Layout = BaseLayout()) {
    PublishField("Bar", Bar);
    PublishField("Tools", Tools);
    PublishField("Check", Check);
    PublishField("Angle", Angle);
    PublishField("Panel", Panel);
    PublishField("Button", Button);
    PublishField("Toggle", Toggle);
    PublishField("Scroll", Scroll);
    PublishField("View", View);
    PublishField("Clock", Clock);
    for (const char* name : {"FormCreate", "FormDestroy", "ToolClick", "ButtonClick", "ScrollChange",
                             "ViewResize", "ClockTimer"}) {
      const std::string handler = name;
      PublishHandler(handler, tk::TNotifyEvent([this, handler](TObject* S) {
                       Calls.push_back({handler, S});
                       if (Throws) throw std::runtime_error(handler + " failed");
                     }));
    }
    PublishHandler("FormCreate", tk::TNotifyEvent([this](TObject* S) {
                     Calls.push_back({"FormCreate", S});
                     VersionInCreate = reinterpret_cast<const char*>(glGetString(GL_VERSION));
                     tk::BindOpenGL("libGL.so.1");
                   }));
    PublishHandler("FormDestroy", tk::TNotifyEvent([this](TObject* S) {
                     Calls.push_back({"FormDestroy", S});
                     // Controls must still be alive and usable here.
                     ViewUsableInDestroy = View && View->MakeCurrent() && View->Name == "View";
                     if (DestroyLog)
                       DestroyLog->push_back(ViewUsableInDestroy ? "FormDestroy, controls alive"
                                                                 : "FormDestroy, controls gone");
                   }));
    PublishHandler("ViewPaint", tk::TNotifyEvent([this](TObject* S) {
                     Calls.push_back({"ViewPaint", S});
                     if (Throws) throw std::length_error("ViewPaint failed");
                     glClearColor(ClearColor[0], ClearColor[1], ClearColor[2], 1.0f);
                     glClear(GL_COLOR_BUFFER_BIT);
                     View->SwapBuffers();
                   }));
    PublishHandler("ViewResize", tk::TNotifyEvent([this](TObject* S) {
                     Calls.push_back({"ViewResize", S});
                     Resizes.push_back({View->Width, View->Height});
                   }));
    PublishHandler("ViewMouseMove", tk::TMouseMoveEvent([this](TObject* S, tk::TShiftState Shift, int X, int Y) {
                     Calls.push_back({"ViewMouseMove", S});
                     if (Throws) throw 42;  // not even a std::exception
                     LastShift = Shift;
                     LastPoint = {X, Y};
                   }));
    PublishHandler("ViewWheelDown",
                   tk::TMouseWheelUpDownEvent([this](TObject* S, tk::TShiftState Shift, tk::TPoint P, bool& Handled) {
                     Calls.push_back({"ViewWheelDown", S});
                     LastShift = Shift;
                     LastPoint = P;
                     HandledWasFalse = !Handled;
                   }));
    PublishHandler("ViewWheelUp",
                   tk::TMouseWheelUpDownEvent([this](TObject* S, tk::TShiftState, tk::TPoint, bool&) {
                     Calls.push_back({"ViewWheelUp", S});
                   }));
    LoadLayout(Layout);
  }
  ~TTestForm() override {
    if (DestroyLog) DestroyLog->push_back("~TTestForm");
  }

  int CountOf(const std::string& Handler) const {
    int n = 0;
    for (const TCall& c : Calls) n += c.Handler == Handler;
    return n;
  }

  tk::TCoolBar* Bar = nullptr;
  tk::TToolBar* Tools = nullptr;
  tk::TToolButton* Check = nullptr;
  tk::TToolButton* Angle = nullptr;
  tk::TPanel* Panel = nullptr;
  tk::TButton* Button = nullptr;
  tk::TToggleBox* Toggle = nullptr;
  tk::TScrollBar* Scroll = nullptr;
  tk::TOpenGLControl* View = nullptr;
  tk::TTimer* Clock = nullptr;

  std::vector<TCall> Calls;
  std::vector<std::pair<int, int>> Resizes;
  const char* VersionInCreate = nullptr;
  bool ViewUsableInDestroy = false;
  std::vector<std::string>* DestroyLog = nullptr;
  float ClearColor[3] = {0, 0, 0};
  tk::TShiftState LastShift = 0;
  tk::TPoint LastPoint{-1, -1};
  bool HandledWasFalse = false;
  bool Throws = false;  // the handlers that can fail throw after recording the call
};

class ToolkitCore : public ::testing::Test {
 protected:
  void SetUp() override {
    tk::Application.Initialize();
    tk::Application.CreateForm(Form);
  }
  void TearDown() override { tk::Application.DestroyForms(); }
  void Show() { tk::Application.Run(); }  // headless: shows and returns

  TTestForm* Form = nullptr;
};

struct TRect {
  int Left, Top, Width, Height;
};

void ExpectBounds(const tk::TControl* C, TRect R) {
  SCOPED_TRACE(C->Name);
  EXPECT_EQ(C->Left, R.Left);
  EXPECT_EQ(C->Top, R.Top);
  EXPECT_EQ(C->Width, R.Width);
  EXPECT_EQ(C->Height, R.Height);
}

// What alignment must give for a form of the given client size: the band
// container fits its tool bar with equal room above and below it, the panel
// stacks under it, the view takes the rest.
void ExpectLayoutFor(const TTestForm* F, int W, int H) {
  const int toolH = kButtonTop + kButtonH;
  const int barH = kToolTop + toolH + kToolTop;
  ExpectBounds(F->Bar, {0, 0, W, barH});
  ExpectBounds(F->Tools, {kToolLeft, kToolTop, kToolW, toolH});
  ExpectBounds(F->Panel, {0, barH, W, kPanelH});
  ExpectBounds(F->View, {0, barH + kPanelH, W, H - barH - kPanelH});
}

TEST_F(ToolkitCore, LayoutPlacesAlignedControls) {
  ExpectBounds(Form, {10, 20, kFormW, kFormH});
  ExpectLayoutFor(Form, kFormW, kFormH);
  ExpectBounds(Form->Angle, {61, kButtonTop, 23, kButtonH});
  EXPECT_EQ(Form->Caption, "Test");
  EXPECT_EQ(Form->Angle->Caption, "90\u00b0");
  ASSERT_EQ(Form->Bar->Bands.size(), 1u);
  EXPECT_EQ(Form->Bar->Bands[0].Width, 150);
  EXPECT_EQ(Form->Bar->Bands[0].Control, "Tools");
}

TEST_F(ToolkitCore, ResizingTheFormRealignsAndResizesTheView) {
  Show();
  ASSERT_EQ(Form->CountOf("ViewResize"), 1);
  const int w = kFormW + 123, h = kFormH + 45;
  Form->SetBounds(Form->Left, Form->Top, w, h);
  ExpectLayoutFor(Form, w, h);
  ASSERT_EQ(Form->Resizes.size(), 2u);
  EXPECT_EQ(Form->Resizes.back(), std::make_pair(Form->View->Width, Form->View->Height));
  const render::TOffscreenRenderer* ctx = tk::headless::OffscreenContextOf(Form->View);
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(ctx->Width(), w);
  EXPECT_EQ(ctx->Height(), Form->View->Height);
  // Moving without resizing is no resize.
  Form->View->SetBounds(Form->View->Left + 1, Form->View->Top, Form->View->Width, Form->View->Height);
  EXPECT_EQ(Form->Resizes.size(), 2u);
}

TEST_F(ToolkitCore, FieldsAreFilledInLayoutOrder) {
  const std::vector<tk::TComponent*> expected = {Form->Bar,    Form->Tools,  Form->Check,  Form->Angle,
                                                 Form->Panel,  Form->Button, Form->Toggle, Form->Scroll,
                                                 Form->View,   Form->Clock};
  ASSERT_EQ(Form->Components(), expected);
  const tk::TLayout layout = BaseLayout();
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(expected[i]->Name, layout[i + 1].Name);
    EXPECT_EQ(Form->FindComponent(layout[i + 1].Name), expected[i]);
  }
  EXPECT_EQ(Form->FindComponent("F"), Form);
  EXPECT_EQ(Form->FindComponent("Nothing"), nullptr);
  EXPECT_EQ(Form->Check->Parent, Form->Tools);
  EXPECT_EQ(Form->Tools->Parent, Form->Bar);
  EXPECT_EQ(Form->Scroll->Parent, Form->Panel);
  EXPECT_EQ(Form->View->Parent, Form);
  EXPECT_EQ(tk::Application.MainForm(), Form);
}

TEST_F(ToolkitCore, EventsReachTheNamedHandlerWithTheirSender) {
  Form->Calls.clear();
  Form->Button->Click();
  Form->Angle->Click();
  Form->Scroll->SetPosition(Form->Scroll->GetPosition() - 1);
  Form->View->DoMouseMove(tk::ssShift | tk::ssLeft, 12, 34);
  Form->View->DoMouseWheel(true, tk::ssCtrl, {5, 6});
  Form->View->DoMouseWheel(false, 0, {0, 0});
  const std::vector<std::pair<std::string, TObject*>> expected = {
      {"ButtonClick", Form->Button},   {"ToolClick", Form->Angle},     {"ScrollChange", Form->Scroll},
      {"ViewMouseMove", Form->View},   {"ViewWheelDown", Form->View},  {"ViewWheelUp", Form->View},
  };
  ASSERT_EQ(Form->Calls.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(Form->Calls[i].Handler, expected[i].first);
    EXPECT_EQ(Form->Calls[i].Sender, expected[i].second);
  }
  EXPECT_EQ(Form->LastShift, tk::ssCtrl);
  EXPECT_EQ(Form->LastPoint.X, 5);
  EXPECT_EQ(Form->LastPoint.Y, 6);
  EXPECT_TRUE(Form->HandledWasFalse);
}

// A handler that throws must not end the program: the toolkit reports what
// it threw once per message on standard error and the form works on.
TEST_F(ToolkitCore, AHandlerThatThrowsIsReportedOnceAndTheFormWorksOn) {
  Show();
  Form->Throws = true;
  Form->Calls.clear();
  testing::internal::CaptureStderr();
  for (int round = 0; round < 3; ++round) {
    Form->Button->Click();
    Form->Angle->Click();
    Form->Scroll->SetPosition(Form->Scroll->GetPosition() + 1);
    Form->Clock->SetEnabled(true);
    Form->Clock->Tick();
    Form->Clock->SetEnabled(false);
    Form->View->Repaint();
    Form->View->DoMouseMove(0, 1, 2);
  }
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(Form->Calls.size(), 3u * 6u) << "every handler ran each time";
  for (const char* message : {"ButtonClick failed", "ToolClick failed", "ScrollChange failed", "ClockTimer failed",
                              "ViewPaint failed", "an unknown error"}) {
    SCOPED_TRACE(message);
    const std::size_t at = said.find(message);
    ASSERT_NE(at, std::string::npos) << said;
    EXPECT_EQ(said.find(message, at + 1), std::string::npos) << "said more than once:\n" << said;
  }
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 6) << said;
  Form->Throws = false;
  Form->Calls.clear();
  Form->Button->Click();
  EXPECT_EQ(Form->CountOf("ButtonClick"), 1);
}

// Each case breaks the working layout in one way; every one is a
// programming error that must stop the form from being built.
TEST(ToolkitLayoutErrors, BrokenLayoutsThrowLogicError) {
  auto node = [](tk::TLayout& L, const std::string& Name) -> tk::TLayoutNode& {
    for (tk::TLayoutNode& n : L)
      if (n.Name == Name) return n;
    throw std::runtime_error("test layout has no " + Name);
  };
  const std::vector<std::pair<const char*, std::function<void(tk::TLayout&)>>> cases = {
      {"unknown handler", [&](tk::TLayout& L) { node(L, "Button").Properties.back().Value = "NoSuchHandler"; }},
      {"handler of the wrong signature",
       [&](tk::TLayout& L) { node(L, "View").Properties.push_back({"OnMouseMove", "ButtonClick"}); }},
      {"notify handler on a wheel event",
       [&](tk::TLayout& L) { node(L, "View").Properties.push_back({"OnMouseWheelUp", "ViewResize"}); }},
      {"event the control does not have",
       [&](tk::TLayout& L) { node(L, "Toggle").Properties.push_back({"OnClick", "ButtonClick"}); }},
      {"unknown property", [&](tk::TLayout& L) { node(L, "Panel").Properties.push_back({"Colour", "clRed"}); }},
      {"unknown kind", [&](tk::TLayout& L) { node(L, "Toggle").Kind = "TCheckBox"; }},
      {"published field without a control", [&](tk::TLayout& L) { node(L, "Clock").Name = "Clock2"; }},
      {"published field of another type", [&](tk::TLayout& L) { node(L, "Panel").Kind = "TCoolBar"; }},
      {"parent that does not exist", [&](tk::TLayout& L) { node(L, "Button").Parent = "Nowhere"; }},
      {"parent that holds no controls", [&](tk::TLayout& L) { node(L, "Toggle").Parent = "Button"; }},
      {"name used twice", [&](tk::TLayout& L) { L.push_back(node(L, "Button")); }},
      {"integer that is not one", [&](tk::TLayout& L) { node(L, "Button").Properties[0].Value = "8px"; }},
      {"boolean that is not one", [&](tk::TLayout& L) { node(L, "Toggle").Properties[4].Value = "Yes"; }},
      {"unknown alignment", [&](tk::TLayout& L) { node(L, "Panel").Properties[0].Value = "alMiddle"; }},
      {"band holding a stranger", [&](tk::TLayout& L) { node(L, "Bar").Properties[3].Value = "150:Panel"; }},
      {"form that is not first", [&](tk::TLayout& L) { std::swap(L[0], L[1]); }},
  };
  {
    // The unbroken layout builds: the cases fail for their own reason.
    tk::TLayout good = BaseLayout();
    EXPECT_NO_THROW(TTestForm{good});
  }
  for (const auto& [what, breakIt] : cases) {
    SCOPED_TRACE(what);
    tk::TLayout layout = BaseLayout();
    breakIt(layout);
    EXPECT_THROW(TTestForm{layout}, std::logic_error);
  }
}

TEST_F(ToolkitCore, ScrollBarKeepsItsPositionInRangeAndReportsRealChanges) {
  // The layout lists Position before Min and Max; it must still be applied
  // within the final range.
  EXPECT_EQ(Form->Scroll->GetPosition(), kScrollStart);
  tk::TScrollBar& s = *Form->Scroll;
  int changes = 0;
  s.OnChange = [&](TObject* Sender) {
    EXPECT_EQ(Sender, &s);
    ++changes;
  };
  s.SetMin(-10);
  s.SetMax(10);  // pulls the position down to the new maximum
  struct TStep {
    const char* What;
    std::function<void()> Do;
    int Position;
    int Changes;  // OnChange calls this step adds
  };
  const TStep steps[] = {
      {"same position", [&] { s.SetPosition(10); }, 10, 0},
      {"inside", [&] { s.SetPosition(-3); }, -3, 1},
      {"above max", [&] { s.SetPosition(1000); }, 10, 1},
      {"above max again", [&] { s.SetPosition(11); }, 10, 0},
      {"below min", [&] { s.SetPosition(-1000); }, -10, 1},
      {"min raised past it", [&] { s.SetMin(-5); }, -5, 1},
      {"max that leaves it inside", [&] { s.SetMax(50); }, -5, 0},
      {"min above max moves max", [&] { s.SetMin(60); }, 60, 1},
  };
  EXPECT_EQ(s.GetPosition(), 10);
  changes = 0;
  for (const TStep& step : steps) {
    SCOPED_TRACE(step.What);
    const int before = changes;
    step.Do();
    EXPECT_EQ(s.GetPosition(), step.Position);
    EXPECT_EQ(changes - before, step.Changes);
    EXPECT_LE(s.GetMin(), s.GetPosition());
    EXPECT_LE(s.GetPosition(), s.GetMax());
  }
  EXPECT_EQ(s.GetMax(), 60);
}

TEST_F(ToolkitCore, ToggleBoxAndToolButtonsKeepTheirState) {
  EXPECT_TRUE(Form->Toggle->GetChecked());  // from the layout
  Form->Toggle->Click();
  EXPECT_FALSE(Form->Toggle->GetChecked());
  Form->Toggle->SetChecked(true);
  EXPECT_TRUE(Form->Toggle->GetChecked());
  Form->Toggle->CheckedChangedByUser(false);
  EXPECT_FALSE(Form->Toggle->GetChecked());

  // A check-style button flips before its handler sees it; a plain one never does.
  std::vector<bool> downSeen;
  std::vector<std::intptr_t> tags;
  auto record = [&](TObject* S) {
    auto* b = static_cast<tk::TToolButton*>(S);
    downSeen.push_back(b->Down);
    tags.push_back(S->Tag);
  };
  Form->Check->OnClick = record;
  Form->Angle->OnClick = record;
  Form->Check->Click();
  Form->Check->Click();
  Form->Angle->Click();
  EXPECT_EQ(downSeen, (std::vector<bool>{true, false, false}));
  EXPECT_EQ(tags, (std::vector<std::intptr_t>{0, 0, 90}));
  Form->Check->SetDown(true);
  EXPECT_TRUE(Form->Check->Down);
}

TEST_F(ToolkitCore, TimerTicksOnlyWhileEnabled) {
  EXPECT_EQ(Form->Clock->GetInterval(), 20);
  EXPECT_FALSE(Form->Clock->GetEnabled());
  Form->Clock->Tick();
  EXPECT_EQ(Form->CountOf("ClockTimer"), 0);
  Form->Clock->SetEnabled(true);
  Form->Clock->Tick();
  Form->Clock->Tick();
  EXPECT_EQ(Form->CountOf("ClockTimer"), 2);
  EXPECT_EQ(Form->Calls.back().Sender, Form->Clock);
  // Headless, the event loop never ticks by itself.
  tk::Application.ProcessMessages();
  EXPECT_EQ(Form->CountOf("ClockTimer"), 2);
}

TEST_F(ToolkitCore, OnCreateRunsWithTheContextCurrent) {
  EXPECT_EQ(Form->CountOf("FormCreate"), 1);
  EXPECT_EQ(Form->Calls.front().Sender, Form);
  ASSERT_NE(Form->VersionInCreate, nullptr);
  EXPECT_FALSE(tk::GLVersion().empty());
  EXPECT_FALSE(tk::GLExtensions().empty());
  // Nothing is shown yet, so nothing has reported a size.
  EXPECT_EQ(Form->CountOf("ViewResize"), 0);
}

TEST_F(ToolkitCore, ShowingReportsTheViewSizeOnce) {
  Show();
  Show();
  ASSERT_EQ(Form->Resizes.size(), 1u);
  EXPECT_EQ(Form->Resizes[0], std::make_pair(Form->View->Width, Form->View->Height));
  EXPECT_TRUE(tk::headless::IsShown(Form));
}

TEST_F(ToolkitCore, RepaintDrawsIntoTheViewBuffer) {
  Show();
  const float colour[3] = {0.2f, 0.4f, 0.6f};
  std::copy(colour, colour + 3, Form->ClearColor);
  Form->View->Repaint();
  EXPECT_EQ(Form->CountOf("ViewPaint"), 1);
  const render::TOffscreenRenderer* ctx = tk::headless::OffscreenContextOf(Form->View);
  ASSERT_NE(ctx, nullptr);
  ASSERT_EQ(ctx->Width(), Form->View->Width);
  ASSERT_EQ(ctx->Height(), Form->View->Height);
  for (auto [x, y] : {std::pair{0, 0}, std::pair{ctx->Width() - 1, ctx->Height() - 1}}) {
    const std::uint8_t* p = ctx->Pixel(x, y);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(p[i], std::lround(colour[i] * 255)) << "channel " << i;
  }
  // Invalidate defers the painting to the next round of the event loop.
  Form->ClearColor[0] = 1.0f;
  Form->View->Invalidate();
  EXPECT_EQ(Form->CountOf("ViewPaint"), 1);
  tk::Application.ProcessMessages();
  EXPECT_EQ(Form->CountOf("ViewPaint"), 2);
  EXPECT_EQ(ctx->Pixel(0, 0)[0], 255);
  tk::Application.ProcessMessages();
  EXPECT_EQ(Form->CountOf("ViewPaint"), 2);
}

TEST_F(ToolkitCore, ViewWithoutAreaKeepsAOnePixelBuffer) {
  Show();
  Form->View->Align = tk::TAlign::alNone;
  Form->View->SetBounds(0, 0, 0, 17);
  EXPECT_EQ(Form->View->Width, 0);
  EXPECT_EQ(Form->Resizes.back(), std::make_pair(0, 17));
  const render::TOffscreenRenderer* ctx = tk::headless::OffscreenContextOf(Form->View);
  EXPECT_EQ(ctx->Width(), 1);
  EXPECT_EQ(ctx->Height(), 17);
  Form->View->SetBounds(0, 0, 5, -3);  // a negative size is no size
  EXPECT_EQ(Form->View->Height, 0);
  EXPECT_EQ(ctx->Width(), 5);
  EXPECT_EQ(ctx->Height(), 1);
  Form->View->Repaint();  // must not fail on a 1 x 1 buffer
  EXPECT_EQ(Form->CountOf("ViewPaint"), 1);
}

TEST(ToolkitDestroy, OnDestroyRunsBeforeTheControlsAreFreed) {
  std::vector<std::string> log;
  TTestForm* form = nullptr;
  tk::Application.CreateForm(form);
  form->DestroyLog = &log;
  tk::Application.Run();
  tk::Application.DestroyForms();
  EXPECT_EQ(log, (std::vector<std::string>{"FormDestroy, controls alive", "~TTestForm"}));
  EXPECT_EQ(tk::Application.MainForm(), nullptr);
}

// --- Timer deadlines -----------------------------------------------------------

// Replays what the event loop does with a timer: it dispatches a tick at its
// deadline or, when busy, as soon as it is free again; each tick then keeps
// the loop busy for its cost. Records when each dispatch ran and how many
// ticks it reported as due.
struct TDispatches {
  std::vector<std::int64_t> At;
  std::vector<int> Due;
};

TDispatches SimulateTicks(std::int64_t Period, std::int64_t Until, std::int64_t Lateness,
                          const std::function<std::int64_t(int)>& Cost) {
  TDispatches d;
  std::int64_t due = Period, busyUntil = 0;
  for (int n = 0;; ++n) {
    const std::int64_t at = std::max(due, busyUntil) + Lateness;
    if (at > Until) break;
    const tk::TTickDispatch dispatch = tk::DispatchTick(due, Period, at);
    d.At.push_back(at);
    d.Due.push_back(dispatch.Due);
    due = dispatch.Next;
    busyUntil = at + Cost(n);
  }
  return d;
}

constexpr std::int64_t kPeriod = 20000;  // microseconds, a 20 ms timer
constexpr std::int64_t kTenSeconds = 10000000;

std::int64_t Sum(const std::vector<int>& V) {
  std::int64_t s = 0;
  for (int v : V) s += v;
  return s;
}

TEST(TimerDeadlines, SteadyTicksStayOnTheGrid) {
  const auto d = SimulateTicks(kPeriod, kTenSeconds, 0, [](int) { return 100; });
  ASSERT_EQ(static_cast<std::int64_t>(d.At.size()), kTenSeconds / kPeriod);
  for (std::size_t i = 0; i < d.At.size(); ++i) {
    EXPECT_EQ(d.At[i], static_cast<std::int64_t>(i + 1) * kPeriod);
    EXPECT_EQ(d.Due[i], 1);
  }
}

TEST(TimerDeadlines, LateDispatchDoesNotDrift) {
  // Every tick is dispatched a while after its deadline, as a real loop does;
  // the deadlines still stay on the original grid as long as lateness and
  // tick together stay within a period.
  constexpr std::int64_t kCost = 100;
  for (std::int64_t lateness : {std::int64_t{300}, kPeriod / 2, kPeriod - kCost - 1}) {
    SCOPED_TRACE(lateness);
    const auto d = SimulateTicks(kPeriod, kTenSeconds, lateness, [](int) { return kCost; });
    EXPECT_EQ(static_cast<std::int64_t>(d.At.size()), (kTenSeconds - lateness) / kPeriod);
    for (std::size_t i = 0; i < d.At.size(); ++i) {
      ASSERT_EQ(d.At[i], static_cast<std::int64_t>(i + 1) * kPeriod + lateness) << "tick " << i;
      ASSERT_EQ(d.Due[i], 1) << "tick " << i;
    }
  }
}

TEST(TimerDeadlines, AStallGivesOneLateDispatchThatCountsTheMissedTicks) {
  constexpr int kSlowTick = 5;
  for (int periods : {3, 24, 100}) {
    SCOPED_TRACE(periods);
    const std::int64_t stall = periods * kPeriod + kPeriod / 3;
    const auto d =
        SimulateTicks(kPeriod, kTenSeconds, 0, [&](int n) { return n == kSlowTick ? stall : std::int64_t{100}; });
    const std::int64_t stallEnd = d.At[kSlowTick] + stall;
    ASSERT_GT(d.At.size(), static_cast<std::size_t>(kSlowTick + 3));
    // The one late dispatch comes as soon as the loop is free and stands for
    // every deadline that passed, up to the cap...
    EXPECT_EQ(d.At[kSlowTick + 1], stallEnd);
    EXPECT_EQ(d.Due[kSlowTick + 1], std::min(periods, tk::kMaxTicksPerDispatch));
    // ...and the schedule runs on on its old grid, one tick at a time.
    EXPECT_EQ(d.At[kSlowTick + 2], (stallEnd / kPeriod + 1) * kPeriod);
    for (std::size_t i = kSlowTick + 2; i < d.At.size(); ++i) {
      ASSERT_EQ(d.At[i] % kPeriod, 0) << "tick " << i;
      ASSERT_EQ(d.Due[i], 1) << "tick " << i;
    }
    // Below the cap no tick is lost: the counts add up to the grid points passed.
    if (periods <= tk::kMaxTicksPerDispatch) {
      EXPECT_EQ(Sum(d.Due), d.At.back() / kPeriod);
    }
  }
  // A single deadline missed by less than a period keeps the old grid.
  EXPECT_EQ(tk::DispatchTick(kPeriod, kPeriod, kPeriod + kPeriod / 2).Next, 2 * kPeriod);
  EXPECT_EQ(tk::DispatchTick(kPeriod, kPeriod, kPeriod + kPeriod / 2).Due, 1);
  // Exactly one period late: two ticks fell due, the next one is a period on.
  EXPECT_EQ(tk::DispatchTick(kPeriod, kPeriod, 2 * kPeriod).Next, 3 * kPeriod);
  EXPECT_EQ(tk::DispatchTick(kPeriod, kPeriod, 2 * kPeriod).Due, 2);
}

TEST(TimerDeadlines, PaintsLongerThanAPeriodStillCountEveryTick) {
  // Each tick keeps the loop busy for 1.1 to 3.5 periods, as a slow frame
  // does: the dispatches thin out but the ticks they report are exactly the
  // deadlines that passed, so whatever the ticks drive keeps the wall time.
  for (std::int64_t cost : {kPeriod + kPeriod / 10, 2 * kPeriod, 3 * kPeriod + kPeriod / 2}) {
    SCOPED_TRACE(cost);
    const auto d = SimulateTicks(kPeriod, kTenSeconds, 0, [&](int) { return cost; });
    EXPECT_LT(d.At.size(), static_cast<std::size_t>(kTenSeconds / kPeriod));
    EXPECT_EQ(Sum(d.Due), d.At.back() / kPeriod);
  }
}

}  // namespace

// Tests of the GTK backend in a real window on a virtual X display: the GL
// context during creation, exact widget placement, synchronous painting,
// widget and control state in both directions, input events, the timer's
// rate, the framebuffer choice, and the one-line failures in child processes.
// GoogleTest first: Xlib's None and Bool macros would break its headers.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <gdk/gdkx.h>
#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "Backend.h"
#include "FbConfigChoice.h"
#include "Forms.h"
#include "GtkBackend.h"
#include "GtkEvents.h"
#include "RendererThreads.h"

// The environment is an array of "NAME=value" strings that ends with a null pointer. RunChild
// filters a copy of it, while the Xvfb server in the GLX test is started with it as it is.
extern char** environ;

namespace {

using tk::TObject;
using tk::gtkbackend::ContainerOf;
using tk::gtkbackend::WidgetOf;

int gDepthBits = 24;  // the view's request; a child asks for an impossible one

// Each entry gives a class, a name, the parent's name and the properties as text, with a parent
// standing before its children. Tests rely on details here: the tab orders contradict the
// left-to-right order on purpose, the toggle starts checked, and the clock starts disabled so that
// no tick arrives before a test enables it.
tk::TLayout BackendLayout() {
  return {
      {"TForm", "G", "",
       {{"Left", "30"}, {"Top", "40"}, {"ClientWidth", "640"}, {"ClientHeight", "400"}, {"Caption", "Backend"},
        {"OnCreate", "Create"}, {"OnDestroy", "Destroy"}}},
      {"TCoolBar", "Bar", "G", {{"Align", "alTop"}, {"Height", "34"}, {"AutoSize", "True"}, {"Bands", "179:Tools"}}},
      {"TToolBar", "Tools", "Bar",
       {{"Left", "24"}, {"Top", "5"}, {"Width", "203"}, {"Height", "24"}, {"AutoSize", "True"}}},
      {"TToolButton", "Check", "Tools",
       {{"Left", "1"}, {"Top", "2"}, {"Width", "76"}, {"Height", "22"}, {"Style", "tbsCheck"},
        {"Caption", "ToolButton1"}, {"OnClick", "ToolClick"}}},
      {"TToolButton", "Sep", "Tools",
       {{"Left", "77"}, {"Top", "2"}, {"Width", "8"}, {"Height", "22"}, {"Style", "tbsSeparator"}}},
      {"TToolButton", "Zero", "Tools",
       {{"Left", "85"}, {"Top", "2"}, {"Width", "23"}, {"Height", "22"}, {"Caption", "0\u00b0"},
        {"OnClick", "ToolClick"}}},
      {"TPanel", "Panel", "G", {{"Align", "alTop"}, {"Height", "40"}}},
      {"TButton", "Button", "Panel",
       {{"Left", "8"}, {"Top", "8"}, {"Width", "25"}, {"Height", "25"}, {"Caption", "+"}, {"TabOrder", "1"},
        {"OnClick", "ButtonClick"}}},
      {"TToggleBox", "Toggle", "Panel",
       {{"Left", "104"}, {"Top", "10"}, {"Width", "90"}, {"Height", "23"}, {"Caption", "Timer on/off"},
        {"Checked", "True"}, {"TabOrder", "2"}}},
      {"TScrollBar", "Scroll", "Panel",
       {{"Left", "320"}, {"Top", "10"}, {"Width", "253"}, {"Height", "14"}, {"Min", "-300"}, {"Max", "300"},
        {"TabOrder", "0"}, {"OnChange", "ScrollChange"}}},
      {"TOpenGLControl", "View", "G",
       {{"Align", "alClient"}, {"MultiSampling", "4"}, {"DepthBits", std::to_string(gDepthBits)},
        {"OnPaint", "Paint"}, {"OnResize", "Resize"}, {"OnMouseMove", "Move"}, {"OnMouseWheelDown", "WheelDown"},
        {"OnMouseWheelUp", "WheelUp"}}},
      {"TTimer", "Clock", "G", {{"Interval", "20"}, {"Enabled", "False"}, {"OnTimer", "Tick"}}},
  };
}

// A form that records what reaches it. Its handlers append to the public vectors and counters
// below, and the tests read those afterwards; Clear, PaintDelayMs, OnTick and DestroyCheck let a
// test steer the handlers while the form lives.
class TBackendForm : public tk::TForm {
 public:
  // Fields and handlers are published under the names that the layout uses, so loading the layout
  // has to be the last step. A control or event added to the layout needs its name published here
  // before that call.
  TBackendForm() {
    PublishField("Bar", Bar);
    PublishField("Tools", Tools);
    PublishField("Check", Check);
    PublishField("Zero", Zero);
    PublishField("Panel", Panel);
    PublishField("Button", Button);
    PublishField("Toggle", Toggle);
    PublishField("Scroll", Scroll);
    PublishField("View", View);
    PublishField("Clock", Clock);
    // Makes a handler that logs its own name together with the sender. The name is copied into the
    // returned closure, which stays valid after this local helper is gone at the end of the
    // constructor.
    auto count = [this](const char* Name) {
      const std::string name = Name;
      return tk::TNotifyEvent([this, name](TObject* S) { Calls.push_back({name, S}); });
    };
    for (const char* name : {"ToolClick", "ButtonClick", "ScrollChange"}) PublishHandler(name, count(name));
    // DestroyCheck is looked up when the event fires, so it can be assigned long after
    // construction. The test for emptiness is needed because calling an empty std::function
    // throws.
    PublishHandler("Destroy", tk::TNotifyEvent([this](TObject*) {
                     if (DestroyCheck) DestroyCheck();
                   }));
    PublishHandler("Create", tk::TNotifyEvent([this](TObject*) {
                     // glGetString returns null when no context is current. That becomes an empty
                     // string here instead of a crash, and ContextIsCurrentDuringCreate then fails
                     // on it.
                     const GLubyte* v = glGetString(GL_VERSION);
                     VersionInCreate = v ? reinterpret_cast<const char*>(v) : "";
                     BoundInCreate = tk::BindOpenGL("libGL.so.1");
                   }));
    PublishHandler("Paint", tk::TNotifyEvent([this](TObject*) {
                     // The delay lies inside the paint so that it counts as part of the frame's
                     // time, which is what the adaptive sampling is tested with. The sample count
                     // is read before the swap, while the framebuffer being drawn into is still
                     // bound. g_usleep takes microseconds, hence the factor 1000.
                     ++Paints;
                     if (PaintDelayMs > 0) g_usleep(static_cast<gulong>(PaintDelayMs) * 1000);
                     glGetIntegerv(GL_SAMPLES, &SamplesInPaint);
                     glClearColor(Clear[0], Clear[1], Clear[2], 1.0f);
                     glClear(GL_COLOR_BUFFER_BIT);
                     View->SwapBuffers();
                   }));
    // Stores the view's size as it stands when the event fires, so a test can tell an event that
    // came before the new size was set from one that came after it.
    PublishHandler("Resize", tk::TNotifyEvent([this](TObject*) { Resizes.push_back({View->Width, View->Height}); }));
    PublishHandler("Move", tk::TMouseMoveEvent([this](TObject*, tk::TShiftState Shift, int X, int Y) {
                     Moves.push_back({Shift, X, Y});
                   }));
    // Handled is stored as it came in and left unchanged, which lets the test check that it starts
    // out false.
    PublishHandler("WheelDown", tk::TMouseWheelUpDownEvent([this](TObject*, tk::TShiftState Shift, tk::TPoint P,
                                                                  bool& Handled) {
                     Wheels.push_back({true, Shift, P.X, P.Y, Handled});
                   }));
    PublishHandler("WheelUp", tk::TMouseWheelUpDownEvent([this](TObject*, tk::TShiftState Shift, tk::TPoint P,
                                                                bool& Handled) {
                     Wheels.push_back({false, Shift, P.X, P.Y, Handled});
                   }));
    // The time is taken before OnTick runs, so a slow repaint in OnTick does not shift the tick's
    // own time stamp. It also means that TickTimes already includes the current tick when OnTick
    // looks at it.
    PublishHandler("Tick", tk::TNotifyEvent([this](TObject*) {
                     TickTimes.push_back(std::chrono::steady_clock::now());
                     if (OnTick) OnTick();
                   }));
    LoadLayout(BackendLayout());
  }

  // Each comparison adds 0 or 1. The sender is ignored, so clicks of two buttons that share a
  // handler are counted together.
  int CountOf(const std::string& Name) const {
    int n = 0;
    for (const auto& c : Calls) n += c.first == Name;
    return n;
  }

  // These are filled through the fields published in the constructor and stay null for a name the
  // layout does not create. The tests use them without checking.
  tk::TCoolBar* Bar = nullptr;
  tk::TToolBar* Tools = nullptr;
  tk::TToolButton* Check = nullptr;
  tk::TToolButton* Zero = nullptr;
  tk::TPanel* Panel = nullptr;
  tk::TButton* Button = nullptr;
  tk::TToggleBox* Toggle = nullptr;
  tk::TScrollBar* Scroll = nullptr;
  tk::TOpenGLControl* View = nullptr;
  tk::TTimer* Clock = nullptr;

  struct TMove {
    tk::TShiftState Shift;
    int X, Y;
  };
  struct TWheel {
    bool Down;
    tk::TShiftState Shift;
    int X, Y;
    bool Handled;
  };
  // Events of different names share one list in the order they came, so a test can compare the
  // whole sequence and would also notice an extra call.
  std::vector<std::pair<std::string, TObject*>> Calls;
  std::vector<std::pair<int, int>> Resizes;
  std::vector<TMove> Moves;
  std::vector<TWheel> Wheels;
  std::vector<std::chrono::steady_clock::time_point> TickTimes;
  std::function<void()> OnTick;
  std::function<void()> DestroyCheck;
  std::string VersionInCreate;
  bool BoundInCreate = false;
  int Paints = 0;
  GLint SamplesInPaint = -1;  // of the framebuffer the last paint drew into
  int PaintDelayMs = 0;        // makes each paint this much slower
  // Red, green and blue from 0 to 1; the paint adds an alpha of 1. ScreenPixel gives the same
  // colour as 0xRRGGBB, so {0, 1, 1} is expected as 0x00ffff.
  float Clear[3] = {0, 0, 0};
};

// Drives the message loop until Done holds or the time is up. Done is asked once more after the
// deadline, so a condition met in the last round still counts. With a Done that is never true it
// simply runs the loop for the given time. A handler that blocks can overrun the deadline, since
// the clock is read between rounds.
bool PumpUntil(const std::function<bool()>& Done, int Milliseconds = 5000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(Milliseconds);
  while (std::chrono::steady_clock::now() < end) {
    tk::Application.ProcessMessages();
    if (Done()) return true;
    // Gives up the processor for a millisecond between rounds instead of spinning, which would
    // take time from the X server that the test is waiting for.
    g_usleep(1000);
  }
  return Done();
}

// A widget has no GDK window before it is realized, hence the second check. Viewable means that
// the window and all its ancestors are mapped; it does not mean that nothing covers it.
bool Viewable(GtkWidget* W) { return W && W->window && gdk_window_is_viewable(W->window); }

class GtkBackend : public ::testing::Test {
 protected:
  void SetUp() override {
    // This must come first: without a display, creating the application and its form ends the
    // whole process with exit code 1, as the GtkFailures tests expect, and the remaining tests
    // would not run.
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (run through run-under-xvfb.sh)";
    tk::Application.Initialize();
    tk::Application.CreateForm(Form);
  }
  // GoogleTest calls this after a skipped SetUp too, so DestroyForms also has to cope with there
  // being no form.
  void TearDown() override { tk::Application.DestroyForms(); }
  // What Run does before its loop; the test then drives the loop itself.
  void Show() {
    // X maps windows asynchronously, so the view is not on the screen yet when ShowForm returns.
    // Waiting for the first paint as well gives the tests a settled paint count to compare with.
    tk::backend::ShowForm(*Form);
    ASSERT_TRUE(PumpUntil([&] { return Viewable(WidgetOf(*Form->View)) && Form->Paints > 0; }));
  }

  TBackendForm* Form = nullptr;
};

TEST_F(GtkBackend, ContextIsCurrentDuringCreate) {
  EXPECT_FALSE(Form->VersionInCreate.empty());
  EXPECT_TRUE(Form->BoundInCreate);
  EXPECT_EQ(tk::GLVersion(), Form->VersionInCreate);
  EXPECT_FALSE(tk::GLExtensions().empty());
  EXPECT_TRUE(Form->Resizes.empty());  // not shown yet
  // A library that cannot be loaded has to be reported as false and must not end the program.
  EXPECT_FALSE(tk::BindOpenGL("libNoSuchGL.so.1"));
}

TEST_F(GtkBackend, WidgetsStandExactlyWhereTheControlsAre) {
  Show();
  GtkWidget* window = WidgetOf(*Form);
  int x = 0, y = 0;
  // The origin is in coordinates of the root window. It can be compared with Left and Top, 30 and
  // 40 in the layout, because no window manager puts a frame around the window.
  gdk_window_get_origin(window->window, &x, &y);
  EXPECT_EQ(x, Form->Left);
  EXPECT_EQ(y, Form->Top);
  GtkWidget* client = ContainerOf(*Form);
  EXPECT_EQ(client->allocation.width, Form->Width);
  EXPECT_EQ(client->allocation.height, Form->Height);

  const tk::TControl* controls[] = {Form->Bar,   Form->Tools,  Form->Check,  Form->Zero,  Form->Panel,
                                    Form->Button, Form->Toggle, Form->Scroll, Form->View};
  for (const tk::TControl* c : controls) {
    SCOPED_TRACE(c->Name);
    GtkWidget* w = WidgetOf(*c);
    ASSERT_NE(w, nullptr);
    int left = -1, top = -1;
    // Translates the widget's top left corner into its parent's container, which works whether or
    // not the widget has a window of its own. The call fails if either widget is not realized, so
    // the form has to be shown first.
    ASSERT_TRUE(gtk_widget_translate_coordinates(w, ContainerOf(*c->Parent), 0, 0, &left, &top));
    EXPECT_EQ(left, c->Left);
    EXPECT_EQ(top, c->Top);
    EXPECT_EQ(w->allocation.width, c->Width);
    EXPECT_EQ(w->allocation.height, c->Height);
  }
  // Focus moves through the panel in tab order, not layout order.
  GList* chain = nullptr;
  // The call returns true only if a focus chain was set explicitly. The list belongs to the
  // caller, but the widgets in it do not, so only the list is freed. The expected order follows
  // TabOrder 0, 1, 2, although these controls stand at 320, 8 and 104 from the left.
  ASSERT_TRUE(gtk_container_get_focus_chain(GTK_CONTAINER(ContainerOf(*Form->Panel)), &chain));
  std::vector<GtkWidget*> order;
  for (GList* l = chain; l; l = l->next) order.push_back(static_cast<GtkWidget*>(l->data));
  g_list_free(chain);
  EXPECT_EQ(order, (std::vector<GtkWidget*>{WidgetOf(*Form->Scroll), WidgetOf(*Form->Button),
                                            WidgetOf(*Form->Toggle)}));
  for (GtkWidget* w : order) EXPECT_TRUE(gtk_widget_get_can_focus(w));
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(window)), "Backend");
  Form->SetCaption("Renamed");
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(window)), "Renamed");
}

TEST_F(GtkBackend, ResizingTheWindowRealignsTheControls) {
  Show();
  // Showing the form has to report the view's first size exactly once. The wait below then asks
  // for exactly two entries, so one resize of the window that arrived as several events would
  // fail.
  ASSERT_EQ(Form->Resizes.size(), 1u);
  EXPECT_EQ(Form->Resizes[0], std::make_pair(Form->View->Width, Form->View->Height));
  const int viewTop = Form->View->Top;
  // From 640 x 400 this asks for 740 x 450. The bars keep their heights, so the view has to take
  // the full 740 and the 50 extra pixels of height.
  const int w = Form->Width + 100, h = Form->Height + 50;
  gtk_window_resize(GTK_WINDOW(WidgetOf(*Form)), w, h);
  ASSERT_TRUE(PumpUntil([&] { return Form->Width == w && Form->Height == h && Form->Resizes.size() == 2; }));
  EXPECT_EQ(Form->View->Width, w);
  EXPECT_EQ(Form->View->Height, h - viewTop);
  EXPECT_EQ(Form->Resizes[1], std::make_pair(w, h - viewTop));
  // The form's sizes change before GTK has given the widgets theirs, so the allocation needs a
  // wait of its own.
  ASSERT_TRUE(PumpUntil([&] { return WidgetOf(*Form->View)->allocation.width == w; }));
  EXPECT_EQ(WidgetOf(*Form->Bar)->allocation.width, w);
}

// Reads a pixel of the window as the X server shows it.
unsigned long ScreenPixel(GtkWidget* W, int X, int Y) {
  Display* dpy = GDK_WINDOW_XDISPLAY(W->window);
  XImage* image = XGetImage(dpy, GDK_WINDOW_XID(W->window), X, Y, 1, 1, AllPlanes, ZPixmap);
  // All ones cannot equal a pixel masked to 24 bits, so a failed read never passes for an expected
  // colour.
  if (!image) return ~0ul;
  const unsigned long p = XGetPixel(image, 0, 0);
  // This frees the pixel data along with the image, so the pixel has to be read before it.
  XDestroyImage(image);
  // Keeps the three colour bytes; what the server puts above them does not matter to the
  // comparison.
  return p & 0xffffff;
}

TEST_F(GtkBackend, RepaintPaintsBeforeItReturns) {
  Show();
  GtkWidget* view = WidgetOf(*Form->View);
  // Each pair is the index into Clear and the pixel it should produce. Two different colours are
  // needed so that the second round cannot pass on what the first one left on the screen.
  for (const auto& [colour, pixel] : {std::pair{0, 0xff0000ul}, std::pair{1, 0x00ff00ul}}) {
    Form->Clear[0] = Form->Clear[1] = Form->Clear[2] = 0;
    Form->Clear[colour] = 1.0f;
    // No messages are processed between taking the count and comparing it, so the one extra paint
    // must have happened inside Repaint.
    const int before = Form->Paints;
    Form->View->Repaint();
    EXPECT_EQ(Form->Paints, before + 1);
    // Waits until the GL commands, the swap included, have been carried out. The pixel is read
    // through Xlib, which is not ordered with GL, and could otherwise still show the earlier
    // frame.
    glFinish();
    EXPECT_EQ(ScreenPixel(view, 3, 3), pixel);
    // Together with the pixel near the top left, this one near the opposite corner shows that the
    // paint reached across the whole view and not just a part of it.
    EXPECT_EQ(ScreenPixel(view, Form->View->Width - 2, Form->View->Height - 2), pixel);
  }
  // A paint draws with the samples that the view reports.
  EXPECT_EQ(Form->SamplesInPaint, Form->View->ActualSamples());
  EXPECT_EQ(Form->View->ActualSamples(), 4);
  GLint depth = 0;
  glGetIntegerv(GL_DEPTH_BITS, &depth);
  // The chosen configuration may have more depth bits than requested but not fewer, so this is not
  // a test for equality.
  EXPECT_GE(depth, Form->View->DepthBits);
}

TEST_F(GtkBackend, SamplesChangeAtRunTimeInTheSameWindowAndContext) {
  Show();
  GtkWidget* view = WidgetOf(*Form->View);
  // The window, the context and a display list are remembered as evidence. Were the view to change
  // its samples by making a new window or context, the ids would differ or the list would be gone
  // at the end of the test.
  const Window xid = GDK_WINDOW_XID(view->window);
  const GLXContext context = glXGetCurrentContext();
  const GLuint list = glGenLists(1);
  // GL_COMPILE records the colour command without executing it, so the current colour stays as it
  // was.
  glNewList(list, GL_COMPILE);
  glColor3f(1, 0, 0);
  glEndList();
  ASSERT_EQ(Form->View->ActualSamples(), 4);

  // A bigger window: the multisampled buffer follows its size.
  const int w = Form->Width + 120, h = Form->Height + 60;
  gtk_window_resize(GTK_WINDOW(WidgetOf(*Form)), w, h);
  // Both sizes must have settled: the widget's width at the new value, and its height at what the
  // form computed for the view. Painting earlier could still use the old size.
  ASSERT_TRUE(PumpUntil([&] { return view->allocation.width == w && view->allocation.height == Form->View->Height; }));
  Form->Clear[0] = 0;
  Form->Clear[1] = 0;
  Form->Clear[2] = 1;
  Form->View->Repaint();
  EXPECT_EQ(Form->SamplesInPaint, 4);
  glFinish();
  // This pixel lies outside the view's former area, so a multisampled buffer that had kept its old
  // size would leave it without the blue.
  EXPECT_EQ(ScreenPixel(view, Form->View->Width - 2, Form->View->Height - 2), 0x0000fful);
  EXPECT_EQ(ScreenPixel(view, 1, 1), 0x0000fful);

  // A fixed count (adaptation off, as --samples sets it) stays, however slow
  // the frames: as many of them as bring the adaptive view down below.
  Form->PaintDelayMs = 40;
  for (int i = 0; i < 40; ++i) Form->View->Repaint();
  EXPECT_EQ(Form->View->ActualSamples(), 4);
  EXPECT_EQ(Form->SamplesInPaint, 4);

  // Frames far over budget: the view falls to one sample within a few.
  Form->View->AdaptiveSampling = true;
  // Stops as soon as the count changes; 40 is just a bound, so that a view that never adapts fails
  // the check below instead of looping for ever.
  for (int i = 0; i < 40 && Form->View->ActualSamples() == 4; ++i) Form->View->Repaint();
  // A view drawn without multisampling reports 0 samples and not 1, in line with GL_SAMPLES.
  EXPECT_EQ(Form->View->ActualSamples(), 0);
  Form->PaintDelayMs = 0;
  Form->Clear[1] = 1;
  // Blue was set before and green is added, so the picture turns to cyan, 0x00ffff. The new colour
  // shows that the frame drawn without multisampling reached the screen.
  Form->View->Repaint();
  EXPECT_EQ(Form->SamplesInPaint, 0);
  glFinish();
  EXPECT_EQ(ScreenPixel(view, 1, 1), 0x00fffful);
  EXPECT_EQ(ScreenPixel(view, Form->View->Width - 2, Form->View->Height - 2), 0x00fffful);
  // Same window, same context, and what it compiled is still there.
  EXPECT_EQ(GDK_WINDOW_XID(view->window), xid);
  EXPECT_EQ(glXGetCurrentContext(), context);
  EXPECT_TRUE(glIsList(list));
  glDeleteLists(list, 1);
}

TEST_F(GtkBackend, AStillPictureIsDrawnWithTheMostSamplesAndMovingOnesWithTheAdaptedCount) {
  Show();
  GtkWidget* view = WidgetOf(*Form->View);
  // Counts the paints that Do causes before it returns. Messages are not processed here, so a
  // paint that is merely queued does not count.
  auto paintsOf = [&](const std::function<void()>& Do) {
    const int before = Form->Paints;
    Do();
    return Form->Paints - before;
  };
  // Nothing to do while the count is fixed, or adapted but not lowered.
  EXPECT_EQ(paintsOf([&] { Form->View->RepaintStill(); }), 0);
  Form->View->AdaptiveSampling = true;
  Form->View->Repaint();
  EXPECT_EQ(paintsOf([&] { Form->View->RepaintStill(); }), 0);
  EXPECT_EQ(Form->View->ActualSamples(), 4);

  Form->PaintDelayMs = 40;
  for (int i = 0; i < 40 && Form->View->ActualSamples() == 4; ++i) Form->View->Repaint();
  ASSERT_EQ(Form->View->ActualSamples(), 0);
  // The level is the state of the adaptation for moving frames, 1 after one step down. It must
  // stay at 1 through the still pictures below, even while ActualSamples reports 4 for them.
  ASSERT_EQ(Form->View->SampleAdaptation().Level(), 1);
  Form->PaintDelayMs = 0;
  for (int i = 0; i < 40; ++i) Form->View->Repaint();  // a full window of quick frames
  // Kept to compare with exactly later on: if no still frame is judged, the percentile is not
  // merely close to this value but the same number.
  const double judged = Form->View->SampleAdaptation().Percentile90();

  // The still picture: one paint with 4 samples, slow as it may be, and the
  // same again for an expose; neither is judged as a moving frame. They are
  // 40 ms slower than the quick frames were (however slow a loaded machine
  // made those), so that judging them would raise the percentile.
  Form->PaintDelayMs = 40 + static_cast<int>(std::ceil(judged));
  Form->Clear[0] = 1;
  EXPECT_EQ(paintsOf([&] { Form->View->RepaintStill(); }), 1);
  EXPECT_EQ(Form->SamplesInPaint, 4);
  EXPECT_EQ(Form->View->ActualSamples(), 4);
  glFinish();
  EXPECT_EQ(ScreenPixel(view, 1, 1), 0xff0000ul);
  EXPECT_EQ(ScreenPixel(view, Form->View->Width - 2, Form->View->Height - 2), 0xff0000ul);
  EXPECT_EQ(paintsOf([&] { Form->View->RepaintStill(); }), 0);  // it is there already
  for (int i = 0; i < 5; ++i) {
    const int before = Form->Paints;
    // Invalidate only asks for a paint, which arrives through the message loop. Hence the wait
    // here, where the calls to Repaint and RepaintStill need none.
    Form->View->Invalidate();
    ASSERT_TRUE(PumpUntil([&] { return Form->Paints > before; }));
    EXPECT_EQ(Form->SamplesInPaint, 4);
  }
  EXPECT_EQ(Form->View->SampleAdaptation().Level(), 1);
  EXPECT_EQ(Form->View->SampleAdaptation().Percentile90(), judged);

  // The picture changes: drawn with one sample again, and judged.
  Form->PaintDelayMs = 0;
  Form->Clear[1] = 1;
  // Red is still set and green has been added, so this frame is yellow, 0xffff00, and cannot be
  // confused with the red still picture.
  EXPECT_EQ(paintsOf([&] { Form->View->Repaint(); }), 1);
  EXPECT_EQ(Form->SamplesInPaint, 0);
  EXPECT_EQ(Form->View->ActualSamples(), 0);
  glFinish();
  EXPECT_EQ(ScreenPixel(view, 1, 1), 0xffff00ul);
  // And the next still picture is drawn with 4 samples once more.
  EXPECT_EQ(paintsOf([&] { Form->View->RepaintStill(); }), 1);
  EXPECT_EQ(Form->SamplesInPaint, 4);
}

TEST_F(GtkBackend, AViewIsNotShowingWhileUnmappedOrCovered) {
  Show();
  EXPECT_TRUE(Form->View->IsShowing());
  GtkWidget* window = WidgetOf(*Form);
  // Unmapped, as a window manager does with a minimised window.
  gtk_widget_hide(window);
  EXPECT_TRUE(PumpUntil([&] { return !Form->View->IsShowing(); }));
  // Taken while the window is hidden, so that the paint awaited below has to come from showing it
  // again.
  int before = Form->Paints;
  gtk_widget_show(window);
  EXPECT_TRUE(PumpUntil([&] { return Form->View->IsShowing() && Form->Paints > before; }));

  // Covered all over by another window, then uncovered: exposed and painted.
  GtkWidget* cover = gtk_window_new(GTK_WINDOW_POPUP);
  int x = 0, y = 0;
  gdk_window_get_origin(WidgetOf(*Form->View)->window, &x, &y);
  gtk_window_move(GTK_WINDOW(cover), x - 10, y - 10);
  gtk_window_resize(GTK_WINDOW(cover), Form->View->Width + 20, Form->View->Height + 20);
  gtk_widget_show(cover);
  EXPECT_TRUE(PumpUntil([&] { return !Form->View->IsShowing(); }));
  before = Form->Paints;
  gtk_widget_destroy(cover);
  EXPECT_TRUE(PumpUntil([&] { return Form->View->IsShowing() && Form->Paints > before; }));
}

TEST_F(GtkBackend, ViewWithoutAreaIsHiddenAndHarmless) {
  Show();
  // With alClient still set, the next alignment would give the view its old area back and undo the
  // bounds set here.
  Form->View->Align = tk::TAlign::alNone;
  Form->View->SetBounds(0, Form->View->Top, 0, 50);
  EXPECT_EQ(Form->Resizes.back(), std::make_pair(0, 50));
  // An X window cannot have a width of 0, so the widget is hidden instead while the control keeps
  // its size of 0 x 50. Repaint must still call OnPaint once in that state.
  EXPECT_FALSE(gtk_widget_get_visible(WidgetOf(*Form->View)));
  const int before = Form->Paints;
  Form->View->Repaint();
  EXPECT_EQ(Form->Paints, before + 1);
  Form->View->SetBounds(0, Form->View->Top, 200, 50);
  ASSERT_TRUE(PumpUntil([&] { return WidgetOf(*Form->View)->allocation.width == 200; }));
  EXPECT_EQ(Form->Resizes.back(), std::make_pair(200, 50));
}

TEST_F(GtkBackend, ScrollBarFollowsBothWays) {
  Show();
  GtkAdjustment* adj = gtk_range_get_adjustment(GTK_RANGE(WidgetOf(*Form->Scroll)));
  EXPECT_EQ(gtk_adjustment_get_lower(adj), Form->Scroll->GetMin());
  // A GTK range lets the value go up to the upper end less the page size, so the page is added to
  // make Max itself reachable.
  EXPECT_EQ(gtk_adjustment_get_upper(adj), Form->Scroll->GetMax() + Form->Scroll->PageSize);
  EXPECT_EQ(gtk_adjustment_get_step_increment(adj), Form->Scroll->SmallChange);

  Form->Scroll->SetPosition(120);
  EXPECT_EQ(Form->CountOf("ScrollChange"), 1);
  EXPECT_EQ(gtk_adjustment_get_value(adj), 120);

  // A drag gives fractions: the position is the rounded value, and only a
  // change of that integer is a change.
  gtk_adjustment_set_value(adj, 130.4);
  // 130.4 rounds to 130 and is written back to the adjustment, which counts as one change from
  // 120. The 129.6 that follows also rounds to 130 and must not count, which leaves the total at
  // 2.
  EXPECT_EQ(Form->Scroll->GetPosition(), 130);
  EXPECT_EQ(gtk_adjustment_get_value(adj), 130);
  gtk_adjustment_set_value(adj, 129.6);
  EXPECT_EQ(Form->Scroll->GetPosition(), 130);
  EXPECT_EQ(Form->CountOf("ScrollChange"), 2);

  // An arrow step moves by one.
  g_signal_emit_by_name(WidgetOf(*Form->Scroll), "move-slider", GTK_SCROLL_STEP_FORWARD);
  EXPECT_EQ(Form->Scroll->GetPosition(), 131);
  EXPECT_EQ(Form->CountOf("ScrollChange"), 3);
  // The position is 131, above the new maximum, so it is pulled down to 100. The upper end equals
  // 100 too, which means that the page size is 0 here.
  Form->Scroll->SetMax(100);
  EXPECT_EQ(gtk_adjustment_get_value(adj), 100);
  EXPECT_EQ(gtk_adjustment_get_upper(adj), 100);

  // With the focus on it, the keys move it: arrows by a step, Home and End
  // to its ends, the range holding at both.
  const std::pair<guint, int> keys[] = {{GDK_Left, 99},  {GDK_Right, 100}, {GDK_Right, 100},
                                        {GDK_Home, Form->Scroll->GetMin()},
                                        {GDK_Up, Form->Scroll->GetMin()}, {GDK_End, 100}};
  // The cases build on each other, starting from 100: left gives 99, right gives 100, and a second
  // right stays there. Home goes to -300, up cannot go lower, and End returns to 100. Their order
  // therefore matters.
  for (const auto& [key, expected] : keys) {
    GdkEvent* e = gdk_event_new(GDK_KEY_PRESS);
    // Freeing the event drops its reference to the window, so the event is given one of its own;
    // without it the widget's reference would be lost.
    e->key.window = GDK_WINDOW(g_object_ref(WidgetOf(*Form->Scroll)->window));
    e->key.keyval = key;
    // Hands the key straight to the widget, so neither the focus nor the form's own key handling
    // plays a part in this test.
    gtk_widget_event(WidgetOf(*Form->Scroll), e);
    gdk_event_free(e);
    EXPECT_EQ(Form->Scroll->GetPosition(), expected) << "key " << key;
  }
}

TEST_F(GtkBackend, ButtonsAndTogglesFollowBothWays) {
  Show();
  GtkToggleButton* toggle = GTK_TOGGLE_BUTTON(WidgetOf(*Form->Toggle));
  EXPECT_TRUE(gtk_toggle_button_get_active(toggle));
  gtk_button_clicked(GTK_BUTTON(toggle));  // as the user does
  EXPECT_FALSE(Form->Toggle->GetChecked());
  Form->Toggle->SetChecked(true);
  EXPECT_TRUE(gtk_toggle_button_get_active(toggle));
  EXPECT_TRUE(Form->Toggle->GetChecked());

  GtkToggleButton* check = GTK_TOGGLE_BUTTON(WidgetOf(*Form->Check));
  gtk_button_clicked(GTK_BUTTON(check));
  EXPECT_TRUE(Form->Check->Down);
  EXPECT_EQ(Form->CountOf("ToolClick"), 1);
  Form->Check->SetDown(false);  // the program's side: no click
  EXPECT_FALSE(gtk_toggle_button_get_active(check));
  EXPECT_EQ(Form->CountOf("ToolClick"), 1);
  // A click from the program acts as the user's does: it flips the button and calls the handler,
  // unlike SetDown above.
  Form->Check->Click();
  EXPECT_TRUE(gtk_toggle_button_get_active(check));
  EXPECT_EQ(Form->CountOf("ToolClick"), 2);

  gtk_button_clicked(GTK_BUTTON(WidgetOf(*Form->Zero)));
  gtk_button_clicked(GTK_BUTTON(WidgetOf(*Form->Button)));
  // Just four calls with their senders. The toggle's changes and SetDown add nothing, and the two
  // tool buttons share a handler but are told apart by the sender.
  const std::vector<std::pair<std::string, TObject*>> expected = {
      {"ToolClick", Form->Check}, {"ToolClick", Form->Check}, {"ToolClick", Form->Zero}, {"ButtonClick", Form->Button}};
  EXPECT_EQ(Form->Calls, expected);
}

TEST_F(GtkBackend, PointerAndWheelReachTheView) {
  Show();
  GtkWidget* view = WidgetOf(*Form->View);
  Display* dpy = GDK_WINDOW_XDISPLAY(view->window);
  // Moves the real pointer to a place relative to the view, so the server itself produces the
  // motion event. XSync makes sure that the request has been carried out before the wait starts.
  XWarpPointer(dpy, None, GDK_WINDOW_XID(view->window), 0, 0, 0, 0, 17, 29);
  XSync(dpy, False);
  ASSERT_TRUE(PumpUntil([&] { return !Form->Moves.empty(); }));
  EXPECT_EQ(Form->Moves.back().X, 17);
  EXPECT_EQ(Form->Moves.back().Y, 29);
  EXPECT_EQ(Form->Moves.back().Shift, 0u);

  // These events are made by hand and dispatched at once, so the results can be checked without a
  // wait. Down goes first, which is why entry 0 is expected to be the downward one.
  for (GdkScrollDirection direction : {GDK_SCROLL_DOWN, GDK_SCROLL_UP}) {
    GdkEvent* e = gdk_event_new(GDK_SCROLL);
    e->scroll.window = GDK_WINDOW(g_object_ref(view->window));
    e->scroll.direction = direction;
    e->scroll.x = 40;
    e->scroll.y = 50;
    e->scroll.state = GDK_SHIFT_MASK | GDK_CONTROL_MASK;
    gtk_main_do_event(e);
    gdk_event_free(e);
  }
  ASSERT_EQ(Form->Wheels.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(Form->Wheels[i].Down, i == 0);
    EXPECT_EQ(Form->Wheels[i].Shift, tk::ssShift | tk::ssCtrl);
    EXPECT_EQ(Form->Wheels[i].X, 40);
    EXPECT_EQ(Form->Wheels[i].Y, 50);
    EXPECT_FALSE(Form->Wheels[i].Handled);
  }
}

TEST_F(GtkBackend, TimerKeepsItsRateAndStopsAtOnce) {
  Show();
  constexpr int kTicks = 50;  // one second at 20 ms
  // Taken before the timer is enabled, so deadlines counted from here can only be earlier than the
  // timer's own, and a correct timer cannot fail the lower bound through this difference.
  const auto start = std::chrono::steady_clock::now();
  Form->OnTick = [&] { Form->View->Repaint(); };
  Form->Clock->SetEnabled(true);
  ASSERT_TRUE(PumpUntil([&] { return Form->TickTimes.size() >= kTicks; }, 5000));
  const double seconds = std::chrono::duration<double>(Form->TickTimes[kTicks - 1] - start).count();
  // No tick comes before its deadline, one interval apart from enabling. How
  // close the ticks keep to their deadlines depends on the machine's load, so
  // the rate itself is measured by the tick-rate benchmark, not here; the
  // upper bound only catches a timer that does not run at its interval at all.
  for (std::size_t i = 0; i < kTicks; ++i) {
    const double at = std::chrono::duration<double>(Form->TickTimes[i] - start).count();
    // Tick i is due at (i + 1) * 20 ms: the first at 20 ms, the last at 1000 ms. Half a
    // millisecond is allowed for inexact timing. Ticks are measured against the start and not
    // against each other, so a late one may be followed closely by the next.
    EXPECT_GE(at, (i + 1) * 0.020 - 0.0005) << "tick " << i;
  }
  // 50 ticks of 20 ms are one second, so the limit is three seconds.
  EXPECT_LT(seconds, kTicks * 0.020 * 3);
  Form->Clock->SetEnabled(false);
  const std::size_t ticks = Form->TickTimes.size();
  // Runs the loop for 100 ms, five intervals, in which a timer that was still active would have
  // ticked.
  PumpUntil([] { return false; }, 100);
  EXPECT_EQ(Form->TickTimes.size(), ticks);
}

// A key as X delivers it: to the window, which hands it to the focused
// widget unless the form has taken it first.
void SendKey(TBackendForm& Form, guint Keyval, guint State = 0) {
  GdkEvent* e = gdk_event_new(GDK_KEY_PRESS);
  e->key.window = GDK_WINDOW(g_object_ref(WidgetOf(Form)->window));
  e->key.keyval = Keyval;
  e->key.state = State;
  e->key.send_event = TRUE;
  gtk_main_do_event(e);
  gdk_event_free(e);
}

TEST_F(GtkBackend, FormKeysComeBeforeTheFocusedControlWithKeyPreviewAndAfterItWithout) {
  for (const bool preview : {true, false}) {
    SCOPED_TRACE(preview ? "KeyPreview" : "no KeyPreview");
    // The fixture has already made a form, but here KeyPreview is to be set while a form is
    // created. So that one is destroyed and Form points to a new one in each round; TearDown takes
    // care of the last.
    tk::Application.DestroyForms();
    tk::Application.CreateForm(Form, [&](TBackendForm& F) { F.KeyPreview = preview; });
    std::vector<std::pair<int, tk::TShiftState>> seen;
    // A key is marked as taken by setting it to VK_UNKNOWN. Page Down is among those taken, so
    // with KeyPreview the scroll bar must not move.
    Form->OnKeyDown = [&](TObject*, int& Key, tk::TShiftState Shift) {
      seen.emplace_back(Key, Shift);
      if (Key == tk::VK_NEXT || Key == 'Q') Key = tk::VK_UNKNOWN;  // taken; 'A' is left alone
    };
    Show();
    gtk_widget_grab_focus(WidgetOf(*Form->Scroll));
    ASSERT_TRUE(gtk_widget_has_focus(WidgetOf(*Form->Scroll)));
    const int start = Form->Scroll->GetPosition();

    SendKey(*Form, GDK_Page_Down);
    if (preview) {
      EXPECT_EQ(Form->Scroll->GetPosition(), start) << "the scroll bar got a key the form took";
      ASSERT_EQ(seen.size(), 1u);
      EXPECT_EQ(seen[0].first, tk::VK_NEXT);
    } else {
      // Without KeyPreview the scroll bar comes first and moves by one page. It has then used up
      // the key, and the form is not asked.
      EXPECT_EQ(Form->Scroll->GetPosition(), start + Form->Scroll->LargeChange);
      EXPECT_TRUE(seen.empty()) << "the form saw a key the scroll bar had handled";
    }
    // Keys the scroll bar leaves alone reach the form either way, with
    // their modifiers.
    seen.clear();
    // A lower-case a arrives as 'A': the codes stand for keys, and a letter's code is its capital.
    SendKey(*Form, GDK_a);
    SendKey(*Form, GDK_q, GDK_CONTROL_MASK);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], std::make_pair(int('A'), tk::TShiftState(0)));
    EXPECT_EQ(seen[1], std::make_pair(int('Q'), tk::TShiftState(tk::ssCtrl)));
  }
}

TEST_F(GtkBackend, HintsAreTheWidgetsToolTips) {
  Form->Button->SetHint("Faster (+)");
  // The returned string is a new allocation that the caller has to free. After an empty hint the
  // result is null and not an empty string, so there is nothing to free at the end.
  gchar* tip = gtk_widget_get_tooltip_text(WidgetOf(*Form->Button));
  ASSERT_NE(tip, nullptr);
  EXPECT_STREQ(tip, "Faster (+)");
  g_free(tip);
  Form->Button->SetHint("");
  EXPECT_EQ(gtk_widget_get_tooltip_text(WidgetOf(*Form->Button)), nullptr);
}

TEST_F(GtkBackend, FullScreenWithoutAWindowManagerCoversTheScreenAndComesBack) {
  Show();
  GtkWidget* window = WidgetOf(*Form);
  GdkScreen* screen = gtk_widget_get_screen(window);
  const int w = gdk_screen_get_width(screen), h = gdk_screen_get_height(screen);
  // On a screen of the form's own size the waits for the new size would be met at once and prove
  // nothing.
  ASSERT_FALSE(w == 640 && h == 400);
  Form->SetWindowState(tk::TWindowState::wsFullScreen);
  ASSERT_TRUE(PumpUntil([&] { return Form->Width == w && Form->Height == h; }))
      << "the form is " << Form->Width << " x " << Form->Height << ", the screen " << w << " x " << h;
  int x = -1, y = -1;
  gdk_window_get_origin(window->window, &x, &y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  // The controls follow: the view fills what the bars leave.
  EXPECT_EQ(Form->View->Width, w);
  EXPECT_EQ(Form->View->Height, h - Form->View->Top);
  Form->SetWindowState(tk::TWindowState::wsNormal);
  ASSERT_TRUE(PumpUntil([&] { return Form->Width == 640 && Form->Height == 400; }));
  // Size and position may be reported at different moments, so the return to the layout's 30, 40
  // gets a wait of its own.
  ASSERT_TRUE(PumpUntil([&] {
    gdk_window_get_origin(window->window, &x, &y);
    return x == 30 && y == 40;
  })) << "the window is back at " << x << ", " << y;
}

// The table fixes several choices: both cases of a letter give its capital, plus and equal share
// one code, and the keypad's plus, minus and digits have codes of their own. The keypad's right
// arrow, however, counts as the ordinary one. A key without a code gives VK_UNKNOWN.
TEST(GtkEvents, KeyCodesFromGdkKeyValues) {
  const std::pair<guint, int> cases[] = {
      {GDK_a, 'A'},           {GDK_Q, 'Q'},           {GDK_0, '0'},
      {GDK_4, '4'},           {GDK_KP_3, tk::VK_NUMPAD0 + 3}, {GDK_space, tk::VK_SPACE},
      {GDK_plus, tk::VK_OEM_PLUS}, {GDK_equal, tk::VK_OEM_PLUS}, {GDK_KP_Add, tk::VK_ADD},
      {GDK_minus, tk::VK_OEM_MINUS}, {GDK_KP_Subtract, tk::VK_SUBTRACT}, {GDK_Left, tk::VK_LEFT},
      {GDK_KP_Right, tk::VK_RIGHT}, {GDK_Page_Up, tk::VK_PRIOR}, {GDK_Page_Down, tk::VK_NEXT},
      {GDK_Home, tk::VK_HOME},     {GDK_End, tk::VK_END},     {GDK_F11, tk::VK_F11},
      {GDK_F1, tk::VK_F1},         {GDK_Tab, tk::VK_TAB},     {GDK_Escape, tk::VK_ESCAPE},
      {GDK_eacute, tk::VK_UNKNOWN}, {GDK_Shift_L, tk::VK_UNKNOWN},
  };
  for (const auto& [keyval, expected] : cases) EXPECT_EQ(tk::gtkbackend::KeyFromGdk(keyval), expected) << keyval;
}

// Single masks map to single flags, and combined masks to combined flags. A mask without a
// counterpart, such as the lock mask in the last case, is dropped without disturbing the others.
TEST(GtkEvents, ShiftStateFromGdkModifiers) {
  const std::pair<guint, tk::TShiftState> cases[] = {
      {0, 0},
      {GDK_SHIFT_MASK, tk::ssShift},
      {GDK_CONTROL_MASK, tk::ssCtrl},
      {GDK_MOD1_MASK, tk::ssAlt},
      {GDK_BUTTON1_MASK, tk::ssLeft},
      {GDK_BUTTON2_MASK, tk::ssMiddle},
      {GDK_BUTTON3_MASK, tk::ssRight},
      {GDK_MOD4_MASK, tk::ssSuper},
      {GDK_META_MASK, tk::ssMeta},
      {GDK_SHIFT_MASK | GDK_BUTTON1_MASK | GDK_LOCK_MASK, tk::ssShift | tk::ssLeft},  // caps lock is no shift
  };
  for (const auto& [gdk, expected] : cases) EXPECT_EQ(tk::gtkbackend::ShiftFromGdk(gdk), expected) << gdk;
}

TEST(FbConfigChoice, PrefersTheExactRequest) {
  using tk::gtkbackend::TFbConfigInfo;
  // Builds a configuration from the values that matter to a case and leaves the remaining fields
  // at their defaults, which the noVisual cases below change by hand. The sample buffer count
  // follows from Samples, so the two cannot contradict each other.
  auto config = [](int Alpha, int Depth, int Stencil, int Samples, bool Slow = false, bool Keeps = false) {
    TFbConfigInfo c;
    c.KeepsBackBuffer = Keeps;
    c.Alpha = Alpha;
    c.Depth = Depth;
    c.Stencil = Stencil;
    c.SampleBuffers = Samples > 0 ? 1 : 0;
    c.Samples = Samples;
    c.Slow = Slow;
    return c;
  };
  tk::gtkbackend::TFbRequest want;
  // Nothing else is set, so the cases rest on the request's defaults: as the expected results
  // show, alpha 0, depth 24 and stencil 0 make an exact match.
  want.Samples = 4;
  struct TCase {
    const char* What;
    std::vector<TFbConfigInfo> Configs;
    int Expected;
  };
  // Expected is an index into Configs, or -1 if none will do. With depths 32, 24 and 16, for
  // example, 16 is too small and 24 is nearer than 32, so the answer is 1. A slow configuration
  // loses even to one that exceeds the request in alpha, depth, stencil and samples.
  const TCase cases[] = {
      {"exact one after near ones", {config(8, 24, 8, 4), config(0, 24, 8, 4), config(0, 24, 0, 4)}, 2},
      {"alpha matters before stencil", {config(8, 24, 0, 4), config(0, 24, 8, 4)}, 1},
      {"requested samples before more", {config(0, 24, 0, 8), config(0, 24, 0, 4)}, 1},
      {"too few samples never", {config(0, 24, 0, 2), config(0, 24, 0, 0)}, -1},
      {"smallest depth that is enough", {config(0, 32, 0, 4), config(0, 24, 0, 4), config(0, 16, 0, 4)}, 1},
      {"slow only when nothing else", {config(0, 24, 0, 4, true), config(8, 32, 8, 8)}, 1},
      {"ties keep the server's order", {config(0, 24, 0, 4), config(0, 24, 0, 4)}, 0},
      {"a swap that keeps the back buffer among equals",
       {config(0, 24, 0, 4), config(0, 24, 0, 4, false, true), config(0, 24, 0, 4, false, true)}, 1},
      {"but never before what is asked", {config(0, 32, 0, 4, false, true), config(0, 24, 0, 4)}, 1},
      {"none at all", {}, -1},
  };
  for (const TCase& c : cases) EXPECT_EQ(tk::gtkbackend::ChooseFbConfig(c.Configs, want), c.Expected) << c.What;

  // Both have the right sizes, but one has no visual and the other no double buffer. Either lack
  // rules a configuration out altogether, so the result is -1 and not a second best.
  std::vector<TFbConfigInfo> noVisual = {config(0, 24, 0, 0), config(0, 24, 0, 0)};
  noVisual[0].HasVisual = false;
  noVisual[1].DoubleBuffer = false;
  want.Samples = 1;
  EXPECT_EQ(tk::gtkbackend::ChooseFbConfig(noVisual, want), -1);
  // Without multisampling wanted, a multisampled one is only second best.
  EXPECT_EQ(tk::gtkbackend::ChooseFbConfig({config(0, 24, 0, 4), config(0, 24, 0, 0)}, want), 1);
}

TEST(RendererThreads, ThreadsForTheSamplesOfAFrameBoundedByTheCores) {
  using tk::gtkbackend::ChooseRendererThreads;
  using tk::gtkbackend::kSamplesWithoutRendererThreads;
  struct TCase {
    const char* What;
    int Width, Height, Samples, Cores, Expected;
  };
  const int w = 1469, h = 439;  // the window's view at its layout's size
  // 0 means that the drawing thread works alone; otherwise the result does not exceed the cores.
  // The view at 4 samples has 1469 * 439 * 4 = 2,579,564 samples and stays at 0, while full screen
  // has 8,832,000 and gets 6 threads, or 2 on two cores. The largest case is 2^66 samples, more
  // than 64 bits hold. With a width of 1 and one sample, the height alone sets the number at the
  // threshold.
  const TCase cases[] = {
      {"the view with one sample: the drawing thread alone", w, h, 1, 15, 0},
      {"the view with 4 samples: the drawing thread alone", w, h, 4, 15, 0},
      {"full screen with 4 samples", 1920, 1150, 4, 15, 6},
      {"full screen with 4 samples on two cores", 1920, 1150, 4, 2, 2},
      {"never more threads than cores", 4000, 3000, 8, 3, 3},
      {"one core: one thread however large", 4000, 3000, 8, 1, 1},
      {"exactly what the drawing thread draws alone", 1, static_cast<int>(kSamplesWithoutRendererThreads), 1, 8, 0},
      {"one sample more: a thread per share", 1, static_cast<int>(kSamplesWithoutRendererThreads) + 1, 1, 8, 3},
      {"no size or samples count as one", 0, -5, 0, 4, 0},
      {"no cores counts as one", 4000, 3000, 8, 0, 1},
      {"the largest sizes do not overflow", 1 << 30, 1 << 30, 64, 32, 32},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(ChooseRendererThreads(c.Width, c.Height, c.Samples, c.Cores), c.Expected) << c.What;
}

// --- Child processes ---------------------------------------------------------------

struct TChildResult {
  int ExitCode = -1;  // -1: killed by a signal or timed out
  std::string Out, Err;
};

// A file that is empty or cannot be opened gives an empty string, so a child that wrote nothing
// needs no special case.
std::string ReadFile(const std::string& Path) {
  std::ifstream f(Path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// A newline at the end adds no empty line, and a last line without one still counts: "a\nb\n" and
// "a\nb" both give two lines. Empty text gives none.
std::vector<std::string> Lines(const std::string& Text) {
  std::vector<std::string> lines;
  std::stringstream s(Text);
  for (std::string line; std::getline(s, line);) lines.push_back(line);
  return lines;
}

// Runs this test program as a child in one of its child roles, with the
// environment changed as given ("NAME=value" to set, "NAME" to remove).
TChildResult RunChild(const std::string& Role, const std::vector<std::string>& EnvChanges) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    bool replaced = false;
    // Compares names up to the equals sign; a change without one is a name as a whole. Both
    // "DISPLAY" and "DISPLAY=:4711" therefore drop the inherited entry, and only the second is
    // added again below, so a name that is set does not appear twice.
    for (const std::string& c : EnvChanges) replaced |= c.substr(0, c.find('=')) == name;
    if (!replaced) env.push_back(entry);
  }
  for (const std::string& c : EnvChanges)
    if (c.find('=') != std::string::npos) env.push_back(c);
  // These pointers lead into the strings of env, which must not change or go away before the child
  // has been started. The array has to end with a null pointer.
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  char outPath[] = "/tmp/gtk_backend_test_outXXXXXX";
  char errPath[] = "/tmp/gtk_backend_test_errXXXXXX";
  // Files are used and not pipes, since a child could block on a full pipe while this side merely
  // waits for it to end. mkstemp writes the final name into the array, which is then used for
  // reading and unlinking.
  const int outFd = mkstemp(outPath), errFd = mkstemp(errPath);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, outFd, 1);
  posix_spawn_file_actions_adddup2(&actions, errFd, 2);
  // posix_spawn takes pointers to writable characters, so the arguments are held in named strings
  // that outlive the call.
  std::string self = "/proc/self/exe", flag = "--child", role = Role;
  char* argv[] = {self.data(), flag.data(), role.data(), nullptr};
  pid_t pid = -1;
  TChildResult result;
  if (posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv, envp.data()) == 0) {
    int status = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // With WNOHANG a result of 0 means that the child is still running. It is asked every 10 ms
    // for up to 30 seconds, then killed and waited for once more so that no zombie is left. The
    // status of -1 keeps the exit code at -1.
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > end) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        status = -1;
        break;
      }
      g_usleep(10000);
    }
    if (status != -1 && WIFEXITED(status)) result.ExitCode = WEXITSTATUS(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  close(outFd);
  close(errFd);
  // Read after the child has ended, so its output is complete.
  result.Out = ReadFile(outPath);
  result.Err = ReadFile(errPath);
  unlink(outPath);
  unlink(errPath);
  return result;
}

void ExpectOneFailureLine(const TChildResult& R, const std::string& Mentions) {
  // An exit code of 2 here would mean that the form was created after all, see ChildMain.
  EXPECT_EQ(R.ExitCode, 1);
  const std::vector<std::string> lines = Lines(R.Err);
  ASSERT_EQ(lines.size(), 1u) << R.Err;
  EXPECT_NE(lines[0].find(Mentions), std::string::npos) << lines[0];
  EXPECT_EQ(R.Out, "");
}

TEST(GtkFailures, NoDisplayIsOneLineAndExitOne) {
  ExpectOneFailureLine(RunChild("create", {"DISPLAY"}), "DISPLAY");
  // A display that nobody serves.
  ExpectOneFailureLine(RunChild("create", {"DISPLAY=:4711"}), ":4711");
}

TEST(GtkFailures, DisplayWithoutGlxIsOneLineAndExitOne) {
  const char* xvfb = "/usr/bin/Xvfb";
  if (access(xvfb, X_OK) != 0) GTEST_SKIP() << "Xvfb not installed";
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::string displayFd = std::to_string(fds[1]);
  // With -displayfd the server picks a free display number itself and writes it to the given
  // descriptor, so the test cannot collide with a display already in use. The pipe's write end is
  // inherited under the same number.
  std::vector<std::string> args = {xvfb, "-displayfd", displayFd, "-extension", "GLX", "-nolisten", "tcp",
                                   "-screen", "0", "320x240x24"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t server = -1;
  ASSERT_EQ(posix_spawn(&server, xvfb, &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  // This side must give up its copy of the write end: otherwise a server that dies early would not
  // close the pipe, and the read below would wait for its whole timeout.
  close(fds[1]);
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  char c = 0;
  while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  // The number is complete at the newline. The loop also ends when the server closes the pipe or
  // is silent for 10 seconds, and an empty number then fails the test.
  close(fds[0]);
  ASSERT_FALSE(number.empty()) << "Xvfb gave no display number";
  ExpectOneFailureLine(RunChild("create", {"DISPLAY=:" + number}), "GLX");
  kill(server, SIGTERM);
  waitpid(server, nullptr, 0);
}

TEST(GtkFailures, NoFramebufferConfigurationIsOneLineAndExitOne) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
  ExpectOneFailureLine(RunChild("create-depth64", {}), "framebuffer configuration");
}

TEST(GtkFailures, ClosingTheWindowEndsTheProgramCleanly) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
  // With this setting GLib aborts on a critical message, so the child would die from a signal and
  // its exit code would be -1. Warnings that do not abort still show up in the error output, which
  // has to be empty.
  const TChildResult r = RunChild("run-and-close", {"G_DEBUG=fatal-criticals"});
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_EQ(r.Err, "");
  EXPECT_EQ(r.Out, "");
}

// Asks the window manager's way for the window to close: a WM_DELETE_WINDOW
// message through the X server.
void SendDeleteWindow(GtkWidget* Window) {
  Display* dpy = GDK_WINDOW_XDISPLAY(Window->window);
  // Zeroed first, so the data fields not set below are 0.
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = GDK_WINDOW_XID(Window->window);
  e.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the server delivers the message to the client that created the
  // window, which is this program. No reply is expected, so the flush is what sends it off.
  XSendEvent(dpy, e.xclient.window, False, NoEventMask, &e);
  XFlush(dpy);
}

// The roles a child plays; its exit code is what the parent checks.
int ChildMain(const std::string& Role) {
  // Has to happen before CreateForm, because the form's constructor builds the layout from this
  // value.
  if (Role == "create-depth64") gDepthBits = 64;
  tk::Application.Initialize();
  TBackendForm* form = nullptr;
  tk::Application.CreateForm(form);
  if (Role != "run-and-close") return 2;  // the failures must have exited before this
  // Static, so that the handler can set it without holding a reference to a local variable. It
  // becomes true only if OnDestroy has run by the time Run returns.
  static bool destroyedWithTimerOff = false;
  form->DestroyCheck = [form] {
    form->Clock->SetEnabled(false);
    // MakeCurrent succeeds only while the view still has its context, so this checks that
    // OnDestroy comes before the view is taken down.
    destroyedWithTimerOff = form->View->MakeCurrent();
  };
  form->OnTick = [form] {
    form->View->Repaint();
    // Equality and not "at least", so that one request to close is sent, on the fifth tick, even
    // if further ticks come before it is handled.
    if (form->TickTimes.size() == 5) SendDeleteWindow(WidgetOf(*form));
  };
  form->Clock->SetEnabled(true);
  tk::Application.Run();
  // 3 tells the parent that the window closed but OnDestroy did not run or had no context, as
  // distinct from 1 for a failed start and 2 for a form created against expectation.
  return destroyedWithTimerOff ? 0 : 3;
}

}  // namespace

int main(int argc, char** argv) {
  // Decided before GoogleTest starts, since a child runs no tests and the parent requires its
  // standard output to be empty.
  if (argc == 3 && std::string(argv[1]) == "--child") return ChildMain(argv[2]);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

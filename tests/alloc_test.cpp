// Proves that drawing the mechanism, and finding what of the view it covers,
// allocates nothing on the heap: every operator new of this process is counted
// while a long run of frames is drawn.
//
// What is counted: the global operator new and new[] (all forms), replaced in
// this binary. All of the mechanism's own allocations go through them, so a
// zero count over the frames proves that its drawing path allocates nothing.
// malloc is not counted: Mesa is C code that allocates with malloc inside GL
// calls (llvmpipe here does so dozens of times a frame for its vertex stores
// and rasteriser bins), which says nothing about this program's code and
// would make the count depend on the driver.
// Only the drawing thread is counted; Mesa's own worker threads are not.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "Coverage.h"
#include "DesignFile.h"
#include "Forms.h"
#include "GearScene.h"
#include "OffscreenRenderer.h"
#include "ViewOverlay.h"

namespace {

thread_local bool tCounting = false;
std::atomic<long> gNews{0};

void* Allocate(std::size_t Size) {
  if (tCounting) gNews.fetch_add(1, std::memory_order_relaxed);
  if (Size == 0) Size = 1;
  if (void* p = std::malloc(Size)) return p;
  throw std::bad_alloc();
}

void* AllocateAligned(std::size_t Size, std::align_val_t Align) {
  if (tCounting) gNews.fetch_add(1, std::memory_order_relaxed);
  const std::size_t a = static_cast<std::size_t>(Align);
  const std::size_t rounded = ((Size == 0 ? 1 : Size) + a - 1) / a * a;
  if (void* p = std::aligned_alloc(a, rounded)) return p;
  throw std::bad_alloc();
}

// Counts the operator-new calls of this thread between its construction and Stop.
class TNewCounter {
 public:
  TNewCounter() : FStart(gNews.load()) { tCounting = true; }
  ~TNewCounter() { tCounting = false; }
  long Stop() {
    tCounting = false;
    return gNews.load() - FStart;
  }

 private:
  long FStart;
};

}  // namespace

void* operator new(std::size_t Size) { return Allocate(Size); }
void* operator new[](std::size_t Size) { return Allocate(Size); }
void* operator new(std::size_t Size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(Size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t Size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(Size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new(std::size_t Size, std::align_val_t Align) {
  return AllocateAligned(Size, Align);
}
void* operator new[](std::size_t Size, std::align_val_t Align) {
  return AllocateAligned(Size, Align);
}
void operator delete(void* P) noexcept { std::free(P); }
void operator delete[](void* P) noexcept { std::free(P); }
void operator delete(void* P, std::size_t) noexcept { std::free(P); }
void operator delete[](void* P, std::size_t) noexcept { std::free(P); }
void operator delete(void* P, std::align_val_t) noexcept { std::free(P); }
void operator delete[](void* P, std::align_val_t) noexcept { std::free(P); }
void operator delete(void* P, std::size_t, std::align_val_t) noexcept { std::free(P); }
void operator delete[](void* P, std::size_t, std::align_val_t) noexcept { std::free(P); }

namespace {

// The whole mechanism as the program builds it, drawn frame by frame into an
// offscreen buffer in ordinary render mode.
class DrawingAllocTest : public ::testing::Test {
 protected:
  DrawingAllocTest() {
    Trigo.Degrees = true;
    Context.MakeCurrent();
    glEnable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-4000, 5000, -1500, 2000, -1, 1);
    glMatrixMode(GL_MODELVIEW);
  }

  // One frame at crank angle Angle with the reverser at Position: the whole
  // mechanism as the window draws it, plus a loose rod, cylinder and mesh.
  void Frame(TGearScene& Scene, float Angle, float Position) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    Scene.DrawMechanism(TGearState{Angle, Position});

    glTranslatef(3000, 500, 0);
    Rod.Draw();
    Rod.DrawColored(RGBColor(0.2f, 1, 0.2f));
    Valve.Draw(170 + Position * 0.5f);
    Mesh.Ring(10, 20);
    Mesh.SetSegments(6);
    Mesh.Ring(0, 60);
    Mesh.SetSegments(36);
    Mesh.RingSector(0, 0, 1350, 1450, -30, 30);
    Mesh.SlottedArc(1350, 1450, -10, 10);
    Mesh.CircleSegment(571.43f, 90);
    glLoadIdentity();
    glFlush();
  }

  render::TOffscreenRenderer Context{256, 128};
  TGearScene Approximate;
  TGearScene Exact{gear::BuiltInDesign(), gear::TKinematics::Exact};
  TStange Rod{50, 340, RGBColor(1, 0.2f, 0.2f)};
  TKolben Valve{340, 100};
  TMesh Mesh;
};

TEST_F(DrawingAllocTest, TheCounterSeesAnAllocation) {
  static int* volatile sink = nullptr;
  TNewCounter counter;
  sink = new int(7);
  const long n = counter.Stop();
  delete sink;
  EXPECT_EQ(n, 1) << "the replaced operator new is not in use";
}

TEST_F(DrawingAllocTest, AThousandFramesOfTheWholeMechanismAllocateNothing) {
  ASSERT_TRUE(Context.Valid());
  Frame(Approximate, 0, 0);  // warm-up: the driver compiles its state on first use
  constexpr int kFrames = 1200;
  TNewCounter counter;
  for (int i = 0; i < kFrames; ++i) {
    const float angle = static_cast<float>(i) * 1.3f - 400;  // several turns both ways of 0
    const float position = static_cast<float>(i % 601 - 300);
    Frame(Approximate, angle, position);
  }
  const long n = counter.Stop();
  EXPECT_EQ(n, 0) << n << " calls of operator new over " << kFrames << " frames";
}

// The exact solver warm-starts, marches from crank angle 0 after a jump, and
// draws the same parts: none of it may allocate either.
TEST_F(DrawingAllocTest, ExactFramesAllocateNothingEvenAfterAJump) {
  ASSERT_TRUE(Context.Valid());
  Frame(Exact, 0, 0);
  constexpr int kFrames = 600;
  TNewCounter counter;
  for (int i = 0; i < kFrames; ++i) {
    const float angle = static_cast<float>(i) * 3.1f;
    const float position = i % 100 == 99 ? -300.0f : static_cast<float>(i % 301);  // jumps too
    Frame(Exact, angle, position);
  }
  const long n = counter.Stop();
  EXPECT_EQ(n, 0) << n << " calls of operator new over " << kFrames << " frames";
}

// The window's own path: what the gear covers found first (from the
// extent its first frame measures, and from GL's feedback of the frame as
// the tests do), into the cells of a coverage and its rectangles, then the
// pose drawn; the feedback buffer is made at the first frame and kept.
TEST_F(DrawingAllocTest, FramesThatFindTheirFootprintFirstAllocateNothing) {
  ASSERT_TRUE(Context.Valid());
  tk::TCoverage coverage;
  tk::TRect rects[16];
  auto cover = [](void* C, double L, double T, double R, double B) { static_cast<tk::TCoverage*>(C)->Add(L, T, R, B); };
  auto frame = [&](TGearScene& Scene, float Angle, float Position) {
    coverage.Reset(256, 128);
    glLoadIdentity();
    Scene.MoveTo(TGearState{Angle, Position});
    Scene.ExtentFootprint(cover, &coverage);
    Scene.Footprint(cover, &coverage);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    Scene.DrawSolvedMechanism();
    glFlush();
    return coverage.Rects(rects, 16);
  };
  ASSERT_GT(frame(Approximate, 0, 0), 0);
  frame(Exact, 0, 0);
  constexpr int kFrames = 600;
  TNewCounter counter;
  for (int i = 0; i < kFrames; ++i) {
    const float angle = static_cast<float>(i) * 3.1f;
    const float position = static_cast<float>(i % 601 - 300);
    frame(i % 2 ? Exact : Approximate, angle, position);
  }
  const long n = counter.Stop();
  EXPECT_EQ(n, 0) << n << " calls of operator new over " << kFrames << " frames";
}

// A gear of another kind, drawn by its linkage's styles from the general
// solver's pose: its frames and their footprints allocate nothing either,
// nor do its parts' places and their names' layout.
TEST_F(DrawingAllocTest, FramesOfALinkageAllocateNothing) {
  ASSERT_TRUE(Context.Valid());
  const gear::TDesign design = gear::LoadDesignFile(std::string(VALVEGEAR_SOURCE_DIR) + "/data/gears/built-in.json");
  ASSERT_TRUE(design.Linkage);
  TGearScene scene(design, gear::TKinematics::Exact);
  tk::TCoverage coverage;
  parts::TPartPlaces places;
  overlay::TLabelLayout labels;
  const overlay::TTextAtlas text(overlay::TextPixels(128));
  auto cover = [](void* C, double L, double T, double R, double B) { static_cast<tk::TCoverage*>(C)->Add(L, T, R, B); };
  auto frame = [&](float Angle, float Position) {
    coverage.Reset(256, 128);
    Frame(scene, Angle, Position);
    scene.Footprint(cover, &coverage);
    scene.PlaceParts(Angle, places);
    overlay::LayOutLabels(places, 256, 128, gear::TViewState{}, text, labels);
  };
  frame(0, 0);
  constexpr int kFrames = 600;
  TNewCounter counter;
  for (int i = 0; i < kFrames; ++i) {
    const float angle = static_cast<float>(i) * 3.1f;
    const float position = i % 100 == 99 ? -300.0f : static_cast<float>(i % 301);  // jumps too
    frame(angle, position);
  }
  const long n = counter.Stop();
  EXPECT_EQ(n, 0) << n << " calls of operator new over " << kFrames << " frames";
}

}  // namespace

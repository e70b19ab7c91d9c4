/* Preloaded (LD_PRELOAD) into the program by the end-to-end tests that need
 * to know how many frames it has put on the screen. It wraps glXSwapBuffers
 * and counts, in a small file that the test maps as well (named by
 * VALVEGEAR_E2E_FRAME_COUNTER), the swaps begun and the swaps whose picture
 * the X server has taken in. The frame is rendered to the end (glFinish)
 * before the first count rises, so that a swap counts as under way only
 * while its picture is being sent; the second count rises only after an
 * XSync following the real swap. While both are equal, the screen shows the
 * frame of that number (ProgramTest::GrabFrame holds the server meanwhile).
 * It also notes when the last frame was rendered (CLOCK_MONOTONIC), which
 * tells the tests the program's own time of a frame however late they see
 * it. The picture and the program's own calls are unchanged. */
#define _GNU_SOURCE
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

/* The layout the test's side (ProgramHarness.cpp) maps. */
struct TFrameCounts {
  uint64_t Begun;
  uint64_t Shown;
  uint64_t RenderedNs; /* when the frame of the last swap begun was rendered */
};

static struct TFrameCounts* Counts;
static int Mapped;

static struct TFrameCounts* Map(void) {
  if (Mapped) return Counts;
  Mapped = 1;
  const char* path = getenv("VALVEGEAR_E2E_FRAME_COUNTER");
  if (!path || !*path) return NULL;
  const int fd = open(path, O_RDWR | O_CLOEXEC);
  if (fd < 0) return NULL;
  void* p = mmap(NULL, sizeof(struct TFrameCounts), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  if (p != MAP_FAILED) Counts = (struct TFrameCounts*)p;
  return Counts;
}

void glXSwapBuffers(Display* Dpy, GLXDrawable Drawable) {
  static void (*real)(Display*, GLXDrawable);
  static void (*finish)(void);
  if (!real) *(void**)(&real) = dlsym(RTLD_NEXT, "glXSwapBuffers");
  if (!finish) *(void**)(&finish) = dlsym(RTLD_DEFAULT, "glFinish");
  struct TFrameCounts* c = Map();
  if (c) {
    if (finish) finish();
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    __atomic_store_n(&c->RenderedNs, (uint64_t)now.tv_sec * 1000000000u + (uint64_t)now.tv_nsec,
                     __ATOMIC_SEQ_CST);
    __atomic_add_fetch(&c->Begun, 1, __ATOMIC_SEQ_CST);
  }
  if (real) real(Dpy, Drawable);
  if (c) {
    XSync(Dpy, False);
    __atomic_add_fetch(&c->Shown, 1, __ATOMIC_SEQ_CST);
  }
}

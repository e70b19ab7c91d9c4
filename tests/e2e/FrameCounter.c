/* Preloaded (LD_PRELOAD) into the program by the end-to-end tests that need
 * to know how many frames it has put on the screen. It wraps glXSwapBuffers
 * and counts, in a small file that the test maps as well (named by
 * VALVEGEAR_E2E_FRAME_COUNTER), the swaps begun and the swaps whose picture
 * the X server has taken in. The frame is rendered to the end (glFinish)
 * before the first count rises, so that a swap counts as under way only
 * while its picture is being sent; the second count rises only after an
 * XSync following the real swap. While both are equal, the screen shows the
 * frame of that number (ProgramTest::GrabFrame holds the server meanwhile).
 * It also notes, for each frame, the time of the timer tick whose state the
 * frame shows: the program's timer sets its next deadline on a fixed 20 ms
 * grid (g_source_set_ready_time, also wrapped) just before its tick draws,
 * so the deadline set last before a swap is that tick's time plus one
 * period, exactly, however late the tick ran or the test looks. The picture
 * and the program's own calls are unchanged. */
#define _GNU_SOURCE
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include "FrameCounts.h"

/* The last deadline the program's timer set (monotonic microseconds). */
static volatile int64_t LastDeadlineUs;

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
    __atomic_store_n(&c->TickUs, LastDeadlineUs, __ATOMIC_SEQ_CST);
    __atomic_add_fetch(&c->Begun, 1, __ATOMIC_SEQ_CST);
  }
  if (real) real(Dpy, Drawable);
  if (c) {
    XSync(Dpy, False);
    __atomic_add_fetch(&c->Shown, 1, __ATOMIC_SEQ_CST);
  }
}

/* GLib's, declared here to keep GLib's headers out of this small library
 * (gint64 is int64_t on every Linux target). */
typedef struct _GSource GSource;

void g_source_set_ready_time(GSource* Source, int64_t ReadyTime) {
  static void (*real)(GSource*, int64_t);
  if (!real) *(void**)(&real) = dlsym(RTLD_NEXT, "g_source_set_ready_time");
  if (ReadyTime > 0) LastDeadlineUs = ReadyTime;
  if (real) real(Source, ReadyTime);
}

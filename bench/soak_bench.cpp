// Runs the real window's frames offscreen for an hour of animation (180,000
// ticks at 50 per second) and reports the heap allocations made by the frame
// path and the resident memory as it goes: both must stay flat.
//
//   soak_bench [frames]
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "Forms.h"
#include "unit1.h"

namespace {
std::atomic<long> gAllocations{0};

// Read with plain system calls: a stream would allocate its buffer and be
// counted as the frame path's.
long ResidentKiB() {
  char text[128] = {};
  const int fd = open("/proc/self/statm", O_RDONLY);
  if (fd < 0) return -1;
  const ssize_t n = read(fd, text, sizeof text - 1);
  close(fd);
  long pages = 0, resident = 0;
  if (n <= 0 || std::sscanf(text, "%ld %ld", &pages, &resident) != 2) return -1;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}
}  // namespace

void* operator new(std::size_t n) {
  ++gAllocations;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

int main(int argc, char** argv) {
  const long frames = argc > 1 ? std::atol(argv[1]) : 180000;
  tk::Application.Initialize();
  tk::Application.CreateForm(Form1);
  Form1->OpenGLControl1->DoResize();

  // Every reversing position is visited, as a user scrolling about would.
  const long warmUp = 1000;
  for (long i = 0; i < warmUp; ++i) Form1->Timer1Timer(Form1->Timer1);
  const long allocationsBefore = gAllocations.load();
  const long residentBefore = ResidentKiB();
  std::printf("%10s %14s %12s %10s\n", "frames", "allocations", "resident KiB", "ms/frame");
  const auto start = std::chrono::steady_clock::now();
  auto last = start;
  for (long i = 1; i <= frames; ++i) {
    if (i % 600 == 0) Form1->ScrollBar1->SetPosition(static_cast<int>((i / 600) % 601) - 300);
    Form1->Timer1Timer(Form1->Timer1);
    if (i % (frames / 10 > 0 ? frames / 10 : 1) == 0) {
      const auto now = std::chrono::steady_clock::now();
      const double ms = std::chrono::duration<double, std::milli>(now - last).count() /
                        static_cast<double>(frames / 10 > 0 ? frames / 10 : 1);
      last = now;
      std::printf("%10ld %14ld %12ld %10.3f\n", i, gAllocations.load() - allocationsBefore,
                  ResidentKiB(), ms);
    }
  }
  const long allocations = gAllocations.load() - allocationsBefore;
  const long growth = ResidentKiB() - residentBefore;
  std::printf("allocations in %ld frames: %ld\n",
              frames, allocations);
  std::printf("resident memory growth after warm-up: %ld KiB\n", growth);
  tk::Application.DestroyForms();
  return 0;
}

// The software renderer's thread count from the view's size and samples.
#include "RendererThreads.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace tk::gtkbackend {

int ChooseRendererThreads(int Width, int Height, int Samples, int Cores) {
  // In double: the product of three ints may not fit in a long.
  const double samples = static_cast<double>(std::max(Width, 1)) * std::max(Height, 1) * std::max(Samples, 1);
  if (samples <= static_cast<double>(kSamplesWithoutRendererThreads)) return 0;
  const double needed = std::ceil(samples / static_cast<double>(kSamplesPerRendererThread));
  return static_cast<int>(std::min(needed, static_cast<double>(std::max(Cores, 1))));
}

int UsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(CPU_COUNT(&set), 1);
  return static_cast<int>(std::max(sysconf(_SC_NPROCESSORS_ONLN), 1L));
}

void ApplyRendererThreads(int Width, int Height, int Samples) {
  if (std::getenv(kRendererThreadsVariable)) return;
  const int threads = ChooseRendererThreads(Width, Height, Samples, UsableCores());
  setenv(kRendererThreadsVariable, std::to_string(threads).c_str(), 0);
}

}  // namespace tk::gtkbackend

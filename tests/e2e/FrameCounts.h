/* The small file that the preloaded frame counter (FrameCounter.c) and the
 * test's side of it (ProgramHarness.cpp) both map: C, for both to include. */
#ifndef VALVEGEAR_E2E_FRAME_COUNTS_H
#define VALVEGEAR_E2E_FRAME_COUNTS_H

#include <stdint.h>

struct TFrameCounts {
  uint64_t Begun;
  uint64_t Shown;
  int64_t TickUs; /* the timer deadline set last before the last swap begun */
};

#endif

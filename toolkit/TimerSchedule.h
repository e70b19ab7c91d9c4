// Deadline arithmetic of the periodic timer, kept free of any event loop so
// that the rate and stall behaviour can be checked without waiting.
#pragma once

#include <cstdint>

namespace tk {

/// The most ticks that one dispatch reports as due. After a longer stall (a
/// suspended machine, a debugger) the rest are dropped, so that whatever the
/// ticks drive does not leap ahead: 25 ticks are half a second at 20 ms.
constexpr int kMaxTicksPerDispatch = 25;

/// What one dispatch of a periodic timer does with its deadline.
struct TTickDispatch {
  std::int64_t Next;  ///< the deadline after this dispatch
  int Due;            ///< ticks that fell due with it, 1 to kMaxTicksPerDispatch
};

/// The dispatch of the tick due at `Due`, run at `Now` (all in the same clock
/// unit). Deadlines stay `Period` apart on the grid of their anchor, so
/// neither a tick dispatched a little late nor a stall shifts the ones after
/// it. A dispatch a whole period or more late comes once, not as a burst:
/// it reports every deadline that passed meanwhile (capped), and the next
/// deadline is the first grid point after `Now`.
constexpr TTickDispatch DispatchTick(std::int64_t Due, std::int64_t Period, std::int64_t Now) {
  const std::int64_t passed = Now > Due ? (Now - Due) / Period : 0;  // whole periods late
  const std::int64_t due = passed + 1;
  return {Due + due * Period, static_cast<int>(due < kMaxTicksPerDispatch ? due : kMaxTicksPerDispatch)};
}

}  // namespace tk

// Deadline arithmetic of the periodic timer, kept free of any event loop so
// that the rate and stall behaviour can be checked without waiting.
#pragma once

#include <cstdint>

namespace tk {

/// The deadline after `Due`, for a tick that was dispatched at `Now` (all in
/// the same clock unit). Deadlines stay `Period` apart from their anchor, so
/// a tick dispatched a little late does not delay the ones after it. A tick
/// dispatched a whole period or more late is the one late tick of a stall:
/// instead of a burst of catch-up ticks, the schedule is anchored anew at it.
constexpr std::int64_t NextDeadline(std::int64_t Due, std::int64_t Period, std::int64_t Now) {
  const std::int64_t next = Due + Period;
  return next > Now ? next : Now + Period;
}

}  // namespace tk

// What the fuzzing harnesses share: a property that must hold of every
// input, checked in the fuzzer's build and in the corpus tests alike.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzzcheck {

/// Ends the run (an abort, which the fuzzer reports with the input that
/// caused it) when Holds is false, naming the property.
inline void Require(bool Holds, const std::string& What) {
  if (Holds) return;
  std::fprintf(stderr, "property failed: %s\n", What.c_str());
  std::abort();
}

/// True when Text is one line: no line break and no other control
/// character that a terminal would act on.
inline bool OneLine(const std::string& Text) {
  for (unsigned char c : Text)
    if (c < 0x20 || c == 0x7f) return false;
  return !Text.empty();
}

}  // namespace fuzzcheck

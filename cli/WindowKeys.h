// The window's keys as the help lists them: one row per key or group of
// keys, in the order of the help. The manual page takes them from the help;
// a test holds the README's key table to the same rows.
#pragma once

#include <string>
#include <vector>

namespace cli {

struct TKeyHelp {
  std::string Keys;  ///< "Page Up / Page Down"
  std::string Does;  ///< "reversing position -50 / +50"
};

/// Every key of the window.
const std::vector<TKeyHelp>& WindowKeys();

/// The help's closing table: a heading line, then each row as the help
/// lists options (two spaces, the keys in a column of 28, what they do).
std::string WindowKeysHelp();

}  // namespace cli

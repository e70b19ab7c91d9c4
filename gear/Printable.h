// Text from outside (arguments, paths, design files) made safe for a
// one-line message on a terminal.
#pragma once

#include <cstddef>
#include <string>

namespace gear {

/// Text with every control character (a newline, an escape) and every byte
/// that is not part of valid UTF-8 written as \xNN, cut short with "..."
/// past Most bytes; what is left is printable UTF-8 on one line.
std::string Printable(const std::string& Text, std::size_t Most = 80);

/// Printable(Text) in single quotes: how a message names a value it was given.
std::string Quoted(const std::string& Text);

}  // namespace gear

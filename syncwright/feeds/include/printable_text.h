// Text from outside (a command line's argument, a file name, a peer's
// bytes) as it goes into a message: each control byte written as \xNN, so
// an escape or a newline in it can neither drive a terminal nor forge a
// second log line. Everything else, UTF-8 included, is kept as it is.
#pragma once

#include <string>
#include <string_view>

namespace syncwright {

// "a\x1b[2Jb" for the bytes 'a', ESC, '[', '2', 'J', 'b'.
std::string printable(std::string_view text);

// Whether `text` holds a control byte (what printable escapes).
bool hasControlBytes(std::string_view text);

}  // namespace syncwright

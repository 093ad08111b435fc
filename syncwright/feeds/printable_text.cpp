/*
 * Rewrites control bytes as visible \xNN text; hasControlBytes applies the same test, so it is
 * true exactly when printable would change something.
 */
#include "printable_text.h"

#include <algorithm>
#include <cstdio>

namespace syncwright {
namespace {

bool isControl(char c) {
    // Where char is signed, a UTF-8 byte such as 0xc3 is negative and would pass as below 0x20.
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
}

}  // namespace

std::string printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (!isControl(c)) {
            out += c;
            continue;
        }
        char escaped[5];
        std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned>(static_cast<unsigned char>(c)));
        out += escaped;
    }
    return out;
}

bool hasControlBytes(std::string_view text) { return std::any_of(text.begin(), text.end(), isControl); }

}  // namespace syncwright

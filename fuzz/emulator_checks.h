// What every answer of an emulated board must look like, whatever it was
// asked: the fuzz targets trap on anything else.
#pragma once

#include <cerrno>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "velk_protocol.h"

namespace velk::fuzz {

// The reply to one wire message: a header whose out_len counts exactly the
// bytes that follow; EPROTO for a message outside the wire format, EINVAL for
// one the request table does not know; otherwise success with the table's
// out_len bytes or a failure with none.
inline void checkReply(std::span<const uint8_t> message, const std::vector<uint8_t> &reply) {
    using namespace velk::protocol;
    if (reply.size() < kReplyHeader) __builtin_trap();
    const uint32_t error = getU32(reply.data());
    const uint32_t outLen = getU32(reply.data() + 4);
    if (outLen != reply.size() - kReplyHeader) __builtin_trap();
    if (error != 0 && outLen != 0) __builtin_trap();
    if (error >= 4096) __builtin_trap();  // not an errno value

    const bool framed = message.size() >= kRequestHeader && message.size() <= kMaxMessage &&
                        getU32(message.data() + 4) == message.size() - kRequestHeader;
    if (!framed) {
        if (error != EPROTO) __builtin_trap();
        return;
    }
    const Request *request = findRequest(getU32(message.data()));
    if (request == nullptr || getU32(message.data() + 4) != request->inSize ||
        getU32(message.data() + 8) != request->outSize) {
        if (error != EINVAL) __builtin_trap();
        return;
    }
    if (error == EPROTO || error == EINVAL) __builtin_trap();  // a well-formed request
    if (error == 0 && outLen != request->outSize) __builtin_trap();
}

// One control answer: "ok ..." or "error: ..." on one line, except the log's
// "ok lines=N ..." followed by exactly N lines.
inline void checkControlAnswer(std::string_view answer) {
    const bool ok = answer == "ok" || answer.starts_with("ok ");
    if (!ok && !answer.starts_with("error: ")) __builtin_trap();
    std::size_t newlines = 0;
    for (char c : answer) newlines += c == '\n' ? 1 : 0;
    if (newlines == 0) return;
    constexpr std::string_view kCount = "ok lines=";
    if (!answer.starts_with(kCount)) __builtin_trap();
    std::size_t lines = 0;
    for (std::size_t i = kCount.size(); i < answer.size() && answer[i] >= '0' && answer[i] <= '9'; ++i)
        lines = lines * 10 + static_cast<std::size_t>(answer[i] - '0');
    if (lines != newlines) __builtin_trap();
}

}  // namespace velk::fuzz

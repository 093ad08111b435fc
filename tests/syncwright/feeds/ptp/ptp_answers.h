// ptp4l's answers to our SET GRANDMASTER_SETTINGS_NP, made from the
// request as ptp4l makes them, for the tests that play ptp4l's part.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace syncwright::testing {

// The request turned into ptp4l's response: addressed to the request's
// sender, from a port of ptp4l's, action RESPONSE, the settings echoed.
inline std::vector<uint8_t> answerTo(const std::vector<uint8_t> &request) {
    std::vector<uint8_t> a = request;
    std::copy(request.begin() + 20, request.begin() + 30, a.begin() + 34);
    for (std::size_t i = 20; i < 30; ++i) a[i] = static_cast<uint8_t>(0x10 + i);
    a[46] = 2;
    return a;
}

// The messageLength field set to the message's size.
inline void setLength(std::vector<uint8_t> &m) {
    m[2] = static_cast<uint8_t>(m.size() >> 8);
    m[3] = static_cast<uint8_t>(m.size());
}

// An answer whose TLV is a management error status `error` about
// `managementId` instead of the settings.
inline void makeErrorStatus(std::vector<uint8_t> &m, uint16_t error, uint16_t managementId = 0xC001) {
    // type 2, length 8, the error, the id, 4 reserved bytes
    m.resize(48);
    for (uint16_t field : {uint16_t{2}, uint16_t{8}, error, managementId, uint16_t{0}, uint16_t{0}}) {
        m.push_back(static_cast<uint8_t>(field >> 8));
        m.push_back(static_cast<uint8_t>(field));
    }
    setLength(m);
}

}  // namespace syncwright::testing

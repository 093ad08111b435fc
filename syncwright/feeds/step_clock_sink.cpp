/*
 * Sets the host clock from each usable reading, once begin() has raised the privilege for it; a
 * failure at either stage is shown through messages_.
 */
#include "step_clock_sink.h"

#include <cstdio>
#include <string>

namespace syncwright {
namespace {

std::string clockFailure(bool local, int error) {
    char text[64];
    // The longer text takes 40 characters with an 11-character int such as -2147483648, so 64 hold
    // it whole.
    std::snprintf(text, sizeof text, local ? "SetLocalTime Failed, error: %d" : "SetSystemTime Failed, error: %d",
                  error);
    return text;
}

}  // namespace

bool StepClockSink::begin() {
    cap_value_t clockCapability{};
    if (!privilege_.lookUp(clockCapability)) {
        messages_.show("Do Not have sufficient Privileges to set time!");
        return false;
    }
    cap_t state = privilege_.takeProcessState();
    if (state == nullptr) {
        messages_.show("Cannot open process token!!");
        return false;
    }
    // Stored before the raise, so shared_ already holds the state when raising fails and begin()
    // returns false.
    shared_.privilegeToken.reset(state);
    if (!privilege_.raise(shared_.privilegeToken.get(), clockCapability)) {
        messages_.show("Cannot adjust token privileges!!");
        return false;
    }
    return true;
}

void StepClockSink::take(const Reading &reading) {
    // A board time far from the host's is a faulty board's, not the time.
    if (!reading.made() || reading.farBoardUtc) return;
    const bool local = shared_.useLocalTime != 0;
    const int error = local ? hostClock_.setLocal(reading.record) : hostClock_.setUtc(reading.record);
    if (error != 0) messages_.show(clockFailure(local, error));
}

}  // namespace syncwright

/*
 * Holds a libcap state in a single owner, and changes privileges by editing such a state and then
 * applying it with cap_set_proc. Editing alone has no effect on the thread.
 */
#include "clock_privilege.h"

#include <cerrno>

namespace syncwright {

CapToken &CapToken::operator=(CapToken &&other) noexcept {
    if (this != &other) {
        reset(other.state_);
        other.state_ = nullptr;
    }
    return *this;
}

void CapToken::reset(cap_t state) {
    // Resetting to the pointer already held must not free it, or state_ would dangle.
    if (state_ != nullptr && state_ != state) cap_free(state_);
    state_ = state;
}

bool ProcessClockPrivilege::lookUp(cap_value_t &value) { return cap_from_name("cap_sys_time", &value) == 0; }

cap_t ProcessClockPrivilege::takeProcessState() { return cap_get_proc(); }

bool ProcessClockPrivilege::raise(cap_t state, cap_value_t value) {
    if (state == nullptr) return false;
    cap_flag_value_t permitted = CAP_CLEAR;
    if (cap_get_flag(state, value, CAP_PERMITTED, &permitted) != 0) return false;
    // Not ours to raise: the step passes without granting it, and setting
    // the clock reports EPERM at every cycle.
    if (permitted != CAP_SET) return true;
    if (cap_set_flag(state, CAP_EFFECTIVE, 1, &value, CAP_SET) != 0) return false;
    return cap_set_proc(state) == 0;
}

int ProcessClockPrivilege::clearEffective(cap_t state) {
    // No libcap call has failed at this point, so errno would say nothing about the null state.
    if (state == nullptr) return EINVAL;
    if (cap_clear_flag(state, CAP_EFFECTIVE) != 0) return errno;
    return cap_set_proc(state) == 0 ? 0 : errno;
}

}  // namespace syncwright

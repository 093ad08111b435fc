// The privilege of setting the host clock, CAP_SYS_TIME, in three steps the
// worker takes at its start: look the capability up, take the capability
// state of the process, raise the capability in its effective set. When the
// program ends the effective set is cleared again through the state taken.
//
// Linux keeps capability sets per thread: the worker raises the capability
// on its own thread, which is the one that sets the clock, and the raise
// ends with that thread. Clearing the effective set at the end applies to
// the thread that does it.
#pragma once

#include <sys/capability.h>

namespace syncwright {

// Owns one capability state (a cap_t from libcap); frees it with cap_free
// when replaced or destroyed. Null until given one.
class CapToken {
public:
    CapToken() = default;
    explicit CapToken(cap_t state) : state_(state) {}
    ~CapToken() { reset(); }
    CapToken(CapToken &&other) noexcept : state_(other.state_) { other.state_ = nullptr; }
    CapToken &operator=(CapToken &&other) noexcept;
    CapToken(const CapToken &) = delete;
    CapToken &operator=(const CapToken &) = delete;

    cap_t get() const { return state_; }
    explicit operator bool() const { return state_ != nullptr; }
    void reset(cap_t state = nullptr);

private:
    cap_t state_ = nullptr;
};

class ClockPrivilege {
public:
    virtual ~ClockPrivilege() = default;

    // Step 1: the identifier of the clock-setting capability. false when it
    // cannot be looked up.
    virtual bool lookUp(cap_value_t &value) = 0;
    // Step 2: the calling thread's capability state, owned by the caller;
    // null when it cannot be taken.
    virtual cap_t takeProcessState() = 0;
    // Step 3: raise `value` in the effective set of `state` and apply it to
    // the calling thread. false when that fails. A process that does not
    // hold the capability in its permitted set is not refused here: the
    // step succeeds without granting it, and the clock call fails later.
    virtual bool raise(cap_t state, cap_value_t value) = 0;
    // At the end: clear the effective set of `state` and apply it to the
    // calling thread. Returns 0 or errno.
    virtual int clearEffective(cap_t state) = 0;
};

// The real steps, through libcap.
class ProcessClockPrivilege final : public ClockPrivilege {
public:
    bool lookUp(cap_value_t &value) override;
    cap_t takeProcessState() override;
    bool raise(cap_t state, cap_value_t value) override;
    int clearEffective(cap_t state) override;
};

}  // namespace syncwright

/*
 * Feeds each reading through the error tracker and writes the resulting bound and state back into
 * it. Without a planned reference accuracy, it starts from the time code default and asks for
 * receiver reads until one identifies the source.
 */
#include "run_bound.h"

namespace syncwright {
namespace {

BoundSettings settingsOf(const BoundPlan &plan) {
    BoundSettings s;
    s.referenceAccuracy = plan.referenceAccuracy.value_or(kTimeCodeReferenceAccuracy);
    s.oscillator = plan.oscillator;
    s.maxError = plan.maxError;
    return s;
}

}  // namespace

RunBound::RunBound(const BoundPlan &plan)
    : tracker_(settingsOf(plan)), referenceKnown_(plan.referenceAccuracy.has_value()) {}

ReceiverReads RunBound::receiverReads() const {
    return referenceKnown_ ? ReceiverReads::Never : ReceiverReads::UntilKnown;
}

void RunBound::apply(Reading &reading) {
    if (!referenceKnown_ && reading.receiver != BoardReceiver::Unknown) {
        const ReferenceKind kind =
            reading.receiver == BoardReceiver::Satellites ? ReferenceKind::Receiver : ReferenceKind::TimeCode;
        // Set before update(), so the reading that identifies the receiver already gets its
        // accuracy. This happens once at most.
        tracker_.setReferenceAccuracy(defaultReferenceAccuracy(kind));
        referenceKnown_ = true;
    }
    const BoundVerdict verdict = tracker_.update(reading);
    reading.bound = verdict.bound;
    reading.state = verdict.state;
}

}  // namespace syncwright

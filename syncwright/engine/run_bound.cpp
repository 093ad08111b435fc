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

void RunBound::learnBoard(VelkBoard *board) {
    if (referenceKnown_ || board == nullptr) return;
    const std::optional<ReferenceKind> kind = referenceKindOfBoard(board);
    if (!kind) return;
    tracker_.setReferenceAccuracy(defaultReferenceAccuracy(*kind));
    referenceKnown_ = true;
}

void RunBound::apply(Reading &reading) {
    const BoundVerdict verdict = tracker_.update(reading);
    reading.bound = verdict.bound;
    reading.state = verdict.state;
}

}  // namespace syncwright

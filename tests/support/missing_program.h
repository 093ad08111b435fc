// A gtest that needs a program (or a file a package installs) that is not
// there: skipped on a developer's machine, but failed under CI (CI=true), which
// installs every program a test runs (scripts/install-deps): there a missing
// one means a test that should have run did not. The shell tests' twin is
// skip.sh beside this header.
#pragma once

#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

namespace velk::test {

inline bool underCi() {
    const char *ci = std::getenv("CI");
    return ci != nullptr && std::strcmp(ci, "true") == 0;
}

}  // namespace velk::test

// VELK_SKIP_MISSING(what): `what` (streamed, so it may be built with <<) is
// missing; returns from the test either way.
#define VELK_SKIP_MISSING(what)                                                                          \
    do {                                                                                                 \
        if (::velk::test::underCi())                                                                     \
            GTEST_FAIL() << what << " is missing; under CI every program a test runs must be installed"; \
        GTEST_SKIP() << what << " is missing (under CI=true this fails)";                                \
    } while (0)

// Tests that need a tool or data the machine may lack. On a developer's
// machine they are skipped when it is missing; under CI (CI=true) they fail,
// so that a missing install step shows instead of a quietly shorter run.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace testing_support {

inline bool underCi()
{
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::strcmp(ci, "true") == 0;
}

}  // namespace testing_support

// Ends the test: a failure under CI=true, a skip elsewhere.
#define SKIP_OUTSIDE_CI(message)                                                                                       \
    do {                                                                                                               \
        if (::testing_support::underCi()) {                                                                            \
            GTEST_FAIL() << message << " (required under CI=true)";                                                    \
        } else {                                                                                                       \
            GTEST_SKIP() << message;                                                                                   \
        }                                                                                                              \
    } while (0)

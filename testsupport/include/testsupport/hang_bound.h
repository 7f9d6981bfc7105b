// How long a test waits on a child, a thread or a blocked call before it counts it as hung. A hang
// never ends, so the bound only has to lie well past what the slowest honest run takes: a machine
// loaded by several builds at once stretches a sub-second step tenfold and more, and a test that
// reports such a step as hung reports a fault that is not there.
#pragma once

#include <chrono>

namespace testsupport {

inline constexpr std::chrono::seconds kHangBound{60};

} // namespace testsupport

#pragma once
// With WISPS_STARTUP_TIMINGS set, start-up milestones go to standard error as
// "[STARTUP] <what> <ms> ms" for the benchmarks, which time them from the exec.

namespace wisps::shell {

void startup_milestone(const char* what);

}  // namespace wisps::shell

// The guard round the opening of the input: any exception, and a processor
// fault raised while the guarded call runs, ends the process at once with
// status 255 and no message.
#pragma once

#include <functional>

namespace kelvane {

// Runs the call and returns its result. Never returns if the call throws or
// faults (SIGSEGV, SIGBUS, SIGFPE, SIGILL).
int run_fault_guarded(const std::function<int()>& call);

}  // namespace kelvane

// The guard round the opening of the input: any exception, and a processor
// fault raised while the guarded call runs, ends the process at once with
// the fault status and no message.
#pragma once

#include <functional>

namespace kelvane {

// The status of exit(-1): -1 on Windows (which Wine reports to Linux as
// 255), 255 elsewhere.
#ifdef _WIN32
inline constexpr int fault_exit_status = -1;
#else
inline constexpr int fault_exit_status = 255;
#endif

// Runs the call and returns its result. Never returns if the call throws or
// faults (SIGSEGV, SIGBUS, SIGFPE, SIGILL; on Windows access violations,
// division by zero, illegal instructions, stack overflow and the like).
int run_fault_guarded(const std::function<int()>& call);

}  // namespace kelvane

// A fault inside the guarded call must end the process with status 255 and
// no output at all: no message, no flushed stream, no exit handlers. The
// signal handlers run on their own stack so that a stack overflow, which
// leaves no room on the faulting stack, still reaches them.
#include "platform/fault_guard.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

namespace kelvane {

namespace {

constexpr int fault_exit_status = 255;
constexpr std::array<int, 4> fault_signals{SIGSEGV, SIGBUS, SIGFPE, SIGILL};

extern "C" void end_on_fault(int) { ::_exit(fault_exit_status); }

// Installs the handlers and the alternate stack, and puts back what was
// there before when the guarded call has returned.
class fault_handlers {
public:
    fault_handlers() {
        // Large enough for the handler even under sanitizers, whose
        // instrumentation grows every frame.
        const std::size_t stack_size = std::max<std::size_t>(SIGSTKSZ, 256 * 1024);
        alternate_stack_.resize(stack_size);
        stack_t stack{};
        stack.ss_sp = alternate_stack_.data();
        stack.ss_size = alternate_stack_.size();
        stack.ss_flags = 0;
        stack_installed_ = ::sigaltstack(&stack, &previous_stack_) == 0;

        struct sigaction action {};
        action.sa_handler = end_on_fault;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_ONSTACK;
        for (std::size_t i = 0; i < fault_signals.size(); ++i) {
            installed_[i] = ::sigaction(fault_signals[i], &action, &previous_[i]) == 0;
        }
    }

    ~fault_handlers() {
        for (std::size_t i = 0; i < fault_signals.size(); ++i) {
            if (installed_[i]) ::sigaction(fault_signals[i], &previous_[i], nullptr);
        }
        if (stack_installed_) {
            // An earlier stack that was disabled comes back disabled; the
            // kernel rejects a disabled stack with other flags or a size.
            if ((previous_stack_.ss_flags & SS_DISABLE) != 0) {
                stack_t disabled{};
                disabled.ss_flags = SS_DISABLE;
                ::sigaltstack(&disabled, nullptr);
            } else {
                previous_stack_.ss_flags = 0;
                ::sigaltstack(&previous_stack_, nullptr);
            }
        }
    }

    fault_handlers(const fault_handlers&) = delete;
    fault_handlers& operator=(const fault_handlers&) = delete;

private:
    std::vector<char> alternate_stack_;
    stack_t previous_stack_{};
    bool stack_installed_ = false;
    std::array<struct sigaction, fault_signals.size()> previous_{};
    std::array<bool, fault_signals.size()> installed_{};
};

}  // namespace

int run_fault_guarded(const std::function<int()>& call) {
    const fault_handlers handlers;
    try {
        return call();
    } catch (...) {
        // _Exit, not exit: nothing buffered may reach the output.
        std::_Exit(fault_exit_status);
    }
}

}  // namespace kelvane

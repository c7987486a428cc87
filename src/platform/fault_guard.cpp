// A fault inside the guarded call must end the process with the fault status
// and no output at all: no message, no flushed stream, no exit handlers.
// On POSIX systems the signal handlers run on their own stack so that a stack
// overflow, which leaves no room on the faulting stack, still reaches them.
// On Windows a vectored handler sees the fault before any other handler, and
// a stack guarantee keeps room for it after a stack overflow.
#include "platform/fault_guard.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

namespace kelvane {

namespace {

#ifdef _WIN32

// The C runtime here flushes its streams even in _exit, so the process is
// ended by the system without any of the runtime's own exit work.
[[noreturn]] void end_at_once() {
    ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(fault_exit_status));
    for (;;) ::Sleep(INFINITE);
}

bool is_processor_fault(DWORD code) {
    switch (code) {
        case EXCEPTION_ACCESS_VIOLATION:
        case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
        case EXCEPTION_DATATYPE_MISALIGNMENT:
        case EXCEPTION_FLT_DENORMAL_OPERAND:
        case EXCEPTION_FLT_DIVIDE_BY_ZERO:
        case EXCEPTION_FLT_INEXACT_RESULT:
        case EXCEPTION_FLT_INVALID_OPERATION:
        case EXCEPTION_FLT_OVERFLOW:
        case EXCEPTION_FLT_STACK_CHECK:
        case EXCEPTION_FLT_UNDERFLOW:
        case EXCEPTION_ILLEGAL_INSTRUCTION:
        case EXCEPTION_IN_PAGE_ERROR:
        case EXCEPTION_INT_DIVIDE_BY_ZERO:
        case EXCEPTION_INT_OVERFLOW:
        case EXCEPTION_PRIV_INSTRUCTION:
        case EXCEPTION_STACK_OVERFLOW:
            return true;
        default:
            // C++ exceptions travel as exceptions of their own codes; they
            // go on to the catch below.
            return false;
    }
}

LONG WINAPI end_on_fault(EXCEPTION_POINTERS* info) {
    if (is_processor_fault(info->ExceptionRecord->ExceptionCode)) end_at_once();
    return EXCEPTION_CONTINUE_SEARCH;
}

// Installs the handler for the guarded call and removes it afterwards. The
// stack guarantee stays: the system cannot lower it again.
class fault_handlers {
public:
    fault_handlers() {
        ULONG guarantee = 64 * 1024;
        ::SetThreadStackGuarantee(&guarantee);
        handler_ = ::AddVectoredExceptionHandler(1, end_on_fault);
    }
    ~fault_handlers() {
        if (handler_ != nullptr) ::RemoveVectoredExceptionHandler(handler_);
    }
    fault_handlers(const fault_handlers&) = delete;
    fault_handlers& operator=(const fault_handlers&) = delete;

private:
    void* handler_ = nullptr;
};

#else

// _Exit, not exit: nothing buffered may reach the output.
[[noreturn]] void end_at_once() { std::_Exit(fault_exit_status); }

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

#endif

}  // namespace

int run_fault_guarded(const std::function<int()>& call) {
    const fault_handlers handlers;
    try {
        return call();
    } catch (...) {
        end_at_once();
    }
}

}  // namespace kelvane

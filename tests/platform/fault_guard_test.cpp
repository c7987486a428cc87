// The guard round the input's opening: a normal call passes its result
// through and leaves the fault handling as it found it; an exception or a
// processor fault ends the process with the fault status and no output.
#include "platform/fault_guard.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#ifdef _MSC_VER
#include <intrin.h>
#endif
#else
#include <signal.h>
#include <sys/resource.h>
#endif

#include <cstdio>
#include <limits>
#include <stdexcept>
#include <string>

#include "scratch_dir.h"

namespace {

using kelvane::fault_exit_status;
using kelvane::run_fault_guarded;

TEST(FaultGuard, ReturnsTheCallsResult) {
    int calls = 0;
    EXPECT_EQ(run_fault_guarded([&] { return ++calls * 7; }), 7);
    EXPECT_EQ(run_fault_guarded([] { return -3; }), -3);
    EXPECT_EQ(calls, 1);
}

#ifndef _WIN32

extern "C" void marker_handler(int) {}

TEST(FaultGuard, HandlersAndSignalStackAreRestoredAfterTheCall) {
    const int signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
    struct sigaction original[4];
    struct sigaction marker {};
    marker.sa_handler = marker_handler;
    sigemptyset(&marker.sa_mask);
    for (int i = 0; i < 4; ++i) ASSERT_EQ(sigaction(signals[i], &marker, &original[i]), 0);
    stack_t stack_before{};
    ASSERT_EQ(sigaltstack(nullptr, &stack_before), 0);

    bool guarded_inside = true;
    bool stack_inside = false;
    const int result = run_fault_guarded([&] {
        for (int sig : signals) {
            struct sigaction now {};
            sigaction(sig, nullptr, &now);
            guarded_inside = guarded_inside && now.sa_handler != marker_handler && (now.sa_flags & SA_ONSTACK) != 0;
        }
        stack_t stack{};
        sigaltstack(nullptr, &stack);
        stack_inside = (stack.ss_flags & SS_DISABLE) == 0 && stack.ss_sp != stack_before.ss_sp;
        return 5;
    });
    EXPECT_EQ(result, 5);
    EXPECT_TRUE(guarded_inside);
    EXPECT_TRUE(stack_inside);

    for (int i = 0; i < 4; ++i) {
        struct sigaction now {};
        ASSERT_EQ(sigaction(signals[i], &original[i], &now), 0);
        EXPECT_EQ(now.sa_handler, marker_handler) << "signal " << signals[i];
    }
    stack_t stack_after{};
    ASSERT_EQ(sigaltstack(nullptr, &stack_after), 0);
    EXPECT_EQ(stack_after.ss_flags & SS_DISABLE, stack_before.ss_flags & SS_DISABLE);
    if ((stack_before.ss_flags & SS_DISABLE) == 0) {
        EXPECT_EQ(stack_after.ss_sp, stack_before.ss_sp);
        EXPECT_EQ(stack_after.ss_size, stack_before.ss_size);
    }
}

TEST(FaultGuardDeathTest, FaultSignalsEndWithStatus255AndNoMessage) {
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) {
        SCOPED_TRACE(sig);
        EXPECT_EXIT(run_fault_guarded([sig] { return raise(sig); }), testing::ExitedWithCode(255), "^$");
    }
}

#else

// A fault raised after the guarded call is the program's own business again:
// a handler of the test's, called only after every earlier one has passed,
// gets it and lets the program go on.
int faults_resumed = 0;

LONG WINAPI resume_after_fault(EXCEPTION_POINTERS* info) {
    if (info->ExceptionRecord->ExceptionCode != EXCEPTION_ILLEGAL_INSTRUCTION) return EXCEPTION_CONTINUE_SEARCH;
    ++faults_resumed;
    return EXCEPTION_CONTINUE_EXECUTION;
}

TEST(FaultGuard, HandlerIsRemovedAfterTheCall) {
    void* own = AddVectoredExceptionHandler(0, resume_after_fault);
    ASSERT_NE(own, nullptr);
    faults_resumed = 0;
    EXPECT_EQ(run_fault_guarded([] { return 5; }), 5);
    RaiseException(EXCEPTION_ILLEGAL_INSTRUCTION, 0, 0, nullptr);
    RemoveVectoredExceptionHandler(own);
    EXPECT_EQ(faults_resumed, 1);
}

TEST(FaultGuardDeathTest, ProcessorFaultsEndWithTheFaultStatusAndNoMessage) {
    // Real faults, each made so that the compiler cannot remove it.
    EXPECT_EXIT(run_fault_guarded([] {
                    volatile int* nowhere = nullptr;
                    *nowhere = 1;
                    return 0;
                }),
                testing::ExitedWithCode(fault_exit_status), "^$");
    EXPECT_EXIT(run_fault_guarded([] {
                    volatile int zero = 0;
                    volatile int one = 1;
                    return one / zero;
                }),
                testing::ExitedWithCode(fault_exit_status), "^$");
    EXPECT_EXIT(run_fault_guarded([]() -> int {
#ifdef _MSC_VER
                    __ud2();
#else
                    __builtin_trap();
#endif
                }),
                testing::ExitedWithCode(fault_exit_status), "^$");
    // A fault handled by the program itself is still a fault here.
    void* own = AddVectoredExceptionHandler(0, resume_after_fault);
    EXPECT_EXIT(run_fault_guarded([] {
                    RaiseException(EXCEPTION_ILLEGAL_INSTRUCTION, 0, 0, nullptr);
                    return 0;
                }),
                testing::ExitedWithCode(fault_exit_status), "^$");
    RemoveVectoredExceptionHandler(own);
}

#endif

TEST(FaultGuardDeathTest, ExceptionsEndWithTheFaultStatusAndNoMessage) {
    EXPECT_EXIT(run_fault_guarded([]() -> int { throw std::runtime_error("lost"); }),
                testing::ExitedWithCode(fault_exit_status), "^$");
    EXPECT_EXIT(run_fault_guarded([]() -> int { throw 7; }), testing::ExitedWithCode(fault_exit_status), "^$");
}

TEST(FaultGuardDeathTest, BufferedOutputIsNotFlushed) {
    kelvane_test::scratch_dir dir;
    const std::string out = dir.file("stdout");
    EXPECT_EXIT(
        {
            if (std::freopen(out.c_str(), "w", stdout) == nullptr) std::_Exit(1);
            std::printf("buffered text");
            run_fault_guarded([]() -> int { throw 1; });
        },
        testing::ExitedWithCode(fault_exit_status), "^$");
    EXPECT_EQ(kelvane_test::read_bytes(out), "");
}

// Each frame keeps a page alive past the recursive call, so the recursion can
// neither be turned into a loop nor have its frames merged.
int recurse_without_end(int depth) {
    if (depth == std::numeric_limits<int>::max()) return 0;  // never reached: the stack ends long before
    volatile char page[4096];
    page[depth % 4096] = static_cast<char>(depth);
    return recurse_without_end(depth + 1) + page[depth % 4096];
}

TEST(FaultGuardDeathTest, StackOverflowIsCaught) {
    EXPECT_EXIT(
        {
#ifndef _WIN32
            // Bound the stack so an unlimited one cannot eat the memory first.
            rlimit limit{};
            getrlimit(RLIMIT_STACK, &limit);
            if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > 8u * 1024 * 1024) {
                limit.rlim_cur = 8u * 1024 * 1024;
                setrlimit(RLIMIT_STACK, &limit);
            }
#endif
            run_fault_guarded([] { return recurse_without_end(0); });
        },
        testing::ExitedWithCode(fault_exit_status), "^$");
}

}  // namespace

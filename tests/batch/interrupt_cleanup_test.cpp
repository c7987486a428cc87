// An interrupted run removes its temporary files: SIGINT, SIGTERM or SIGHUP
// sent to a process in the middle of a batch, the batch layer's own over the
// tests' text writer and kelvane-netcdf's on a large day, ends it with that
// signal and leaves nothing in the output folder. A signal that is ignored
// when the run starts stays ignored. Beside them, two kelvane-netcdf runs
// into one folder at once end with the files of one of them only.
#include "batch/interrupt_cleanup.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../e2e/e2e_support.h"
#include "batch/output_batch.h"
#include "batch/output_folder.h"
#include "text_output_writer.h"

namespace {

using namespace std::chrono_literals;

// The end of a child process: its wait status, or nothing when it is still
// running at the deadline.
std::optional<int> wait_for(pid_t pid, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) return status;
        if (done < 0 || std::chrono::steady_clock::now() > deadline) return std::nullopt;
        std::this_thread::sleep_for(2ms);
    }
}

// Ends a child that outlived its test.
void end_child(pid_t pid) {
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
}

std::string describe(int status) {
    if (WIFSIGNALED(status)) return std::string("ended by signal ") + std::to_string(WTERMSIG(status));
    if (WIFEXITED(status)) return "exited with status " + std::to_string(WEXITSTATUS(status));
    return "ended otherwise";
}

struct interrupt_case {
    const char* label;
    int signal;
    bool on_another_thread;  // the signal reaches a thread that makes no files
    bool interrupt_ignored;  // SIGINT is ignored when the run starts, as in a background job
};

// The child: a batch over the text writer, stopped with every file made and
// none complete; it never ends by itself.
[[noreturn]] void run_batch_child(const std::string& dir, const interrupt_case& c, int ready_fd) {
    ::signal(SIGINT, c.interrupt_ignored ? SIG_IGN : SIG_DFL);
    ::signal(SIGTERM, SIG_DFL);
    ::signal(SIGHUP, SIG_DFL);
    batch_test::writer_log log;
    kelvane::output_batch batch;
    batch.dir = dir;
    batch.suffix = ".txt";
    batch.make_writer = batch_test::text_writers(log);
    kelvane::make_output_folder(dir);
    kelvane::site_values site;
    kelvane::begin_input(batch, "in/a");
    for (int k = 0; k < 3; ++k) {
        kelvane::output_key key;
        key.site = "kes";
        key.year = 2003;
        key.month = 2;
        key.day = 14;
        key.mode = k;
        kelvane::record_value record;
        record.time_stamp = 100 + k;
        kelvane::add_record(batch, key, 10, record, site);
    }
    if (c.on_another_thread) {
        std::thread other([] {
            for (;;) ::pause();
        });
        ::pthread_kill(other.native_handle(), c.signal);
        other.detach();
    } else {
        (void)!::write(ready_fd, "r", 1);
    }
    for (;;) ::pause();
}

TEST(InterruptCleanup, ASignalRemovesTheBatchsTemporaryFilesAndEndsTheProcessWithIt) {
    const std::vector<interrupt_case> cases = {
        {"SIGINT", SIGINT, false, false},
        {"SIGTERM", SIGTERM, false, false},
        {"SIGHUP", SIGHUP, false, false},
        {"SIGHUP to another thread", SIGHUP, true, false},
        {"SIGTERM to another thread", SIGTERM, true, false},
        {"SIGTERM after an ignored SIGINT", SIGTERM, false, true},
    };
    for (const interrupt_case& c : cases) {
        e2e::scratch_area area("interrupt");
        const std::string dir = area.path("out");
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(ready[0]);
            run_batch_child(dir, c, ready[1]);
        }
        ::close(ready[1]);
        if (!c.on_another_thread) {
            // The child's files are all made; it then waits for the signal.
            char byte = 0;
            ASSERT_EQ(::read(ready[0], &byte, 1), 1) << c.label;
            EXPECT_EQ(e2e::list_dir(dir).size(), 3u) << c.label;
            if (c.interrupt_ignored) {
                ASSERT_EQ(::kill(pid, SIGINT), 0);
                EXPECT_FALSE(wait_for(pid, 300ms).has_value()) << c.label << ": an ignored SIGINT ended the run";
                EXPECT_EQ(e2e::list_dir(dir).size(), 3u) << c.label;
            }
            ASSERT_EQ(::kill(pid, c.signal), 0);
        }
        ::close(ready[0]);
        const std::optional<int> status = wait_for(pid, 30s);
        if (!status) {
            end_child(pid);
            ADD_FAILURE() << c.label << ": the child did not end";
            continue;
        }
        EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == c.signal) << c.label << ": " << describe(*status);
        EXPECT_EQ(e2e::list_dir(dir), std::vector<std::string>{}) << c.label;
    }
}

#ifdef KELVANE_NETCDF_BINARY

// Starts kelvane-netcdf with the default action for the signals (a test run
// may have been started with one ignored) and its streams on /dev/null.
pid_t start_netcdf(const std::vector<std::string>& args, const std::string& cwd, const std::string& err = "/dev/null") {
    std::vector<std::string> text = {KELVANE_NETCDF_BINARY};
    text.insert(text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : text) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::signal(SIGINT, SIG_DFL);
        ::signal(SIGTERM, SIG_DFL);
        ::signal(SIGHUP, SIG_DFL);
        const int null = ::open("/dev/null", O_RDWR);
        const int err_fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (null < 0 || err_fd < 0 || ::chdir(cwd.c_str()) != 0) ::_exit(126);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(err_fd, 2);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

bool has_temporary(const std::string& dir) {
    for (const std::string& name : e2e::list_dir(dir))
        if (name.ends_with(".tmp")) return true;
    return false;
}

TEST(InterruptCleanup, AnInterruptedKelvaneNetcdfLeavesNoFileBehind) {
    e2e::scratch_area area("interrupt-nc");
    // A day that takes kelvane-netcdf about a second, against a few ms
    // before its first file is made.
    const e2e::run_result made = e2e::run_program(
        KELVANE_SAMPLE_TOOL, {"--records", "20000", "--heights", "100", area.path("input")}, {area.root()});
    ASSERT_EQ(made.status, 0) << made.err;
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        const std::string out = area.path("signal" + std::to_string(sig));
        const pid_t pid = start_netcdf({"-q", "-o", out, "input/d03045a.mom"}, area.root());
        ASSERT_GT(pid, 0);
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        bool started = false;
        std::optional<int> early;
        while (!started && !early && std::chrono::steady_clock::now() < deadline) {
            started = has_temporary(out);
            if (!started) early = wait_for(pid, 0ms);
        }
        if (!started) {
            if (!early) end_child(pid);
            ADD_FAILURE() << "signal " << sig << ": kelvane-netcdf made no temporary file ("
                          << (early ? describe(*early) : "still running") << ")";
            continue;
        }
        ASSERT_EQ(::kill(pid, sig), 0);
        const std::optional<int> status = wait_for(pid, 60s);
        if (!status) {
            end_child(pid);
            ADD_FAILURE() << "signal " << sig << ": kelvane-netcdf did not end";
            continue;
        }
        EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == sig) << "signal " << sig << ": " << describe(*status);
        EXPECT_EQ(e2e::list_dir(out), std::vector<std::string>{}) << "signal " << sig;
    }
}

// Two runs into one folder at the same time: both pass the check at
// creation; the one that ends first puts its files in place, the other
// fails (status 1, the existing file named) and replaces none of them. The
// institution each run writes into its files tells whose files are there.
TEST(InterruptCleanup, OfTwoKelvaneNetcdfRunsIntoOneFolderAtOnceOnlyOnesFilesArePutInPlace) {
    e2e::scratch_area area("shared-folder");
    const e2e::run_result made = e2e::run_program(
        KELVANE_SAMPLE_TOOL, {"--records", "20000", "--heights", "100", area.path("input")}, {area.root()});
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string out = area.path("out");
    const std::vector<std::string> runs = {"first-run-lab", "second-run-lab"};
    std::vector<pid_t> pids;
    for (const std::string& run : runs) {
        pids.push_back(start_netcdf({"-q", "--institution", run, "-o", "out", "input/d03045a.mom"}, area.root(),
                                    area.path(run + ".err")));
        ASSERT_GT(pids.back(), 0);
        // The second starts once the first has made its first file.
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (pids.size() == 1 && !has_temporary(out) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
    }
    std::vector<int> statuses;
    for (const pid_t pid : pids) {
        const std::optional<int> status = wait_for(pid, 120s);
        if (!status) end_child(pid);
        ASSERT_TRUE(status.has_value()) << "a run did not end";
        ASSERT_TRUE(WIFEXITED(*status)) << describe(*status);
        statuses.push_back(WEXITSTATUS(*status));
    }
    ASSERT_EQ(statuses.size(), 2u);
    ASSERT_TRUE((statuses == std::vector<int>{0, 1} || statuses == std::vector<int>{1, 0}))
        << "statuses " << statuses[0] << " and " << statuses[1];
    const std::size_t winner = statuses[0] == 0 ? 0 : 1;
    const std::string loser_err = fixture::read_file(area.path(runs[1 - winner] + ".err"));
    EXPECT_NE(loser_err.find(": exists already; give --overwrite to replace it"), std::string::npos) << loser_err;
    const std::vector<std::string> names = e2e::list_dir(out);
    EXPECT_EQ(names.size(), 3u);
    for (const std::string& name : names) {
        EXPECT_FALSE(name.ends_with(".tmp")) << name;
        const std::string bytes = fixture::read_file(out + "/" + name);
        EXPECT_NE(bytes.find(runs[winner]), std::string::npos) << name << " is not the run's that succeeded";
        EXPECT_EQ(bytes.find(runs[1 - winner]), std::string::npos) << name << " is the failed run's";
    }
}

#endif

}  // namespace

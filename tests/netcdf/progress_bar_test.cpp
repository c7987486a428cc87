// The progress bar shows on standard error only when that is a terminal: a
// run on a pseudo-terminal draws it, a run into a pipe or with -q does not.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include "netcdf_fixture_days.h"

namespace {

// Runs kelvane-netcdf with every standard stream on a new pseudo-terminal
// and returns what it wrote there.
std::string run_on_terminal(const std::vector<std::string>& args, const std::string& cwd, int& status) {
    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        if (::chdir(cwd.c_str()) != 0) ::_exit(126);
        std::vector<std::string> text = {KELVANE_NETCDF_BINARY};
        text.insert(text.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : text) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    std::string out;
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::read(master, chunk, sizeof chunk);
        if (n <= 0) break;  // EIO once the child has closed its side
        out.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(master);
    int wstatus = 0;
    ::waitpid(pid, &wstatus, 0);
    status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    return out;
}

TEST(NetcdfProgressBar, DrawnOnATerminalOnly) {
    e2e::scratch_area area("nc-progress");
    nc_days::write_feature_day(area.path("input"));
    int status = -1;
    const std::string shown = run_on_terminal({"-o", "a", "input/d03045a.spc"}, area.root(), status);
    EXPECT_EQ(status, 0) << shown;
    EXPECT_NE(shown.find("\r[."), std::string::npos) << shown;
    EXPECT_NE(shown.find("file 1/1"), std::string::npos) << shown;
    EXPECT_NE(shown.find("dwells"), std::string::npos) << shown;

    const std::string quiet = run_on_terminal({"-q", "-o", "b", "input/d03045a.spc"}, area.root(), status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(quiet, "");

    const e2e::run_result piped =
        e2e::run_program(KELVANE_NETCDF_BINARY, {"-o", "c", "input/d03045a.spc"}, {area.root()});
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(piped.err.find('\r'), std::string::npos) << piped.err;
    EXPECT_EQ(piped.err.find("dwells"), std::string::npos) << piped.err;
}

}  // namespace

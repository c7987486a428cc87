// The whole converter run inside the test process, twice in a row: each run
// gives back its status, and the second writes and prints exactly what the
// first did, so nothing of one run's reader state leaks into the next.
#include "driver/run_loop.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fixture_builder.h"

namespace {

namespace fs = std::filesystem;

class in_process_run : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = fs::current_path();
        root_ = fixture::make_scratch_dir("kelvane-main");
    }
    void TearDown() override {
        fs::current_path(previous_);
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    // A directory with the sample day in input/ (the generator run through
    // the shell in the form every platform's shell takes).
    std::string sample_dir(const std::string& name) {
        const std::string dir = root_ + "/" + name;
        fs::create_directories(dir);
#ifdef _WIN32
        // The tool's path as this system spells it (a cross build names it
        // the build machine's way), and cmd's rule that a command line
        // beginning with a quote loses its first and last quotes.
        const std::string tool = fs::absolute(KELVANE_SAMPLE_TOOL).make_preferred().string();
        const std::string command = "\"\"" + tool + "\" \"" + dir + "/input\"\"";
#else
        const std::string command = std::string("\"") + KELVANE_SAMPLE_TOOL + "\" \"" + dir + "/input\"";
#endif
        EXPECT_EQ(std::system(command.c_str()), 0);
        return dir;
    }

    int run_in_process(const std::string& dir, std::vector<std::string> args, std::string& out) {
        fs::current_path(dir);
        std::vector<char*> argv;
        std::string program = "kelvane";
        argv.push_back(program.data());
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        testing::internal::CaptureStdout();
        const int status = kelvane::kelvane_main(static_cast<int>(argv.size() - 1), argv.data());
        out = testing::internal::GetCapturedStdout();
        fs::current_path(previous_);
        return status;
    }

    fs::path previous_;
    std::string root_;
};

TEST_F(in_process_run, a_second_run_in_the_same_process_writes_what_the_first_wrote) {
    std::string first_out;
    const std::string first = sample_dir("first");
    ASSERT_EQ(run_in_process(first, {"d03045a.mom", "input"}, first_out), 0);
    EXPECT_EQ(first_out.substr(first_out.size() - 17), "\nExiting Kelvane\n");

    std::string second_out;
    const std::string second = sample_dir("second");
    EXPECT_EQ(run_in_process(second, {"d03045a.mom", "input"}, second_out), 0);
    EXPECT_TRUE(second_out == first_out);
    for (const char* file : {"kes03045.raw", "kes03045.rat"}) {
        const std::string expected = fixture::read_file(first + "/" + file);
        EXPECT_GT(expected.size(), 100000u) << file;
        EXPECT_TRUE(fixture::read_file(second + "/" + file) == expected) << file;
    }
}

TEST_F(in_process_run, failures_and_the_usage_come_back_as_statuses) {
    const std::string dir = root_ + "/empty";
    fs::create_directories(dir);
    std::string out;
    EXPECT_EQ(run_in_process(dir, {"d03045a.mom"}, out), 0);
    EXPECT_EQ(out.rfind("\nProgram:  Kelvane32\n", 0), 0u);
    EXPECT_EQ(run_in_process(dir, {"d03045a.mom", "missing"}, out), 1);
    EXPECT_EQ(out, "Kelvane32 Error: QLM cannot open input file missing\\d03045a.mom\nExiting Kelvane\n");
}

}  // namespace

// The whole converter run inside the test process, twice in a row: each run
// gives back its status and writes the same files as the program run on its
// own, so nothing of one run's reader state leaks into the next.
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

    // A directory with the sample day in input/.
    std::string sample_dir(const std::string& name) {
        const std::string dir = root_ + "/" + name;
        fs::create_directories(dir);
        const std::string command = std::string("'") + KELVANE_SAMPLE_TOOL + "' '" + dir + "/input' >/dev/null";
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

TEST_F(in_process_run, two_runs_in_one_process_write_what_the_program_writes) {
    const std::string alone = sample_dir("alone");
    const std::string command = "cd '" + alone + "' && '" + KELVANE_BINARY + "' d03045a.mom input /v >stdout.txt";
    ASSERT_EQ(std::system(command.c_str()), 0);

    for (const char* name : {"first", "second"}) {
        SCOPED_TRACE(name);
        const std::string dir = sample_dir(name);
        std::string out;
        EXPECT_EQ(run_in_process(dir, {"d03045a.mom", "input", "/v"}, out), 0);
        EXPECT_EQ(out, fixture::read_file(alone + "/stdout.txt"));
        for (const char* file : {"kes03045.raw", "kes03045.rat"}) {
            const std::string expected = fixture::read_file(alone + "/" + file);
            ASSERT_FALSE(expected.empty()) << file;
            EXPECT_TRUE(fixture::read_file(dir + "/" + file) == expected) << file;
        }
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

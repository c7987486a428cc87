// An input that is there but is not a regular file: a FIFO, a device or a
// folder as the data file, or a FIFO where its header file lies beside it.
// kelvane-netcdf refuses it before any open (the open of a FIFO would wait
// for a writer for ever), says what it is, fails with status 1 and leaves
// no output, also when inputs before it gave dwells. Every run goes through
// timeout(1), so that a run that hangs fails the test instead of hanging it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "netcdf_fixture_days.h"

namespace {

// Whether timeout(1) ended the run: its status when the time ran out, or a
// kill when the program did not end on the signal it was sent first.
bool ended_by_timeout(const e2e::run_result& r) { return r.status == 124 || r.status == 137 || r.signal != 0; }

e2e::run_result run_netcdf_bounded(const std::vector<std::string>& args, const std::string& cwd) {
    std::vector<std::string> full = {"-k", "5", "30", KELVANE_NETCDF_BINARY};
    full.insert(full.end(), args.begin(), args.end());
    return e2e::run_program("/usr/bin/timeout", full, {cwd});
}

void make_fifo(const std::string& path) {
    std::filesystem::remove(path);
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
}

TEST(NetcdfSpecialInputs, AnInputThatIsNotARegularFileIsRefusedWithoutWaiting) {
    e2e::scratch_area area("nc-special");
    // A whole day, which the runs give before the refused input.
    nc_days::write_feature_day(area.path("good"));

    // The data file a FIFO beside a regular header file.
    nc_days::write_feature_day(area.path("fifo"));
    make_fifo(area.path("fifo/d03045a.spc"));
    // A regular data file whose header file is a FIFO.
    nc_days::write_feature_day(area.path("header"));
    make_fifo(area.path("header/h03045a.spc"));
    // A folder under a data file's name, with a header file beside it.
    nc_days::write_feature_day(area.path("folder"));
    std::filesystem::remove(area.path("folder/d03045a.spc"));
    std::filesystem::create_directories(area.path("folder/d03045a.spc"));
    // A device, through a link with a data file's name.
    nc_days::write_feature_day(area.path("device"));
    std::filesystem::remove(area.path("device/d03045a.spc"));
    std::filesystem::create_symlink("/dev/null", area.path("device/d03045a.spc"));

    struct special_case {
        std::string input;  // as given
        std::string cause;  // what stands after "kelvane-netcdf: INPUT: "
    };
    const std::vector<special_case> cases = {
        {"fifo/d03045a.spc", "the data file is a FIFO, not a regular file"},
        // Found as the converter finds names, without regard to letter case.
        {"fifo/D03045A.SPC", "the data file is a FIFO, not a regular file"},
        {"header/d03045a.spc", "its header file header/h03045a.spc is a FIFO, not a regular file"},
        {"folder/d03045a.spc", "the data file is a folder, not a regular file"},
        {"device/d03045a.spc", "the data file is a device, not a regular file"},
    };
    for (const special_case& c : cases) {
        for (const bool after_a_good_input : {false, true}) {
            const std::string out = "out";
            std::filesystem::remove_all(area.path(out));
            std::vector<std::string> args = {"-q", "-o", out};
            if (after_a_good_input) args.push_back("good/d03045a.spc");
            args.push_back(c.input);
            const e2e::run_result r = run_netcdf_bounded(args, area.root());
            ASSERT_FALSE(ended_by_timeout(r)) << c.input << ": the run waited on it (status " << r.status
                                              << ", signal " << r.signal << ")";
            EXPECT_EQ(r.status, 1) << c.input;
            EXPECT_EQ(r.err, "kelvane-netcdf: " + c.input + ": " + c.cause + "\n") << c.input;
            EXPECT_EQ(r.out, "") << c.input;
            EXPECT_TRUE(e2e::list_dir(area.path(out)).empty()) << c.input << (after_a_good_input ? " after" : "");
        }
    }
    // The good day alone is written: the refusal is of the special file.
    const e2e::run_result good = run_netcdf_bounded({"-q", "-o", "out", "good/d03045a.spc"}, area.root());
    EXPECT_EQ(good.status, 0) << good.err;
    EXPECT_FALSE(e2e::list_dir(area.path("out")).empty());
}

}  // namespace

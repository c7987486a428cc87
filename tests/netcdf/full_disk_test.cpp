// A disk that fills while kelvane-netcdf writes: the run fails with status
// 1, says why in words and names the file, does not crash on its way out
// (the library is left with no file half closed, nor with one it cannot
// close at exit), and leaves nothing in the folder, neither under a final
// name nor a temporary one. The disk is a
// small tmpfs mounted in the scratch folder; without the right to mount
// one, the test skips itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../e2e/e2e_support.h"
#include "small_disk.h"

namespace {

using nc_disk::small_disk;

TEST(FullDisk, FailsTheRunInWordsWithoutACrashAndLeavesNothing) {
    e2e::scratch_area area("nc-full-disk");
    // About 2.5 MB of files.
    ASSERT_EQ(e2e::run_program(KELVANE_SAMPLE_TOOL, {"--records", "4000", "--heights", "60", "input"}, {area.root()})
                  .status,
              0);
    std::vector<std::string> inputs;
    for (const std::string& name : e2e::list_dir(area.path("input")))
        if (name.starts_with("d")) inputs.push_back("input/" + name);
    ASSERT_FALSE(inputs.empty());
    // The disk is full as the first file's definitions end (8k: that is
    // where the first file's metadata is written), as a file is created, in
    // the first block of dwells, or after several.
    for (const std::string size : {"8k", "24k", "64k", "96k", "256k", "2m"}) {
        const small_disk disk(area.path("full"), size);
        if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs: " << disk.error();
        for (const bool quiet : {true, false}) {
            std::vector<std::string> args = {"-o", "full"};
            if (quiet) args.insert(args.begin(), "-q");
            args.insert(args.end(), inputs.begin(), inputs.end());
            const e2e::run_result r = e2e::run_program(KELVANE_NETCDF_BINARY, args, {area.root()});
            EXPECT_EQ(r.signal, 0) << size << ": " << r.err;
            EXPECT_EQ(r.status, 1) << size << ": " << r.err;
            EXPECT_NE(r.err.find("kelvane-netcdf: full/"), std::string::npos) << size << ": " << r.err;
            EXPECT_NE(r.err.find("no space left on device"), std::string::npos) << size << ": " << r.err;
            EXPECT_TRUE(e2e::list_dir(area.path("full")).empty()) << size;
            if (size == "8k") {
                EXPECT_NE(r.err.find(": cannot end the definitions: "), std::string::npos) << r.err;
            }
        }
    }
}

}  // namespace

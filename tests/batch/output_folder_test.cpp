// Temporary names in the output folder: fresh for every output, even of one
// process id, and the removal of stale temporaries, which takes only files
// of the exact pattern whose process is gone, or an earlier process of this
// process's id, and nothing this process still holds.
#include "batch/output_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "fixture_builder.h"
#include "platform/process_id.h"
#include "test_host.h"

namespace {

class scratch_folder {
public:
    scratch_folder() : root_(fixture::make_scratch_dir("batch-folder")) {}
    ~scratch_folder() {
        std::error_code ignored;
        std::filesystem::remove_all(test_host::utf8_path(root_), ignored);
    }
    scratch_folder(const scratch_folder&) = delete;
    scratch_folder& operator=(const scratch_folder&) = delete;

    std::string dir() const { return root_; }
    std::string path(const std::string& name) const {
        return test_host::utf8_text(test_host::utf8_path(root_) / test_host::utf8_path(name));
    }
    std::vector<std::string> names() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(test_host::utf8_path(root_)))
            names.push_back(test_host::utf8_text(entry.path().filename()));
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::string root_;
};

void touch(const std::string& path) { std::ofstream(test_host::utf8_path(path), std::ios::binary) << "x"; }

// Above any process id Linux or Windows hands out.
const std::string gone = "999999999";
const std::string random16 = "0123456789abcdef";
const std::string self = std::to_string(kelvane::current_process_id());

TEST(OutputFolder, EveryTemporaryNameIsFreshAndOfThePattern) {
    scratch_folder folder;
    std::set<std::string> seen;
    for (int k = 0; k < 200; ++k) {
        const std::string path = kelvane::temporary_path_in(folder.dir(), "kes_20030214_wind_m0.nc");
        const std::string name = test_host::utf8_text(test_host::utf8_path(path).filename());
        long long process_id = 0;
        EXPECT_TRUE(kelvane::is_temporary_name(name, ".nc", process_id)) << name;
        EXPECT_EQ(std::to_string(process_id), self);
        EXPECT_TRUE(name.starts_with(".kes_20030214_wind_m0.nc." + self + ".")) << name;
        EXPECT_TRUE(seen.insert(name).second) << name << " was chosen twice";
        kelvane::remove_temporary(path);
    }
}

TEST(OutputFolder, OnlyTemporariesOfTheExactPatternAndAGoneProcessAreRemoved) {
    scratch_folder folder;
    const std::vector<std::string> stale = {
        ".kes_20030214_wind_m0.nc." + gone + "." + random16 + ".tmp",
        ".kestrel_ridge_20030214_rass_m3_12.nc." + gone + ".ffffffffffffffff.tmp",
        ".kes_20030214_winds_m0_2.nc." + gone + "." + random16 + ".tmp",  // a winds file
        // This process's id, in a file it did not make: an earlier process
        // of the same id, as in a container.
        ".kes_20030214_wind_m1.nc." + self + "." + random16 + ".tmp",
    };
    std::vector<std::string> kept = {
        ".kes_20030214_wind_m0.txt." + gone + "." + random16 + ".tmp",    // another writer's suffix
        ".kes_20030214_wind_m0.nc." + gone + ".tmp",                      // no random part
        ".kes_20030214_wind_m0.nc." + gone + ".0123456789abcde.tmp",      // 15 digits
        ".kes_20030214_wind_m0.nc." + gone + "." + random16 + ".tmp~",    // not .tmp at the end
        ".kes_20030214_wind_m0.nc.0" + gone + "." + random16 + ".tmp",    // a leading zero
        ".kes_20030214_wind_m0.nc.-1." + random16 + ".tmp",               // not a process id
        ".notes.nc." + gone + "." + random16 + ".tmp",                    // not an output name
        ".kes_2003021_wind_m0.nc." + gone + "." + random16 + ".tmp",      // 7 date digits
        ".kes_20030214_wind_m0_1.nc." + gone + "." + random16 + ".tmp",   // no part 1
        ".kes_20030214_windss_m0.nc." + gone + "." + random16 + ".tmp",   // no such kind
        "kes_20030214_wind_m0.nc." + gone + "." + random16 + ".tmp",      // not hidden
        "kes_20030214_wind_m0.nc",
    };
    // Not lowercase: only where the file system tells it from the stale
    // lowercase name (on Windows the two are one file).
    touch(folder.path("case_probe"));
    if (!std::filesystem::exists(test_host::utf8_path(folder.path("CASE_PROBE"))))
        kept.push_back(".kes_20030214_wind_m0.nc." + gone + ".0123456789ABCDEF.tmp");
    std::filesystem::remove(test_host::utf8_path(folder.path("case_probe")));
#ifndef _WIN32
    // A running process of another id: the parent of this test.
    kept.push_back(".kes_20030214_wind_m2.nc." + std::to_string(::getppid()) + "." + random16 + ".tmp");
#endif
    for (const std::string& name : stale) touch(folder.path(name));
    for (const std::string& name : kept) touch(folder.path(name));
    // A folder of the pattern is not a temporary file.
    const std::string folder_name = ".kes_20030214_wind_m3.nc." + gone + "." + random16 + ".tmp";
    std::filesystem::create_directory(test_host::utf8_path(folder.path(folder_name)));
    kept.push_back(folder_name);
    // What this process holds now stays, though its id is this process's.
    const std::string held = kelvane::temporary_path_in(folder.dir(), "kes_20030214_rass_m0.nc");
    touch(held);
    kept.push_back(test_host::utf8_text(test_host::utf8_path(held).filename()));

    EXPECT_EQ(kelvane::remove_stale_temporaries(folder.dir(), ".nc"), static_cast<int>(stale.size()));
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(folder.names(), kept);
    EXPECT_EQ(kelvane::remove_stale_temporaries(folder.dir(), ".nc"), 0);
    kelvane::remove_temporary(held);
    EXPECT_EQ(kelvane::remove_stale_temporaries(folder.path("missing"), ".nc"), 0);
}

}  // namespace

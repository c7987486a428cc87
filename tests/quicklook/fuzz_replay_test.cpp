// The NetCDF reading side's fuzz target replayed over damaged copies of a
// moments file and a winds file, read as the program reads them: every copy
// is read or refused, never a crash (some inverted bytes crash the HDF5
// library itself, which the program's child process turns into a refusal);
// the intact files are read and a cut one is refused.
#include <gtest/gtest.h>

#include "fuzz_scratch.h"
#include "quicklook_fuzz_target.h"
#include "quicklook_support.h"

namespace {

std::vector<std::uint8_t> bytes_of(const std::string& path) {
    const std::string text = fixture::read_file(path);
    return {text.begin(), text.end()};
}

TEST(QuicklookFuzzReplay, DamagedFilesAreReadOrRefusedAndNeverCrash) {
    e2e::scratch_area area("ql-fuzz");
    const std::string moments = ql_test::export_ramp_day(area);
    ASSERT_FALSE(moments.empty());
    ql_test::winds_fixture w;
    w.time = {0, 1800};
    w.height = {500, 1000};
    w.speed = {1, 2, 3, 4};
    w.from_direction = {0, 90, 180, 270};
    ASSERT_TRUE(ql_test::write_winds_file(area.path("winds.nc"), w));
    const std::string scratch = kelvane::make_fuzz_scratch_dir("quicklook-replay");
    ASSERT_FALSE(scratch.empty());

    for (const std::vector<std::uint8_t>& seed : {bytes_of(moments), bytes_of(area.path("winds.nc"))}) {
        ASSERT_GT(seed.size(), 1000u);
        EXPECT_EQ(kelvane::run_quicklook_input(seed.data(), seed.size(), scratch, true), 0);
        EXPECT_EQ(kelvane::run_quicklook_input(seed.data(), seed.size() / 2, scratch, true), 1);
        EXPECT_EQ(kelvane::run_quicklook_input(seed.data(), 0, scratch, true), 1);
        int refused = 0;
        int runs = 0;
        // Cut at 64 places, and one byte inverted at 400 places: the header
        // bytes one by one, then evenly over the file.
        for (std::size_t k = 1; k < 64; ++k, ++runs)
            refused += kelvane::run_quicklook_input(seed.data(), seed.size() * k / 64, scratch, true);
        for (std::size_t k = 0; k < 400; ++k, ++runs) {
            std::vector<std::uint8_t> damaged = seed;
            const std::size_t at = k < 200 ? k : (k - 200) * (seed.size() / 200);
            damaged[at] ^= 0xff;
            refused += kelvane::run_quicklook_input(damaged.data(), damaged.size(), scratch, true);
        }
        // Every cut copy is refused; inverted bytes mostly are.
        EXPECT_GE(refused, 63);
        EXPECT_LE(refused, runs);
    }
}

}  // namespace

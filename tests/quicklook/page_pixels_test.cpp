// The pictures of a page made from a day whose SNR is a known ramp: each
// cell has the colour of its value on the sequential map, a cell without a
// value is transparent, and a gap in a beam's dwells splits its pictures.
#include <gtest/gtest.h>
#include <netcdf.h>

#include <cmath>

#include "quicklook/colour_maps.h"
#include "quicklook_support.h"

namespace {

using ql_test::picture;

// Sets the value of one cell of a variable to the library's fill value.
bool set_fill(const std::string& path, const char* variable, std::size_t dwell, std::size_t gate) {
    int id = -1;
    int var = -1;
    if (nc_open(path.c_str(), NC_WRITE, &id) != NC_NOERR) return false;
    const std::size_t at[2] = {dwell, gate};
    const float fill = NC_FILL_FLOAT;
    const bool ok = nc_inq_varid(id, variable, &var) == NC_NOERR && nc_put_var1_float(id, var, at, &fill) == NC_NOERR;
    return nc_close(id) == NC_NOERR && ok;
}

TEST(QuicklookPixels, EveryCellHasTheColourOfItsValueAndACellWithoutOneIsTransparent) {
    e2e::scratch_area area("ql-pixels");
    const std::string nc = ql_test::export_ramp_day(area);
    ASSERT_FALSE(nc.empty());
    // The north beam's second dwell (the file's third) has no SNR at gate 2.
    ASSERT_TRUE(set_fill(nc, "SNR", 2, 2));
    // Steps of 0.1 dB from -0.05: a whole-dB value lies in the middle of step 10 times its value.
    const e2e::run_result r =
        ql_test::run_quicklook({"--snr-range", "-0.05,25.55", "-o", "pages", "nc/" + ql_test::ramp_file_name}, area.root());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "pages/" + ql_test::ramp_page_name + "\n");
    const std::string html = fixture::read_file(area.path("pages/" + ql_test::ramp_page_name));

    const auto viridis = kelvane::viridis();
    struct beam_case {
        std::string title;
        std::vector<std::size_t> run_widths;  // the pictures' widths, one per run of dwells
    };
    const std::vector<beam_case> beams = {
        {"Wind mode 0, azimuth 0.0\u00b0, elevation 66.5\u00b0: SNR", {4, 2}},
        {"Wind mode 0, azimuth 0.0\u00b0, elevation 90.0\u00b0: SNR", {2}},
    };
    for (const beam_case& beam : beams) {
        SCOPED_TRACE(beam.title);
        const std::vector<picture> pictures = ql_test::panel_pictures(html, beam.title);
        ASSERT_EQ(pictures.size(), beam.run_widths.size());
        int dwell = 0;
        for (std::size_t p = 0; p < pictures.size(); ++p) {
            ASSERT_EQ(pictures[p].width, beam.run_widths[p]);
            ASSERT_EQ(pictures[p].height, static_cast<std::uint32_t>(ql_test::ramp_gates));
            for (std::uint32_t x = 0; x < pictures[p].width; ++x, ++dwell) {
                for (int gate = 0; gate < ql_test::ramp_gates; ++gate) {
                    // The highest gate is the top row.
                    const std::uint8_t* px = pictures[p].at(x, static_cast<std::uint32_t>(ql_test::ramp_gates - 1 - gate));
                    SCOPED_TRACE(testing::Message() << "dwell " << dwell << " gate " << gate);
                    if (p == 0 && beam.run_widths.size() == 2 && dwell == 1 && gate == 2) {
                        EXPECT_EQ(px[3], 0) << "a cell without a value is transparent";
                        continue;
                    }
                    const kelvane::rgb want = viridis[static_cast<std::size_t>(10 * ql_test::ramp_snr(dwell, gate))];
                    EXPECT_EQ((std::vector<int>{px[0], px[1], px[2], px[3]}),
                              (std::vector<int>{want.r, want.g, want.b, 255}));
                }
            }
        }
    }
    // The panels of the other fields are there, each with its colour bar's quantity.
    for (const std::string quantity : {"SNR (dB)", "VEL (m/s)", "WIDTH (m/s)"})
        EXPECT_EQ(ql_test::count_of(html, ">" + quantity + "</text>"), 2u) << quantity;
    // One file, nothing fetched and nothing run.
    EXPECT_EQ(ql_test::count_of(html, "<script"), 0u);
    EXPECT_EQ(ql_test::count_of(html, "href=\"http"), 0u);
    EXPECT_EQ(ql_test::count_of(html, "src="), 0u);
}

// The map's ends and middle are viridis's, and the diverging map is white at
// 0, blue toward the radar and red away, symmetric in its steps.
TEST(QuicklookPixels, TheColourMapsAreViridisAndADivergingMapCentredOnZero) {
    const auto v = kelvane::viridis();
    EXPECT_EQ(v[0], (kelvane::rgb{68, 1, 84}));
    EXPECT_EQ(v[128], (kelvane::rgb{33, 145, 140}));
    EXPECT_EQ(v[255], (kelvane::rgb{253, 231, 37}));
    EXPECT_EQ(kelvane::diverging_colour(0, 5), (kelvane::rgb{255, 255, 255}));
    const kelvane::rgb toward = kelvane::diverging_colour(-5, 5);
    const kelvane::rgb away = kelvane::diverging_colour(5, 5);
    EXPECT_GT(toward.b, toward.r);
    EXPECT_GT(away.r, away.b);
    // Beyond the limits the end colours; halfway a colour between white and the end.
    EXPECT_EQ(kelvane::diverging_colour(-50, 5), toward);
    EXPECT_EQ(kelvane::diverging_colour(50, 5), away);
    const kelvane::rgb half = kelvane::diverging_colour(2.5, 5);
    EXPECT_LT(half.g, 255);
    EXPECT_GT(half.g, away.g);
    // A value that is not a number takes no step beyond the ends.
    EXPECT_EQ(kelvane::map_index(std::nan(""), 0, 1), 0u);
    EXPECT_EQ(kelvane::map_index(1, 0, 1), 255u);
}

}  // namespace

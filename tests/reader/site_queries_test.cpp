// The queries over the site configuration block that the reader holds: site
// name and values, the radar record, and the beam description with its gate
// heights in metres.
#include "reader/site_queries.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "fixture_builder.h"
#include "reader/reader.h"
#include "reader/internal/reader_state.h"
#include "reader/internal/site_config.h"

namespace {

using namespace kelvane;

fixture::mode_desc make_mode(std::int32_t delay_ns, std::int32_t spacing_ns, std::int16_t correction_ns = 0) {
    fixture::mode_desc mode;
    mode.pulse_period_ns = 700;
    mode.mode_parameter = 0;
    mode.first_gate_delay_ns = delay_ns;
    mode.gate_spacing_ns = spacing_ns;
    mode.nhts = 40;
    mode.coherent_integrations = 1;
    mode.pts = 64;
    mode.delay_correction_ns = correction_ns;
    return mode;
}

class SiteQueries : public ::testing::Test {
protected:
    void SetUp() override {
        site_.site_name = "platteville";
        site_.beam_count = 1;
        site_.modes = {make_mode(1000, 700)};
        site_.beams = {{0, 0}};
        site_.directions = {{"vertical", 0, 9000}};
    }

    // Puts the site into the reader as a block read from the header file.
    void hold_site() { reader_.site_config = fixture::encode_site_config(site_); }

    fixture::site_desc site_;
    qlm_reader reader_;
};

TEST_F(SiteQueries, SiteNameAndValues) {
    site_.site_value_a = -5;
    site_.site_value_b = 1234;
    site_.site_value_c = 77;
    hold_site();
    // The word between the second and third site values is read by no query.
    set_site_i16(reader_.site_config, 36, 999);

    char name[32];
    std::memset(name, 'Z', sizeof name);
    get_qlm_site_name(reader_, name);
    EXPECT_STREQ(name, "platteville");
    std::int16_t a = 0;
    std::int16_t b = 0;
    get_qlm_site_info(reader_, a, b);
    EXPECT_EQ(a, -5);
    EXPECT_EQ(b, 1234);
    EXPECT_EQ(get_qlm_site_value(reader_), 77);
}

TEST_F(SiteQueries, NamesFillingTheirFieldAreCutOneShortAndTerminated) {
    site_.site_name = std::string(32, 'S');
    site_.radar_name = std::string(32, 'R');
    site_.directions = {{std::string(12, 'D'), 0, 90}};
    hold_site();

    char name[32];
    std::memset(name, 'Z', sizeof name);
    get_qlm_site_name(reader_, name);
    EXPECT_EQ(std::string(name), std::string(31, 'S'));

    char radar_name[32];
    std::memset(radar_name, 'Z', sizeof radar_name);
    std::int16_t value = 0;
    std::int32_t frequency = 0;
    ASSERT_EQ(get_qlm_radar_info(reader_, 0, radar_name, value, frequency), 1);
    EXPECT_EQ(std::string(radar_name), std::string(31, 'R'));

    qlm_beam_info info;
    std::memset(info.direction_name, 'Z', sizeof info.direction_name);
    ASSERT_EQ(get_qlm_beam_info(reader_, 0, info), 1);
    EXPECT_EQ(std::string(info.direction_name), std::string(11, 'D'));
}

TEST_F(SiteQueries, RadarInfoForRadarZeroOnly) {
    site_.radar_name = "lap3000";
    site_.radar_value = -12;
    site_.radar_frequency = 0x12345678;  // sits at an offset that is not 4-aligned
    site_.radar_count = 3;  // the block still has room for one radar record only
    hold_site();

    char name[32] = {};
    std::int16_t value = 0;
    std::int32_t frequency = 0;
    EXPECT_EQ(get_qlm_radar_info(reader_, 0, name, value, frequency), 1);
    EXPECT_STREQ(name, "lap3000");
    EXPECT_EQ(value, -12);
    EXPECT_EQ(frequency, 0x12345678);

    for (const std::int16_t index : {std::int16_t{1}, std::int16_t{2}, std::int16_t{-1}}) {
        SCOPED_TRACE(index);
        char untouched[32];
        std::memset(untouched, 'Z', sizeof untouched);
        std::int16_t v = 555;
        std::int32_t f = 666;
        EXPECT_EQ(get_qlm_radar_info(reader_, index, untouched, v, f), 0);
        EXPECT_EQ(untouched[0], 'Z');
        EXPECT_EQ(v, 555);
        EXPECT_EQ(f, 666);
    }
}

TEST_F(SiteQueries, BeamInfoTakesTheBeamsDirectionAndModeEntries) {
    site_.beam_count = 3;
    fixture::mode_desc mode2 = make_mode(2000, 1000, 100);
    mode2.pulse_period_ns = 1400;
    mode2.mode_parameter = -123456;
    mode2.nhts = 33;
    mode2.coherent_integrations = 77;
    mode2.mode_count = 9;
    mode2.pts = 2048;
    site_.modes = {make_mode(1, 1), make_mode(2, 2), mode2};
    site_.beams = {{0, 0}, {0, 1}, {5, 2}};
    site_.directions = {{"a", 1, 1}, {"b", 2, 2}, {"c", 3, 3}, {"d", 4, 4}, {"e", 5, 5}, {"east", 90, 6650}};
    hold_site();
    // The radar of the current record plays no part; the selected one does.
    reader_.current_radar = 4;

    qlm_beam_info info;
    ASSERT_EQ(get_qlm_beam_info(reader_, 2, info), 1);
    EXPECT_EQ(info.azimuth, 90);
    EXPECT_EQ(info.elevation, 6650);  // as stored
    EXPECT_DOUBLE_EQ(info.elevation_deg, 66.5);
    EXPECT_STREQ(info.direction_name, "east");
    EXPECT_EQ(info.pulse_period_ns, 1400);
    EXPECT_EQ(info.mode_parameter, -123456);
    EXPECT_EQ(info.nhts, 33);
    EXPECT_EQ(info.coherent_integrations, 77);
    EXPECT_EQ(info.mode_count, 9);
    EXPECT_EQ(info.pts, 2048);
    // 66.5 degrees: (1900 x 0.917...) x 0.15 = 261.36; 1000 ns spacing gives 137.56.
    EXPECT_EQ(info.first_height_m, 261);
    EXPECT_EQ(info.height_spacing_m, 138);
}

TEST_F(SiteQueries, GateHeightsInMetres) {
    struct height_case {
        const char* what;
        std::int16_t elevation;
        std::int32_t delay_ns;
        std::int16_t correction_ns;
        std::int32_t spacing_ns;
        std::int32_t first_height_m;
        std::int32_t spacing_m;
    };
    const height_case cases[] = {
        // Elevation at or below 0: the slant ranges, with exact halves rounded up.
        {"elevation 0", 0, 1000, 0, 700, 150, 105},
        {"elevation -50", -50, 1000, 0, 10, 150, 2},
        {"correction subtracted", 0, 1500, 500, 20, 150, 3},
        // A negative result moves toward zero: -134.5 gives -134, -3.25 gives -3.
        {"correction beyond the delay", 0, 100, 1000, 700, -134, 105},
        {"small negative height", 0, 0, 25, 700, -3, 105},
        // 90 is whole degrees; with the degree factor of pi cut to six decimals
        // the sine stays just below 1, so 10 ns (1.5 m) does not round up.
        {"90 whole degrees", 90, 1000, 0, 10, 150, 1},
        {"9000 hundredths", 9000, 1000, 0, 10, 150, 1},
        // The same cut factor: 1231 ns at 51 degrees is 143.4999... not 143.5.
        {"51 degrees", 51, 1231, 0, 1231, 143, 143},
        // Above 90 the value is hundredths: 91 is 0.91 degrees, not 91 degrees.
        {"91 hundredths", 91, 10000, 0, 10000, 24, 24},
        {"6650 hundredths", 6650, 1000, 0, 1000, 138, 138},
        {"30 degrees", 30, 1000, 0, 1000, 75, 75},
        {"45 degrees", 4500, 10000, 0, 10000, 1061, 1061},
    };
    for (const height_case& c : cases) {
        SCOPED_TRACE(c.what);
        site_.modes = {make_mode(c.delay_ns, c.spacing_ns, c.correction_ns)};
        site_.directions = {{"dir", 0, c.elevation}};
        hold_site();
        qlm_beam_info info;
        ASSERT_EQ(get_qlm_beam_info(reader_, 0, info), 1);
        EXPECT_EQ(info.first_height_m, c.first_height_m);
        EXPECT_EQ(info.height_spacing_m, c.spacing_m);
        EXPECT_EQ(info.elevation, c.elevation);
        // The degrees the heights were projected with: whole degrees up to
        // 90, hundredths above.
        EXPECT_DOUBLE_EQ(info.elevation_deg, c.elevation <= 90 ? c.elevation : c.elevation * 0.01);
    }
}

TEST_F(SiteQueries, BeamNumberAndSelectedRadarRanges) {
    site_.beam_count = 5;
    site_.beams.assign(5, {0, 0});
    hold_site();
    struct range_case {
        std::int16_t selected_radar;
        std::int16_t beam;
        std::int16_t result;
    };
    const range_case cases[] = {
        {0, 0, 1}, {0, 4, 1}, {0, 5, 0}, {0, -1, 0}, {0, -32768, 0},
        {-1, 0, 0}, {-1, 4, 0}, {1, 0, 0}, {2, 0, 0},
    };
    for (const range_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "radar " << c.selected_radar << " beam " << c.beam);
        reader_.selected_radar = c.selected_radar;
        qlm_beam_info info;
        info.nhts = -99;
        info.first_height_m = -99;
        EXPECT_EQ(get_qlm_beam_info(reader_, c.beam, info), c.result);
        if (c.result == 0) {
            EXPECT_EQ(info.nhts, -99);
            EXPECT_EQ(info.first_height_m, -99);
        } else {
            EXPECT_EQ(info.nhts, 40);
        }
    }
}

TEST_F(SiteQueries, BeamsOutsideTheTablesHaveNoDescription) {
    struct table_case {
        const char* what;
        std::int16_t beam_count;
        std::int16_t beam;
        std::int16_t direction;
        std::int16_t mode;
        std::int16_t result;
    };
    const table_case cases[] = {
        {"last beam of the table", 20, 12, 9, 3, 1},
        {"beam beyond the 13-entry table", 20, 13, 0, 0, 0},
        {"direction 10", 13, 12, 10, 0, 0},
        {"direction -1", 13, 12, -1, 0, 0},
        {"mode 4", 13, 12, 0, 4, 0},
        {"mode -1", 13, 12, 0, -1, 0},
    };
    for (const table_case& c : cases) {
        SCOPED_TRACE(c.what);
        site_.beam_count = c.beam_count;
        site_.modes.assign(4, make_mode(1000, 700));
        site_.directions.assign(10, {"dir", 0, 90});
        site_.beams.assign(13, {0, 0});
        if (c.beam < 13) site_.beams[static_cast<std::size_t>(c.beam)] = {c.direction, c.mode};
        hold_site();
        qlm_beam_info info;
        info.azimuth = -99;
        std::memset(info.direction_name, 'Z', sizeof info.direction_name);
        EXPECT_EQ(get_qlm_beam_info(reader_, c.beam, info), c.result);
        if (c.result == 0) {
            EXPECT_EQ(info.azimuth, -99);
            EXPECT_EQ(info.direction_name[0], 'Z');
        }
    }
}

}  // namespace

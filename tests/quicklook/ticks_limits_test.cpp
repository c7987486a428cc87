// The axes' ticks, the colour limits, the columns of a beam's dwells and the
// parts of a barb: tables of cases and the values they give.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "quicklook/axis_ticks.h"
#include "quicklook/base64.h"
#include "quicklook/raster.h"
#include "quicklook/wind_barbs.h"

namespace {

using kelvane::tick;

std::vector<std::string> labels(const std::vector<tick>& ticks) {
    std::vector<std::string> out;
    for (const tick& t : ticks) out.push_back(t.label);
    return out;
}

TEST(QuicklookTicks, TheDayHasAnHourTickEveryHourAndALabelEveryThree) {
    const std::vector<tick> ticks = kelvane::hour_ticks();
    ASSERT_EQ(ticks.size(), 25u);
    for (std::size_t h = 0; h < ticks.size(); ++h) {
        EXPECT_EQ(ticks[h].value, static_cast<double>(h));
        EXPECT_EQ(ticks[h].label.empty(), h % 3 != 0) << h;
    }
    EXPECT_EQ(ticks[0].label, "00");
    EXPECT_EQ(ticks[9].label, "09");
    EXPECT_EQ(ticks[24].label, "24");
}

// Height ranges in km (and colour bar ranges) and the round ticks they give.
TEST(QuicklookTicks, RangesGiveRoundTicksThatCoverThem) {
    struct range_case {
        double low, high;
        std::vector<std::string> want;
    };
    const std::vector<range_case> cases = {
        {0, 2.3, {"0.0", "0.5", "1.0", "1.5", "2.0", "2.5"}},   // a low mode's heights: steps of 0.5
        {0, 10, {"0", "2", "4", "6", "8", "10"}},               // a high mode's: steps of 2
        {0, 5, {"0", "1", "2", "3", "4", "5"}},                 // exactly five intervals of 1
        {0, 0.9, {"0.0", "0.2", "0.4", "0.6", "0.8", "1.0"}},   // a RASS mode's first kilometre
        {0, 12.5, {"0.0", "2.5", "5.0", "7.5", "10.0", "12.5"}},  // 2.5 steps
        {-20, 20, {"-20", "-10", "0", "10", "20"}},             // symmetric velocity limits: 0 is a tick
        {-3.3, 17.1, {"-5", "0", "5", "10", "15", "20"}},       // percentile SNR limits
        {0.45, 1.25, {"0.4", "0.6", "0.8", "1.0", "1.2", "1.4"}},
        {3, 3, {"3"}},                                          // one value, one tick
    };
    for (const range_case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.low << " to " << c.high);
        const std::vector<tick> ticks = kelvane::round_ticks(c.low, c.high, 5);
        EXPECT_EQ(labels(ticks), c.want);
        ASSERT_FALSE(ticks.empty());
        EXPECT_LE(ticks.front().value, c.low);
        EXPECT_GE(ticks.back().value, c.high);
    }
    EXPECT_TRUE(kelvane::round_ticks(2, 1).empty());
    EXPECT_TRUE(kelvane::round_ticks(0, std::numeric_limits<double>::infinity()).empty());
}

TEST(QuicklookLimits, VelocityLimitIsTheLargestMagnitudeRoundedUpAndSnrTheFirstAndLastPercentile) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct velocity_case {
        std::vector<float> values;
        double want;
    };
    const std::vector<velocity_case> velocities = {
        {{-4.2f, 3.9f, nan}, 5}, {{0.3f, -0.2f}, 1}, {{12.0f, -7.5f}, 12}, {{}, 1}, {{nan}, 1}, {{-19.01f}, 20}};
    for (const velocity_case& c : velocities) EXPECT_EQ(kelvane::velocity_limit(c.values), c.want);

    // 1 to 200: the 1st percentile is the 2nd value, the 99th the 198th (nearest rank).
    std::vector<float> ramp;
    for (int k = 1; k <= 200; ++k) ramp.push_back(static_cast<float>(k));
    ramp.push_back(nan);
    EXPECT_EQ(kelvane::percentile_range(ramp), (std::pair<double, double>{2, 198}));
    // An outlier beyond the 99th percentile does not stretch the range.
    std::vector<float> with_outlier(99, 10.0f);
    with_outlier.push_back(500.0f);
    for (int k = 0; k < 100; ++k) with_outlier.push_back(static_cast<float>(k % 5));
    EXPECT_EQ(kelvane::percentile_range(with_outlier), (std::pair<double, double>{0, 10}));
    EXPECT_EQ(kelvane::percentile_range({7.0f, 7.0f}), (std::pair<double, double>{6, 8}));
    EXPECT_EQ(kelvane::percentile_range({nan}), (std::pair<double, double>{0, 1}));
}

// Each dwell's column reaches the beam's next dwell; a gap of more than
// twice the median time between dwells ends a run.
TEST(QuicklookColumns, ADwellReachesTheNextUnlessAGapLiesBetween) {
    struct run {
        std::size_t first, count;
        double start, end;
        bool operator==(const run&) const = default;
    };
    struct columns_case {
        std::string what;
        std::vector<double> times;
        std::vector<run> want;
    };
    const std::vector<columns_case> cases = {
        {"regular dwells", {0, 300, 600, 900}, {{0, 4, 0, 1200}}},
        {"a gap", {0, 300, 600, 900, 3600, 3900}, {{0, 4, 0, 1200}, {4, 2, 3600, 4200}}},
        {"just within the cap", {0, 300, 900, 1200}, {{0, 4, 0, 1500}}},
        {"a lone dwell", {43200}, {{0, 1, 43200, 43500}}},
        {"the end of the day", {86100, 86340}, {{0, 2, 86100, 86400}}},
        {"short dwells have a cap of at least 60 s", {0, 20, 40, 90}, {{0, 4, 0, 110}}},
        {"none", {}, {}},
    };
    for (const columns_case& c : cases) {
        std::vector<run> got;
        for (const kelvane::column_run& r : kelvane::column_runs(c.times)) got.push_back({r.first, r.count, r.start, r.end});
        EXPECT_EQ(got, c.want) << c.what;
    }
}

TEST(QuicklookBarbs, SpeedsRoundToHalfBarbsFullBarbsAndPennants) {
    struct barb_case {
        double speed;
        bool calm;
        int pennants, full, half;
    };
    const std::vector<barb_case> cases = {
        {0.0, true, 0, 0, 0},   {1.2, true, 0, 0, 0},   {1.25, false, 0, 0, 1}, {2.5, false, 0, 0, 1},
        {5.0, false, 0, 1, 0},  {6.2, false, 0, 1, 0},  {7.5, false, 0, 1, 1},  {23.7, false, 0, 4, 1},
        {25.0, false, 1, 0, 0}, {27.5, false, 1, 0, 1}, {51.0, false, 2, 0, 0}, {64.0, false, 2, 3, 0},
    };
    for (const barb_case& c : cases) {
        const kelvane::barb_parts parts = kelvane::barb_parts_of(c.speed);
        SCOPED_TRACE(c.speed);
        EXPECT_EQ(parts.calm, c.calm);
        EXPECT_EQ(parts.pennants, c.pennants);
        EXPECT_EQ(parts.full, c.full);
        EXPECT_EQ(parts.half, c.half);
        if (!c.calm) {
            EXPECT_NEAR(25 * parts.pennants + 5 * parts.full + 2.5 * parts.half, c.speed, 1.25);
        }
    }
}

TEST(QuicklookBase64, BytesOfEveryRemainderAreEncodedWithPadding) {
    const auto encode = [](const std::string& s) {
        return kelvane::base64_encode(std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()));
    };
    EXPECT_EQ(encode(""), "");
    EXPECT_EQ(encode("f"), "Zg==");
    EXPECT_EQ(encode("fo"), "Zm8=");
    EXPECT_EQ(encode("foo"), "Zm9v");
    EXPECT_EQ(encode("foobar"), "Zm9vYmFy");
    EXPECT_EQ(encode(std::string("\xff\xfe\x00", 3)), "//4A");
}

}  // namespace

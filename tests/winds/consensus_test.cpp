#include "winds/consensus.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace kelvane {
namespace {

constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// Ten values of twelve dwells (two gave no value): seven lie within 2 m/s.
const std::vector<float> twelve_dwells = {1.1f, 1.3f, 0.9f, 1.2f, 5.0f, nan,  -3.0f,
                                          1.0f, 1.4f, 8.0f, 1.25f, missing_velocity};

TEST(consensus, finds_the_seven_values_and_applies_the_fraction) {
    struct fraction_case {
        double fraction;
        int needed;
        bool accepted;
    };
    for (const fraction_case& c : {fraction_case{0.6, 8, false}, fraction_case{0.5, 6, true}}) {
        const consensus_result r = consensus_of(twelve_dwells, 12, {2.0, c.fraction});
        EXPECT_EQ(r.n, 7) << c.fraction;
        EXPECT_EQ(r.dwells, 12) << c.fraction;
        EXPECT_NEAR(r.mean, 1.164286, 1e-6) << c.fraction;
        EXPECT_EQ(needed_for(c.fraction, 12), c.needed);
        EXPECT_EQ(r.accepted, c.accepted) << c.fraction;
    }
}

TEST(consensus, dwells_without_values_count_when_only_the_values_are_given) {
    const std::vector<float> values = {1.1f, 1.3f, 0.9f, 1.2f, 5.0f, -3.0f, 1.0f, 1.4f, 8.0f, 1.25f};
    const consensus_result with_n = consensus_of(values, 12, {2.0, 0.6});
    EXPECT_EQ(with_n.dwells, 12);
    EXPECT_FALSE(with_n.accepted);
    // The same ten as all the dwells: 7 of 10 meets ceil(0.6 x 10) = 6.
    const consensus_result alone = consensus_of(values, 0, {2.0, 0.6});
    EXPECT_EQ(alone.dwells, 10);
    EXPECT_TRUE(alone.accepted);
}

// Ties between runs of one size: the smallest spread wins, then the lowest
// start; a run's spread may equal the window exactly.
TEST(consensus, breaks_ties_by_spread_then_by_position) {
    struct tie_case {
        const char* what;
        std::vector<float> values;
        double window;
        int n;
        double mean;
    };
    const std::vector<tie_case> cases = {
        {"smaller spread later", {0.0f, 1.5f, 10.0f, 10.5f}, 2.0, 2, 10.25},
        {"equal spread: lowest start", {0.0f, 1.0f, 10.0f, 11.0f}, 2.0, 2, 0.5},
        {"spread equal to the window", {0.0f, 2.0f, 5.0f}, 2.0, 2, 1.0},
        {"smaller spread beats lower start", {0.0f, 2.0f, 2.5f}, 2.0, 2, 2.25},
        {"larger run beats smaller spread", {0.0f, 0.1f, 5.0f, 6.0f, 7.0f}, 2.0, 3, 6.0},
        {"one value", {3.0f}, 2.0, 1, 3.0},
        {"window 0: equal values", {1.0f, 2.0f, 2.0f, 3.0f}, 0.0, 2, 2.0},
    };
    for (const tie_case& c : cases) {
        const consensus_result r = consensus_of(c.values, 0, {c.window, 0.5});
        EXPECT_EQ(r.n, c.n) << c.what;
        EXPECT_NEAR(r.mean, c.mean, 1e-6) << c.what;
    }
}

TEST(consensus, no_valid_value_is_never_accepted) {
    const std::vector<float> none = {nan, missing_velocity, std::numeric_limits<float>::infinity()};
    for (const double fraction : {0.6, 1e-9}) {
        const consensus_result r = consensus_of(none, 3, {2.0, fraction});
        EXPECT_EQ(r.n, 0);
        EXPECT_EQ(r.dwells, 3);
        EXPECT_FALSE(r.accepted);
    }
}

TEST(consensus, the_needed_count_is_not_raised_by_rounding) {
    // 0.6 x 5 and 0.7 x 10 are whole numbers that a product may miss by a hair.
    EXPECT_EQ(needed_for(0.6, 5), 3);
    EXPECT_EQ(needed_for(0.7, 10), 7);
    EXPECT_EQ(needed_for(0.6, 6), 4);
    EXPECT_EQ(needed_for(1.0, 7), 7);
}

}  // namespace
}  // namespace kelvane

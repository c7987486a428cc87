#include "netcdf/spectrum_axis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr float fill = -1.0f;

// A slot as the reader hands it: window 2's points first, then window 1's,
// each value the point number it was taken from (so a placed value must
// equal its position + 1), or 0 for values a shortened slot leaves out.
std::vector<float> slot_of_points(const kelvane::spectral_window_layout& w, std::size_t keep) {
    std::vector<float> slot;
    for (int p = 0; p < w.window2_points; ++p) slot.push_back(static_cast<float>(w.window2_start + p));
    for (int p = 0; p < w.window1_points; ++p) slot.push_back(static_cast<float>(w.window1_start + p));
    if (keep < slot.size()) slot.resize(keep);
    return slot;
}

TEST(SpectrumAxis, WindowValuesLandAtTheirPointNumbersInAscendingOrder) {
    struct layout_case {
        const char* what;
        kelvane::spectral_window_layout windows;
        std::size_t row_points;
        std::size_t slot_kept;       // values of the slot the record holds
        std::vector<int> placed;     // point numbers expected in the row
        std::size_t missed;
    };
    const auto points = [](int first, int last) {
        std::vector<int> out;
        for (int p = first; p <= last; ++p) out.push_back(p);
        return out;
    };
    const auto join = [](std::vector<int> a, const std::vector<int>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const std::vector<layout_case> cases = {
        {"window 2 after window 1", {1, 5, 61, 4}, 64, 99, join(points(1, 5), points(61, 64)), 0},
        {"window 2 between", {3, 5, 10, 4}, 16, 99, join(points(3, 7), points(10, 13)), 0},
        {"window 2 before window 1", {9, 4, 2, 3}, 16, 99, join(points(2, 4), points(9, 12)), 0},
        {"one window, the whole spectrum", {1, 8, 1, 0}, 8, 99, points(1, 8), 0},
        {"window 1 runs past the row", {14, 5, 2, 2}, 16, 99, join(points(2, 3), points(14, 16)), 2},
        {"window 2 starts before point 1", {5, 2, -1, 3}, 8, 99, join(points(1, 1), points(5, 6)), 2},
        {"the row is shorter than the record's spectrum", {1, 64, 1, 0}, 16, 99, points(1, 16), 48},
        // A slot cut short (the reader kept fewer values) loses window 1's
        // last points, which stay fill.
        {"a slot cut short", {3, 5, 10, 4}, 16, 6, join(points(3, 4), points(10, 13)), 3},
        {"negative counts are empty windows", {3, -2, 10, -1}, 16, 99, {}, 0},
    };
    for (const layout_case& c : cases) {
        const std::vector<float> slot = slot_of_points(c.windows, c.slot_kept);
        std::vector<float> row(c.row_points, fill);
        EXPECT_EQ(kelvane::place_slot(slot, c.windows, row), c.missed) << c.what;
        std::vector<float> expected(c.row_points, fill);
        for (int p : c.placed) expected[static_cast<std::size_t>(p - 1)] = static_cast<float>(p);
        EXPECT_EQ(row, expected) << c.what;
    }
    EXPECT_EQ(kelvane::slot_values({3, 5, 10, 4}), 9u);
    EXPECT_EQ(kelvane::slot_values({3, -2, 10, 4}), 4u);
}

TEST(SpectrumAxis, DopplerVelocitiesSpanTheNyquistIntervalWithZeroAtTheMiddlePoint) {
    struct velocity_case {
        const char* what;
        float nyquist;
        std::size_t points;
        std::size_t row;
        std::vector<float> expected;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<velocity_case> cases = {
        {"even count", 2.0f, 4, 4, {-2.0f, -1.0f, 0.0f, 1.0f}},
        {"odd count: zero at point 3 of 5", 5.0f, 5, 5, {-4.0f, -2.0f, 0.0f, 2.0f, 4.0f}},
        {"a row wider than the spectrum", 2.0f, 2, 4, {-2.0f, 0.0f, fill, fill}},
        {"a row narrower than the spectrum", 8.0f, 8, 3, {-8.0f, -6.0f, -4.0f}},
        {"no velocity scale", inf, 4, 4, {fill, fill, fill, fill}},
        {"no points", 2.0f, 0, 2, {fill, fill}},
    };
    for (const velocity_case& c : cases) {
        std::vector<float> out(c.row, 0.0f);
        kelvane::doppler_velocities(c.nyquist, c.points, fill, out);
        EXPECT_EQ(out, c.expected) << c.what;
    }
    // A large spectrum: both ends and the zero where they are said to be,
    // the steps all equal.
    std::vector<float> wide(2048);
    kelvane::doppler_velocities(10.0f, wide.size(), fill, wide);
    EXPECT_FLOAT_EQ(wide.front(), -10.0f);
    EXPECT_EQ(wide[1024], 0.0f);
    EXPECT_FLOAT_EQ(wide.back(), 10.0f - 20.0f / 2048);
    for (std::size_t j = 1; j < wide.size(); ++j) ASSERT_NEAR(wide[j] - wide[j - 1], 20.0f / 2048, 1e-5f) << j;
}

}  // namespace

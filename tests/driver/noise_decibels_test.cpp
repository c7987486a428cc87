// The remembered dB columns must be the bits of the writer's direct
// expressions for every noise float a record can hold and every pts, whether
// the slot was empty, held the same key, or held another key that collides,
// and in a memo left with its one spare slot; and each memo keeps its own.
#include "driver/noise_decibels.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace {

std::uint64_t bits(double value) { return std::bit_cast<std::uint64_t>(value); }

// The writer's expressions as they were written inline, before the memo.
double direct_noise_column(float noise) { return 10.0 * std::log10(static_cast<double>(noise)); }
double direct_summed(std::int16_t pts, float noise) {
    return 10.0 * std::log10(static_cast<double>(pts) * static_cast<double>(noise));
}

// The remembered field of the noise column: put_short_fixed3_8's answer and
// bytes on the direct value, written afresh.
bool same_field(const kelvane::fixed3_field& got, double direct) {
    char fresh[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    const bool fresh_short = kelvane::put_short_fixed3_8(fresh, direct);
    return got.short_text == fresh_short && std::memcmp(got.text.data(), fresh, sizeof fresh) == 0;
}

// Every noise the decoder can give (both encodings' levels), the 0 of a
// missing value, and the odd floats a damaged file or a future decoding could
// bring: both zeros, subnormals, infinities, NaNs of both signs.
std::vector<float> noise_floats() {
    std::vector<float> values;
    for (int code = -32768; code <= 32767; ++code)
        values.push_back(static_cast<float>(std::pow(10.0, static_cast<double>(code) * 0.001)));
    for (int code = -128; code <= 127; ++code) values.push_back(static_cast<float>(std::pow(10.0, code * 0.1)));
    const float inf = std::numeric_limits<float>::infinity();
    for (const float odd : {0.0f, -0.0f, std::numeric_limits<float>::denorm_min(), -1.0f, inf, -inf,
                            std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(),
                            std::bit_cast<float>(0x7fc00001u), std::bit_cast<float>(0xffc12345u)})
        values.push_back(odd);
    return values;
}

// A memo with its table, or left with its spare slot alone (as when the
// table cannot be had), where every new key takes the one slot over.
enum class memo_room { table, spare_only };

kelvane::noise_memo memo_with(memo_room room) {
    kelvane::noise_memo memo;
    EXPECT_NE(memo.table, nullptr);
    if (room == memo_room::spare_only) memo.table.reset();
    return memo;
}

TEST(noise_decibels, every_noise_float_gives_the_direct_noise_column) {
    const std::vector<float> values = noise_floats();
    for (const memo_room room : {memo_room::table, memo_room::spare_only}) {
        kelvane::noise_memo memo = memo_with(room);
        // Forward, backward and again: slots are filled, found and taken over.
        for (int pass = 0; pass < 3; ++pass) {
            for (std::size_t k = 0; k < values.size(); ++k) {
                const float noise = values[pass == 1 ? values.size() - 1 - k : k];
                const kelvane::noise_columns got = kelvane::noise_decibel_columns(memo, 64, noise);
                ASSERT_EQ(bits(got.noise_db.value), bits(direct_noise_column(noise)))
                    << std::bit_cast<std::uint32_t>(noise) << " pass " << pass;
                ASSERT_TRUE(same_field(got.noise_db, direct_noise_column(noise)))
                    << std::bit_cast<std::uint32_t>(noise) << " pass " << pass;
                ASSERT_EQ(bits(got.summed_noise_db), bits(direct_summed(64, noise)))
                    << std::bit_cast<std::uint32_t>(noise) << " pass " << pass;
            }
        }
    }
}

TEST(noise_decibels, every_noise_float_and_every_pts_give_the_direct_summed_noise) {
    const std::vector<float> values = noise_floats();
    kelvane::noise_memo memo = memo_with(memo_room::table);
    // Every noise with the pts of real modes and the odd ones.
    for (const std::int16_t pts : {64, 128, 256, 2048, 0, 1, -1, -32768, 32767}) {
        for (int pass = 0; pass < 2; ++pass) {
            for (const float noise : values) {
                const kelvane::noise_columns got = kelvane::noise_decibel_columns(memo, pts, noise);
                ASSERT_EQ(bits(got.summed_noise_db), bits(direct_summed(pts, noise)))
                    << pts << " " << std::bit_cast<std::uint32_t>(noise);
                ASSERT_EQ(bits(got.noise_db.value), bits(direct_noise_column(noise))) << pts;
                ASSERT_TRUE(same_field(got.noise_db, direct_noise_column(noise))) << pts;
            }
        }
    }
    // Every pts with a spread of noise levels, alternating two pts so that
    // keys differing only in pts meet in the memo.
    for (int value = -32768; value <= 32767; ++value) {
        const auto pts = static_cast<std::int16_t>(value);
        const auto other = static_cast<std::int16_t>(value ^ 0x40);
        for (std::size_t k = 0; k < values.size(); k += 4099) {
            for (const std::int16_t p : {pts, other, pts}) {
                const kelvane::noise_columns got = kelvane::noise_decibel_columns(memo, p, values[k]);
                ASSERT_EQ(bits(got.summed_noise_db), bits(direct_summed(p, values[k]))) << p << " " << k;
                ASSERT_EQ(bits(got.noise_db.value), bits(direct_noise_column(values[k]))) << p << " " << k;
            }
        }
    }
}

// Levels one step of the last mantissa bit apart share a slot under different
// keys. In one memo the second takes the slot over, so the reference the
// first lookup gave now reads the second's columns; a lookup in another memo
// leaves it alone.
TEST(noise_decibels, each_memo_keeps_its_own_slots) {
    using kelvane::noise_decibels_detail::slot_index;
    const float level = 1.0f;
    const float neighbour = std::nextafter(level, 2.0f);
    ASSERT_EQ(slot_index(64, level), slot_index(64, neighbour));
    kelvane::noise_memo first = memo_with(memo_room::table);
    kelvane::noise_memo second = memo_with(memo_room::table);

    const kelvane::noise_columns& held = kelvane::noise_decibel_columns(first, 64, level);
    const kelvane::noise_columns& other = kelvane::noise_decibel_columns(second, 64, neighbour);
    EXPECT_EQ(bits(held.summed_noise_db), bits(direct_summed(64, level)));
    EXPECT_EQ(bits(held.noise_db.value), bits(direct_noise_column(level)));
    EXPECT_EQ(bits(other.summed_noise_db), bits(direct_summed(64, neighbour)));

    const kelvane::noise_columns& again = kelvane::noise_decibel_columns(first, 64, neighbour);
    EXPECT_EQ(&again, &held);
    EXPECT_EQ(bits(held.summed_noise_db), bits(direct_summed(64, neighbour)));
    EXPECT_NE(bits(direct_summed(64, level)), bits(direct_summed(64, neighbour)));
}

}  // namespace

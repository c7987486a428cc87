// Moment sets of the record data block, run through the real reader: header
// and data files are built in a scratch directory, opened and walked, and the
// reader's arrays are compared with values worked out here from the stored
// integers.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "fixture_builder.h"
#include "reader/internal/reader_steps.h"
#include "reader_test_files.h"

namespace {

using reader_test::expect_on;
using reader_test::first_record;
using reader_test::join;
using reader_test::next_record;
using reader_test::open_day;
using reader_test::record_spec;

// --- Expected values, from the stored integers. The factors on velocity,
// width and the full encoding's snr are single precision; all else is double.

constexpr double single_ten_thousandth = 0.0001f;
// The float literal is rounded to single precision first and then widened, so the double holds the
// float's error, about 0.00999999978 instead of 0.01. The products below run in double but carry
// that error into their result.
constexpr double single_hundredth = 0.01f;

// The steps are divided out one at a time and rounded to float once, at the end. Results are
// compared bit by bit, so regrouping the divisions could change the last bit and fail the tests.
// For 91500, 40000, 64 and one receiver: 149.9 / 915 is 0.1638, times 5e8 over 40000 is 2047.8,
// over 64 is about 32.0.
float scale_of(std::int32_t frequency, std::int32_t pulse_period_ns, std::int16_t coherent, std::int16_t nrx) {
    double s = 149.9 / (static_cast<double>(frequency) * 0.01);
    s = s * 5e8;
    s = s / static_cast<double>(pulse_period_ns);
    s = s / static_cast<double>(coherent);
    s = s / static_cast<double>(nrx);
    return static_cast<float>(s);
}
// The same factor serves both encodings and both sets. With a scale of about 32.0, a stored 9
// gives about 0.0288.
float velocity_of(int stored, float vs) {
    return static_cast<float>(stored * static_cast<double>(vs) * single_ten_thousandth);
}
// Compact widths are single bytes in hundredths of the scale; full widths have 16 bits and count
// ten-thousandths. Taking the wrong one of the two is off by a factor of 100.
float compact_width_of(int stored, float vs) {
    return static_cast<float>(stored * static_cast<double>(vs) * single_hundredth);
}
float full_width_of(int stored, float vs) {
    return static_cast<float>(stored * static_cast<double>(vs) * single_ten_thousandth);
}
// The full encoding stores snr in hundredths, so 1000 means 10 dB. The compact encoding stores
// whole dB and needs no conversion beyond the cast.
float full_snr_of(int stored) { return static_cast<float>(stored * single_hundredth); }
// Stored as whole dB and turned into a linear value: 10 gives 10, 0 gives 1. A stored 0 therefore
// never decodes to 0.
float compact_noise_of(int stored) { return static_cast<float>(std::pow(10.0, stored * 0.1)); }
// Stored in hundredths of a dB, so 1000 gives 10. Noise and dc power of the full encoding share
// this conversion.
float full_level_of(int stored) { return static_cast<float>(std::pow(10.0, stored * 0.001)); }
float aux_of(int stored) { return static_cast<float>(stored * 0.1); }
// Turns the snr from dB into a ratio, then multiplies by the points and the linear noise: 10 dB,
// 64 points and noise 10 give 10 x 64 x 10 = 6400. The brackets fix the order of the
// multiplications, which the bit comparison depends on.
float power_of(float snr, int pts, float noise) {
    return static_cast<float>((std::pow(10.0, static_cast<double>(snr) * 0.1) * pts) * static_cast<double>(noise));
}

// Compares bits instead of values, without any tolerance. Unlike ==, it tells 0.0 from -0.0 and
// accepts a NaN that has the same bits. The failure text gives both bit patterns, since two floats
// one bit apart can print alike.
testing::AssertionResult same_float(float actual, float expected) {
    if (std::bit_cast<std::uint32_t>(actual) == std::bit_cast<std::uint32_t>(expected))
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "got " << actual << " (0x" << std::hex << std::bit_cast<std::uint32_t>(actual)
                                       << "), expected " << expected << " (0x" << std::bit_cast<std::uint32_t>(expected)
                                       << ")";
}

// --- Files.

constexpr std::int32_t frequency = 91500;
// Pulse period, coherent integrations and frequency feed both make_site and scale_of, so the site
// written to the header file and the expected scale stay in step.
constexpr std::int32_t pulse_period = 40000;
constexpr std::int16_t coherent = 64;

// A set holds nhts x nrx items: 3 heights and 2 receivers make 6. A test has to put that many
// items into a record's block, or the reader will not land on the next record.
fixture::site_desc make_site(std::int16_t nhts, std::int16_t nrx, std::int16_t pts) {
    fixture::site_desc site = reader_test::vertical_site({fixture::mode_desc{.pulse_period_ns = pulse_period,
                                                                             .first_gate_delay_ns = 2000,
                                                                             .gate_spacing_ns = 700,
                                                                             .nhts = nhts,
                                                                             .coherent_integrations = coherent,
                                                                             .mode_count = 1,
                                                                             .pts = pts}});
    site.radar_frequency = frequency;
    site.nrx = nrx;
    return site;
}

// Splits the mode's points in two: 64 points give window 1 from 1 with 32 points and window 2 from
// 33 with 32. A second window of one point would be corrected away when the header is read, so pts
// must be at least 4; the tests use 8 to 64. The expected powers still take the full pts, not the
// half.
fixture::site_desc with_second_window(fixture::site_desc site) {
    const std::int16_t half = static_cast<std::int16_t>(site.modes[0].pts / 2);
    site.window1_start = 1;
    site.window1_points = half;
    site.window2_start = static_cast<std::int16_t>(half + 1);
    site.window2_points = half;
    return site;
}

// Returns the offset of the block in the header file. Each record has to carry it as header_offset
// to be decoded with this site.
std::int32_t add_block(fixture::header_file& header, const fixture::site_desc& site, std::int16_t met_count = 0) {
    return reader_test::add_site_block(header, site, met_count, 7);
}

// Shared by all tests of the process, so the seconds a record gets depend on which tests ran
// before. The checks here do not look at them.
int record_count = 0;

// Consecutive records get consecutive seconds. After second 59 the count starts again at 0 within
// the same minute, so a file that crosses that point has a record earlier than its predecessor.
std::int32_t add_record(fixture::data_file& file, const fixture::site_desc& site, const record_spec& r) {
    return reader_test::add_fitting_record(file, site, r, fixture::utc_seconds(2003, 5, 3, 12, 0, record_count++ % 60));
}

// Every call makes a new scratch directory, so tests can share one file name. The returned path is
// what open_day takes.
std::string write_day(const fixture::header_file& header, const fixture::data_file& data, bool spectra) {
    const std::string dir = fixture::make_scratch_dir("decoder");
    return reader_test::write_file_pair(dir, spectra ? "03123a.spc" : "03123a.mom", header, data.bytes);
}

// The reader reuses its arrays for each record, so values of an earlier record have to be copied
// out before the next one is read.
std::vector<float> copy_of(const float* values, int n) { return std::vector<float>(values, values + n); }

// --- Moment sets as stored.

std::vector<fixture::compact_item> compact_items(int n, int seed) {
    // Each item depends only on its index and the seed, so the first 256 of 300 items equal a list
    // of 256, and a test can build the same list again instead of keeping it. With seed 3, item 0
    // is velocity 500, width 111, snr -17, noise -6. Large indexes wrap around in the casts, which
    // spreads the values over the whole range.
    std::vector<fixture::compact_item> items;
    for (int i = 0; i < n; ++i)
        items.push_back({static_cast<std::int16_t>(seed * 1000 + i * 977 - 2500),
                         static_cast<std::uint8_t>((seed * 37 + i * 11) % 256),
                         static_cast<std::int8_t>(i * 7 - 20 + seed), static_cast<std::int8_t>(i * 3 - 9 + seed)});
    return items;
}

// Widths start at 40000, above what a signed 16-bit word holds: 40100 read as signed would come
// out as -25436. Without with_dc the dc_power stays empty, which is the eight-byte form of the
// item; with it the item has ten bytes.
std::vector<fixture::full_item> full_items(int n, int seed, bool with_dc) {
    std::vector<fixture::full_item> items;
    for (int i = 0; i < n; ++i) {
        fixture::full_item item{static_cast<std::int16_t>(seed * 1000 - i * 1231 + 9),
                                static_cast<std::uint16_t>(40000 + seed * 100 + i * 3),
                                static_cast<std::int16_t>(i * 517 - 1200 + seed),
                                static_cast<std::int16_t>(i * 251 - 700 + seed),
                                {}};
        if (with_dc) item.dc_power = static_cast<std::int16_t>(i * 333 - 1000 + seed);
        items.push_back(item);
    }
    return items;
}

// The remainder is taken before the subtraction, so the width stays within 0 to 255: for item 20,
// 260 % 256 is 4 and the width is 251. In place of the noise this set has an aux value in 16 bits.
std::vector<fixture::compact_item_2> compact_items_2(int n, int seed) {
    std::vector<fixture::compact_item_2> items;
    for (int i = 0; i < n; ++i)
        items.push_back({static_cast<std::int16_t>(-seed * 900 + i * 613),
                         static_cast<std::uint8_t>(255 - i * 13 % 256), static_cast<std::int8_t>(-i * 5 + seed),
                         static_cast<std::int16_t>(i * 123 - 400 + seed)});
    return items;
}

// Widths count down from 65535, the largest value of the unsigned word, and so cover the range
// that a signed read would turn negative.
std::vector<fixture::full_item_2> full_items_2(int n, int seed) {
    std::vector<fixture::full_item_2> items;
    for (int i = 0; i < n; ++i)
        items.push_back({static_cast<std::int16_t>(seed * 700 + i * 4099 - 16000),
                         static_cast<std::uint16_t>(65535 - i * 1111), static_cast<std::int16_t>(-i * 377 + 999 + seed),
                         static_cast<std::int16_t>(i * 1001 - 3000 + seed)});
    return items;
}

// Items are written one after another with nothing between them. The type of the item picks the
// put_item overload and with it the encoding, so a test changes encodings by changing its list.
template <typename Item>
std::vector<std::uint8_t> encode(const std::vector<Item>& items) {
    std::vector<std::uint8_t> out;
    for (const Item& item : items) fixture::put_item(out, item);
    return out;
}

// --- Checks of the decoded arrays against the stored items.

void expect_first_set(const kelvane::qlm_reader& reader, const std::vector<fixture::compact_item>& items, float vs,
                      int pts, int first = 0) {
    const kelvane::moment_arrays& a = reader.arrays;
    // The list may describe only part of the arrays: its item k is compared with array index first
    // + k. The tests of short reads use this to check single items with different expectations.
    for (int k = 0; k < static_cast<int>(items.size()); ++k) {
        const int i = first + k;
        const auto& item = items[static_cast<std::size_t>(k)];
        SCOPED_TRACE(testing::Message() << "item " << i);
        EXPECT_TRUE(same_float(a.velocity[i], velocity_of(item.velocity, vs)));
        EXPECT_TRUE(same_float(a.width[i], compact_width_of(item.width, vs)));
        EXPECT_TRUE(same_float(a.snr[i], static_cast<float>(item.snr)));
        EXPECT_TRUE(same_float(a.noise[i], compact_noise_of(item.noise)));
        EXPECT_TRUE(same_float(a.power[i], power_of(static_cast<float>(item.snr), pts, compact_noise_of(item.noise))));
    }
}

// The overload is chosen by the item type, also for a braced list such as {cut[0], partial}. Power
// is worked out from the expected snr and noise, not from the decoded ones, so one wrong field
// cannot hide in another.
void expect_first_set(const kelvane::qlm_reader& reader, const std::vector<fixture::full_item>& items, float vs,
                      int pts, int first = 0) {
    const kelvane::qlm_reader& s = reader;
    for (int k = 0; k < static_cast<int>(items.size()); ++k) {
        const int i = first + k;
        const auto& item = items[static_cast<std::size_t>(k)];
        SCOPED_TRACE(testing::Message() << "item " << i);
        EXPECT_TRUE(same_float(s.arrays.velocity[i], velocity_of(item.velocity, vs)));
        EXPECT_TRUE(same_float(s.arrays.width[i], full_width_of(item.width, vs)));
        EXPECT_TRUE(same_float(s.arrays.snr[i], full_snr_of(item.snr)));
        EXPECT_TRUE(same_float(s.arrays.noise[i], full_level_of(item.noise)));
        EXPECT_TRUE(same_float(s.arrays.power[i], power_of(full_snr_of(item.snr), pts, full_level_of(item.noise))));
        // Items without dc power make no demand on the storage. The two ASSERTs come before the
        // read because they guard a null pointer and an index past the capacity; they leave only
        // this helper, and the calling test goes on.
        if (item.dc_power) {
            ASSERT_NE(s.dcpow.get(), nullptr);
            ASSERT_LT(i, s.dcpow_capacity);
            EXPECT_TRUE(same_float(s.dcpow.get()[i], full_level_of(*item.dc_power)));
        }
    }
}

// The second set's power takes the first set's noise of the same item.
void expect_second_set(const kelvane::qlm_reader& reader, const std::vector<fixture::compact_item_2>& items, float vs,
                       int pts) {
    // The noise is taken from the reader as it stands, so these checks rely on expect_first_set
    // for its value.
    const kelvane::moment_arrays& a = reader.arrays;
    for (int i = 0; i < static_cast<int>(items.size()); ++i) {
        const auto& item = items[static_cast<std::size_t>(i)];
        SCOPED_TRACE(testing::Message() << "item " << i);
        EXPECT_TRUE(same_float(a.velocity_2[i], velocity_of(item.velocity, vs)));
        EXPECT_TRUE(same_float(a.width_2[i], compact_width_of(item.width, vs)));
        EXPECT_TRUE(same_float(a.snr_2[i], static_cast<float>(item.snr)));
        EXPECT_TRUE(same_float(a.aux_2[i], aux_of(item.aux)));
        EXPECT_TRUE(same_float(a.power_2[i], power_of(static_cast<float>(item.snr), pts, a.noise[i])));
    }
}

void expect_second_set(const kelvane::qlm_reader& reader, const std::vector<fixture::full_item_2>& items, float vs,
                       int pts) {
    const kelvane::moment_arrays& a = reader.arrays;
    for (int i = 0; i < static_cast<int>(items.size()); ++i) {
        const auto& item = items[static_cast<std::size_t>(i)];
        SCOPED_TRACE(testing::Message() << "item " << i);
        EXPECT_TRUE(same_float(a.velocity_2[i], velocity_of(item.velocity, vs)));
        EXPECT_TRUE(same_float(a.width_2[i], full_width_of(item.width, vs)));
        EXPECT_TRUE(same_float(a.snr_2[i], full_snr_of(item.snr)));
        EXPECT_TRUE(same_float(a.aux_2[i], aux_of(item.aux)));
        EXPECT_TRUE(same_float(a.power_2[i], power_of(full_snr_of(item.snr), pts, a.noise[i])));
    }
}

// Zeroed is different from decoded out of zero bytes. A stored snr of 0 is a ratio of 1, so
// decoding would give a power of pts x noise, not 0; power_2 tells the two apart.
void expect_second_set_zero(const kelvane::qlm_reader& reader, int n) {
    const kelvane::moment_arrays& a = reader.arrays;
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(testing::Message() << "item " << i);
        EXPECT_TRUE(same_float(a.velocity_2[i], 0.0f));
        EXPECT_TRUE(same_float(a.width_2[i], 0.0f));
        EXPECT_TRUE(same_float(a.snr_2[i], 0.0f));
        EXPECT_TRUE(same_float(a.power_2[i], 0.0f));
        EXPECT_TRUE(same_float(a.aux_2[i], 0.0f));
    }
}

// Each test, and each parameter of a parameterized one, starts with a new reader whose arrays hold
// nothing from another test.
class MomentDecoder : public testing::Test {
protected:
    kelvane::qlm_reader reader_;
};

TEST_F(MomentDecoder, CompactFirstSetIsDecodedFieldByFieldAndEachRecordLandsOnTheNext) {
    const fixture::site_desc site = make_site(4, 1, 64);
    fixture::header_file header;
    const std::int32_t block = add_block(header, site);
    fixture::data_file data(0);
    // Stored extremes of every field, and values whose results are exact.
    const std::vector<fixture::compact_item> first = {
        {0, 0, 10, 10}, {9, 7, -128, 0}, {-32768, 255, 127, -128}, {32767, 128, 0, 127}};
    // Differs from the first record in every item, so arrays that were not refilled would fail the
    // second comparison.
    const std::vector<fixture::compact_item> second = compact_items(4, 3);
    add_record(data, site, {.type_code = 1000, .header_offset = block, .block = encode(first)});
    add_record(data, site, {.type_code = 1000, .header_offset = block, .block = encode(second)});
    open_day(reader_, write_day(header, data, false), 0);

    const float vs = scale_of(frequency, pulse_period, coherent, 1);
    ASSERT_TRUE(first_record(reader_));
    expect_first_set(reader_, first, vs, 64);
    const kelvane::moment_arrays& a = reader_.arrays;
    // Exact results: 10 dB is a factor of 10, so item 0's power is 10 x 64 x 10.
    EXPECT_TRUE(same_float(a.velocity[0], 0.0f));
    EXPECT_TRUE(same_float(a.snr[0], 10.0f));
    EXPECT_TRUE(same_float(a.noise[0], 10.0f));
    // Item 1 stores a noise of 0, and ten to the power 0 is 1.
    EXPECT_TRUE(same_float(a.noise[1], 1.0f));
    EXPECT_TRUE(same_float(a.power[0], 6400.0f));
    // Item 1's stored 9 and 7 tell the single-precision factors from double ones.
    EXPECT_FALSE(same_float(a.velocity[1], static_cast<float>(9 * static_cast<double>(vs) * 0.0001)));
    EXPECT_FALSE(same_float(a.width[1], static_cast<float>(7 * static_cast<double>(vs) * 0.01)));
    expect_second_set_zero(reader_, 4);
    expect_on(reader_, data.record_offsets[1]);

    ASSERT_TRUE(next_record(reader_));
    expect_first_set(reader_, second, vs, 64);
    // Behind the last record the reader stands at the end of the file, and from there next_record
    // reports no further record. A wrong item size would show here or at the offset checked after
    // the first record.
    expect_on(reader_, static_cast<std::int64_t>(data.bytes.size()));
    EXPECT_FALSE(next_record(reader_));
}

// The hundreds digit 2 calls for the full encoding with dc power. Three heights and two receivers
// make six items per set, and the second window adds the second set behind the first.
TEST_F(MomentDecoder, Type216ReadsTenByteItemsWithDcPowerAndAFullSecondSet) {
    // Two receivers, and a prefix word that replaces the mode's coherent
    // integrations: both divide the velocity scale.
    const fixture::site_desc site = with_second_window(make_site(3, 2, 64));
    fixture::header_file header;
    const std::int32_t block = add_block(header, site);
    fixture::data_file data(0);
    const auto first = full_items(6, 1, true);
    const auto second = full_items_2(6, 2);
    add_record(
        data, site,
        {.type_code = 216, .header_offset = block, .block = join(encode(first), encode(second)), .coherent_word = 32});
    // This record has no prefix word and no second set although its site has a second window. It
    // shows that neither the 32 nor the item layout of the record before carries over.
    add_record(data, site, {.type_code = 1000, .header_offset = block, .block = encode(compact_items(6, 4))});
    open_day(reader_, write_day(header, data, false), 0);

    ASSERT_TRUE(first_record(reader_));
    // With the prefix's 32 and two receivers the scale is 2047.8 / 32 / 2, about 32.0. The mode's
    // own 64 would give about 16.0, so a prefix word that was passed over is noticed.
    const float vs = scale_of(frequency, pulse_period, 32, 2);
    // The scale of the prefix's coherent integrations, handed out with the views.
    EXPECT_EQ(kelvane::get_qlm_record_arrays(reader_).velocity_scale, vs);
    // One dc power per item: 3 heights x 2 receivers.
    EXPECT_EQ(reader_.dcpow_capacity, 6);
    expect_first_set(reader_, first, vs, 64);
    expect_second_set(reader_, second, vs, 64);
    // The snr's single-precision hundredth: 10 x 0.01f is not 0.1f.
    EXPECT_FALSE(same_float(full_snr_of(10), static_cast<float>(10 * 0.01)));
    expect_on(reader_, data.record_offsets[1]);

    ASSERT_TRUE(next_record(reader_));
    // Back to the mode's 64 coherent integrations, so the scale is halved against the first
    // record.
    expect_first_set(reader_, compact_items(6, 4), scale_of(frequency, pulse_period, coherent, 2), 64);
    EXPECT_EQ(kelvane::get_qlm_record_arrays(reader_).velocity_scale, scale_of(frequency, pulse_period, coherent, 2));
    expect_on(reader_, static_cast<std::int64_t>(data.bytes.size()));
}

TEST_F(MomentDecoder, Type3016IsCompactWithLongFramingAndMetValuesAfterTheSets) {
    const fixture::site_desc site = with_second_window(make_site(5, 1, 32));
    fixture::header_file header;
    // The count of 3 in the header block is what tells the reader how many met values follow the
    // sets; it has to match the three floats put into each record.
    const std::int32_t block = add_block(header, site, 3);
    fixture::data_file data(0);
    const auto first = compact_items(5, 2);
    const auto second = compact_items_2(5, 6);
    std::vector<std::uint8_t> met;
    // All three values can be held exactly in a float, so they must come back with the same bits.
    for (float v : {1.5f, -273.25f, 1013.0f}) fixture::put_f32(met, v);
    add_record(data, site,
               {.type_code = 3016, .header_offset = block, .block = join(join(encode(first), encode(second)), met)});
    add_record(data, site,
               {.type_code = 3016,
                .header_offset = block,
                .block = join(join(encode(compact_items(5, 8)), encode(compact_items_2(5, 9))), met)});
    open_day(reader_, write_day(header, data, false), 0);

    const float vs = scale_of(frequency, pulse_period, coherent, 1);
    ASSERT_TRUE(first_record(reader_));
    expect_first_set(reader_, first, vs, 32);
    expect_second_set(reader_, second, vs, 32);
    // The met values are read from behind both sets, so they come out right only if each set was
    // read at its full length.
    EXPECT_TRUE(same_float(reader_.arrays.met_values[0], 1.5f));
    EXPECT_TRUE(same_float(reader_.arrays.met_values[1], -273.25f));
    EXPECT_TRUE(same_float(reader_.arrays.met_values[2], 1013.0f));
    expect_on(reader_, data.record_offsets[1]);
    ASSERT_TRUE(next_record(reader_));
    expect_first_set(reader_, compact_items(5, 8), vs, 32);
    expect_second_set(reader_, compact_items_2(5, 9), vs, 32);
    expect_on(reader_, static_cast<std::int64_t>(data.bytes.size()));
}

// Whether a record carries the second set depends on its kind, its hundreds
// digit and window 2. A record without it zeroes that set's arrays for its own
// items only; one with it is read in the encoding its digit calls for.
struct second_set_case {
    // Becomes part of the test's name.
    const char* name;
    std::int16_t type_code;
    bool window2;
    // What the record's block holds after the first set, and so both what the test writes and
    // which check it applies.
    enum { absent, compact, full } second;
};

// Gets the reader from MomentDecoder and the case from the parameter interface.
class SecondSet : public MomentDecoder, public testing::WithParamInterface<second_set_case> {};

// The record under test has two items and stands between two filler records of four. The first
// filler leaves non-zero values in all four places, so zeroing, decoding and leaving alone can be
// told apart; the last one shows that the walk is still in step.
TEST_P(SecondSet, IsReadOrZeroedForTheRecordsItems) {
    const second_set_case& c = GetParam();
    const fixture::site_desc filler_site = with_second_window(make_site(4, 1, 64));
    fixture::site_desc site = make_site(2, 1, 64);
    if (c.window2) site = with_second_window(site);
    fixture::header_file header;
    const std::int32_t filler_block = add_block(header, filler_site);
    const std::int32_t block = add_block(header, site);
    fixture::data_file data(0);
    const auto filler_first = full_items(4, 5, true);
    const auto filler_second = full_items_2(4, 6);
    add_record(
        data, filler_site,
        {.type_code = 216, .header_offset = filler_block, .block = join(encode(filler_first), encode(filler_second))});

    // The hundreds digit picks the encoding: 1116 / 100 is 11, and 11 % 10 is 1, hence full; 17
    // and 1000 both give 0, hence compact. No case here has digit 2, so the full items carry no dc
    // power.
    const int digit = (c.type_code / 100) % 10;
    std::vector<std::uint8_t> bytes = digit == 0 ? encode(compact_items(2, 7)) : encode(full_items(2, 7, false));
    if (c.second == second_set_case::compact) bytes = join(bytes, encode(compact_items_2(2, 8)));
    if (c.second == second_set_case::full) bytes = join(bytes, encode(full_items_2(2, 8)));
    add_record(data, site, {.type_code = c.type_code, .header_offset = block, .block = bytes});
    add_record(
        data, filler_site,
        {.type_code = 216, .header_offset = filler_block, .block = join(encode(filler_first), encode(filler_second))});
    open_day(reader_, write_day(header, data, false), 0);

    ASSERT_TRUE(first_record(reader_));
    // Copied before the next record is read, because that read changes the first two places of
    // these arrays.
    const std::vector<float> filled_velocity_2 = copy_of(reader_.arrays.velocity_2, 4);
    const std::vector<float> filled_aux_2 = copy_of(reader_.arrays.aux_2, 4);
    ASSERT_TRUE(next_record(reader_));
    const float vs = scale_of(frequency, pulse_period, coherent, 1);
    if (digit == 0)
        expect_first_set(reader_, compact_items(2, 7), vs, 64);
    else
        expect_first_set(reader_, full_items(2, 7, false), vs, 64);
    switch (c.second) {
        case second_set_case::absent: expect_second_set_zero(reader_, 2); break;
        case second_set_case::compact: expect_second_set(reader_, compact_items_2(2, 8), vs, 64); break;
        case second_set_case::full: expect_second_set(reader_, full_items_2(2, 8), vs, 64); break;
    }
    // Beyond this record's items the arrays keep the earlier record's values.
    for (int i = 2; i < 4; ++i) {
        EXPECT_TRUE(same_float(reader_.arrays.velocity_2[i], filled_velocity_2[static_cast<std::size_t>(i)]));
        EXPECT_TRUE(same_float(reader_.arrays.aux_2[i], filled_aux_2[static_cast<std::size_t>(i)]));
    }
    // If a second set were read where none is stored, or left out where one is, the reader would
    // not stand at the third record.
    expect_on(reader_, data.record_offsets[2]);
    ASSERT_TRUE(next_record(reader_));
    expect_second_set(reader_, filler_second, vs, 64);
}

// The second window alone is not enough: 17 and 1000 have it and carry no second set. The window
// is needed as well: 16 has the set with it and lacks it without. 17 and 117 differ only in the
// hundreds digit, and only 117 carries the set.
INSTANTIATE_TEST_SUITE_P(KindDigitAndWindow, SecondSet,
                         testing::Values(second_set_case{"type17_window2", 17, true, second_set_case::absent},
                                         second_set_case{"type116_no_window2", 116, false, second_set_case::absent},
                                         second_set_case{"type16_no_window2", 16, false, second_set_case::absent},
                                         second_set_case{"type1000_window2", 1000, true, second_set_case::absent},
                                         second_set_case{"type16_window2", 16, true, second_set_case::compact},
                                         second_set_case{"type117_window2", 117, true, second_set_case::full},
                                         second_set_case{"type1116_window2", 1116, true, second_set_case::full}),
                         reader_test::case_name());

// nhts or nrx 0: nothing of the moment sets is read or stored (the second
// set is not zeroed either); the met values and the trailer still are.
struct empty_case {
    const char* name;
    std::int16_t nhts;
    std::int16_t nrx;
};

// Runs the same three-record walk for each way a site can come to no items.
class EmptyRecord : public MomentDecoder, public testing::WithParamInterface<empty_case> {};

// The empty record stands between two full ones. The first fills the arrays, the empty one must
// leave them alone and replace only the met values, and the third shows that the reader found the
// right place again.
TEST_P(EmptyRecord, ReadsOnlyItsMetValuesAndLandsOnTheNextRecord) {
    const fixture::site_desc full_site = with_second_window(make_site(3, 1, 16));
    const fixture::site_desc empty_site = with_second_window(make_site(GetParam().nhts, GetParam().nrx, 16));
    fixture::header_file header;
    const std::int32_t full_block = add_block(header, full_site, 2);
    const std::int32_t empty_block = add_block(header, empty_site, 2);
    fixture::data_file data(0);
    std::vector<std::uint8_t> met_a, met_b;
    fixture::put_f32(met_a, 11.0f);
    fixture::put_f32(met_a, 12.0f);
    fixture::put_f32(met_b, 21.0f);
    fixture::put_f32(met_b, 22.0f);
    const auto first = compact_items(3, 1);
    const auto second = compact_items_2(3, 2);
    add_record(
        data, full_site,
        {.type_code = 3016, .header_offset = full_block, .block = join(join(encode(first), encode(second)), met_a)});
    // The block is nothing but the two met values. Reading even one item would use up their bytes.
    add_record(data, empty_site, {.type_code = 3016, .header_offset = empty_block, .block = met_b});
    add_record(data, full_site,
               {.type_code = 3016,
                .header_offset = full_block,
                .block = join(join(encode(compact_items(3, 5)), encode(second)), met_a)});
    open_day(reader_, write_day(header, data, false), 0);

    const float vs = scale_of(frequency, pulse_period, coherent, 1);
    ASSERT_TRUE(first_record(reader_));
    ASSERT_TRUE(next_record(reader_));
    // These checks run after the empty record and still expect the items of the first one, with
    // the scale of the first one's site.
    expect_first_set(reader_, first, vs, 16);
    expect_second_set(reader_, second, vs, 16);
    EXPECT_TRUE(same_float(reader_.arrays.met_values[0], 21.0f));
    EXPECT_TRUE(same_float(reader_.arrays.met_values[1], 22.0f));
    expect_on(reader_, data.record_offsets[2]);
    ASSERT_TRUE(next_record(reader_));
    expect_first_set(reader_, compact_items(3, 5), vs, 16);
    EXPECT_TRUE(same_float(reader_.arrays.met_values[0], 11.0f));
}

// Zero and negative products of heights and receivers count as no items. A negative nrx is not
// among the cases because the header corrections turn it into 1; only a stored 0 stays 0.
INSTANTIATE_TEST_SUITE_P(NoItems, EmptyRecord,
                         testing::Values(empty_case{"no_heights", 0, 1}, empty_case{"no_receivers", 5, 0},
                                         empty_case{"negative_heights", -3, 1}),
                         reader_test::case_name());

// A data file that ends inside the last field of a first-set item: one
// report, the items before it decoded, the failing item made of the bytes
// that were there (the missing ones as 0), the items after it untouched, and
// the second set read on from the end of the file (all zeros).
TEST_F(MomentDecoder, ShortReadAtCompactNoiseReportsOnceAndGoesOnWithTheSecondSet) {
    const fixture::site_desc site = with_second_window(make_site(4, 1, 64));
    fixture::header_file header;
    const std::int32_t block = add_block(header, site);
    fixture::data_file data(0);
    const auto earlier = compact_items(4, 1);
    add_record(
        data, site,
        {.type_code = 16, .header_offset = block, .block = join(encode(earlier), encode(compact_items_2(4, 2)))});
    // Another seed than the earlier record, so an item left over from that record can be told from
    // a newly decoded one.
    const auto cut = compact_items(4, 5);
    std::vector<std::uint8_t> bytes = encode(cut);
    bytes.resize(2 * 5 + 4);  // items 0 and 1, then item 2 without its noise byte
    // Without its trailer the record ends with the cut bytes, and so does the file. The reader
    // then meets the end inside item 2 instead of taking trailer bytes for items.
    add_record(data, site, {.type_code = 16, .header_offset = block, .block = bytes, .cut_trailer = true});
    open_day(reader_, write_day(header, data, false), 0);

    ASSERT_TRUE(first_record(reader_));
    testing::internal::CaptureStderr();
    ASSERT_TRUE(next_record(reader_));
    // The whole captured text is compared, so a second report from the second set would fail the
    // test.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "\aRead error 0\n");

    const float vs = scale_of(frequency, pulse_period, coherent, 1);
    expect_first_set(reader_, {cut[0], cut[1]}, vs, 64);
    fixture::compact_item partial = cut[2];
    // The absent noise byte counts as 0, which decodes to 1. The item's snr of -1 dB then gives a
    // power of about 0.794 x 64 x 1, or 50.8.
    partial.noise = 0;
    expect_first_set(reader_, {partial}, vs, 64, 2);
    // Item 3 was not reached, so it still holds the earlier record's values.
    expect_first_set(reader_, {earlier[3]}, vs, 64, 3);
    const kelvane::moment_arrays& a = reader_.arrays;
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(testing::Message() << "item " << i);
        EXPECT_TRUE(same_float(a.velocity_2[i], 0.0f));
        EXPECT_TRUE(same_float(a.width_2[i], 0.0f));
        EXPECT_TRUE(same_float(a.snr_2[i], 0.0f));
        EXPECT_TRUE(same_float(a.aux_2[i], 0.0f));
        // The second set was decoded from zero bytes, not zeroed: an snr of 0 dB is a ratio of 1,
        // so the power is 64 times the noise of the same item. For item 2, whose noise is 1, that
        // is 64.
        EXPECT_TRUE(same_float(a.power_2[i], power_of(0.0f, 64, a.noise[i])));
    }
    expect_on(reader_, static_cast<std::int64_t>(data.bytes.size()));
    EXPECT_FALSE(next_record(reader_));
}

// Type 1200 has the dc power as the last two bytes of each item, so this cut falls inside a field
// where the other test loses a whole one.
TEST_F(MomentDecoder, ShortReadInsideDcPowerEndsTheFirstSetAtThatItem) {
    const fixture::site_desc site = make_site(3, 1, 64);
    fixture::header_file header;
    const std::int32_t block = add_block(header, site);
    fixture::data_file data(0);
    const auto earlier = full_items(3, 1, true);
    add_record(data, site, {.type_code = 1200, .header_offset = block, .block = encode(earlier)});
    auto cut = full_items(3, 4, true);
    // Both bytes differ from zero and from each other, so the value shows which of them arrived.
    cut[1].dc_power = 0x0123;
    std::vector<std::uint8_t> bytes = encode(cut);
    bytes.resize(10 + 9);  // item 0, then item 1 with the low byte of its dc power only
    add_record(data, site, {.type_code = 1200, .header_offset = block, .block = bytes, .cut_trailer = true});
    open_day(reader_, write_day(header, data, false), 0);

    ASSERT_TRUE(first_record(reader_));
    testing::internal::CaptureStderr();
    ASSERT_TRUE(next_record(reader_));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "\aRead error 0\n");

    const float vs = scale_of(frequency, pulse_period, coherent, 1);
    fixture::full_item partial = cut[1];
    // The low byte comes first in the file, and the absent high byte counts as 0. The stored value
    // is then 0x23, or 35, which decodes to about 1.08.
    partial.dc_power = 0x23;
    expect_first_set(reader_, {cut[0], partial}, vs, 64);
    fixture::full_item untouched = earlier[2];
    // Item 2 keeps the earlier velocity, width, snr, noise and power, but not the earlier dc
    // power. Clearing it here makes expect_first_set pass over that field, which is checked on its
    // own below.
    untouched.dc_power.reset();
    expect_first_set(reader_, {untouched}, vs, 64, 2);
    // The dc power storage is the record's own: what the file did not supply is 0.
    ASSERT_EQ(reader_.dcpow_capacity, 3);
    // A plain 0, not the 1 that a stored 0 would decode to: this place was never decoded.
    EXPECT_TRUE(same_float(reader_.dcpow.get()[2], 0.0f));
    // The site has no second window, and the second set is zeroed for all three items even though
    // the first set ended early.
    expect_second_set_zero(reader_, 3);
    expect_on(reader_, static_cast<std::int64_t>(data.bytes.size()));
}

// Dividing by a frequency of 0 gives an infinite scale, which must not stop the reader. Only
// velocity and width depend on the scale; snr and noise decode as usual.
TEST_F(MomentDecoder, RadarFrequencyZeroGivesANonFiniteScaleAndTheWalkGoesOn) {
    fixture::site_desc site = make_site(3, 1, 64);
    site.radar_frequency = 0;
    fixture::header_file header;
    const std::int32_t block = add_block(header, site);
    fixture::data_file data(0);
    // Stored velocities of zero, above zero and below zero reach the three possible results: 0
    // times infinity is NaN, 100 times it is plus infinity, and -100 times it is minus infinity.
    const std::vector<fixture::compact_item> items = {{0, 0, 3, 10}, {100, 5, -3, 0}, {-100, 9, 0, -10}};
    add_record(data, site, {.type_code = 1000, .header_offset = block, .block = encode(items)});
    add_record(data, site, {.type_code = 1000, .header_offset = block, .block = encode(items)});
    open_day(reader_, write_day(header, data, false), 0);

    for (int record = 0; record < 2; ++record) {
        SCOPED_TRACE(testing::Message() << "record " << record);
        ASSERT_TRUE(record == 0 ? first_record(reader_) : next_record(reader_));
        const kelvane::moment_arrays& a = reader_.arrays;
        for (int i = 0; i < 3; ++i) {
            // isfinite is false for NaN as well as for both infinities, so one check serves all
            // three items.
            EXPECT_FALSE(std::isfinite(a.velocity[i]));
            EXPECT_TRUE(same_float(a.snr[i], static_cast<float>(items[static_cast<std::size_t>(i)].snr)));
            EXPECT_TRUE(same_float(a.noise[i], compact_noise_of(items[static_cast<std::size_t>(i)].noise)));
        }
        EXPECT_TRUE(std::isinf(a.velocity[1]) && a.velocity[1] > 0);
        EXPECT_TRUE(std::isinf(a.width[1]));
        expect_on(reader_, record == 0 ? data.record_offsets[1] : static_cast<std::int64_t>(data.bytes.size()));
    }
    EXPECT_FALSE(next_record(reader_));
}

// 300 items: the moment arrays take the first 256, the rest of each set is
// passed over so the met values behind the sets are read at their place, and
// the report is given once for the run.
struct overflow_case {
    // Becomes part of the test's name.
    const char* name;
    std::int16_t type_code;
};

// One parameter per encoding, since the length of what has to be passed over differs between them.
class ItemOverflow : public MomentDecoder, public testing::WithParamInterface<overflow_case> {};

TEST_P(ItemOverflow, DecodesTheFirst256ItemsAndReportsOnce) {
    const bool full = GetParam().type_code == 3216;
    // 300 heights and one receiver make 300 items per set, 44 more than the arrays take.
    const fixture::site_desc site = with_second_window(make_site(300, 1, 8));
    fixture::header_file header;
    const std::int32_t block = add_block(header, site, 2);
    fixture::data_file data(0);
    std::vector<std::uint8_t> met;
    fixture::put_f32(met, 4.25f);
    fixture::put_f32(met, -8.5f);
    for (int r = 0; r < 2; ++r) {
        // The seed changes with the record, so the second record's items differ from the first's.
        // In the compact first set the 44 surplus items are 220 bytes that have to be passed over,
        // in the full one 440.
        const std::vector<std::uint8_t> sets =
            full ? join(encode(full_items(300, r, true)), encode(full_items_2(300, r + 1)))
                 : join(encode(compact_items(300, r)), encode(compact_items_2(300, r + 1)));
        add_record(data, site, {.type_code = GetParam().type_code, .header_offset = block, .block = join(sets, met)});
    }
    open_day(reader_, write_day(header, data, false), 0);

    const float vs = scale_of(frequency, pulse_period, coherent, 1);
    // One capture spans both records, because the report is expected once for the two together.
    testing::internal::CaptureStderr();
    for (int r = 0; r < 2; ++r) {
        SCOPED_TRACE(testing::Message() << "record " << r);
        ASSERT_TRUE(r == 0 ? first_record(reader_) : next_record(reader_));
        if (full) {
            auto first = full_items(300, r, true);
            // Cutting the list leaves exactly the items the reader should hold, since an item does
            // not depend on the length of its list.
            first.resize(256);
            expect_first_set(reader_, first, vs, 8);
            // The dc power storage is sized by the items decoded, not by the 300 in the record.
            EXPECT_EQ(reader_.dcpow_capacity, 256);
            auto second = full_items_2(300, r + 1);
            second.resize(256);
            expect_second_set(reader_, second, vs, 8);
        } else {
            auto first = compact_items(300, r);
            first.resize(256);
            expect_first_set(reader_, first, vs, 8);
            auto second = compact_items_2(300, r + 1);
            second.resize(256);
            expect_second_set(reader_, second, vs, 8);
        }
        // The met values stand behind all 300 items of both sets, so they would be read from
        // inside a set if the surplus were not passed over.
        EXPECT_TRUE(same_float(reader_.arrays.met_values[0], 4.25f));
        EXPECT_TRUE(same_float(reader_.arrays.met_values[1], -8.5f));
        expect_on(reader_, r == 0 ? data.record_offsets[1] : static_cast<std::int64_t>(data.bytes.size()));
    }
    const std::string messages = testing::internal::GetCapturedStderr();
    // Offset 0 is the first record. The second one overflows in the same way and adds nothing to
    // the text.
    EXPECT_EQ(messages, "\aRecord at offset 0 needs 300 items; only the first 256 are decoded\n");
}

// The hundreds digit makes 3016 compact and 3216 full with dc power; both carry a second set and
// met values.
INSTANTIATE_TEST_SUITE_P(CompactAndFull, ItemOverflow,
                         testing::Values(overflow_case{"type3016", 3016}, overflow_case{"type3216", 3216}),
                         reader_test::case_name());

}  // namespace

// Met values, spectra and raw blocks, run through the real reader: the values
// are 4-byte patterns copied unchanged, so every check compares bits.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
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

// Compares floats as integers: two NaNs with the same payload come out equal, and minus zero
// differs from zero, neither of which holds for ==.
std::uint32_t bits(float f) { return std::bit_cast<std::uint32_t>(f); }

fixture::mode_desc make_mode(std::int16_t nhts, std::int16_t pts) {
    return fixture::mode_desc{
        .pulse_period_ns = 40000, .nhts = nhts, .coherent_integrations = 64, .mode_count = 1, .pts = pts};
}

// Starts are points counted from 1, as the site's header carries them. With both counts left at 0
// the tests expect window 1 to become the mode's whole spectrum, which effective() works out.
struct windows {
    std::int16_t window1_start = 1;
    std::int16_t window1_points = 0;
    std::int16_t window2_start = 1;
    std::int16_t window2_points = 0;  // 0: window 1 is the whole spectrum
};

// Builds a site with a single mode. The windows go into it unchanged, so a test can pass counts or
// starts that do not fit pts and see what the reader makes of them.
fixture::site_desc make_site(std::int16_t nhts, std::int16_t pts, windows w = {}) {
    fixture::site_desc site = reader_test::vertical_site({make_mode(nhts, pts)});
    site.nrx = 1;
    site.window1_start = w.window1_start;
    site.window1_points = w.window1_points;
    site.window2_start = w.window2_start;
    site.window2_points = w.window2_points;
    return site;
}

// The returned offset is what a record must carry as header_offset to be read with this site.
// met_count goes into the block as given, even when negative or above what the reader's array
// holds.
std::int32_t add_block(fixture::header_file& header, const fixture::site_desc& site, std::int16_t met_count = 0) {
    return reader_test::add_site_block(header, site, met_count, 3);
}

// Shared by all tests of the process and never reset, so records added one after another get
// successive seconds, wrapping after 60: the 61st record is at second 0 again. The checks here do
// not look at record times.
int record_count = 0;

// The block must already be in file order: the moment set, then the met values, the spectra and
// the raw values, each only if the type code and flags call for it. The site has to be the one
// behind header_offset, or the record and its header block would disagree.
std::int32_t add_record(fixture::data_file& file, const fixture::site_desc& site, std::int16_t type_code,
                        std::int16_t flags, std::int32_t header_offset, const std::vector<std::uint8_t>& block) {
    return reader_test::add_fitting_record(
        file, site, {.type_code = type_code, .flags = flags, .header_offset = header_offset, .block = block},
        fixture::utc_seconds(2003, 5, 3, 13, 0, record_count++ % 60));
}

// The flag picks only the file's extension. A caller that passes true opens the day with 1, one
// that passes false opens it with 0, and the two must go together.
std::string write_day(const fixture::header_file& header, const fixture::data_file& data, bool spectra) {
    const std::string dir = fixture::make_scratch_dir("extra-blocks");
    return reader_test::write_file_pair(dir, spectra ? "03123a.spc" : "03123a.mom", header, data.bytes);
}

// A compact first set; its values are the moment decoder's business.
std::vector<std::uint8_t> compact_set(int count) {
    std::vector<std::uint8_t> out;
    for (int i = 0; i < count; ++i)
        fixture::put_item(out, fixture::compact_item{static_cast<std::int16_t>(i), 1, 2, 3});
    return out;
}

// Point p (from 1) of item i's spectrum in record r: a value that names all three.
float spectrum_value(int r, int i, int p) { return static_cast<float>(r * 1000000 + i * 4096 + p); }
float raw_value(int r, int i, int k) { return -static_cast<float>(r * 1000000 + i * 8192 + k) - 0.5f; }

// Full storage: the file holds all pts points of each item in order, whatever the windows are, so
// picking out the window points is left to the reader.
std::vector<std::uint8_t> full_spectra(int r, int count, int pts) {
    std::vector<std::uint8_t> out;
    for (int i = 0; i < count; ++i)
        for (int p = 1; p <= pts; ++p) fixture::put_f32(out, spectrum_value(r, i, p));
    return out;
}

// Window storage: window 1 then window 2, with the values of the points they hold.
std::vector<std::uint8_t> window_spectra(int r, int count, const windows& w) {
    std::vector<std::uint8_t> out;
    for (int i = 0; i < count; ++i) {
        // With windows {1, 5, 61, 4} each item gets points 1 to 5, then 61 to 64: nine values, 36
        // bytes. The starts only choose which values are written; the file itself does not hold
        // them.
        for (int k = 0; k < w.window1_points; ++k) fixture::put_f32(out, spectrum_value(r, i, w.window1_start + k));
        for (int k = 0; k < w.window2_points; ++k) fixture::put_f32(out, spectrum_value(r, i, w.window2_start + k));
    }
    return out;
}

// Two values for each point, and the spectral windows play no part: 8 points make 16 values, 64
// bytes, per item.
std::vector<std::uint8_t> raw_block(int r, int count, int pts) {
    std::vector<std::uint8_t> out;
    for (int i = 0; i < count; ++i)
        for (int k = 0; k < 2 * pts; ++k) fixture::put_f32(out, raw_value(r, i, k));
    return out;
}

// Each slot holds window 2 first, then window 1.
void expect_slots(const kelvane::qlm_reader& reader, int r, int items, const windows& w) {
    const float* spec = reader.spec.get();
    // A failed ASSERT returns from this helper only, so the loops never read through a null array,
    // but the calling test goes on.
    ASSERT_NE(spec, nullptr);
    // Items are packed by the width of their windows, not by pts, so item i starts at i * slot.
    const int slot = w.window1_points + w.window2_points;
    for (int i = 0; i < items; ++i) {
        for (int j = 0; j < slot; ++j) {
            // For windows {1, 5, 61, 4}, places 0 to 3 give points 61 to 64, and place 4 gives 1 +
            // (4 - 4) = 1, up to place 8 with point 5.
            const int point = j < w.window2_points ? w.window2_start + j : w.window1_start + (j - w.window2_points);
            ASSERT_EQ(bits(spec[i * slot + j]), bits(spectrum_value(r, i, point))) << "item " << i << " slot " << j;
        }
    }
}

// Takes a range of items so that a large block can be checked at its first and last stored items
// alone.
void expect_raw(const kelvane::qlm_reader& reader, int r, int first_item, int items, int pts) {
    const float* raw = reader.raw.get();
    ASSERT_NE(raw, nullptr);
    for (int i = first_item; i < first_item + items; ++i)
        for (int k = 0; k < 2 * pts; ++k)
            ASSERT_EQ(bits(raw[i * 2 * pts + k]), bits(raw_value(r, i, k))) << "item " << i << " value " << k;
}

// Covers values from up to but not including to, counted in floats rather than items. It also
// fails when the array does not exist, so a caller that allows for that must test for it first.
void expect_spec_zero(const kelvane::qlm_reader& reader, int from, int to) {
    const float* spec = reader.spec.get();
    ASSERT_NE(spec, nullptr);
    for (int k = from; k < to; ++k) ASSERT_EQ(bits(spec[k]), 0u) << "value " << k;
}

int occurrences(const std::string& text, const std::string& word) {
    int n = 0;
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
    return n;
}

// GoogleTest builds a new fixture object for each test and each parameter, so the reader's arrays
// and its once-per-file reports start afresh every time.
class ExtraBlocks : public testing::Test {
protected:
    kelvane::qlm_reader reader_;
};

// Three records share one header block with a met count of 5: types 3000 and 3016 carry the
// values, type 1000 between them does not.
TEST_F(ExtraBlocks, MetValuesAreCopiedBitForBitOnlyFromType3000AndUp) {
    const fixture::site_desc site = make_site(2, 8);
    fixture::header_file header;
    const std::int32_t block = add_block(header, site, 5);
    fixture::data_file data(0);
    // A quiet NaN with a payload, minus infinity, a denormal, minus zero, one.
    const std::vector<std::uint32_t> first = {0x7fc00001u, 0xff800000u, 0x00000001u, 0x80000000u, 0x3f800000u};
    const std::vector<std::uint32_t> second = {0x40490fdbu, 0xc2c80000u, 0x7f7fffffu, 0x00800000u, 0x12345678u};
    std::vector<std::uint8_t> met_first, met_second;
    // Written as integers so that the patterns reach the file without passing through a float,
    // which might change a NaN's payload.
    for (std::uint32_t v : first) fixture::put_i32(met_first, static_cast<std::int32_t>(v));
    for (std::uint32_t v : second) fixture::put_i32(met_second, static_cast<std::int32_t>(v));
    add_record(data, site, 3000, 0, block, join(compact_set(2), met_first));
    // Below 3000 the record carries no met values, whatever the block's count.
    add_record(data, site, 1000, 0, block, compact_set(2));
    add_record(data, site, 3016, 0, block, join(compact_set(2), met_second));
    open_day(reader_, write_day(header, data, false), 0);

    const float* met = nullptr;
    ASSERT_TRUE(first_record(reader_));
    // Taken once and used for all three records: the reader fills the same array again for each
    // one.
    met = reader_.arrays.met_values;
    for (std::size_t k = 0; k < first.size(); ++k) EXPECT_EQ(bits(met[k]), first[k]) << k;
    // The second record's offset is where the first one ends, so the reader must have consumed the
    // five met values and nothing more.
    expect_on(reader_, data.record_offsets[1]);
    ASSERT_TRUE(next_record(reader_));
    // The type 1000 record does not clear the array: the first record's values are still in it.
    for (std::size_t k = 0; k < first.size(); ++k) EXPECT_EQ(bits(met[k]), first[k]) << k;
    expect_on(reader_, data.record_offsets[2]);
    ASSERT_TRUE(next_record(reader_));
    for (std::size_t k = 0; k < second.size(); ++k) EXPECT_EQ(bits(met[k]), second[k]) << k;
    expect_on(reader_, static_cast<std::int64_t>(data.bytes.size()));
    // A moments file without spectra or raw flags never needs those arrays.
    EXPECT_EQ(reader_.spec.get(), nullptr);
    EXPECT_EQ(reader_.raw.get(), nullptr);
}

struct spectra_case {
    const char* name;
    std::int16_t pts;
    windows w;
};

// The slot's windows once the reader has made window 1 the whole spectrum
// when window 2 is not in use.
windows effective(const spectra_case& c) {
    // The limit is 1, not 0: a second window of a single point also counts as not in use. Then
    // window 1 covers points 1 to pts whatever its own start and count say, so 16 points with
    // default windows give {1, 16, 1, 0}.
    if (c.w.window2_points > 1) return c.w;
    return windows{1, c.pts, 1, 0};
}

class FullStorage : public ExtraBlocks, public testing::WithParamInterface<spectra_case> {};

// Two records with different values follow each other, so the second check fails if the slots
// still hold the first record's spectra.
TEST_P(FullStorage, CopiesWindowTwoThenWindowOneOfEachSpectrum) {
    const spectra_case& c = GetParam();
    const fixture::site_desc site = make_site(3, c.pts, c.w);
    fixture::header_file header;
    const std::int32_t block = add_block(header, site);
    fixture::data_file data(1);
    // The flags are 0: in a day opened with 1 the spectra are read without the flag bit that
    // announces them in a moments file.
    add_record(data, site, 1000, 0, block, join(compact_set(3), full_spectra(0, 3, c.pts)));
    add_record(data, site, 1000, 0, block, join(compact_set(3), full_spectra(1, 3, c.pts)));
    open_day(reader_, write_day(header, data, true), 1);

    const windows w = effective(c);
    const int slot = w.window1_points + w.window2_points;
    ASSERT_TRUE(first_record(reader_));
    expect_slots(reader_, 0, 3, w);
    // Nothing may be written behind the last item. With nine-value slots the three items fill
    // values 0 to 26, and 27 to 90 must still be zero.
    expect_spec_zero(reader_, 3 * slot, 3 * slot + 64);
    expect_on(reader_, data.record_offsets[1]);
    ASSERT_TRUE(next_record(reader_));
    expect_slots(reader_, 1, 3, w);
    expect_on(reader_, static_cast<std::int64_t>(data.bytes.size()));
}

// The slot order follows the window numbers, not the points: window2_before_window1 stores points
// 3 to 6, then 10 to 15. In windows_to_both_ends the slot is as wide as the spectrum, 40 values,
// but with its halves swapped: 21 to 40, then 1 to 20.
INSTANTIATE_TEST_SUITE_P(Windows, FullStorage,
                         testing::Values(spectra_case{"worked_example", 64, {1, 5, 61, 4}},
                                         spectra_case{"one_window", 16, {}},
                                         spectra_case{"window2_before_window1", 32, {10, 6, 3, 4}},
                                         spectra_case{"window1_inside_window2_after", 32, {5, 3, 20, 10}},
                                         spectra_case{"windows_to_both_ends", 40, {1, 20, 21, 20}}),
                         reader_test::case_name());

// The expected points are written out by hand instead of going through expect_slots, so an error
// shared by that helper's arithmetic and the reader would still show here.
TEST_F(ExtraBlocks, WorkedExampleSlotHoldsPoints61To64ThenPoints1To5) {
    const windows w{1, 5, 61, 4};
    const fixture::site_desc site = make_site(2, 64, w);
    fixture::header_file header;
    const std::int32_t block = add_block(header, site);
    fixture::data_file data(1);
    add_record(data, site, 1000, 0, block, join(compact_set(2), full_spectra(0, 2, 64)));
    open_day(reader_, write_day(header, data, true), 1);

    ASSERT_TRUE(first_record(reader_));
    const int points[9] = {61, 62, 63, 64, 1, 2, 3, 4, 5};
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 9; ++j)
            EXPECT_EQ(bits(reader_.spec.get()[9 * i + j]), bits(spectrum_value(0, i, points[j])));
}

// Window storage keeps window 1 then window 2 in the file; its starts play no
// part in reading (the file holds the windows only), so a start below 1 is
// read like any other.
struct window_storage_case {
    const char* name;
    std::int16_t type_code;
    std::int16_t flags;
    std::int16_t pts;
    windows w;
};

class WindowStorage : public ExtraBlocks, public testing::WithParamInterface<window_storage_case> {};

// The file order and the stored order are opposite here, so copying the block straight into the
// array would fail whenever both windows are in use.
TEST_P(WindowStorage, ReadsWindowOneThenTwoAndStoresWindowTwoFirst) {
    const window_storage_case& c = GetParam();
    const fixture::site_desc site = make_site(4, c.pts, c.w);
    fixture::header_file header;
    const std::int32_t block = add_block(header, site);
    fixture::data_file data(1);
    // The block must be written with the windows the reader will end up using: with default
    // windows and 16 points the file holds 16 values per item, not none.
    const windows w = effective({c.name, c.pts, c.w});
    add_record(data, site, c.type_code, c.flags, block, join(compact_set(4), window_spectra(0, 4, w)));
    add_record(data, site, c.type_code, c.flags, block, join(compact_set(4), window_spectra(1, 4, w)));
    open_day(reader_, write_day(header, data, true), 1);

    ASSERT_TRUE(first_record(reader_));
    expect_slots(reader_, 0, 4, w);
    expect_on(reader_, data.record_offsets[1]);
    ASSERT_TRUE(next_record(reader_));
    expect_slots(reader_, 1, 4, w);
    const int slot = w.window1_points + w.window2_points;
    expect_spec_zero(reader_, 4 * slot, 4 * slot + 64);
    expect_on(reader_, static_cast<std::int64_t>(data.bytes.size()));
}

// The last case has window 1 start at 0, which is accepted because nothing is picked out of a full
// spectrum; WindowsOutside shows a start of 0 refused for full storage. In type3017_two_windows a
// slot holds points 1 to 12, then 40 to 69, 42 values in all.
INSTANTIATE_TEST_SUITE_P(Windows, WindowStorage,
                         testing::Values(window_storage_case{"type17_two_windows", 17, 0, 64, {1, 5, 61, 4}},
                                         window_storage_case{"type17_one_window", 17, 0, 16, {}},
                                         window_storage_case{"type3017_two_windows", 3017, 1, 128, {40, 30, 1, 12}},
                                         window_storage_case{"type17_start_below_one", 17, 0, 64, {0, 5, 61, 4}}),
                         reader_test::case_name());

struct raw_case {
    const char* name;
    // Bit 1 announces a spectra block, bit 4 a raw block, so 5 means both, the spectra first.
    std::int16_t flags;
};

class RawBlock : public ExtraBlocks, public testing::WithParamInterface<raw_case> {};

// The raw block must be found at its place both directly behind the moment set and behind a
// spectra block of which only the windows are kept.
TEST_P(RawBlock, HoldsTwicePtsValuesPerItemAfterTheSpectra) {
    const bool spectra = (GetParam().flags & 1) != 0;
    // Of the 8 points a slot keeps 6 and 7, then 2 to 4: five values per item, while the raw block
    // still holds 16 per item.
    const windows w{2, 3, 6, 2};
    const fixture::site_desc site = make_site(2, 8, w);
    fixture::header_file header;
    const std::int32_t block = add_block(header, site);
    fixture::data_file data(0);
    std::vector<std::uint8_t> bytes = compact_set(2);
    if (spectra) bytes = join(bytes, full_spectra(0, 2, 8));
    add_record(data, site, 3000, GetParam().flags, block, join(bytes, raw_block(0, 2, 8)));
    // Same type but no flags, and no bytes beyond the moment set: a reader that still looked for
    // raw values would run past the end of the file.
    add_record(data, site, 3000, 0, block, compact_set(2));
    open_day(reader_, write_day(header, data, false), 0);

    ASSERT_TRUE(first_record(reader_));
    expect_raw(reader_, 0, 0, 2, 8);
    if (spectra) expect_slots(reader_, 0, 2, w);
    expect_on(reader_, data.record_offsets[1]);
    // A record without the flag leaves the raw array as it was.
    ASSERT_TRUE(next_record(reader_));
    expect_raw(reader_, 0, 0, 2, 8);
    expect_on(reader_, static_cast<std::int64_t>(data.bytes.size()));
}

INSTANTIATE_TEST_SUITE_P(Flags, RawBlock, testing::Values(raw_case{"raw_only", 4}, raw_case{"spectra_and_raw", 5}),
                         reader_test::case_name());

// nhts 0, or a negative nhts from a damaged block: no spectra or raw values.
class ItemlessRecord : public ExtraBlocks, public testing::WithParamInterface<std::int16_t> {};

// The itemless record stands between two full ones, so both what it leaves in the arrays and where
// it leaves the reader can be checked.
TEST_P(ItemlessRecord, ReadsOnlyItsMetValues) {
    const windows w{1, 4, 5, 4};
    const fixture::site_desc site = make_site(2, 8, w);
    const fixture::site_desc empty = make_site(GetParam(), 8, w);
    fixture::header_file header;
    const std::int32_t block = add_block(header, site, 1);
    const std::int32_t empty_block = add_block(header, empty, 1);
    fixture::data_file data(0);
    std::vector<std::uint8_t> met_a, met_b;
    fixture::put_f32(met_a, 1.25f);
    fixture::put_f32(met_b, 2.5f);
    const auto full_record = join(join(join(compact_set(2), met_a), full_spectra(0, 2, 8)), raw_block(0, 2, 8));
    add_record(data, site, 3000, 5, block, full_record);
    // Flags 5 announce spectra and raw values, yet the block is just one met value, 4 bytes. Sizes
    // worked out from a height count of -3 must come to nothing, not move the reader backwards.
    add_record(data, empty, 3000, 5, empty_block, met_b);
    add_record(data, site, 3000, 5, block, full_record);
    open_day(reader_, write_day(header, data, false), 0);

    ASSERT_TRUE(first_record(reader_));
    ASSERT_TRUE(next_record(reader_));
    EXPECT_EQ(bits(reader_.arrays.met_values[0]), bits(2.5f));
    // These are still the first record's spectra and raw values: the itemless record neither
    // overwrites nor clears them.
    expect_slots(reader_, 0, 2, w);
    expect_raw(reader_, 0, 0, 2, 8);
    expect_on(reader_, data.record_offsets[2]);
    ASSERT_TRUE(next_record(reader_));
    // The met value changes back from 2.5 to 1.25, which shows that the third record was really
    // decoded and not just left over.
    EXPECT_EQ(bits(reader_.arrays.met_values[0]), bits(1.25f));
    expect_on(reader_, static_cast<std::int64_t>(data.bytes.size()));
}

INSTANTIATE_TEST_SUITE_P(ZeroAndNegativeHeights, ItemlessRecord, testing::Values(0, -3));

// A failed header block read can leave a met count the 210-value array cannot
// take. The record still decodes: at most 210 values are read, the rest are
// passed over, and the spectra behind them are read at their place.
struct met_count_case {
    const char* name;
    std::int16_t met_count;
    int read;
};

class MetCountOutOfRange : public ExtraBlocks, public testing::WithParamInterface<met_count_case> {};

// Both records are checked, since a met block passed over by the wrong length would show in the
// spectra behind it or in the next record's place.
TEST_P(MetCountOutOfRange, ReadsWhatFitsAndKeepsTheFollowingBlocksInPlace) {
    const met_count_case& c = GetParam();
    // The header read error report would wait for the operator's key.
    reader_.reports.header_error_reported = true;
    const fixture::site_desc site = make_site(2, 8);
    fixture::header_file header;
    const std::int32_t block = add_block(header, site, c.met_count);
    fixture::data_file data(0);
    std::vector<std::uint8_t> met;
    // The file holds as many values as the count says, and none for a negative one. With 211 the
    // reader stores 210 and passes over one; with 400 it passes over 190, or 760 bytes.
    for (int k = 0; k < std::max<int>(c.met_count, 0); ++k) fixture::put_f32(met, static_cast<float>(k) + 0.75f);
    for (int r = 0; r < 2; ++r)
        add_record(data, site, 3000, 1, block, join(join(compact_set(2), met), full_spectra(r, 2, 8)));
    open_day(reader_, write_day(header, data, false), 0);

    // The capture starts after the day is opened, so only messages given while reading records are
    // counted.
    testing::internal::CaptureStderr();
    ASSERT_TRUE(first_record(reader_));
    // The reader keeps the count as the header block gave it; the limit of 210 applies to what is
    // read, not to this field.
    ASSERT_EQ(reader_.met_count, c.met_count);
    for (int k = 0; k < c.read; ++k)
        ASSERT_EQ(bits(reader_.arrays.met_values[k]), bits(static_cast<float>(k) + 0.75f)) << k;
    expect_slots(reader_, 0, 2, windows{1, 8, 1, 0});
    expect_on(reader_, data.record_offsets[1]);
    ASSERT_TRUE(next_record(reader_));
    expect_slots(reader_, 1, 2, windows{1, 8, 1, 0});
    expect_on(reader_, static_cast<std::int64_t>(data.bytes.size()));
    const std::string messages = testing::internal::GetCapturedStderr();
    // Two records have the same bad count, but the report comes once for the file.
    EXPECT_EQ(occurrences(messages, "Record at offset"), 1) << messages;
    EXPECT_EQ(occurrences(messages, c.met_count < 0 ? "no met values are read" : "only the first 210 are read"), 1)
        << messages;
}

INSTANTIATE_TEST_SUITE_P(AfterFailedHeaderRead, MetCountOutOfRange,
                         testing::Values(met_count_case{"above_210", 211, 210}, met_count_case{"far_above", 400, 210},
                                         met_count_case{"negative", -4, 0}),
                         reader_test::case_name());

// Spectra that the 131072-value array cannot hold: the items that fit are
// read, the rest of the block is passed over, so the raw block behind it
// (too large as well) is read at its place; one report for the run.
struct overflow_case {
    const char* name;
    std::int16_t type_code;
    std::int16_t pts;
    windows w;
    // 131072 divided by the slot width, rounded down, as only whole slots are stored. Windows of
    // 400 and 400 points make slots of 800, and 131072 / 800 gives 163 items.
    int spectra_items;  // items whose slots fit
};

class SpectraOverflow : public ExtraBlocks, public testing::WithParamInterface<overflow_case> {};

// Each record has 200 items, too many for the spectrum array and for the raw array alike. Reading
// has to stop at the last whole item of each block and still move to the block's end.
TEST_P(SpectraOverflow, ReadsTheItemsThatFitAndReportsOnce) {
    const overflow_case& c = GetParam();
    const int count = 200;
    const fixture::site_desc site = make_site(count, c.pts, c.w);
    fixture::header_file header;
    const std::int32_t block = add_block(header, site);
    fixture::data_file data(0);
    const windows w = effective({c.name, c.pts, c.w});
    // Type codes whose last two digits are 17 store only the windows, so 3017 needs window_spectra
    // where 3000 needs the full points.
    const bool window_storage = c.type_code % 100 == 17;
    for (int r = 0; r < 2; ++r) {
        const auto spectra = window_storage ? window_spectra(r, count, w) : full_spectra(r, count, c.pts);
        add_record(data, site, c.type_code, 5, block,
                   join(join(compact_set(count), spectra), raw_block(r, count, c.pts)));
    }
    open_day(reader_, write_day(header, data, false), 0);
    const int slot = w.window1_points + w.window2_points;
    // The raw array takes 262144 values; at 1024 points an item needs 2048, so 128 of the 200
    // items fit.
    const int raw_items = 262144 / (2 * c.pts);

    testing::internal::CaptureStderr();
    for (int r = 0; r < 2; ++r) {
        SCOPED_TRACE(testing::Message() << "record " << r);
        ASSERT_TRUE(r == 0 ? first_record(reader_) : next_record(reader_));
        expect_slots(reader_, r, c.spectra_items, w);
        // The part of the array too small for another slot stays zero: with 163 slots of 800,
        // values 130400 to 131071. In the case named full, 128 * 1024 fills the array exactly and
        // the range is empty.
        expect_spec_zero(reader_, c.spectra_items * slot, 131072);
        // Only the first and the last stored raw item are compared; the last one, item 127, shows
        // that reading went on up to the limit.
        expect_raw(reader_, r, 0, 1, c.pts);
        expect_raw(reader_, r, raw_items - 1, 1, c.pts);
        expect_on(reader_, r == 0 ? data.record_offsets[1] : static_cast<std::int64_t>(data.bytes.size()));
    }
    const std::string messages = testing::internal::GetCapturedStderr();
    // A single line for two records and two overflowing blocks: the report names the spectrum
    // values, and the raw block adds none of its own.
    EXPECT_EQ(occurrences(messages, "\n"), 1) << messages;
    EXPECT_EQ(occurrences(messages, "spectrum values"), 1) << messages;
}

INSTANTIATE_TEST_SUITE_P(BothStorages, SpectraOverflow,
                         testing::Values(overflow_case{"full", 3000, 1024, {}, 128},
                                         overflow_case{"full_two_windows", 3000, 1024, {1, 400, 601, 400}, 163},
                                         overflow_case{"windows_only", 3017, 1024, {1, 600, 700, 300}, 145}),
                         reader_test::case_name());

// Windows that do not lie inside the spectrum: the spectra block is passed
// over whole (nothing is stored), the raw block behind it is still read.
struct outside_case {
    const char* name;
    std::int16_t type_code;
    windows w;
    std::int16_t mode0_pts;  // window 1 takes mode 0's points when its own count is not positive
    // What the file holds for each item, which the reader must pass over: all 64 points in full
    // storage, but only window 2's 4 values when just the windows are stored and window 1 has a
    // negative count.
    int spectra_values_per_item;
};

class WindowsOutside : public ExtraBlocks, public testing::WithParamInterface<outside_case> {};

// Nothing can be stored for such windows, but the length of the spectra block must still come out
// right, or the raw values behind it would be read from the wrong place.
TEST_P(WindowsOutside, SkipsTheSpectraAndReadsTheRawBlockInPlace) {
    const outside_case& c = GetParam();
    fixture::site_desc site = make_site(2, 64, c.w);
    // The record's beam uses mode 1; mode 0 only lends window 1 its points.
    site.modes = {make_mode(2, c.mode0_pts), make_mode(2, 64)};
    site.beams = {{0, 1}};
    fixture::header_file header;
    const std::int32_t block = add_block(header, site);
    fixture::data_file data(0);
    for (int r = 0; r < 2; ++r) {
        std::vector<std::uint8_t> spectra;
        // Any value but zero will do: if one were stored, the check for zeros below would find it.
        for (int k = 0; k < 2 * c.spectra_values_per_item; ++k) fixture::put_f32(spectra, 99.0f);
        add_record(data, site, c.type_code, 5, block, join(join(compact_set(2), spectra), raw_block(r, 2, 64)));
    }
    open_day(reader_, write_day(header, data, false), 0);

    testing::internal::CaptureStderr();
    for (int r = 0; r < 2; ++r) {
        SCOPED_TRACE(testing::Message() << "record " << r);
        ASSERT_TRUE(r == 0 ? first_record(reader_) : next_record(reader_));
        // The spectrum array exists even though nothing is stored in it; the helper fails on a
        // null one.
        expect_spec_zero(reader_, 0, 256);
        expect_raw(reader_, r, 0, 2, 64);
        expect_on(reader_, r == 0 ? data.record_offsets[1] : static_cast<std::int64_t>(data.bytes.size()));
    }
    const std::string messages = testing::internal::GetCapturedStderr();
    // The windows are the same for both records, so the second one adds no report.
    EXPECT_EQ(occurrences(messages, "spectral windows"), 1) << messages;
    EXPECT_EQ(occurrences(messages, "\n"), 1) << messages;
}

// The end cases miss by a single point: window 2 from 62 with 4 points ends at 65, and so does
// window 1 from 60 with 6, where the spectrum has 64. A count of 0 with mode 0 at -3 points gives
// window 1 its negative count.
INSTANTIATE_TEST_SUITE_P(StartsCountsAndEnds, WindowsOutside,
                         testing::Values(outside_case{"window1_start_0", 3000, {0, 5, 61, 4}, 64, 64},
                                         outside_case{"window2_start_0", 3000, {1, 5, 0, 4}, 64, 64},
                                         outside_case{"window2_past_pts", 3000, {1, 5, 62, 4}, 64, 64},
                                         outside_case{"window1_past_pts", 3000, {60, 6, 1, 4}, 64, 64},
                                         outside_case{"window1_negative_points", 3000, {1, 0, 61, 4}, -3, 64},
                                         // Window storage: the negative window takes no bytes in the file.
                                         outside_case{"windows_only_negative_points", 3017, {1, 0, 61, 4}, -3, 4}),
                         reader_test::case_name());

// Spectra passed over unread, for a program with no use for them: every
// record is read as when they are read (the same reports, the raw block and
// met values in place, the same position after it), and the spectrum array
// is left untouched. The cases take each way through the spectra block, and
// a file cut short inside it.
struct passed_over_case {
    const char* name;
    std::int16_t type_code;
    std::int16_t pts;
    windows w;
    int count;
    bool spectra_fit;      // the windows fit, so reading them stores values
    std::int64_t cut = 0;  // bytes cut off the end of the data file
};

// Holds what must be the same whether or not the spectra are wanted; the test compares it field by
// field.
struct record_seen {
    std::vector<std::uint32_t> raw;
    std::vector<std::uint32_t> met;
    std::int64_t position = 0;
};

struct walk_seen {
    std::vector<record_seen> records;
    std::string messages;
    // One entry per record, kept apart from record_seen because this count is meant to differ
    // between the two walks.
    std::vector<int> spectra_values;
};

// Walks the day with a fresh reader.
walk_seen walk_day(const std::string& path, bool spectra_wanted) {
    kelvane::qlm_reader reader;
    // Set before the day is opened, so it holds from the first record on.
    kelvane::set_qlm_spectrum_values_wanted(reader, spectra_wanted);
    walk_seen seen;
    // Starts before the day is opened, so messages given on opening are compared as well.
    testing::internal::CaptureStderr();
    open_day(reader, path, 1);
    // The days here have three records; the limit of ten ends the walk if the reader should fail
    // to stop at the end of the file.
    for (bool have = first_record(reader); have && seen.records.size() < 10; have = next_record(reader)) {
        const kelvane::qlm_reader& state = reader;
        record_seen r;
        // Copies only as many values as the reader says it read, so leftovers from an earlier
        // record do not enter the comparison when a block is cut short.
        for (int k = 0; k < state.raw_values_read; ++k) r.raw.push_back(bits(state.raw.get()[k]));
        for (int k = 0; k < state.met_values_read; ++k) r.met.push_back(bits(state.arrays.met_values[k]));
        r.position = state.record_position;
        seen.records.push_back(r);
        seen.spectra_values.push_back(state.spectra_values_read);
        // The reader need not create the array when spectra are not wanted, hence the test for
        // null; if it did, all 131072 values must still be zero.
        if (!spectra_wanted && state.spec) expect_spec_zero(reader, 0, 131072);
    }
    seen.messages = testing::internal::GetCapturedStderr();
    return seen;
}

class PassedOverSpectra : public ExtraBlocks, public testing::WithParamInterface<passed_over_case> {};

// Reads one file twice, with spectra wanted and not wanted, and takes the first walk as the
// standard for the second, so the cases need no expected values of their own.
TEST_P(PassedOverSpectra, ReadEverythingElseTheSame) {
    const passed_over_case& c = GetParam();
    fixture::site_desc site = make_site(static_cast<std::int16_t>(c.count), c.pts, c.w);
    fixture::header_file header;
    const std::int32_t block = add_block(header, site, 2);
    fixture::data_file data(0);
    const windows w = effective({c.name, c.pts, c.w});
    for (int r = 0; r < 3; ++r) {
        std::vector<std::uint8_t> met;
        fixture::put_f32(met, 1.5f + static_cast<float>(r));
        fixture::put_f32(met, -2.25f);
        const auto spectra =
            c.type_code % 100 == 17 ? window_spectra(r, c.count, w) : full_spectra(r, c.count, c.pts);
        add_record(data, site, c.type_code, 5, block,
                   join(join(join(compact_set(c.count), met), spectra), raw_block(r, c.count, c.pts)));
    }
    data.bytes.resize(data.bytes.size() - static_cast<std::size_t>(c.cut));
    const std::string path = write_day(header, data, true);

    // Both walks use the same path, so the messages can be compared as whole texts.
    const walk_seen read = walk_day(path, true);
    const walk_seen passed = walk_day(path, false);
    // Ends the test before the first record's count is looked up in an empty vector; the equal
    // sizes checked next make the indexes in the loop valid for both walks.
    ASSERT_FALSE(read.records.empty());
    ASSERT_EQ(passed.records.size(), read.records.size());
    for (std::size_t r = 0; r < read.records.size(); ++r) {
        SCOPED_TRACE(testing::Message() << "record " << r);
        EXPECT_EQ(passed.records[r].raw, read.records[r].raw);
        EXPECT_EQ(passed.records[r].met, read.records[r].met);
        EXPECT_EQ(passed.records[r].position, read.records[r].position);
        EXPECT_EQ(passed.spectra_values[r], 0);
    }
    EXPECT_EQ(passed.messages, read.messages);
    // Makes sure the comparison means something: where the windows fit, the first walk must really
    // have stored spectra, and where they do not, it must have stored none.
    EXPECT_EQ(read.spectra_values[0] > 0, c.spectra_fit);
}

// In two_windows, window 1 runs from 60 to 64 and just fits; in windows_outside one point more
// takes it to 65. The cases beyond capacity need 200 * 800 = 160000 and 200 * 900 = 180000 values,
// both over the array's 131072.
INSTANTIATE_TEST_SUITE_P(
    EveryPath, PassedOverSpectra,
    testing::Values(passed_over_case{"whole_spectrum", 3000, 64, {1, 64, 1, 0}, 3, true},
                    passed_over_case{"two_windows", 3000, 64, {60, 5, 2, 3}, 3, true},
                    passed_over_case{"windows_only", 3017, 64, {40, 20, 1, 12}, 3, true},
                    passed_over_case{"beyond_capacity", 3000, 1024, {1, 400, 601, 400}, 200, true},
                    passed_over_case{"windows_only_beyond_capacity", 3017, 1024, {1, 600, 700, 300}, 200, true},
                    passed_over_case{"windows_outside", 3000, 64, {60, 6, 1, 4}, 3, false},
                    passed_over_case{"cut_inside_the_last_spectra", 3000, 64, {1, 64, 1, 0}, 3, true, 1000},
                    passed_over_case{"cut_inside_beyond_capacity", 3017, 1024, {1, 600, 700, 300}, 200, true, 300000}),
    reader_test::case_name());

}  // namespace

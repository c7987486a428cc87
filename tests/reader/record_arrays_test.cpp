// The record arrays: which tracked allocations each kind of record causes, the
// layout of the hdr block, and the getters' copy counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "fixture_builder.h"
#include "reader/internal/reader_steps.h"
#include "reader/internal/reader_state.h"
#include "reader/internal/site_config.h"
#include "reader_test_files.h"
#include "test_host.h"

namespace {

using namespace kelvane;

// getline drops the newline and adds no empty entry after a final one, so the number of entries
// equals the number of logged lines, and an empty text gives an empty vector.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The text of %p differs between platforms, so expected log lines get it at run time instead of
// from a literal.
std::string pointer_text(const void* pointer) {
    char text[64];
    std::snprintf(text, sizeof text, "%p", pointer);
    return text;
}

// Mode m has heights[m] heights of 32 points.
void hold_site(kelvane::qlm_reader& reader, std::vector<std::int16_t> heights, std::int16_t nrx = 1) {
    std::vector<fixture::mode_desc> modes;
    for (const std::int16_t nhts : heights) {
        fixture::mode_desc mode;
        mode.pulse_period_ns = 700;
        mode.nhts = nhts;
        mode.coherent_integrations = 1;
        mode.pts = 32;
        modes.push_back(mode);
    }
    fixture::site_desc site = reader_test::vertical_site(modes);
    // The receiver count matters here because a record's item count is heights times receivers: 40
    // heights with nrx 2 make 80 items.
    site.nrx = nrx;
    // The encoded block goes straight into the reader, so these tests need no data or header file
    // on disk.
    reader.site_config = fixture::encode_site_config(site);
}

// The current record: its mode, flags word and type code.
void make_current(kelvane::qlm_reader& reader, std::int16_t mode, std::int16_t type_code = 1000,
                  std::int16_t flags = 0) {
    // Sets by hand what reading a record prefix would leave behind. The two derived flags must
    // agree with the type code and flags word, or set_qlm_arrays would see a record that cannot
    // occur.
    qlm_reader& state = reader;
    state.current_radar = 0;
    state.current_mode = mode;
    state.record_type = type_code;
    state.record_flags = flags;
    // Only the hundreds digit counts: 216 and 1216 both give 2 and have dc power, while 1100 gives
    // 1 and has none.
    state.dc_power_present = (type_code / 100) % 10 == 2;
    state.raw_present = (flags & 4) != 0;
}

// Points the MEMTRACK environment variable at a log in a scratch directory, so that each test can
// count and compare the allocations its own calls caused. Googletest builds a new fixture object
// per test, so every test starts with a reader that holds no arrays.
class RecordArrays : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string dir = fixture::make_scratch_dir("readertests-arrays");
        ASSERT_FALSE(dir.empty());
        log_path_ = dir + "/memtrack.log";
        ASSERT_TRUE(test_host::set_environment("MEMTRACK", log_path_));
    }
    // The environment belongs to the whole process, so the variable must go before tests of other
    // fixtures run.
    void TearDown() override { test_host::unset_environment("MEMTRACK"); }

    // Reads the whole log each time, so the counts are cumulative: a test sees a new allocation as
    // one line more than before.
    std::vector<std::string> log_lines() const { return lines_of(test_host::read_text_file(log_path_)); }

    std::string log_path_;
    qlm_reader reader_;
};

// %6.6ld pads the size with zeros to six digits, so 11080 becomes 011080. A larger size is not
// cut: 1048576 prints all seven digits.
std::string log_line(const void* pointer, long size, const char* tag) {
    char line[256];
    std::snprintf(line, sizeof line, "A %s %6.6ld %s", pointer_text(pointer).c_str(), size, tag);
    return line;
}

TEST_F(RecordArrays, MomentsRecordGetsOneZeroFilledHdrBlock) {
    hold_site(reader_, {40});
    make_current(reader_, 0);
    ASSERT_EQ(set_qlm_arrays(reader_), 0);
    const qlm_reader& state = reader_;
    ASSERT_TRUE(state.moment_block);
    const float* base = state.moment_block.get();

    const std::vector<std::string> lines = log_lines();
    ASSERT_EQ(lines.size(), 1u);
    // 11080 bytes are 2770 floats of 4 bytes: ten arrays of 256 make 2560, and the met values add
    // 210.
    EXPECT_EQ(lines[0], log_line(base, 11080, "disk: hdr"));
    EXPECT_NE(lines[0].find(" 011080 disk: hdr"), std::string::npos) << lines[0];

    // Ten moment arrays of 256 floats, then the 210 met values, without gaps.
    const moment_arrays& a = state.arrays;
    const float* in_order[] = {a.velocity, a.power,   a.noise,  a.snr,    a.width,     a.velocity_2,
                               a.power_2,  a.snr_2,   a.width_2, a.aux_2, a.met_values};
    // The met values come last, at k = 10, and so start at float 2560.
    for (int k = 0; k < 11; ++k) EXPECT_EQ(in_order[k], base + 256 * k) << "array " << k;
    EXPECT_TRUE(std::all_of(base, base + 2770, [](float v) { return v == 0.0f; }));
    EXPECT_FALSE(state.spec);
    EXPECT_FALSE(state.raw);
    EXPECT_FALSE(state.dcpow);

    // Later records reuse the block.
    make_current(reader_, 0, 1100);
    ASSERT_EQ(set_qlm_arrays(reader_), 0);
    EXPECT_EQ(state.moment_block.get(), base);
    EXPECT_EQ(log_lines().size(), 1u);
}

TEST_F(RecordArrays, SpectraAndRawArraysOnFirstNeed) {
    // Bit 1 of the flags asks for the spectra array and bit 4 for the raw array, so flags 5 needs
    // both. The hdr block is always allocated last in these cases.
    struct need_case {
        const char* what;
        std::int16_t type_code;
        std::int16_t flags;
        std::vector<std::string> tags;  // in allocation order
    };
    const need_case cases[] = {
        {"spectra file", 1000, 1, {"disk: spec", "disk: hdr"}},
        {"raw block", 3000, 4, {"disk: raw", "disk: hdr"}},
        {"spectra and raw block", 3000, 5, {"disk: spec", "disk: raw", "disk: hdr"}},
    };
    for (const need_case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh reader holds no arrays, so each case meets its first need again; removing the
        // log makes its line count start from zero too.
        reader_ = qlm_reader{};
        std::remove(log_path_.c_str());
        hold_site(reader_, {40});
        make_current(reader_, 0, c.type_code, c.flags);
        ASSERT_EQ(set_qlm_arrays(reader_), 0);
        const qlm_reader& state = reader_;
        // The expected lines contain the addresses of the arrays, so they can only be built after
        // the call that allocates them.
        std::vector<std::string> expected;
        for (const std::string& tag : c.tags) {
            if (tag == "disk: spec") expected.push_back(log_line(state.spec.get(), 524288, "disk: spec"));
            if (tag == "disk: raw") expected.push_back(log_line(state.raw.get(), 1048576, "disk: raw"));
            if (tag == "disk: hdr") expected.push_back(log_line(state.moment_block.get(), 11080, "disk: hdr"));
        }
        EXPECT_EQ(log_lines(), expected);
        if (state.spec) {
            // 524288 bytes are 131072 floats; the raw array has twice as many, 262144 floats in
            // 1048576 bytes.
            EXPECT_TRUE(std::all_of(state.spec.get(), state.spec.get() + 131072, [](float v) { return v == 0.0f; }));
        }
        if (state.raw) {
            EXPECT_TRUE(std::all_of(state.raw.get(), state.raw.get() + 262144, [](float v) { return v == 0.0f; }));
        }
        // None for later records.
        ASSERT_EQ(set_qlm_arrays(reader_), 0);
        EXPECT_EQ(log_lines().size(), c.tags.size());
    }
}

TEST_F(RecordArrays, DcPowerForEveryRecordSizedForItsItems) {
    // Modes of 40 and 300 heights.
    hold_site(reader_, {40, 300});
    make_current(reader_, 0, 216);
    ASSERT_EQ(set_qlm_arrays(reader_), 0);
    std::vector<std::string> lines = log_lines();
    ASSERT_EQ(lines.size(), 2u);
    // 40 heights of one receiver are 40 floats, hence 160 bytes. The dc power array is logged
    // before the hdr block.
    EXPECT_NE(lines[0].find(" 000160 disk: dcpow"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find(" 011080 disk: hdr"), std::string::npos) << lines[1];
    EXPECT_EQ(reader_.dcpow_capacity, 40);

    // The same record again adds one line, not two: the hdr block is kept, but the dc power array
    // is allocated anew for every record that has dc power.
    ASSERT_EQ(set_qlm_arrays(reader_), 0);
    lines = log_lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[2].find(" 000160 disk: dcpow"), std::string::npos) << lines[2];

    // More items than the moment arrays hold: room for 256.
    make_current(reader_, 1, 1216);
    ASSERT_EQ(set_qlm_arrays(reader_), 0);
    lines = log_lines();
    ASSERT_EQ(lines.size(), 4u);
    // Mode 1 has 300 heights, but the capacity stops at 256 items, which is 1024 bytes.
    EXPECT_NE(lines[3].find(" 001024 disk: dcpow"), std::string::npos) << lines[3];
    EXPECT_EQ(reader_.dcpow_capacity, 256);

    // Two receivers double the items.
    hold_site(reader_, {40, 300}, 2);
    make_current(reader_, 0, 1200);
    ASSERT_EQ(set_qlm_arrays(reader_), 0);
    lines = log_lines();
    ASSERT_EQ(lines.size(), 5u);
    // 40 heights times 2 receivers are 80 items, so 320 bytes.
    EXPECT_NE(lines[4].find(" 000320 disk: dcpow"), std::string::npos) << lines[4];

    // No dc power: nothing allocated.
    make_current(reader_, 0, 1100);
    ASSERT_EQ(set_qlm_arrays(reader_), 0);
    EXPECT_EQ(log_lines().size(), 5u);
}

using getter = std::int16_t (*)(const qlm_reader&, std::span<float>);

// Pairs a getter with the member pointer of the array it must copy, so one loop can check every
// getter against its own source.
struct getter_case {
    const char* name;
    getter get;
    float* moment_arrays::*array;
};

// The power arrays and the met values have no entry here, so the loops over this table do not
// cover them.
const getter_case getters[] = {
    {"velocity", get_qlm_velocity, &moment_arrays::velocity},
    {"width", get_qlm_width, &moment_arrays::width},
    {"noise", get_qlm_noise, &moment_arrays::noise},
    {"snr", get_qlm_snr, &moment_arrays::snr},
    {"velocity_2", get_qlm_velocity_2, &moment_arrays::velocity_2},
    {"width_2", get_qlm_width_2, &moment_arrays::width_2},
    {"snr_2", get_qlm_snr_2, &moment_arrays::snr_2},
    {"aux_2", get_qlm_aux_2, &moment_arrays::aux_2},
};

// Fills every float of the hdr block with its own index.
void number_hdr_block(kelvane::qlm_reader& reader) {
    // Every float gets a different value that is never negative, so a copied value tells where it
    // came from and -1 can mark untouched places in the destination.
    float* base = reader.moment_block.get();
    for (int k = 0; k < 2770; ++k) base[k] = static_cast<float>(k);
}

TEST_F(RecordArrays, EachGetterCopiesItsOwnArray) {
    hold_site(reader_, {6}, 1);
    make_current(reader_, 0);
    ASSERT_EQ(set_qlm_arrays(reader_), 0);
    number_hdr_block(reader_);
    const float* base = reader_.moment_block.get();
    for (const getter_case& g : getters) {
        SCOPED_TRACE(g.name);
        // The array's distance from the block start is also the value of its first float. For
        // width this is 1024, so the six items copied must be 1024 to 1029.
        const std::ptrdiff_t first = reader_.arrays.*g.array - base;
        std::vector<float> out(300, -1.0f);
        EXPECT_EQ(g.get(reader_, out), 1);
        for (int i = 0; i < 6; ++i) EXPECT_EQ(out[static_cast<std::size_t>(i)], static_cast<float>(first + i));
        EXPECT_EQ(out[6], -1.0f);
    }
}

TEST_F(RecordArrays, GettersCopyTheCurrentRecordsItemCount) {
    // Modes of 30, 20, 4 and 300 heights.
    hold_site(reader_, {30, 20, 4, 300}, 1);
    make_current(reader_, 0);
    ASSERT_EQ(set_qlm_arrays(reader_), 0);
    number_hdr_block(reader_);

    struct count_case {
        const char* what;
        std::int16_t mode;
        std::int16_t nrx;
        std::size_t destination;
        std::size_t copied;
    };
    const count_case cases[] = {
        {"30 heights", 0, 1, 300, 30},
        {"then 20 heights", 1, 1, 300, 20},
        {"4 heights of 3 receivers", 2, 3, 300, 12},
        {"no receivers", 0, 0, 300, 0},
        {"no mode", -1, 1, 300, 0},
        {"more items than the arrays hold", 3, 1, 300, 256},
        {"smaller destination", 0, 1, 7, 7},
        {"empty destination", 0, 1, 0, 0},
    };
    for (const count_case& c : cases) {
        SCOPED_TRACE(c.what);
        // Changes only the receiver count inside the encoded block. The arrays stay as allocated,
        // so the cases differ just in the item count the getters work out.
        set_radar_i16(reader_.site_config, radar_offset::nrx, c.nrx);
        make_current(reader_, c.mode);
        for (const getter_case& g : getters) {
            SCOPED_TRACE(g.name);
            // The buffer is longer than the largest destination, 300, so a getter writing past its
            // span would raise the count found below.
            std::vector<float> buffer(320, -1.0f);
            EXPECT_EQ(g.get(reader_, std::span<float>(buffer).first(c.destination)), 1);
            const float first = static_cast<float>(reader_.arrays.*g.array - reader_.moment_block.get());
            // The first -1 left in the buffer ends the copied part, so its index is the number of
            // items copied.
            const auto copied = static_cast<std::size_t>(
                std::find(buffer.begin(), buffer.end(), -1.0f) - buffer.begin());
            EXPECT_EQ(copied, c.copied);
            if (c.copied > 0) {
                EXPECT_EQ(buffer[c.copied - 1], first + static_cast<float>(c.copied - 1));
            }
        }
    }
}

TEST_F(RecordArrays, GettersBeforeAnyArrayExistCopyNothing) {
    // set_qlm_arrays is deliberately not called: the record has six items, but there is no block
    // to copy them from. The getters still return 1, so that result does not tell a caller that
    // data arrived.
    hold_site(reader_, {6}, 1);
    make_current(reader_, 0);
    for (const getter_case& g : getters) {
        SCOPED_TRACE(g.name);
        std::vector<float> out(8, -1.0f);
        EXPECT_EQ(g.get(reader_, out), 1);
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return v == -1.0f; }));
    }
}

}  // namespace

// File-building and walking helpers the reader's tests share: sites and
// header files, records whose mode words follow the reader's length rule,
// the day's data and header file pair in a scratch directory, the steps of
// the driver's walk on a test's own reader, and standard input that gives
// nothing while the header read error report waits for a key.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#else
#include <stdio_ext.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fixture_builder.h"
#include "reader/internal/reader_state.h"
#include "reader/internal/reader_steps.h"
#include "reader/site_queries.h"

namespace reader_test {

// --- Sites and header files -------------------------------------------------

// 700 ns pulses, the first gate at 1000 ns and the gates 700 ns apart: gate
// heights stay small whole numbers of metres.
inline fixture::mode_desc standard_mode(std::int16_t nhts, std::int16_t pts, std::int16_t coherent_integrations = 1,
                                        std::int16_t mode_count = 0) {
    fixture::mode_desc mode;
    mode.pulse_period_ns = 700;
    mode.first_gate_delay_ns = 1000;
    mode.gate_spacing_ns = 700;
    mode.nhts = nhts;
    mode.coherent_integrations = coherent_integrations;
    mode.mode_count = mode_count;
    mode.pts = pts;
    return mode;
}

// One beam, pointing up (azimuth 0, elevation 90) and using mode 0.
inline fixture::site_desc vertical_site(std::vector<fixture::mode_desc> modes) {
    fixture::site_desc site;
    site.beam_count = 1;
    site.modes = std::move(modes);
    site.beams = {{0, 0}};
    site.directions = {{"vertical", 0, 90}};
    return site;
}

// A header file whose only block (version 103, no met values) describes the
// site and stands at the offset.
inline fixture::header_file header_holding(const fixture::site_desc& site, std::int32_t offset = 0) {
    fixture::header_file file;
    fixture::header_block_desc block;
    block.site = site;
    file.place_block(offset, block);
    return file;
}

// Appends a block of the site with met_count met values. The instrument list
// holds met_count entries of met_instrument, at most the 210 the reader takes:
// a count outside 0..210 is refused before the list is read.
inline std::int32_t add_site_block(fixture::header_file& header, const fixture::site_desc& site,
                                   std::int16_t met_count, std::int16_t met_instrument) {
    fixture::header_block_desc block;
    block.met_count = met_count;
    block.met_instruments.assign(static_cast<std::size_t>(std::clamp<int>(met_count, 0, 210)), met_instrument);
    block.site = site;
    return header.add_block(block);
}

// --- Records ------------------------------------------------------------------

// The first record's time on the test day, 2003-05-03 (day 123, as in the
// file names d03123a).
inline const std::int32_t t0 = fixture::utc_seconds(2003, 5, 3, 10, 0, 0);

// A record of type code 1000 on beam 0 whose data block holds `items`
// compact moment items, all zero.
inline fixture::record_desc blank_moments_record(std::int32_t time, int items, std::int32_t header_offset = 0) {
    fixture::record_desc record;
    record.type_code = 1000;
    record.header_offset = header_offset;
    record.time = time;
    record.data_block.assign(static_cast<std::size_t>(5 * items), 0);
    return record;
}

// A record of beam 0 with the data block given.
struct record_spec {
    std::int16_t type_code = 1000;
    std::int16_t flags = 0;
    std::int32_t header_offset = 0;
    std::vector<std::uint8_t> block{};
    std::optional<std::int16_t> coherent_word{};  // the prefix's word, when it differs from the mode's
    bool cut_trailer = false;                     // the file ends with the data block
};

// Below type code 3000 the reader takes the two mode words as present only
// when the record is longer than its bound; they are written exactly then, so
// the data block is read as written whatever its size.
inline std::int32_t add_fitting_record(fixture::data_file& file, const fixture::site_desc& site, const record_spec& r,
                                       std::int32_t time) {
    const fixture::mode_desc& mode = site.modes[static_cast<std::size_t>(site.beams[0].mode)];
    const bool high = r.type_code >= 3000;
    const std::int16_t flags = high ? r.flags : file.flags_in_force;
    const long long width = (high || flags != 0) ? 4 : 2;
    bool words = high;
    if (!high) {
        const long long bound = flags == 0 ? 5LL * mode.nhts + 18 : mode.nhts * (4LL * mode.pts + 5) + 22;
        const long long prefix = flags == 0 ? 16 : 18;
        words = prefix + static_cast<long long>(r.block.size()) + (r.cut_trailer ? 0 : width) > bound;
    }
    fixture::record_desc rec;
    rec.type_code = r.type_code;
    rec.flags = r.flags;
    rec.header_offset = r.header_offset;
    rec.time = time;
    if (words) {
        rec.coherent_integrations = r.coherent_word.has_value() ? *r.coherent_word : mode.coherent_integrations;
        rec.mode_count = mode.mode_count;
    }
    rec.data_block = r.block;
    if (r.cut_trailer) {
        const long long prefix = high ? 24 : (flags == 0 ? 16 : 18) + (words ? 4 : 0);
        rec.length = static_cast<std::int32_t>(prefix + static_cast<long long>(r.block.size()));
    }
    const std::int32_t offset = file.add_record(rec);
    if (r.cut_trailer) file.truncate(file.bytes.size() - static_cast<std::size_t>(width));
    return offset;
}

inline std::vector<std::uint8_t> join(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// --- The day's files ------------------------------------------------------------

// Writes the data file dir/d<name> and its header file dir/h<name> (name such
// as "03123a.mom") and returns the data file's path. No fatal assertion here:
// callers may be capturing a stream.
inline std::string write_file_pair(const std::string& dir, const std::string& name, const fixture::header_file& header,
                                   const std::vector<std::uint8_t>& data) {
    const std::string data_path = dir + "/d" + name;
    EXPECT_TRUE(fixture::write_file(data_path, data));
    EXPECT_TRUE(fixture::write_file(dir + "/h" + name, header.bytes));
    return data_path;
}

// --- The walk ---------------------------------------------------------------------

// Opens the day in the reader and selects every beam, as the driver does.
inline void open_day(kelvane::qlm_reader& reader, const std::string& path, std::int16_t spectral_flag) {
    ASSERT_EQ(kelvane::open_qlm_file(reader, path, spectral_flag), 1);
    ASSERT_EQ(kelvane::set_qlm_radar(reader, 0), 1);
    ASSERT_EQ(kelvane::set_qlm_beam(reader, -1), 1);
}

inline bool first_record(kelvane::qlm_reader& reader) {
    std::int16_t changed = 0;
    return kelvane::first_qlm_record(reader, changed) == 1;
}
inline bool next_record(kelvane::qlm_reader& reader) {
    std::int16_t changed = 0;
    return kelvane::next_qlm_record(reader, changed) == 1;
}

// The reader stands on the first byte of the record after the one delivered.
inline void expect_on(const kelvane::qlm_reader& reader, std::int64_t offset) {
    EXPECT_EQ(reader.record_position, offset);
    EXPECT_EQ(reader.data_file.tell(), offset);
}

// Names each instance of a parameterized test after its case's name.
struct case_name {
    template <typename Case>
    std::string operator()(const testing::TestParamInfo<Case>& info) const {
        return std::string(info.param.name);
    }
};

inline std::string site_name_held(const kelvane::qlm_reader& reader) {
    char name[32];
    kelvane::get_qlm_site_name(reader, name);
    return name;
}

// --- Standard input -----------------------------------------------------------------

#ifdef _WIN32
inline int dup_descriptor(int fd) { return ::_dup(fd); }
inline int dup2_descriptor(int from, int to) { return ::_dup2(from, to); }
inline int open_for_reading(const std::string& path) { return ::_open(path.c_str(), _O_RDONLY | _O_BINARY); }
inline int close_descriptor(int fd) { return ::_close(fd); }
// The C runtime there drops what an input stream has buffered on fflush.
inline void drop_buffered_input(std::FILE* stream) { std::fflush(stream); }
#else
inline int dup_descriptor(int fd) { return ::dup(fd); }
inline int dup2_descriptor(int from, int to) { return ::dup2(from, to); }
inline int open_for_reading(const std::string& path) { return ::open(path.c_str(), O_RDONLY); }
inline int close_descriptor(int fd) { return ::close(fd); }
inline void drop_buffered_input(std::FILE* stream) { ::__fpurge(stream); }
#endif

// Runs with standard input read from a file holding the given text, so that
// the header read error report never waits for a terminal.
class stdin_from_text {
public:
    stdin_from_text(const std::string& dir, const std::string& text) {
        const std::string path = dir + "/stdin.txt";
        fixture::write_file(path, std::vector<std::uint8_t>(text.begin(), text.end()));
        saved_ = dup_descriptor(0);  // -1 when the tests run with standard input closed
        const int fd = open_for_reading(path);
        redirected_ = fd >= 0;  // with standard input closed the file opens as descriptor 0
        if (fd > 0) {
            dup2_descriptor(fd, 0);
            close_descriptor(fd);
        }
        drop_buffered_input(stdin);
        std::clearerr(stdin);
    }
    ~stdin_from_text() {
        drop_buffered_input(stdin);
        if (saved_ >= 0) {
            dup2_descriptor(saved_, 0);
            close_descriptor(saved_);
        } else {
            close_descriptor(0);
        }
        std::clearerr(stdin);
    }
    stdin_from_text(const stdin_from_text&) = delete;
    stdin_from_text& operator=(const stdin_from_text&) = delete;

    bool redirected() const { return redirected_; }

private:
    int saved_ = -1;
    bool redirected_ = false;
};

}  // namespace reader_test

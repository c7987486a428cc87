/*
 * Cuts the input into a header file and a data file, writes both into the scratch folder and walks
 * them, aborting when a delivered record breaks a rule. walk_file drives the walk and passes each
 * record to check_record before it asks for the next. For a spectra input the same two files are
 * walked again without spectrum values, and the two walk_result values must agree in count, record
 * bytes and message text.
 */
#include "reader_fuzz_target.h"

#include <algorithm>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "fuzz_scratch.h"
#include "walk/walk.h"

namespace kelvane {

namespace {

// A property the walk promises was broken: end at once, so the fuzzer keeps
// the input and the replay test fails.
void require(bool holds) {
    // Unlike assert, this still ends the run in a build that defines NDEBUG.
    if (!holds) std::abort();
}

// Reads every value of a view, so that a view reaching past its array is
// caught by the address checks.
float touch(std::span<const float> values) {
    float sum = 0.0f;
    for (const float v : values) sum += v;
    return sum;
}

void check_record(const record_value& r) {
    const std::span<const float> first_set[] = {r.decoded.velocity, r.decoded.width, r.decoded.snr, r.decoded.noise,
                                                r.decoded.power};
    const std::span<const float> second_set[] = {r.decoded.velocity_2, r.decoded.width_2, r.decoded.snr_2,
                                                 r.decoded.power_2, r.decoded.aux_2};
    // The velocity view is in this set too, so its limit of 256 values bounds the second set as
    // well, which is held to the same length whatever second_set_present says.
    for (const auto& view : first_set) require(view.size() == r.decoded.velocity.size() && view.size() <= 256);
    for (const auto& view : second_set) require(view.size() == r.decoded.velocity.size());
    require(r.decoded.met_values.size() == r.decoded.met_instruments.size() && r.decoded.met_values.size() <= 210);
    require(r.decoded.spectra.size() <= 131072 && r.decoded.raw.size() <= 262144);
    // Widened before adding, so two large window counts cannot overflow. With windows of 64 and 32
    // points a slot is 96 values: 960 spectrum values pass as ten slots, 970 fail. The slot > 0
    // test must stay ahead of the remainder, which would otherwise divide by zero. Empty spectra
    // pass with any windows, as the walk that passes them over needs.
    const long long slot = static_cast<long long>(r.decoded.window1_points) + r.decoded.window2_points;
    require(r.decoded.spectra.empty() || (slot > 0 && r.decoded.spectra.size() % static_cast<std::size_t>(slot) == 0));
    require(r.kind == (r.pts >= rass_min_pts ? record_kind::rass : record_kind::wind));
    // Volatile, so the compiler cannot drop the reads whose sum nobody uses.
    volatile float sink = 0.0f;
    for (const auto& view : first_set) sink = sink + touch(view);
    for (const auto& view : second_set) sink = sink + touch(view);
    sink = sink + touch(r.decoded.met_values) + touch(r.decoded.dc_power) + touch(r.decoded.spectra) +
           touch(r.decoded.raw);
    for (const std::int16_t code : r.decoded.met_instruments) sink = sink + static_cast<float>(code);
}

// The walk's sink: messages are collected, never printed and never waited on.
qlm_diagnostics_sink quiet_diagnostics(const std::string& data_path, std::string& texts) {
    // The path is copied but texts is held by reference, so that string must outlive the walk that
    // holds this sink.
    return [data_path, &texts](const qlm_diagnostic& d) {
        require(d.data_file == data_path && !d.console_text.empty() && !d.explanation.empty());
        texts += d.console_text;
    };
}

template <typename T>
void append_bytes(std::string& out, const T& value) {
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

template <typename T>
void append_view(std::string& out, std::span<const T> values) {
    // The length goes first, so that views of 1,2 and 3 do not give the same bytes as views of 1
    // and 2,3. Comparing bytes also lets a NaN equal itself.
    append_bytes(out, values.size());
    out.append(reinterpret_cast<const char*>(values.data()), values.size_bytes());
}

// Everything a record value holds but its spectra, as bytes to compare.
std::string without_spectra(const record_value& r) {
    std::string out;
    // Widened to one type, which the braced list needs, and which gives each field eight bytes
    // without padding.
    for (const std::int64_t field :
         {std::int64_t{r.time_stamp}, std::int64_t{r.day_of_year}, std::int64_t{r.second}, std::int64_t{r.beam},
          std::int64_t{r.mode_index}, std::int64_t{r.azimuth}, std::int64_t{r.elevation}, std::int64_t{r.nhts},
          std::int64_t{r.nrx}, std::int64_t{r.pts}, std::int64_t{r.record_type}, std::int64_t{r.record_flags},
          r.record_offset, std::int64_t{r.header_changed}, std::int64_t{r.decoded.second_set_present},
          std::int64_t{r.decoded.window1_points}, std::int64_t{r.decoded.window2_points}})
        append_bytes(out, field);
    for (const auto view : {r.decoded.velocity, r.decoded.width, r.decoded.snr, r.decoded.noise, r.decoded.power,
                            r.decoded.velocity_2, r.decoded.width_2, r.decoded.snr_2, r.decoded.power_2,
                            r.decoded.aux_2, r.decoded.met_values, r.decoded.dc_power, r.decoded.raw})
        append_view(out, view);
    append_view(out, r.decoded.met_instruments);
    return out;
}

struct walk_result {
    int delivered = 0;
    std::vector<std::string> records;  // each without its spectra
    std::string messages;
};

// A walk that fails to open or start is an ordinary result for arbitrary bytes: it returns no
// records but keeps the messages, which the second walk must repeat.
walk_result walk_file(const std::string& data_path, bool spectra, spectrum_values wanted) {
    walk_result result;
    qlm_walk walk;
    if (open_walk(walk, data_path, spectra ? 1 : 0, wanted, quiet_diagnostics(data_path, result.messages)) !=
        walk_status::ok)
        return result;
    if (start_walk(walk) != walk_status::ok) return result;
    record_value record;
    while (next_walk_record(walk, record)) {
        ++result.delivered;
        check_record(record);
        if (wanted == spectrum_values::passed_over) require(record.decoded.spectra.empty());
        // Kept for spectra inputs alone, since a moments file is walked once and has nothing to be
        // compared with.
        if (spectra) result.records.push_back(without_spectra(record));
    }
    return result;
}

}  // namespace

int run_reader_on_bytes(const std::uint8_t* data, std::size_t size, const std::string& scratch_dir) {
    if (size < 3) return 0;
    // Low byte first, then cut to what is left. In an input of 11 bytes that starts with 16 and 0,
    // the header gets the 8 bytes after the prefix and the data file is empty.
    const std::size_t header_length = std::min<std::size_t>(static_cast<std::size_t>(data[0] | (data[1] << 8)), size - 3);
    const bool spectra = (data[2] & 1) != 0;
    const std::uint8_t* header = data + 3;
    const std::uint8_t* records = header + header_length;
    const std::size_t records_length = size - 3 - header_length;

    const std::string extension = spectra ? ".spc" : ".mom";
    // The names are the same for each input, so a run overwrites the files of the one before, and
    // two runs at once need separate scratch folders.
    const std::string data_path = scratch_dir + "/d03045a" + extension;
    if (!write_fuzz_file(data_path, records, records_length) ||
        !write_fuzz_file(scratch_dir + "/h03045a" + extension, header, header_length))
        return 0;

    const walk_result read = walk_file(data_path, spectra, spectrum_values::read);
    if (spectra) {
        // A program that passes the spectrum values over sees everything
        // else exactly as one that reads them.
        const walk_result passed_over = walk_file(data_path, spectra, spectrum_values::passed_over);
        require(passed_over.delivered == read.delivered && passed_over.records == read.records &&
                passed_over.messages == read.messages);
    }
    return read.delivered;
}

}  // namespace kelvane

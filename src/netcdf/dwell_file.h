// kelvane-netcdf's writer of one output file: the dwells of one site, UTC
// day, kind, mode and gate count, written under the temporary name the batch
// layer gives it, in blocks of dwells that match its chunks along time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "batch/output_writer.h"
#include "netcdf/dwell_order.h"
#include "netcdf/nc_dataset.h"
#include "netcdf/station_table.h"
#include "netcdf/whole_chunks.h"
#include "walk/record_value.h"

namespace kelvane {

// What every file of the run shares: the command line's choices.
struct run_description {
    std::string institution;
    std::string history;  // "<UTC time> <command line>"
    // The station's position: the command line's values, and the stations
    // file (if one was given) for each site's other values.
    station_position position;
    const station_table* stations = nullptr;
    int deflate_level = 1;
};

// Positions of the met dimension: as many as the reader keeps met values
// of one header block's instrument list. Position i holds the dwell's i-th
// instrument, so files whose days have other lists have the same dimension.
inline constexpr std::size_t met_positions = 210;

// A field of values per dwell and range gate (width nhts), met position or
// spectral point, or per dwell, gate and spectral point; buffered for one
// block. Kept as floats whatever its type in the file; a field of another
// type goes to the file through the library, which converts.
struct buffered_variable {
    int varid = -1;
    std::vector<std::size_t> shape;  // the sizes of its dimensions after time
    std::size_t width = 1;           // values per dwell: the product of shape
    // What a chunk never written reads as: the _FillValue, or the
    // library's default where the variable has none. Set where it is defined.
    float fill = 0.0f;
    bool stored_as_float = true;
    std::vector<float> values;
};

struct buffered_scalar {
    int varid = -1;
    std::vector<double> values;
};

// A block of dwells handed over for writing: its values, taken out of the
// block buffers, and its whole chunks, which deflate on the worker pool
// while the walk fills the next block. It is written when the next block is
// handed over, and when the file is suspended or completed.
struct pending_block {
    std::size_t first = 0, count = 0;                       // its dwells
    std::vector<std::vector<double>> scalars;               // per per-dwell variable, in the file's order
    std::vector<std::vector<unsigned char>> scalar_bytes;   // the same in each variable's type
    std::vector<std::vector<float>> fields;                 // per per-gate field, in the file's order
    // Per field: the block holds only its fill value, so nothing of it is
    // written (a chunk never written reads as fill).
    std::vector<unsigned char> only_fill;
    std::vector<std::pair<std::size_t, std::size_t>> whole; // per variable, scalars first: dwells in whole chunks
    chunk_batch chunks;
};

struct dwell_file : output_writer {
    dwell_file(const run_description& description, bool spectra) : run(&description), spectra_wanted(spectra) {}

    // Creates the file under its temporary name and defines every variable
    // a dwell of its kind may carry, whatever the first dwell carries, so
    // that every file of a kind has the same variables. Throws output_error.
    void create(const output_target& target, const record_value& first, const site_values& site) override;
    // Adds one dwell; what it does not carry is fill.
    void append(const record_value& dwell, const site_values& site, const std::string& input) override;
    // Writes what the block buffers hold and closes the dataset; resume opens
    // it again when a later dwell belongs to it.
    void suspend() override;
    void resume() override;
    // Writes the rest, the coverage attributes, and closes; then, if the
    // rows are not in increasing time, rewrites the file with one row per
    // time, in order.
    void complete() override;
    void abandon() noexcept override;

    const run_description* run;
    bool spectra_wanted;
    output_key key;
    // Its first dwell was read from the converter's text files.
    bool from_text = false;
    std::string final_path;
    std::string temp_path;
    nc_dataset nc;
    int nrange = 0;
    std::size_t block_dwells = 256;              // dwells per chunk and per write
    std::size_t written = 0;                     // dwells handed over: on disk or pending
    std::unique_ptr<pending_block> pending;
    std::size_t buffered = 0;                    // dwells in the block buffers
    std::int64_t first_time = 0, last_time = 0;  // seconds since 1970, min and max
    std::int64_t day_start = 0;                  // seconds since 1970 of the file's UTC midnight
    std::vector<std::string> input_files;
    std::vector<std::string> warnings;
    // The warnings of the inputs that gave the file dwells, one line each.
    std::vector<std::string> input_warnings;
    // Each row's time and whether it keeps spectra; the rows are put in
    // order at completion if they are not. The warning about repeated
    // times is warnings[repeat_warning] once there is one.
    row_log rows;
    std::size_t repeat_warning = 0;

    int dim_time = -1, dim_range = -1, dim_met = -1, dim_point = -1;
    // Spectral points of the file (with --spectra): the first dwell's.
    std::size_t points = 0;

    // Per-dwell values.
    buffered_scalar time, profile, azimuth, elevation, beam_number, n_spectral_points, n_coherent_integrations,
        mode_count, pulse_period, mode_parameter, radar_frequency, n_receivers, nyquist_velocity;
    // Per-gate values.
    buffered_variable height, vel, width, snr, noise, power;
    buffered_variable vel_2, width_2, snr_2, power_2, aux_2, dc_power;
    // Per met position, and per spectral point (with --spectra).
    buffered_variable met_value, met_code, spectrum, doppler_velocity;
};

}  // namespace kelvane

// The layout of one output file, written as a list of definitions: the
// dimensions, the station, the per-dwell and per-gate variables and their
// attributes. Every file defines every variable a dwell may carry (the
// second moment set, dc power, met values and, with --spectra, spectra), so
// that the files of a site join; what a dwell does not carry is fill, and a
// block of dwells none of which carries a variable writes nothing of it.
#include "netcdf/dwell_file.h"

#include <netcdf.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <span>

#include "netcdf/row_rewrite.h"
#include "netcdf/spectrum_axis.h"
#include "netcdf/station_variables.h"
#include "netcdf/whole_chunks.h"
#include "platform/calendar.h"
#include "platform/program_version.h"

namespace kelvane {

namespace {

constexpr float fill_float = NC_FILL_FLOAT;
constexpr short fill_short = NC_FILL_SHORT;
// The coordinates of the data variables, and of the other per-dwell ones.
constexpr const char* data_coordinates = "time lat lon station_altitude height azimuth elevation station_name";
constexpr const char* dwell_coordinates = "time lat lon station_altitude station_name";

struct definer {
    dwell_file& file;
    const run_description& run;
    int ncid() const { return file.nc.id(); }
    const std::string& path() const { return file.temp_path; }

    void text(int varid, const char* name, const std::string& value) const {
        check(nc_put_att_text(ncid(), varid, name, value.size(), value.c_str()), "cannot write an attribute", path());
    }
    void float_fill(int varid) const {
        check(nc_put_att_float(ncid(), varid, "_FillValue", NC_FLOAT, 1, &fill_float), "cannot set a fill value",
              path());
    }

    // A variable along time, chunked in blocks of dwells and compressed.
    // The byte shuffle goes before deflate only where it makes the file
    // smaller: the decoded moments are a few thousand distinct floats (16-bit
    // stored values times one scale), whose repeated 4-byte patterns deflate
    // finds and the shuffle would break up; on the large moments day of the
    // benchmark the shuffle makes them a quarter larger.
    int along_time(const char* name, nc_type type, std::vector<int> extra_dims, std::vector<std::size_t> extra_sizes,
                   std::size_t time_chunk = 0, bool shuffle = true) const {
        std::vector<int> dims{file.dim_time};
        dims.insert(dims.end(), extra_dims.begin(), extra_dims.end());
        int varid = -1;
        check(nc_def_var(ncid(), name, type, static_cast<int>(dims.size()), dims.data(), &varid),
              "cannot define a variable", path());
        std::vector<std::size_t> chunks{time_chunk != 0 ? time_chunk : file.block_dwells};
        chunks.insert(chunks.end(), extra_sizes.begin(), extra_sizes.end());
        check(nc_def_var_chunking(ncid(), varid, NC_CHUNKED, chunks.data()), "cannot set the chunking", path());
        if (run.deflate_level > 0)
            check(nc_def_var_deflate(ncid(), varid, shuffle ? 1 : 0, 1, run.deflate_level),
                  "cannot set the compression", path());
        use_no_chunk_cache(ncid(), varid, path());
        return varid;
    }

    void per_dwell(buffered_scalar& v, const char* name, nc_type type, const char* long_name, const char* units) const {
        v.varid = along_time(name, type, {}, {});
        text(v.varid, "long_name", long_name);
        if (units != nullptr) text(v.varid, "units", units);
        text(v.varid, "coordinates", dwell_coordinates);
    }

    // A float field along time and one more dimension, with its fill value.
    void float_field(buffered_variable& v, const char* name, int dim, std::size_t size, bool shuffle) const {
        v.varid = along_time(name, NC_FLOAT, {dim}, {size}, 0, shuffle);
        v.shape = {size};
        v.width = size;
        v.fill = fill_float;
        float_fill(v.varid);
    }

    // A data variable per gate: fill value and the station's coordinates.
    void per_gate(buffered_variable& v, const char* name, const char* long_name, const char* units) const {
        float_field(v, name, file.dim_range, static_cast<std::size_t>(file.nrange), false);
        text(v.varid, "long_name", long_name);
        text(v.varid, "units", units);
        text(v.varid, "coordinates", data_coordinates);
    }

    void second_set() const {
        per_gate(file.vel_2, "VEL_2", "radial velocity of the second moment set", "m s-1");
        text(file.vel_2.varid, "comment",
             "Second moment set; in RASS files the acoustic echo, whose velocity is the speed of sound. "
             "Sign as stored by the profiler.");
        per_gate(file.width_2, "WIDTH_2", "doppler_spectrum_width of the second moment set", "m s-1");
        per_gate(file.snr_2, "SNR_2", "signal to noise ratio of the second moment set", "dB");
        per_gate(file.power_2, "POWER_2", "signal power of the second moment set, linear", "1");
        text(file.power_2.varid, "comment", "10^(SNR_2/10) * n_spectral_points * NOISE, as the decoder forms it");
        per_gate(file.aux_2, "AUX_2", "auxiliary value of the second moment set", "1");
        text(file.aux_2.varid, "comment", "The stored value times 0.1; its meaning is not recorded in the data file.");
    }

    void dc_power() const { per_gate(file.dc_power, "DC_POWER", "dc power, linear as decoded", "1"); }

    // Met values by position in the dwell's instrument list, with the
    // instrument codes beside them, per dwell: header blocks (and days) with
    // other lists keep their codes apart.
    void met() const {
        check(nc_def_dim(ncid(), "met", met_positions, &file.dim_met), "cannot define a dimension", path());
        float_field(file.met_value, "met_value", file.dim_met, met_positions, false);
        text(file.met_value.varid, "long_name", "value of each met instrument as stored");
        text(file.met_value.varid, "units", "1");
        // height is per gate, so it cannot be a coordinate of a per-instrument value.
        text(file.met_value.varid, "coordinates",
             "time lat lon station_altitude azimuth elevation station_name met_instrument_code");
        text(file.met_value.varid, "comment",
             "Position i holds the i-th instrument of the header block's met instrument list in force for "
             "the dwell; met_instrument_code gives its code.");
        buffered_variable& codes = file.met_code;
        codes.varid = along_time("met_instrument_code", NC_SHORT, {file.dim_met}, {met_positions});
        codes.shape = {met_positions};
        codes.width = met_positions;
        codes.fill = static_cast<float>(fill_short);
        codes.stored_as_float = false;
        check(nc_put_att_short(ncid(), codes.varid, "_FillValue", NC_SHORT, 1, &fill_short),
              "cannot set a fill value", path());
        text(codes.varid, "long_name", "code of each met instrument, from the header block's list");
        text(codes.varid, "units", "1");
        text(codes.varid, "coordinates", dwell_coordinates);
    }

    // Spectra of points values per gate, in ascending Doppler velocity.
    void spectra(std::size_t points) const {
        file.points = points;
        check(nc_def_dim(ncid(), "spectral_point", points, &file.dim_point), "cannot define a dimension", path());
        int varid = -1;
        check(nc_def_var(ncid(), "spectral_point", NC_INT, 1, &file.dim_point, &varid), "cannot define a variable",
              path());
        text(varid, "long_name", "spectral point number, from 1");
        text(varid, "units", "1");
        const std::size_t gates = static_cast<std::size_t>(file.nrange);
        // Spectra are large: a chunk holds up to 4 MiB, and never a single dwell.
        const std::size_t per_dwell = std::max<std::size_t>(1, gates * points * sizeof(float));
        const std::size_t chunk = std::clamp<std::size_t>((4u << 20) / per_dwell, 2, file.block_dwells);
        buffered_variable& spectrum = file.spectrum;
        spectrum.varid = along_time("spectrum", NC_FLOAT, {file.dim_range, file.dim_point}, {gates, points}, chunk);
        spectrum.shape = {gates, points};
        spectrum.width = gates * points;
        spectrum.fill = fill_float;
        float_fill(spectrum.varid);
        text(spectrum.varid, "long_name", "Doppler spectrum of each gate as stored by the profiler");
        text(spectrum.varid, "units", "1");
        text(spectrum.varid, "coordinates", std::string(data_coordinates) + " doppler_velocity");
        text(spectrum.varid, "comment",
             "Position j (from 0) holds spectral point j + 1, so the values run in ascending Doppler "
             "velocity; points that no spectral window of the dwell covers are fill.");
        float_field(file.doppler_velocity, "doppler_velocity", file.dim_point, points, true);
        text(file.doppler_velocity.varid, "long_name", "Doppler velocity of each spectral point");
        text(file.doppler_velocity.varid, "units", "m s-1");
        text(file.doppler_velocity.varid, "coordinates", dwell_coordinates);
        text(file.doppler_velocity.varid, "comment",
             "(j - N/2) * 2 * nyquist_velocity / N at position j from 0, with N = n_spectral_points and N/2 "
             "rounded down: the spectrum is taken to span -nyquist_velocity to nyquist_velocity with zero "
             "velocity at spectral point N/2 + 1. Fill for dwells without spectra, and at positions beyond "
             "the dwell's own spectral points.");
    }
};

// A file of dwells read back from the text files: which line and column
// each variable came from, in place of what the data file's decoding would
// say. A wind record's first line carries the beam index, not the beam
// number.
void describe_text_columns(const definer& d, dwell_file& file) {
    const bool rass = file.key.kind == record_kind::rass;
    const std::string block = rass ? "block 1's" : "the";
    const std::string first_line = rass ? "block 1's first line" : "the record's first line";
    if (!rass) {
        check(nc_rename_var(d.ncid(), file.beam_number.varid, "beam_index"), "cannot rename a variable", d.path());
        d.text(file.beam_number.varid, "long_name", "beam index of the wind file's record first line");
        d.text(file.beam_number.varid, "comment",
               "Field 1 of the record's first line, where the converter writes the beam index; -1 where it is blank.");
    } else {
        d.text(file.beam_number.varid, "comment", "Field 1 of block 1's first line.");
    }
    const std::array<std::pair<const buffered_scalar*, std::string>, 7> scalars{{
        {&file.time, "Year, day, hour, minute and second of " + first_line +
                         " (two-digit years 70 to 99 are 19xx, 00 to 69 20xx)."},
        {&file.azimuth, "Field 3 of " + first_line + ", whole degrees."},
        {&file.elevation, "Field 2 of " + first_line + ", whole degrees as the text has them."},
        {&file.pulse_period, "Field 1 of " + block + " mode line, whole microseconds."},
        {&file.mode_parameter, "Field 2 of " + block + " mode line."},
        {&file.n_coherent_integrations, "Field 6 of " + block + " mode line."},
        {&file.mode_count, "Field 7 of " + block + " mode line."},
    }};
    for (const auto& [v, comment] : scalars) d.text(v->varid, "comment", comment);
    d.text(file.n_spectral_points.varid, "comment", "Field 8 of " + block + " mode line.");
    d.text(file.n_receivers.varid, "comment", "Not in the text files: 0.");
    d.text(file.nyquist_velocity.varid, "comment", "Not in the text files: fill.");
    d.text(file.height.varid, "comment",
           "Field 3 of " + block + " mode line plus the gate index times its field 4, whole metres.");
    const std::string lines = rass ? "block 1's height lines" : "the height lines";
    const std::array<std::pair<const buffered_variable*, std::string>, 5> fields{{
        {&file.vel, "Column 1 of " + lines + "."},
        {&file.snr, "Column 2 of " + lines + "."},
        {&file.power, "10^(column 3 / 10) of " + lines + "."},
        {&file.width, "Column 4 of " + lines + "."},
        {&file.noise, "10^(column 5 / 10) of " + lines + "."},
    }};
    for (const auto& [v, comment] : fields) d.text(v->varid, "comment", comment);
    const std::array<std::pair<const buffered_variable*, std::string>, 5> second{{
        {&file.vel_2, "Column 1 of block 2's height lines."},
        {&file.snr_2, "Column 2 of block 2's height lines."},
        {&file.power_2, "10^(column 3 / 10) of block 2's height lines."},
        {&file.width_2, "Column 4 of block 2's height lines."},
        {&file.aux_2, "Column 5 of block 2's height lines."},
    }};
    for (const auto& [v, comment] : second)
        d.text(v->varid, "comment", rass ? comment : "Not in the wind file: fill.");
    for (const buffered_variable* v : {&file.dc_power, &file.met_value, &file.met_code})
        d.text(v->varid, "comment", "Not in the text files: fill.");
}

void define_file(dwell_file& file, const run_description& run, const record_value& first, const site_values& site,
                 bool spectra_wanted) {
    // Every file of a site, kind and mode is laid out alike, whatever the day's records carry.
    const definer d{file, run};
    const int ncid = file.nc.id();
    const std::string& path = file.temp_path;

    d.text(NC_GLOBAL, "Conventions", "CF-1.8");
    d.text(NC_GLOBAL, "featureType", "timeSeriesProfile");
    const bool rass = file.key.kind == record_kind::rass;
    char day[16];
    std::snprintf(day, sizeof day, "%04d-%02d-%02d", file.key.year, file.key.month, file.key.day);
    d.text(NC_GLOBAL, "title",
           std::string(rass ? "RASS" : "Wind") + " profiler dwells of " + site.site_name + ", " + day + ", mode " +
               std::to_string(file.key.mode));
    if (!run.institution.empty()) d.text(NC_GLOBAL, "institution", run.institution);
    d.text(NC_GLOBAL, "source",
           std::string("kelvane-netcdf ") + kelvane_version +
               (file.from_text ? std::string(", from the converter's text files (") + (rass ? ".rat" : ".raw") +
                                     "): every value as printed, to 0.001 of the printed columns"
                               : std::string()));
    d.text(NC_GLOBAL, "history", run.history);
    d.text(NC_GLOBAL, "site_name", site.site_name);
    d.text(NC_GLOBAL, "radar_name", site.radar_name);
    for (const auto& [name, value] :
         {std::pair{"site_value_a", site.site_value_a}, std::pair{"site_value_b", site.site_value_b},
          std::pair{"site_value_c", site.site_value_c}}) {
        check(nc_put_att_short(ncid, NC_GLOBAL, name, NC_SHORT, 1, &value), "cannot write an attribute", path);
    }
    d.text(NC_GLOBAL, "time_coverage_start", iso_utc_text(first.time_stamp));
    d.text(NC_GLOBAL, "time_coverage_end", iso_utc_text(first.time_stamp));
    d.text(NC_GLOBAL, "input_files", "");

    check(nc_def_dim(ncid, "time", NC_UNLIMITED, &file.dim_time), "cannot define a dimension", path);
    check(nc_def_dim(ncid, "range", static_cast<std::size_t>(file.nrange), &file.dim_range),
          "cannot define a dimension", path);
    int dim_string = -1;
    check(nc_def_dim(ncid, "string_length", std::max<std::size_t>(1, site.site_name.size()), &dim_string),
          "cannot define a dimension", path);

    // The station: one fixed place, named by the site.
    define_station_variables(ncid, dim_string, path);

    int varid = -1;
    // Coordinates: no fill value, every dwell has its time and every gate its index.
    file.time.varid = d.along_time("time", NC_DOUBLE, {}, {});
    d.text(file.time.varid, "standard_name", "time");
    d.text(file.time.varid, "long_name", "time stamp of the dwell");
    d.text(file.time.varid, "units", std::string("seconds since ") + day + "T00:00:00Z");
    d.text(file.time.varid, "calendar", "standard");
    d.text(file.time.varid, "axis", "T");
    check(nc_def_var(ncid, "range", NC_INT, 1, &file.dim_range, &varid), "cannot define a variable", path);
    d.text(varid, "long_name", "range gate index, from 0 at the first gate");
    d.text(varid, "units", "1");

    // The dwell's time stamp: one site has one dwell at a time, so the ids
    // of its files never meet. A double holds every stamp exactly, and the
    // classic model has no 64-bit integer. No units: a reader would take
    // them for times.
    d.per_dwell(file.profile, "profile", NC_DOUBLE,
                "dwell id: the dwell's time stamp in seconds since 1970-01-01T00:00:00Z", nullptr);
    d.text(file.profile.varid, "cf_role", "profile_id");
    d.per_dwell(file.azimuth, "azimuth", NC_FLOAT, "azimuth of the beam, clockwise from north", "degree");
    d.text(file.azimuth.varid, "standard_name", "direction_of_radial_vector_away_from_instrument");
    d.per_dwell(file.elevation, "elevation", NC_FLOAT, "elevation of the beam above the horizon", "degree");

    file.height.varid = d.along_time("height", NC_FLOAT, {file.dim_range}, {static_cast<std::size_t>(file.nrange)});
    file.height.shape = {static_cast<std::size_t>(file.nrange)};
    file.height.width = file.height.shape[0];
    // No fill value of its own: a chunk never written reads as the library's default.
    file.height.fill = fill_float;
    d.text(file.height.varid, "standard_name", "height");
    d.text(file.height.varid, "long_name", "height of the gate above the station");
    d.text(file.height.varid, "units", "m");
    d.text(file.height.varid, "positive", "up");
    d.text(file.height.varid, "axis", "Z");
    d.text(file.height.varid, "comment",
           "First gate height plus the gate index times the height spacing, in whole "
           "metres as the wind file's mode line gives them.");

    d.per_dwell(file.beam_number, "beam_number", NC_SHORT, "beam number in the header block's beam table", nullptr);
    d.per_dwell(file.n_spectral_points, "n_spectral_points", NC_SHORT, "number of spectral points of the mode",
                nullptr);
    d.per_dwell(file.n_coherent_integrations, "n_coherent_integrations", NC_SHORT,
                "number of coherent integrations of the mode", nullptr);
    d.per_dwell(file.mode_count, "mode_count", NC_SHORT, "mode count as the record gives it", nullptr);
    d.per_dwell(file.pulse_period, "pulse_period", NC_DOUBLE, "pulse period of the mode", "s");
    d.per_dwell(file.mode_parameter, "mode_parameter", NC_INT, "mode parameter as stored in the header block", nullptr);
    d.per_dwell(file.radar_frequency, "radar_frequency", NC_DOUBLE, "transmit frequency of the radar", "Hz");
    d.text(file.radar_frequency.varid, "standard_name", "radiation_frequency");
    d.per_dwell(file.n_receivers, "n_receivers", NC_SHORT, "number of receivers", nullptr);
    d.per_dwell(file.nyquist_velocity, "nyquist_velocity", NC_FLOAT, "Nyquist velocity of the dwell", "m s-1");
    d.float_fill(file.nyquist_velocity.varid);
    d.text(file.nyquist_velocity.varid, "comment",
           "2.998e8 / (4 * radar_frequency * pulse_period * n_coherent_integrations * n_receivers), the "
           "velocity scale the moments were decoded with; fill where one of them is 0.");

    d.per_gate(file.vel, "VEL", "radial velocity", "m s-1");
    d.text(file.vel.varid, "standard_name", "radial_velocity_of_scatterers_away_from_instrument");
    d.text(file.vel.varid, "comment",
           "Sign as stored by the profiler; not checked against the standard name's "
           "convention of positive away from the instrument.");
    d.per_gate(file.width, "WIDTH", "doppler_spectrum_width", "m s-1");
    d.per_gate(file.snr, "SNR", "signal to noise ratio", "dB");
    d.per_gate(file.noise, "NOISE", "noise level, linear as decoded", "1");
    d.per_gate(file.power, "POWER", "signal power, linear", "1");
    d.text(file.power.varid, "comment", "10^(SNR/10) * n_spectral_points * NOISE, as the decoder forms it");

    d.second_set();
    d.dc_power();
    d.met();
    if (spectra_wanted) d.spectra(static_cast<std::size_t>(std::max<int>(1, first.pts)));

    if (file.from_text) describe_text_columns(d, file);

    check(nc_enddef(ncid), "cannot end the definitions", path);
}

void write_station(dwell_file& file, const run_description& run, const site_values& site) {
    const int ncid = file.nc.id();
    const std::string& path = file.temp_path;
    write_station_variables(ncid, position_of_site(run.position, run.stations, site.site_name), site.site_name,
                            path);
    int varid = -1;
    std::vector<int> gates(static_cast<std::size_t>(file.nrange));
    for (std::size_t g = 0; g < gates.size(); ++g) gates[g] = static_cast<int>(g);
    check(nc_inq_varid(ncid, "range", &varid), "cannot find a variable", path);
    if (!gates.empty()) check(nc_put_var_int(ncid, varid, gates.data()), "cannot write the range gates", path);
    if (file.points == 0) return;
    std::vector<int> points(file.points);
    for (std::size_t p = 0; p < points.size(); ++p) points[p] = static_cast<int>(p + 1);
    check(nc_inq_varid(ncid, "spectral_point", &varid), "cannot find a variable", path);
    check(nc_put_var_int(ncid, varid, points.data()), "cannot write the spectral points", path);
}

std::array<buffered_scalar*, 13> scalars_of(dwell_file& f) {
    return {&f.time,
            &f.profile,
            &f.azimuth,
            &f.elevation,
            &f.beam_number,
            &f.n_spectral_points,
            &f.n_coherent_integrations,
            &f.mode_count,
            &f.pulse_period,
            &f.mode_parameter,
            &f.radar_frequency,
            &f.n_receivers,
            &f.nyquist_velocity};
}

std::array<buffered_variable*, 16> fields_of(dwell_file& f) {
    return {&f.height,   &f.vel,      &f.width,     &f.snr,      &f.noise,    &f.power,
            &f.vel_2,    &f.width_2,  &f.snr_2,     &f.power_2,  &f.aux_2,    &f.dc_power,
            &f.met_value, &f.met_code, &f.spectrum, &f.doppler_velocity};
}

// The block buffers hold a variable's values from the first dwell of the
// block that has any: the dwells before it are fill, put in only then. A
// variable that no dwell of a block has (a second moment set, dc power, met
// values or spectra that the day's records do not carry) takes no room.
void catch_up(buffered_variable& v, std::size_t dwells) {
    if (v.values.size() < dwells * v.width) v.values.resize(dwells * v.width, v.fill);
}

void push_fill(buffered_variable& v) {
    if (v.varid >= 0 && !v.values.empty()) v.values.insert(v.values.end(), v.width, v.fill);
}

// Adds a dwell's values after the dwells already in the block buffers.
void push(buffered_variable& v, std::size_t dwells, std::span<const float> values) {
    if (v.varid < 0) return;
    if (values.empty()) return push_fill(v);
    catch_up(v, dwells);
    const std::size_t n = std::min(values.size(), v.width);
    v.values.insert(v.values.end(), values.begin(), values.begin() + static_cast<std::ptrdiff_t>(n));
    v.values.insert(v.values.end(), v.width - n, v.fill);
}

// The met instrument codes of the dwell's values, by position.
void push_met_codes(buffered_variable& v, std::size_t dwells, std::span<const std::int16_t> codes) {
    if (v.varid < 0) return;
    if (codes.empty()) return push_fill(v);
    catch_up(v, dwells);
    const std::size_t n = std::min(codes.size(), v.width);
    for (std::size_t k = 0; k < n; ++k) v.values.push_back(static_cast<float>(codes[k]));
    v.values.insert(v.values.end(), v.width - n, v.fill);
}

// Spectra: each gate's row of the file's points, every value of the
// record's slot at the position of its point number, the points no window
// covers fill; and the Doppler velocity of each position. Gives false when
// points of the windows lie beyond the file's points and are left out.
bool push_spectra(dwell_file& f, const record_value& d) {
    if (f.spectrum.varid < 0) return true;
    const spectral_window_layout windows{d.decoded.window1_start, d.decoded.window1_points, d.decoded.window2_start,
                                         d.decoded.window2_points};
    const std::size_t slot = slot_values(windows);
    const std::span<const float> spectra = d.decoded.spectra;
    if (spectra.empty() || slot == 0) {
        push_fill(f.spectrum);
        push_fill(f.doppler_velocity);
        return true;
    }
    catch_up(f.spectrum, f.buffered);
    catch_up(f.doppler_velocity, f.buffered);
    const std::size_t rows = f.spectrum.values.size();
    f.spectrum.values.resize(rows + f.spectrum.width, f.spectrum.fill);
    const std::size_t velocities = f.doppler_velocity.values.size();
    f.doppler_velocity.values.resize(velocities + f.doppler_velocity.width, f.doppler_velocity.fill);
    std::size_t left_out = 0;
    for (std::size_t g = 0; g < static_cast<std::size_t>(f.nrange) && g * slot < spectra.size(); ++g) {
        const std::span<const float> item = spectra.subspan(g * slot, std::min(slot, spectra.size() - g * slot));
        const std::span<float> row(f.spectrum.values.data() + rows + g * f.points, f.points);
        // An item the reader kept only in part is short for its own reasons.
        const std::size_t missed = place_slot(item, windows, row);
        if (item.size() == slot) left_out += missed;
    }
    doppler_velocities(d.decoded.velocity_scale, static_cast<std::size_t>(std::max<int>(0, d.pts)),
                       f.doppler_velocity.fill,
                       std::span<float>(f.doppler_velocity.values.data() + velocities, f.points));
    return left_out == 0;
}

// The input_warnings attribute: a line per warning, at most 20, then one
// counting the rest.
std::string input_warnings_text(const std::vector<std::string>& lines) {
    constexpr std::size_t max_lines = 20;
    std::string text;
    for (std::size_t k = 0; k < lines.size() && k < max_lines; ++k) text += (k == 0 ? "" : "\n") + lines[k];
    if (lines.size() > max_lines) text += "\n... and " + std::to_string(lines.size() - max_lines) + " more";
    return text;
}

void warn_once(dwell_file& f, const std::string& text) {
    if (std::find(f.warnings.begin(), f.warnings.end(), text) == f.warnings.end()) f.warnings.push_back(text);
}

// The per-dwell values in their variable's type, as the library converts
// them: every value comes from a 16- or 32-bit integer or is a float, so
// the cast is exact and none is out of range.
template <typename T>
void convert_values(const std::vector<double>& values, std::vector<unsigned char>& bytes) {
    bytes.resize(values.size() * sizeof(T));
    for (std::size_t k = 0; k < values.size(); ++k) {
        const T value = static_cast<T>(values[k]);
        std::memcpy(bytes.data() + k * sizeof(T), &value, sizeof(T));
    }
}

// Converts; 0 for a type that has no conversion here.
std::size_t convert_to_type(int ncid, int varid, const std::vector<double>& values, std::vector<unsigned char>& bytes) {
    nc_type type = NC_NAT;
    if (nc_inq_vartype(ncid, varid, &type) != NC_NOERR) return 0;
    switch (type) {
        case NC_DOUBLE:
            convert_values<double>(values, bytes);
            return sizeof(double);
        case NC_FLOAT:
            convert_values<float>(values, bytes);
            return sizeof(float);
        case NC_INT:
            convert_values<int>(values, bytes);
            return sizeof(int);
        case NC_SHORT:
            convert_values<short>(values, bytes);
            return sizeof(short);
        default:
            return 0;
    }
}

// Adds the chunks of a variable that the block fills whole, when the
// variable is deflated, and gives the dwells they hold; the rest of the
// block goes through the library. bytes holds the block's values in the
// variable's type; shape is the variable's sizes after time.
std::pair<std::size_t, std::size_t> add_whole_chunks(const dwell_file& f, const pending_block& block, int varid,
                                                     const std::vector<std::size_t>& shape,
                                                     std::span<const unsigned char> bytes, std::size_t element_size,
                                                     chunk_batch& chunks) {
    const int ncid = f.nc.id();
    int shuffle = 0, deflate = 0, level = 0;
    if (element_size == 0 || nc_inq_var_deflate(ncid, varid, &shuffle, &deflate, &level) != NC_NOERR || deflate == 0)
        return {};
    // The values go in as they are in memory: the file must keep them in this machine's byte order.
    int endian = NC_ENDIAN_NATIVE;
    const int here = std::endian::native == std::endian::little ? NC_ENDIAN_LITTLE : NC_ENDIAN_BIG;
    if (nc_inq_var_endian(ncid, varid, &endian) != NC_NOERR || (endian != NC_ENDIAN_NATIVE && endian != here))
        return {};
    std::vector<std::size_t> chunk(shape.size() + 1);
    int storage = 0;
    if (nc_inq_var_chunking(ncid, varid, &storage, chunk.data()) != NC_NOERR || storage != NC_CHUNKED) return {};
    std::size_t width = 1;
    for (std::size_t d = 0; d < shape.size(); ++d) {
        if (chunk[d + 1] != shape[d]) return {};
        width *= shape[d];
    }
    const std::size_t along_time = chunk[0];
    const std::size_t per_dwell = width * element_size;
    if (along_time == 0 || per_dwell == 0 || bytes.size() != block.count * per_dwell) return {};
    char name[NC_MAX_NAME + 1];
    if (nc_inq_varname(ncid, varid, name) != NC_NOERR) return {};
    const std::size_t end = block.first + block.count;
    const std::size_t first = (block.first + along_time - 1) / along_time * along_time;
    std::size_t at = first;
    for (; at + along_time <= end; at += along_time)
        chunks.chunks.push_back(whole_chunk{name, at,
                                            bytes.subspan((at - block.first) * per_dwell, along_time * per_dwell),
                                            element_size, shuffle != 0, level});
    return at > first ? std::pair{first, at} : std::pair<std::size_t, std::size_t>{};
}

// Writes the pending block, if there is one, and gives it back to be used
// again, its vectors cleared but their room kept.
std::unique_ptr<pending_block> write_pending_block(dwell_file& f);

// True when every value is the fill value, bit for bit: a block that no
// dwell carries values of (a day without met values or dc power, a
// spectra variable of a moments day) costs no write and no deflate.
bool only_fill(const std::vector<float>& values, float fill) {
    const auto pattern = std::bit_cast<std::uint32_t>(fill);
    return std::all_of(values.begin(), values.end(),
                       [pattern](float v) { return std::bit_cast<std::uint32_t>(v) == pattern; });
}

// Takes the block buffers' dwells into a pending block and starts the
// deflate of its whole chunks; the block handed over before is written
// first, and its vectors become the block buffers.
void hand_over_block(dwell_file& f) {
    std::unique_ptr<pending_block> block = write_pending_block(f);
    if (f.buffered == 0) return;
    if (!block) block = std::make_unique<pending_block>();
    const int ncid = f.nc.id();
    block->first = f.written;
    block->count = f.buffered;
    const auto scalars = scalars_of(f);
    const auto fields = fields_of(f);
    block->scalars.resize(scalars.size());
    block->scalar_bytes.resize(scalars.size());
    block->fields.resize(fields.size());
    block->only_fill.assign(fields.size(), 0);
    block->whole.assign(scalars.size() + fields.size(), {});
    block->chunks.chunks.clear();
    for (std::size_t k = 0; k < scalars.size(); ++k) {
        buffered_scalar& v = *scalars[k];
        block->scalars[k].swap(v.values);
        const std::size_t size = convert_to_type(ncid, v.varid, block->scalars[k], block->scalar_bytes[k]);
        block->whole[k] = add_whole_chunks(f, *block, v.varid, {}, block->scalar_bytes[k], size, block->chunks);
    }
    for (std::size_t k = 0; k < fields.size(); ++k) {
        buffered_variable& v = *fields[k];
        if (v.varid < 0) continue;
        block->fields[k].swap(v.values);
        // Empty when no dwell of the block has a value of it.
        if (block->fields[k].empty() || only_fill(block->fields[k], v.fill)) {
            block->only_fill[k] = 1;
            continue;
        }
        if (!v.stored_as_float) continue;
        const std::span<const unsigned char> bytes(reinterpret_cast<const unsigned char*>(block->fields[k].data()),
                                                   block->fields[k].size() * sizeof(float));
        block->whole[scalars.size() + k] =
            add_whole_chunks(f, *block, v.varid, v.shape, bytes, sizeof(float), block->chunks);
    }
    start_deflating(block->chunks);
    f.pending = std::move(block);
    f.written += f.buffered;
    f.buffered = 0;
}

// Writes the dwells [first, end) of a per-dwell variable through the library.
void put_scalar_rows(const dwell_file& f, const pending_block& block, const buffered_scalar& v,
                     const std::vector<double>& values, std::size_t first, std::size_t end) {
    if (first >= end) return;
    const std::size_t count = end - first;
    check(nc_put_vara_double(f.nc.id(), v.varid, &first, &count, values.data() + (first - block.first)),
          "cannot write dwells", f.temp_path);
}

// Writes the dwells [first, end) of a field through the library.
void put_field_rows(const dwell_file& f, const pending_block& block, const buffered_variable& v,
                    const std::vector<float>& values, std::size_t first, std::size_t end) {
    if (first >= end || v.width == 0 || values.size() != block.count * v.width) return;
    std::vector<std::size_t> start(v.shape.size() + 1, 0);
    std::vector<std::size_t> count{end - first};
    start[0] = first;
    count.insert(count.end(), v.shape.begin(), v.shape.end());
    check(nc_put_vara_float(f.nc.id(), v.varid, start.data(), count.data(),
                            values.data() + (first - block.first) * v.width),
          "cannot write dwells", f.temp_path);
}

std::unique_ptr<pending_block> write_pending_block(dwell_file& f) {
    if (!f.pending) return nullptr;
    std::unique_ptr<pending_block> block = std::move(f.pending);
    const std::size_t end = block->first + block->count;
    if (!write_deflated(block->chunks, library_path(f.temp_path), end))
        std::fill(block->whole.begin(), block->whole.end(), std::pair<std::size_t, std::size_t>{});
    // Around the whole chunks: what the block fills only in part.
    const auto scalars = scalars_of(f);
    const auto fields = fields_of(f);
    for (std::size_t k = 0; k < scalars.size(); ++k) {
        const auto [first, last] = block->whole[k];
        if (last > first) {
            put_scalar_rows(f, *block, *scalars[k], block->scalars[k], block->first, first);
            put_scalar_rows(f, *block, *scalars[k], block->scalars[k], last, end);
        } else {
            put_scalar_rows(f, *block, *scalars[k], block->scalars[k], block->first, end);
        }
    }
    for (std::size_t k = 0; k < fields.size(); ++k) {
        if (block->only_fill[k] != 0) continue;
        const auto [first, last] = block->whole[scalars.size() + k];
        if (last > first) {
            put_field_rows(f, *block, *fields[k], block->fields[k], block->first, first);
            put_field_rows(f, *block, *fields[k], block->fields[k], last, end);
        } else {
            put_field_rows(f, *block, *fields[k], block->fields[k], block->first, end);
        }
    }
    for (std::vector<double>& values : block->scalars) values.clear();
    for (std::vector<float>& values : block->fields) values.clear();
    return block;
}

// Writes every dwell buffered or pending.
void write_all_blocks(dwell_file& f) {
    hand_over_block(f);
    write_pending_block(f);
}

}  // namespace

void dwell_file::create(const output_target& target, const record_value& first, const site_values& site) {
    key = target.key;
    final_path = target.final_path;
    temp_path = target.temp_path;
    // A dimension cannot have length 0: a mode without gates gets one of fill values.
    nrange = std::max<int>(1, first.nhts);
    // In 64 bits: a damaged stamp near the 32-bit limits would overflow.
    day_start = static_cast<std::int64_t>(first.time_stamp) -
                (std::int64_t{first.hour} * 3600 + std::int64_t{first.minute} * 60 + first.second);
    first_time = last_time = first.time_stamp;
    from_text = first.from_text;
    nc.create(temp_path);
    define_file(*this, *run, first, site, spectra_wanted);
    write_station(*this, *run, site);
}

void dwell_file::append(const record_value& d, const site_values& site, const std::string& input) {
    dwell_file& f = *this;
    if (f.input_files.empty() || f.input_files.back() != input) {
        if (std::find(f.input_files.begin(), f.input_files.end(), input) == f.input_files.end())
            f.input_files.push_back(input);
    }
    f.first_time = std::min<std::int64_t>(f.first_time, d.time_stamp);
    f.last_time = std::max<std::int64_t>(f.last_time, d.time_stamp);

    f.time.values.push_back(static_cast<double>(static_cast<std::int64_t>(d.time_stamp) - f.day_start));
    f.profile.values.push_back(static_cast<double>(d.time_stamp));
    f.azimuth.values.push_back(d.azimuth);
    f.elevation.values.push_back(static_cast<float>(d.elevation_deg));
    f.beam_number.values.push_back(d.beam);
    f.n_spectral_points.values.push_back(d.pts);
    f.n_coherent_integrations.values.push_back(d.coherent_integrations);
    f.mode_count.values.push_back(d.mode_count);
    f.pulse_period.values.push_back(d.pulse_period_ns * 1e-9);
    f.mode_parameter.values.push_back(d.mode_parameter);
    f.radar_frequency.values.push_back(site.radar_frequency * 1e4);
    f.n_receivers.values.push_back(d.nrx);
    f.nyquist_velocity.values.push_back(std::isfinite(d.decoded.velocity_scale) ? d.decoded.velocity_scale
                                                                                : fill_float);

    for (int g = 0; g < f.nrange; ++g)
        f.height.values.push_back(
            static_cast<float>(static_cast<double>(d.first_height_m) + static_cast<double>(g) * d.height_spacing_m));
    const std::size_t before = f.buffered;
    push(f.vel, before, d.decoded.velocity);
    push(f.width, before, d.decoded.width);
    push(f.snr, before, d.decoded.snr);
    push(f.noise, before, d.decoded.noise);
    push(f.power, before, d.decoded.power);
    if (d.decoded.second_set_present) {
        push(f.vel_2, before, d.decoded.velocity_2);
        push(f.width_2, before, d.decoded.width_2);
        push(f.snr_2, before, d.decoded.snr_2);
        push(f.power_2, before, d.decoded.power_2);
        push(f.aux_2, before, d.decoded.aux_2);
    } else {
        for (buffered_variable* v : {&f.vel_2, &f.width_2, &f.snr_2, &f.power_2, &f.aux_2}) push_fill(*v);
    }
    push(f.dc_power, before, d.decoded.dc_power);
    push(f.met_value, before, d.decoded.met_values);
    push_met_codes(f.met_code, before, d.decoded.met_instruments);
    if (d.from_text != f.from_text)
        warn_once(f, "dwells from data files and from text files meet in the file; its attributes describe the "
                     "first dwell's");
    if (!push_spectra(f, d))
        warn_once(f, "spectral windows reach beyond the file's " + std::to_string(f.points) +
                         " spectral points (the first dwell's); their points beyond are left out");

    if (log_row(f.rows, {d.time_stamp, f.spectrum.varid >= 0 && !d.decoded.spectra.empty()})) {
        if (f.rows.repeats == 1) {
            f.repeat_warning = f.warnings.size();
            f.warnings.emplace_back();
        }
        f.warnings[f.repeat_warning] = repeated_times_text(f.rows.repeats, f.spectra_wanted);
    }

    // Blocks end at chunk ends, also after a file was suspended within a block.
    if ((f.written + ++f.buffered) % f.block_dwells == 0) hand_over_block(f);
}

void dwell_file::suspend() {
    if (!nc.is_open()) return;
    write_all_blocks(*this);
    nc.close();
}

void dwell_file::resume() {
    if (nc.is_open()) return;
    nc.open_for_writing(temp_path);
}

void dwell_file::abandon() noexcept { nc.abandon(); }

void dwell_file::complete() {
    dwell_file& f = *this;
    resume();
    write_all_blocks(f);
    const run_description no_run;
    const definer d{f, no_run};
    check(nc_redef(f.nc.id()), "cannot complete the attributes", f.temp_path);
    d.text(NC_GLOBAL, "time_coverage_start", iso_utc_text(f.first_time));
    d.text(NC_GLOBAL, "time_coverage_end", iso_utc_text(f.last_time));
    std::string inputs;
    for (const std::string& name : f.input_files) inputs += (inputs.empty() ? "" : " ") + name;
    d.text(NC_GLOBAL, "input_files", inputs);
    if (f.rows.repeats > 0) f.input_warnings.insert(f.input_warnings.begin(), f.warnings[f.repeat_warning]);
    if (!f.input_warnings.empty()) d.text(NC_GLOBAL, "input_warnings", input_warnings_text(f.input_warnings));
    check(nc_enddef(f.nc.id()), "cannot complete the attributes", f.temp_path);
    f.nc.close();
    if (!f.rows.increasing) reorder_rows(f.temp_path, f.final_path, order_rows(f.rows.rows).rows);
}

}  // namespace kelvane

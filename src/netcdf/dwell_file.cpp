// The layout of one output file, written as a list of definitions: the
// dimensions, the station, the per-dwell and per-gate variables and their
// attributes. Variables for blocks that the first dwell does not carry (a
// second moment set, dc power, met values, spectra) are defined when the
// first dwell that carries one arrives; earlier dwells read as fill values.
#include "netcdf/dwell_file.h"

#include <netcdf.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <span>

#include "netcdf/program_version.h"
#include "netcdf/row_rewrite.h"
#include "netcdf/whole_chunks.h"
#include "platform/calendar.h"

namespace kelvane {

namespace {

constexpr float fill_float = NC_FILL_FLOAT;
constexpr double fill_double = NC_FILL_DOUBLE;
constexpr const char* data_coordinates = "time lat lon height azimuth elevation";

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
    void double_fill(int varid) const {
        check(nc_put_att_double(ncid(), varid, "_FillValue", NC_DOUBLE, 1, &fill_double), "cannot set a fill value",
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
    }

    // A data variable per gate: fill value and the station's coordinates.
    void per_gate(buffered_variable& v, const char* name, const char* long_name, const char* units) const {
        v.varid = along_time(name, NC_FLOAT, {file.dim_range}, {static_cast<std::size_t>(file.nrange)}, 0, false);
        v.shape = {static_cast<std::size_t>(file.nrange)};
        v.width = v.shape[0];
        float_fill(v.varid);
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

    void met(std::size_t count) const {
        file.met_size = count;
        check(nc_def_dim(ncid(), "met", count, &file.dim_met), "cannot define a dimension", path());
        file.met_value.varid = along_time("met_value", NC_FLOAT, {file.dim_met}, {count}, 0, false);
        file.met_value.shape = {count};
        file.met_value.width = count;
        float_fill(file.met_value.varid);
        text(file.met_value.varid, "long_name", "value of each met instrument as stored");
        text(file.met_value.varid, "units", "1");
        // height is per gate, so it cannot be a coordinate of a per-instrument value.
        text(file.met_value.varid, "coordinates", "time lat lon azimuth elevation");
        check(nc_def_var(ncid(), "met_instrument_code", NC_SHORT, 1, &file.dim_met, &file.met_codes_varid),
              "cannot define a variable", path());
        text(file.met_codes_varid, "long_name", "code of each met instrument, from the header block's list");
    }

    void spectra(std::size_t slot) const {
        file.slot_size = slot;
        check(nc_def_dim(ncid(), "spectral_point", slot, &file.dim_point), "cannot define a dimension", path());
        const std::size_t gates = static_cast<std::size_t>(file.nrange);
        // Spectra are large: a chunk holds up to 4 MiB, and never a single dwell.
        const std::size_t per_dwell = std::max<std::size_t>(1, gates * slot * sizeof(float));
        const std::size_t chunk = std::clamp<std::size_t>((4u << 20) / per_dwell, 2, file.block_dwells);
        file.spectrum.varid = along_time("spectrum", NC_FLOAT, {file.dim_range, file.dim_point}, {gates, slot}, chunk);
        file.spectrum.shape = {gates, slot};
        file.spectrum.width = gates * slot;
        float_fill(file.spectrum.varid);
        text(file.spectrum.varid, "long_name", "Doppler spectrum of each gate as stored by the profiler");
        text(file.spectrum.varid, "units", "1");
        text(file.spectrum.varid, "coordinates", data_coordinates);
        text(file.spectrum.varid, "comment",
             "Each gate's values are the second spectral window followed by the first, as the reader "
             "keeps them; spectrum_point gives the spectral point number of each position.");
        file.spectrum_point.varid = along_time("spectrum_point", NC_FLOAT, {file.dim_point}, {slot});
        file.spectrum_point.shape = {slot};
        file.spectrum_point.width = slot;
        float_fill(file.spectrum_point.varid);
        text(file.spectrum_point.varid, "long_name", "spectral point number (from 1) of each spectrum position");
        text(file.spectrum_point.varid, "units", "1");
        text(file.spectrum_point.varid, "comment",
             "With N = n_spectral_points and the Nyquist velocity v = 2.998e8 / (4 * radar_frequency * "
             "pulse_period * n_coherent_integrations * n_receivers) in m s-1, the velocity scale of VEL, "
             "point p lies at the Doppler velocity (p - 1 - N/2) * 2 * v / N when the spectrum's zero "
             "velocity is at point N/2 + 1.");
    }
};

// Values per item in the spectra: window 2's points, then window 1's.
std::size_t slot_of(const record_value& r) {
    return static_cast<std::size_t>(std::max(0, r.decoded.window1_points + r.decoded.window2_points));
}

std::string iso_time(std::int64_t seconds_since_1970) {
    const utc_time t = seconds_to_utc(seconds_since_1970);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", t.year_since_1900 + 1900, t.month,
                  t.day_of_month, t.hour, t.minute, t.second);
    return text;
}

void define_file(dwell_file& file, const run_description& run, const record_value& first, const site_values& site,
                 bool spectra_wanted) {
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
    d.text(NC_GLOBAL, "source", std::string("kelvane-netcdf ") + kelvane_netcdf_version);
    d.text(NC_GLOBAL, "history", run.history);
    d.text(NC_GLOBAL, "site_name", site.site_name);
    d.text(NC_GLOBAL, "radar_name", site.radar_name);
    for (const auto& [name, value] :
         {std::pair{"site_value_a", site.site_value_a}, std::pair{"site_value_b", site.site_value_b},
          std::pair{"site_value_c", site.site_value_c}}) {
        check(nc_put_att_short(ncid, NC_GLOBAL, name, NC_SHORT, 1, &value), "cannot write an attribute", path);
    }
    d.text(NC_GLOBAL, "time_coverage_start", iso_time(first.time_stamp));
    d.text(NC_GLOBAL, "time_coverage_end", iso_time(first.time_stamp));
    d.text(NC_GLOBAL, "input_files", "");

    check(nc_def_dim(ncid, "time", NC_UNLIMITED, &file.dim_time), "cannot define a dimension", path);
    check(nc_def_dim(ncid, "range", static_cast<std::size_t>(file.nrange), &file.dim_range),
          "cannot define a dimension", path);
    int dim_string = -1;
    check(nc_def_dim(ncid, "string_length", std::max<std::size_t>(1, site.site_name.size()), &dim_string),
          "cannot define a dimension", path);

    // The station: one fixed place, named by the site.
    int varid = -1;
    for (const auto& [name, standard, units, long_name] :
         {std::array<const char*, 4>{"lat", "latitude", "degrees_north", "latitude of the station"},
          std::array<const char*, 4>{"lon", "longitude", "degrees_east", "longitude of the station"},
          std::array<const char*, 4>{"station_altitude", "surface_altitude", "m",
                                     "altitude of the station above mean sea level"}}) {
        check(nc_def_var(ncid, name, NC_DOUBLE, 0, nullptr, &varid), "cannot define a variable", path);
        d.text(varid, "standard_name", standard);
        d.text(varid, "long_name", long_name);
        d.text(varid, "units", units);
        d.double_fill(varid);
    }
    check(nc_def_var(ncid, "station_name", NC_CHAR, 1, &dim_string, &varid), "cannot define a variable", path);
    d.text(varid, "long_name", "site name as stored in the header block");
    d.text(varid, "cf_role", "timeseries_id");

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

    d.per_dwell(file.profile, "profile", NC_INT, "dwell number within this file, from 0", nullptr);
    d.text(file.profile.varid, "cf_role", "profile_id");
    d.per_dwell(file.azimuth, "azimuth", NC_FLOAT, "azimuth of the beam, clockwise from north", "degree");
    d.text(file.azimuth.varid, "standard_name", "direction_of_radial_vector_away_from_instrument");
    d.per_dwell(file.elevation, "elevation", NC_FLOAT, "elevation of the beam above the horizon", "degree");

    file.height.varid = d.along_time("height", NC_FLOAT, {file.dim_range}, {static_cast<std::size_t>(file.nrange)});
    file.height.shape = {static_cast<std::size_t>(file.nrange)};
    file.height.width = file.height.shape[0];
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

    if (rass || first.decoded.second_set_present) d.second_set();
    if (!first.decoded.dc_power.empty()) d.dc_power();
    if (!first.decoded.met_values.empty()) d.met(first.decoded.met_values.size());
    const std::size_t slot = slot_of(first);
    if (spectra_wanted && !first.decoded.spectra.empty() && slot > 0) d.spectra(slot);

    check(nc_enddef(ncid), "cannot end the definitions", path);
}

void write_station(dwell_file& file, const run_description& run, const site_values& site) {
    const int ncid = file.nc.id();
    const std::string& path = file.temp_path;
    int varid = -1;
    const station_position at = position_of_site(run.position, run.stations, site.site_name);
    const double lat = at.latitude.value_or(fill_double);
    const double lon = at.longitude.value_or(fill_double);
    const double alt = at.altitude.value_or(fill_double);
    for (const auto& [name, value] :
         {std::pair{"lat", lat}, std::pair{"lon", lon}, std::pair{"station_altitude", alt}}) {
        check(nc_inq_varid(ncid, name, &varid), "cannot find a variable", path);
        check(nc_put_var_double(ncid, varid, &value), "cannot write the station", path);
    }
    check(nc_inq_varid(ncid, "station_name", &varid), "cannot find a variable", path);
    const std::string name = site.site_name.empty() ? std::string(" ") : site.site_name;
    check(nc_put_var_text(ncid, varid, name.c_str()), "cannot write the station", path);
    std::vector<int> gates(static_cast<std::size_t>(file.nrange));
    for (std::size_t g = 0; g < gates.size(); ++g) gates[g] = static_cast<int>(g);
    check(nc_inq_varid(ncid, "range", &varid), "cannot find a variable", path);
    if (!gates.empty()) check(nc_put_var_int(ncid, varid, gates.data()), "cannot write the range gates", path);
}

std::array<buffered_scalar*, 12> scalars_of(dwell_file& f) {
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
            &f.n_receivers};
}

std::array<buffered_variable*, 15> fields_of(dwell_file& f) {
    return {&f.height, &f.vel,     &f.width, &f.snr,      &f.noise,     &f.power,    &f.vel_2,         &f.width_2,
            &f.snr_2,  &f.power_2, &f.aux_2, &f.dc_power, &f.met_value, &f.spectrum, &f.spectrum_point};
}

void push(buffered_variable& v, std::span<const float> values) {
    if (v.varid < 0) return;
    const std::size_t n = std::min(values.size(), v.width);
    v.values.insert(v.values.end(), values.begin(), values.begin() + static_cast<std::ptrdiff_t>(n));
    v.values.insert(v.values.end(), v.width - n, fill_float);
}

void push_fill(buffered_variable& v) {
    if (v.varid >= 0) v.values.insert(v.values.end(), v.width, fill_float);
}

// Spectra: one slot per gate, taken from the record's slots, which may be
// of another size than the file's when a later header block changed the
// windows; what does not fit is dropped (and reported), what is missing is fill.
bool push_spectra(dwell_file& f, const record_value& d) {
    if (f.spectrum.varid < 0) return true;
    const std::size_t in_slot = slot_of(d);
    const std::size_t out_slot = f.slot_size;
    bool whole = in_slot == out_slot || d.decoded.spectra.empty();
    for (std::size_t g = 0; g < static_cast<std::size_t>(f.nrange); ++g) {
        const std::size_t at = g * in_slot;
        const std::size_t available =
            at < d.decoded.spectra.size() ? std::min(in_slot, d.decoded.spectra.size() - at) : 0;
        const std::size_t n = std::min(available, out_slot);
        f.spectrum.values.insert(f.spectrum.values.end(), d.decoded.spectra.begin() + static_cast<std::ptrdiff_t>(at),
                                 d.decoded.spectra.begin() + static_cast<std::ptrdiff_t>(at + n));
        f.spectrum.values.insert(f.spectrum.values.end(), out_slot - n, fill_float);
    }
    // The point numbers of the slot positions: window 2 first, then window 1.
    std::vector<float> points;
    if (!d.decoded.spectra.empty()) {
        for (int p = 0; p < d.decoded.window2_points; ++p)
            points.push_back(static_cast<float>(d.decoded.window2_start + p));
        for (int p = 0; p < d.decoded.window1_points; ++p)
            points.push_back(static_cast<float>(d.decoded.window1_start + p));
    }
    push(f.spectrum_point, points);
    return whole;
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

void write_met_codes(dwell_file& f, const record_value& d) {
    if (f.met_codes_varid < 0 || f.met_codes_written || d.decoded.met_values.empty()) return;
    std::vector<short> codes(f.met_size, NC_FILL_SHORT);
    for (std::size_t k = 0; k < codes.size() && k < d.decoded.met_instruments.size(); ++k)
        codes[k] = d.decoded.met_instruments[k];
    check(nc_put_var_short(f.nc.id(), f.met_codes_varid, codes.data()), "cannot write the met instrument codes",
          f.temp_path);
    f.met_codes_written = true;
}

// Variables that this dwell is the first of its file to need. The dwells
// already in the block buffers get fill values for them.
void define_what_is_new(dwell_file& f, const run_description& run, const record_value& d, bool spectra_wanted) {
    const bool second = d.decoded.second_set_present && f.vel_2.varid < 0;
    const bool dc = !d.decoded.dc_power.empty() && f.dc_power.varid < 0;
    const bool met = !d.decoded.met_values.empty() && f.met_value.varid < 0;
    const std::size_t slot = slot_of(d);
    const bool spectra = spectra_wanted && !d.decoded.spectra.empty() && slot > 0 && f.spectrum.varid < 0;
    if (!second && !dc && !met && !spectra) return;
    check(nc_redef(f.nc.id()), "cannot add a variable", f.temp_path);
    const definer def{f, run};
    if (second) def.second_set();
    if (dc) def.dc_power();
    if (met) def.met(d.decoded.met_values.size());
    if (spectra) def.spectra(slot);
    check(nc_enddef(f.nc.id()), "cannot end the definitions", f.temp_path);
    for (buffered_variable* v : {&f.vel_2, &f.width_2, &f.snr_2, &f.power_2, &f.aux_2, &f.dc_power, &f.met_value,
                                 &f.spectrum, &f.spectrum_point}) {
        if (v->varid >= 0 && v->values.size() < f.buffered * v->width)
            v->values.resize(f.buffered * v->width, fill_float);
    }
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
    define_what_is_new(f, *run, d, f.spectra_wanted);
    write_met_codes(f, d);
    f.first_time = std::min<std::int64_t>(f.first_time, d.time_stamp);
    f.last_time = std::max<std::int64_t>(f.last_time, d.time_stamp);

    const std::size_t index = f.written + f.buffered;
    f.time.values.push_back(static_cast<double>(static_cast<std::int64_t>(d.time_stamp) - f.day_start));
    f.profile.values.push_back(static_cast<double>(index));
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

    for (int g = 0; g < f.nrange; ++g)
        f.height.values.push_back(
            static_cast<float>(static_cast<double>(d.first_height_m) + static_cast<double>(g) * d.height_spacing_m));
    push(f.vel, d.decoded.velocity);
    push(f.width, d.decoded.width);
    push(f.snr, d.decoded.snr);
    push(f.noise, d.decoded.noise);
    push(f.power, d.decoded.power);
    if (d.decoded.second_set_present) {
        push(f.vel_2, d.decoded.velocity_2);
        push(f.width_2, d.decoded.width_2);
        push(f.snr_2, d.decoded.snr_2);
        push(f.power_2, d.decoded.power_2);
        push(f.aux_2, d.decoded.aux_2);
    } else {
        for (buffered_variable* v : {&f.vel_2, &f.width_2, &f.snr_2, &f.power_2, &f.aux_2}) push_fill(*v);
    }
    if (d.decoded.dc_power.empty())
        push_fill(f.dc_power);
    else
        push(f.dc_power, d.decoded.dc_power);
    if (d.decoded.met_values.empty()) {
        push_fill(f.met_value);
    } else {
        push(f.met_value, d.decoded.met_values);
        if (d.decoded.met_values.size() > f.met_size)
            warn_once(f, "dwells carry " + std::to_string(d.decoded.met_values.size()) +
                             " met values; the file holds the first " + std::to_string(f.met_size));
    }
    if (!push_spectra(f, d))
        warn_once(f, "a header block changed the spectral windows; spectra are cut or filled to the first block's " +
                         std::to_string(f.slot_size) + " points");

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
    d.text(NC_GLOBAL, "time_coverage_start", iso_time(f.first_time));
    d.text(NC_GLOBAL, "time_coverage_end", iso_time(f.last_time));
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

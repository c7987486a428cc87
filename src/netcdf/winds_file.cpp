// The layout of a winds file: a time series of wind profiles at one
// station, one profile per averaging period that has dwells of the mode,
// on the heights of the mode's oblique beams, with each beam's consensus
// behind it. Like the moments files it is a timeSeriesProfile of one
// station whose time coordinate joins across days.
#include "netcdf/winds_file.h"

#include <netcdf.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <new>
#include <optional>

#include "netcdf/station_table.h"
#include "netcdf/station_variables.h"
#include "netcdf/worker_pool.h"
#include "platform/calendar.h"
#include "platform/program_version.h"
#include "winds/period_winds.h"
#include "winds/wind_direction.h"
#include "winds/wind_period.h"

namespace kelvane {

namespace {

constexpr float fill_float = NC_FILL_FLOAT;
// stored() passes a finite number through, so a missing_velocity among the values would read as
// missing only because it equals the _FillValue written with each wind variable. The build stops
// if the two ever differ.
static_assert(fill_float == missing_velocity, "the winds' missing value is the library's float fill");
constexpr const char* profile_coordinates = "time lat lon station_altitude height station_name";
// Names beam_height where the profiles name height: for these variables position k along the
// height dimension is gate k of the beam, and the gates of two beams can lie at different heights.
constexpr const char* beam_coordinates = "time lat lon station_altitude beam_height beam_azimuth beam_elevation station_name";

// Helpers that define and fill variables of one winds file. It holds a reference and asks nc for
// the id at each call, so it is of use only while the file is open. periods and dim_time have to
// be set before variable() is called for anything along time, because the chunk sizes come from
// them.
struct winds_definer {
    const winds_file& file;
    int ncid() const { return file.nc.id(); }
    const std::string& path() const { return file.temp_path; }

    void text(int varid, const char* name, const std::string& value) const {
        check(nc_put_att_text(ncid(), varid, name, value.size(), value.c_str()), "cannot write an attribute", path());
    }
    // The value is passed as a double and the library converts it to type, so one helper serves
    // both the integer averaging period and the fractional consensus settings.
    void number(int varid, const char* name, nc_type type, double value) const {
        check(nc_put_att_double(ncid(), varid, name, type, 1, &value), "cannot write an attribute", path());
    }
    // Variables along time are one chunk each: the whole day's periods
    // (at least one), so that a file costs a few chunks to deflate.
    std::size_t periods = 1;
    int dim_time = -1;

    // Defines a variable whose single chunk covers its whole extent. With 48 periods, 5 beams and
    // 80 heights, radial_velocity_consensus gets the chunk 48 x 5 x 80, which is 19200 values.
    int variable(const char* name, nc_type type, std::vector<int> dims) const {
        int varid = -1;
        check(nc_def_var(ncid(), name, type, static_cast<int>(dims.size()), dims.data(), &varid),
              "cannot define a variable", path());
        // Scalars have no dimension to chunk along, and character variables are left in the
        // library's default layout.
        if (dims.empty() || type == NC_CHAR) return varid;
        std::vector<std::size_t> chunks;
        for (const int dim : dims) {
            std::size_t length = 0;
            check(nc_inq_dimlen(ncid(), dim, &length), "cannot define a variable", path());
            // The time dimension is unlimited and still has length 0 while variables are being
            // defined, so its chunk length has to come from periods. A chunk length of 0 is not
            // allowed, hence the floor of 1.
            chunks.push_back(dim == dim_time ? periods : std::max<std::size_t>(1, length));
        }
        check(nc_def_var_chunking(ncid(), varid, NC_CHUNKED, chunks.data()), "cannot set the chunking", path());
        // Deflate needs the chunked layout set just before. The two ones switch on the byte
        // shuffle and the compression; level 0 leaves the variable uncompressed.
        if (file.run->deflate_level > 0)
            check(nc_def_var_deflate(ncid(), varid, 1, 1, file.run->deflate_level), "cannot set the compression",
                  path());
        return varid;
    }
    // A float of the winds, with its fill value, standard name and units.
    int field(const char* name, std::vector<int> dims, const char* standard_name, const char* long_name,
              const char* units, const char* coordinates) const {
        const int varid = variable(name, NC_FLOAT, std::move(dims));
        // The library wants the fill value in the variable's own type and before any data is
        // written, so it is set here with the definition.
        check(nc_put_att_float(ncid(), varid, "_FillValue", NC_FLOAT, 1, &fill_float), "cannot set a fill value",
              path());
        if (standard_name != nullptr) text(varid, "standard_name", standard_name);
        text(varid, "long_name", long_name);
        text(varid, "units", units);
        text(varid, "coordinates", coordinates);
        return varid;
    }
    // Writes a whole variable of fixed dimensions: the library takes as many values as the
    // variable holds, so the vector must have exactly that size. Variables along time are written
    // with explicit counts in complete() instead.
    void put_float(int varid, const std::vector<float>& values) const {
        if (!values.empty()) check(nc_put_var_float(ncid(), varid, values.data()), "cannot write the winds", path());
    }
    void put_double(int varid, const std::vector<double>& values) const {
        if (!values.empty()) check(nc_put_var_double(ncid(), varid, values.data()), "cannot write the winds", path());
    }
    void put_int(int varid, const std::vector<int>& values) const {
        if (!values.empty()) check(nc_put_var_int(ncid(), varid, values.data()), "cannot write the winds", path());
    }
};

// No value, NaN and infinity all become the fill value, so a failed computation cannot reach the
// file as a number.
float stored(std::optional<double> value) {
    return value && std::isfinite(*value) ? static_cast<float>(*value) : fill_float;
}

// Every value of the file, in the order of its dimensions.
struct winds_values {
    // Flat arrays, with the last dimension varying fastest as the netCDF C interface expects. For
    // 48 periods, 5 beams and 80 heights, time and profile hold 48 values, bounds 96, each wind
    // component 48 x 80 = 3840, and the consensus arrays 48 x 5 x 80 = 19200.
    std::vector<double> time, bounds, profile;
    std::vector<float> u, v, w, speed, direction;
    std::vector<float> consensus;
    std::vector<int> n_consensus, n_dwells;
};

// Lays the periods out one after the other, in the order given. Each period appends exactly
// heights values per wind array and max(1, beams) x gates values per consensus array, whatever it
// really has, since a short row would shift everything behind it.
winds_values values_of(const winds_file& f, const std::vector<period_winds>& periods, std::size_t heights,
                       std::size_t gates) {
    winds_values out;
    const std::size_t beams = f.dwells.beams.size();
    for (const period_winds& p : periods) {
        const period_bounds b = bounds_of(p.period, f.settings.period_s);
        out.time.push_back(b.centre());
        out.bounds.push_back(static_cast<double>(b.start));
        out.bounds.push_back(static_cast<double>(b.end));
        // time counts from the day's midnight, whereas the profile id adds day_start, so that ids
        // stay distinct when files of several days are joined.
        out.profile.push_back(static_cast<double>(f.dwells.day_start) + b.centre());
        for (std::size_t h = 0; h < heights; ++h) {
            // A period may have fewer heights than the file; the rest of its row is filled as if
            // there were no wind.
            const std::optional<wind_components>& wind = h < p.wind.size() ? p.wind[h] : std::nullopt;
            out.u.push_back(stored(wind ? std::optional(wind->u) : std::nullopt));
            out.v.push_back(stored(wind ? std::optional(wind->v) : std::nullopt));
            out.w.push_back(stored(wind ? std::optional(wind->w) : std::nullopt));
            // Speed and direction are worked out from the components before these are rounded to
            // float for storage.
            out.speed.push_back(stored(wind ? std::optional(wind_speed(wind->u, wind->v)) : std::nullopt));
            out.direction.push_back(stored(wind ? std::optional(wind_from_direction(wind->u, wind->v)) : std::nullopt));
        }
        // Without any beam one row is still written, because the beam dimension has at least
        // length 1.
        for (std::size_t b = 0; b < std::max<std::size_t>(1, beams); ++b) {
            for (std::size_t g = 0; g < gates; ++g) {
                // The source is packed by the period's own gate count and the output by the
                // file's. With p.gates 60 and gates 80, beam 2 gate 5 is read from 2 x 60 + 5 =
                // 125 and lands at 2 x 80 + 5 = 165 within the period. Gates from 60 on take a
                // default result.
                const bool has = b < beams && g < p.gates && b * p.gates + g < p.consensus.size();
                const consensus_result c = has ? p.consensus[b * p.gates + g] : consensus_result{};
                // The mean is kept only for an accepted consensus, but both counts are written
                // either way, so a reader can see by how much a rejected gate fell short.
                out.consensus.push_back(c.accepted ? stored(c.mean) : fill_float);
                out.n_consensus.push_back(c.n);
                out.n_dwells.push_back(c.dwells);
            }
        }
    }
    return out;
}


}  // namespace

// Takes over the target's names, sets up the gathering of dwells and leaves an empty file at
// temp_path. Its contents are defined and written in complete(), which opens it again, so no
// netCDF handle is held while dwells come in.
void winds_file::create(const output_target& target, const record_value& first, const site_values& first_site) {
    key = target.key;
    final_path = target.final_path;
    temp_path = target.temp_path;
    site = first_site;
    // Midnight of the first record's day, from its own clock fields: at 14:30:05 the stamp is
    // reduced by 14 x 3600 + 30 x 60 + 5 = 52205 seconds. The sum is done in 64 bits.
    const std::int64_t day_start = static_cast<std::int64_t>(first.time_stamp) -
                                   (std::int64_t{first.hour} * 3600 + std::int64_t{first.minute} * 60 + first.second);
    dwells = make_mode_dwells(settings.period_s, day_start);
    first_time = last_time = first.time_stamp;
    nc.create(temp_path);
    nc.close();
}

namespace {

// A result counts as current while the period's dwells and the number of beams are what they were
// when the work began. A late dwell or a beam first seen later makes it stale, and it is worked
// out again.
bool is_current(const computed_period& c, const mode_dwells& dwells, const period_values& values) {
    return c.dwells == dwells_in(values) && c.beams == dwells.beams.size();
}

// Waits for the period on the pool, if there is one. It has to come before anything that changes
// or frees what that work reads; calling it again does nothing.
void finish_in_flight(winds_file& f) noexcept {
    if (!f.busy) return;
    finish_batch(f.in_flight);
    f.busy = false;
}

// Starts working out a period on the pool, after the one before is done.
void start_period(winds_file& f, std::int64_t period) {
    // One file has at most one period on the pool, since in_flight, in_flight_period and
    // in_flight_heights exist once. Waiting first also makes it possible to look at and add to
    // computed here without the work writing into it.
    finish_in_flight(f);
    const auto values = f.dwells.periods.find(period);
    if (values == f.dwells.periods.end()) return;
    const auto done = f.computed.find(period);
    if (done != f.computed.end() && is_current(done->second, f.dwells, values->second)) return;
    // The work uses this slot and the period's values after this function has returned, so both
    // containers must keep their elements in place when others are added.
    computed_period& slot = f.computed[period];
    // The counts are recorded before the work starts. They stay true to what it reads because
    // append() waits before it adds to this period or adds a beam.
    slot.dwells = dwells_in(values->second);
    slot.beams = f.dwells.beams.size();
    f.in_flight_period = period;
    // Kept in the file object and not in a local variable, which would be gone while the pool
    // still reads it.
    f.in_flight_heights = mode_heights(f.dwells);
    const period_values* kept = &values->second;
    f.busy = true;
    start_batch(f.in_flight, 1, [&f, &slot, kept, period](std::size_t) {
        try {
            slot.out_of_memory = false;
            slot.winds = winds_of_period(f.dwells, period, *kept, f.in_flight_heights, f.settings);
        } catch (const std::bad_alloc&) {
            // Noted in the slot and not thrown on the pool's thread; complete() tries such a
            // period again.
            slot.out_of_memory = true;
        }
    });
}

}  // namespace

// The work on the pool refers to this object's members, so they must outlive it.
winds_file::~winds_file() { finish_in_flight(*this); }

// Files a dwell under its period and, when the dwells move on to a later period, starts working
// out the one they left. The last period is never started here, as no later dwell follows it;
// complete() does that one.
void winds_file::append(const record_value& dwell, const site_values&, const std::string& input) {
    // Each input is listed once, in the order of first use.
    if (std::find(input_files.begin(), input_files.end(), input) == input_files.end()) input_files.push_back(input);
    // Dwells may come out of time order, so the coverage is widened at both ends.
    first_time = std::min<std::int64_t>(first_time, dwell.time_stamp);
    last_time = std::max<std::int64_t>(last_time, dwell.time_stamp);
    const std::int64_t period = period_of_record(dwells, dwell);
    // What the period on the pool reads must not change under it.
    if (busy && (period == in_flight_period || !knows_beam(dwells, dwell))) finish_in_flight(*this);
    // A dwell of another period and a known beam is added while the pool may still be working,
    // which is what lets reading and computing overlap.
    keep_dwell(dwells, dwell);
    // Comes after keep_dwell so that a beam first seen in this dwell is already counted; otherwise
    // the result would be stale at once. If dwells come for periods 17, 18, 17, 18, period 17 is
    // started at the first 18 and, its dwells having changed, again at the second.
    if (has_period && period > current_period) start_period(*this, current_period);
    has_period = true;
    current_period = period;
}

// The pool's work is waited for, not cancelled; after that the netCDF file is given up.
void winds_file::abandon() noexcept {
    finish_in_flight(*this);
    nc.abandon();
}

// Works out what is still open, then defines and writes the whole file at temp_path. All computing
// is done before the file is opened, so running out of memory there leaves it as create() made it.
void winds_file::complete() {
    finish_in_flight(*this);
    const std::vector<double> heights = mode_heights(dwells);
    // The periods not worked out yet, or whose dwells or beams changed since,
    // are worked out on the worker pool: they are independent.
    std::vector<std::pair<std::int64_t, const period_values*>> stale;
    for (const auto& [period, values] : dwells.periods) {
        const auto done = computed.find(period);
        // Running out of memory earlier is not final: by now other work may have released some, so
        // the period gets a second try.
        if (done == computed.end() || !is_current(done->second, dwells, values) || done->second.out_of_memory)
            stale.emplace_back(period, &values);
    }
    std::vector<computed_period*> slots;
    for (const auto& [period, values] : stale) {
        // The slots are all made here, on this thread, so that the pool's threads never add to
        // computed. The pointers collected need earlier entries to stay in place while later ones
        // are added.
        computed_period& slot = computed[period];
        slot.dwells = dwells_in(*values);
        slot.beams = dwells.beams.size();
        slots.push_back(&slot);
    }
    work_batch batch;
    start_batch(batch, stale.size(), [&](std::size_t k) {
        try {
            slots[k]->out_of_memory = false;
            // Each task writes only its own slot and reads the dwells, heights and settings, which
            // nothing changes until finish_batch returns.
            slots[k]->winds = winds_of_period(dwells, stale[k].first, *stale[k].second, heights, settings);
        } catch (const std::bad_alloc&) {
            slots[k]->out_of_memory = true;
        }
    });
    finish_batch(batch);
    std::vector<period_winds> periods;
    for (const auto& [period, values] : dwells.periods) {
        computed_period& done = computed.at(period);
        // A second failure is raised here, on the calling thread, where the caller can handle it.
        if (done.out_of_memory) throw std::bad_alloc();
        // The results are moved out, leaving the slots hollow, which is why computed is cleared
        // right after.
        periods.push_back(std::move(done.winds));
    }
    computed.clear();
    // A dimension cannot have length 0: a mode without gates gets one of fill values.
    const std::size_t nheight = std::max<std::size_t>(1, heights.size());
    const std::size_t nbeam = std::max<std::size_t>(1, dwells.beams.size());
    // The beams' gates along the height dimension too: a file's dwells share
    // one gate count (a new count goes to a file of its own).
    const winds_values values = values_of(*this, periods, nheight, nheight);

    // Opening an existing file leaves it in data mode; nc_redef takes it back to define mode so
    // that dimensions and variables can be added.
    nc.open_for_writing(temp_path);
    winds_definer d{*this};
    d.periods = std::max<std::size_t>(1, periods.size());
    const int ncid = nc.id();
    check(nc_redef(ncid), "cannot define the winds", temp_path);

    char day[16];
    std::snprintf(day, sizeof day, "%04d-%02d-%02d", key.year, key.month, key.day);
    d.text(NC_GLOBAL, "Conventions", "CF-1.8");
    d.text(NC_GLOBAL, "featureType", "timeSeriesProfile");
    d.text(NC_GLOBAL, "title", "Consensus winds of " + site.site_name + ", " + day + ", mode " + std::to_string(key.mode));
    if (!run->institution.empty()) d.text(NC_GLOBAL, "institution", run->institution);
    d.text(NC_GLOBAL, "source", std::string("kelvane-netcdf ") + kelvane_version);
    d.text(NC_GLOBAL, "history", run->history);
    d.text(NC_GLOBAL, "site_name", site.site_name);
    d.text(NC_GLOBAL, "radar_name", site.radar_name);
    d.text(NC_GLOBAL, "time_coverage_start", iso_utc_text(first_time));
    d.text(NC_GLOBAL, "time_coverage_end", iso_utc_text(last_time));
    std::string inputs;
    for (const std::string& name : input_files) inputs += (inputs.empty() ? "" : " ") + name;
    d.text(NC_GLOBAL, "input_files", inputs);
    d.number(NC_GLOBAL, "averaging_period_s", NC_INT, settings.period_s);
    d.number(NC_GLOBAL, "consensus_window_m_s", NC_DOUBLE, settings.consensus.window);
    d.number(NC_GLOBAL, "consensus_fraction", NC_DOUBLE, settings.consensus.fraction);
    d.text(NC_GLOBAL, "velocity_positive", settings.positive_toward ? "toward" : "away");
    d.text(NC_GLOBAL, "comment",
           "Per averaging period, beam and gate, the consensus of the dwells' radial velocities: the largest "
           "set of valid values within consensus_window_m_s of each other (of equal sets the one of least "
           "spread, then the lowest), its mean when it holds at least ceil(consensus_fraction x n_dwells) "
           "values. The wind at each height from the beams' consensus, radial velocity = u sin(azimuth) "
           "cos(elevation) + v cos(azimuth) cos(elevation) + w sin(elevation): w from the vertical beam "
           "(elevation 89.5 degrees or more, interpolated to the height, never extrapolated) and u, v by "
           "least squares over the oblique beams; without a vertical value u, v and w by least squares over "
           "three or more oblique beams.");

    int dim_time = -1, dim_nv = -1, dim_height = -1, dim_beam = -1, dim_string = -1;
    check(nc_def_dim(ncid, "time", NC_UNLIMITED, &dim_time), "cannot define a dimension", temp_path);
    // Has to be set before the first variable is defined: variable() recognises the time dimension
    // by this id and would otherwise give it a chunk length of 1.
    d.dim_time = dim_time;
    check(nc_def_dim(ncid, "nv", 2, &dim_nv), "cannot define a dimension", temp_path);
    check(nc_def_dim(ncid, "height", nheight, &dim_height), "cannot define a dimension", temp_path);
    check(nc_def_dim(ncid, "beam", nbeam, &dim_beam), "cannot define a dimension", temp_path);
    // The floor of 1 goes with write_station_variables, which writes a single blank for an empty
    // site name.
    check(nc_def_dim(ncid, "string_length", std::max<std::size_t>(1, site.site_name.size()), &dim_string),
          "cannot define a dimension", temp_path);

    define_station_variables(ncid, dim_string, temp_path);

    const int time_id = d.variable("time", NC_DOUBLE, {dim_time});
    d.text(time_id, "standard_name", "time");
    d.text(time_id, "long_name", "centre of the averaging period");
    d.text(time_id, "units", std::string("seconds since ") + day + "T00:00:00Z");
    d.text(time_id, "calendar", "standard");
    d.text(time_id, "axis", "T");
    d.text(time_id, "bounds", "time_bounds");
    const int bounds_id = d.variable("time_bounds", NC_DOUBLE, {dim_time, dim_nv});
    d.text(bounds_id, "long_name", "start and end of the averaging period");
    const int profile_id = d.variable("profile", NC_DOUBLE, {dim_time});
    d.text(profile_id, "long_name", "profile id: the period's centre in seconds since 1970-01-01T00:00:00Z");
    d.text(profile_id, "cf_role", "profile_id");
    const int height_id = d.variable("height", NC_FLOAT, {dim_height});
    d.text(height_id, "standard_name", "height");
    d.text(height_id, "long_name", "height above the station");
    d.text(height_id, "units", "m");
    d.text(height_id, "positive", "up");
    d.text(height_id, "axis", "Z");
    d.text(height_id, "comment",
           "The gate heights of the mode's oblique beams (of the one of lowest azimuth when they differ), "
           "first height plus the gate index times the spacing, in whole metres as the wind file's mode line "
           "gives them.");

    const int u_id = d.field("eastward_wind", {dim_time, dim_height}, "eastward_wind", "eastward wind (u)", "m s-1",
                             profile_coordinates);
    const int v_id = d.field("northward_wind", {dim_time, dim_height}, "northward_wind", "northward wind (v)",
                             "m s-1", profile_coordinates);
    const int w_id = d.field("upward_air_velocity", {dim_time, dim_height}, "upward_air_velocity",
                             "upward air velocity (w)", "m s-1", profile_coordinates);
    const int speed_id =
        d.field("wind_speed", {dim_time, dim_height}, "wind_speed", "wind speed, hypot(u, v)", "m s-1",
                profile_coordinates);
    const int direction_id = d.field("wind_from_direction", {dim_time, dim_height}, "wind_from_direction",
                                     "direction the wind comes from, clockwise from north", "degree",
                                     profile_coordinates);

    const int beam_az_id = d.variable("beam_azimuth", NC_FLOAT, {dim_beam});
    d.text(beam_az_id, "long_name", "azimuth of the beam, clockwise from north");
    d.text(beam_az_id, "units", "degree");
    const int beam_el_id = d.variable("beam_elevation", NC_FLOAT, {dim_beam});
    d.text(beam_el_id, "long_name", "elevation of the beam above the horizon");
    d.text(beam_el_id, "units", "degree");
    const int beam_height_id = d.variable("beam_height", NC_FLOAT, {dim_beam, dim_height});
    d.text(beam_height_id, "long_name", "height of each gate of the beam above the station");
    d.text(beam_height_id, "units", "m");
    d.text(beam_height_id, "positive", "up");
    check(nc_put_att_float(ncid, beam_height_id, "_FillValue", NC_FLOAT, 1, &fill_float), "cannot set a fill value",
          temp_path);
    const int consensus_id =
        d.field("radial_velocity_consensus", {dim_time, dim_beam, dim_height},
                "radial_velocity_of_scatterers_away_from_instrument",
                "consensus radial velocity of the beam's gate over the period", "m s-1", beam_coordinates);
    d.text(consensus_id, "comment",
           "Position k along height is the beam's gate k, at beam_height; positive away from the radar "
           "(stored velocities negated first when velocity_positive is toward). Fill where the consensus "
           "set holds too few of the dwells.");
    const int n_consensus_id = d.variable("n_consensus", NC_INT, {dim_time, dim_beam, dim_height});
    d.text(n_consensus_id, "long_name", "number of values in the gate's consensus set");
    d.text(n_consensus_id, "units", "1");
    d.text(n_consensus_id, "coordinates", beam_coordinates);
    const int n_dwells_id = d.variable("n_dwells", NC_INT, {dim_time, dim_beam, dim_height});
    d.text(n_dwells_id, "long_name", "number of the period's dwells of the beam, with or without a value");
    d.text(n_dwells_id, "units", "1");
    d.text(n_dwells_id, "coordinates", beam_coordinates);
    // Data can be written only after the definitions have ended, and all attributes have to be in
    // place by now.
    check(nc_enddef(ncid), "cannot end the definitions", temp_path);

    write_station_variables(ncid, position_of_site(run->position, run->stations, site.site_name), site.site_name,
                            temp_path);
    // nheight is never less than heights.size(), so the copy fits; in a mode without gates the one
    // height stays at the fill value.
    std::vector<float> height_values(nheight, fill_float);
    std::copy(heights.begin(), heights.end(), height_values.begin());
    d.put_float(height_id, height_values);
    std::vector<float> azimuths(nbeam, fill_float), elevations(nbeam, fill_float), beam_heights(nbeam * nheight, fill_float);
    // Runs over the real beams, not nbeam: with no beams the single row keeps its fill values.
    for (std::size_t b = 0; b < dwells.beams.size(); ++b) {
        const beam_gates& g = dwells.beams[b].gates;
        azimuths[b] = static_cast<float>(g.azimuth_deg);
        elevations[b] = static_cast<float>(g.elevation_deg);
        // Stops at nheight so that a beam with more gates than the height dimension cannot spill
        // into the next beam's row. Gate 5 of beam 2 goes to 2 x 80 + 5 = 165 when nheight is 80.
        for (int k = 0; k < g.gates && static_cast<std::size_t>(k) < nheight; ++k)
            beam_heights[b * nheight + static_cast<std::size_t>(k)] = static_cast<float>(gate_height(g, k));
    }
    d.put_float(beam_az_id, azimuths);
    d.put_float(beam_el_id, elevations);
    d.put_float(beam_height_id, beam_heights);

    // Without periods, nothing is written along time and the dimension keeps length 0.
    if (!periods.empty()) {
        const std::size_t n = periods.size();
        // Per period, a row of heights, or a row of heights per beam.
        const auto put_rows = [&](int id, const std::vector<float>& v, bool per_beam) {
            const std::array<std::size_t, 3> start{0, 0, 0};
            // The library reads as many counts as the variable has dimensions, so the trailing 0
            // of the two-dimensional case is not looked at.
            const std::array<std::size_t, 3> count =
                per_beam ? std::array<std::size_t, 3>{n, nbeam, nheight} : std::array<std::size_t, 3>{n, nheight, 0};
            // Explicit counts are what makes the unlimited time dimension grow to n; a
            // whole-variable write would go by its present length.
            check(nc_put_vara_float(ncid, id, start.data(), count.data(), v.data()), "cannot write the winds",
                  temp_path);
        };
        const std::array<std::size_t, 2> start{0, 0};
        const std::array<std::size_t, 2> count{n, 2};
        // The variable has one dimension, so the address of n serves as its array of one count.
        check(nc_put_vara_double(ncid, time_id, start.data(), &n, values.time.data()), "cannot write the winds",
              temp_path);
        check(nc_put_vara_double(ncid, bounds_id, start.data(), count.data(), values.bounds.data()),
              "cannot write the winds", temp_path);
        check(nc_put_vara_double(ncid, profile_id, start.data(), &n, values.profile.data()),
              "cannot write the winds", temp_path);
        for (const auto& [id, v] : {std::pair{u_id, &values.u}, std::pair{v_id, &values.v}, std::pair{w_id, &values.w},
                                    std::pair{speed_id, &values.speed}, std::pair{direction_id, &values.direction}})
            put_rows(id, *v, false);
        put_rows(consensus_id, values.consensus, true);
        const std::array<std::size_t, 3> start3{0, 0, 0};
        const std::array<std::size_t, 3> count3{n, nbeam, nheight};
        check(nc_put_vara_int(ncid, n_consensus_id, start3.data(), count3.data(), values.n_consensus.data()),
              "cannot write the winds", temp_path);
        check(nc_put_vara_int(ncid, n_dwells_id, start3.data(), count3.data(), values.n_dwells.data()),
              "cannot write the winds", temp_path);
    }
    nc.close();
}

}  // namespace kelvane

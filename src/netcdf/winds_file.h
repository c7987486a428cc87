// kelvane-netcdf's writer of one winds file: the consensus winds of one
// site, UTC day and wind mode (and gate count), a profile per averaging
// period. It keeps each dwell's radial velocities per period and beam as
// the dwells come, in any order and from any input. When the dwells move
// on to a later period, the period they leave is worked out on the worker
// pool while the walk goes on; at completion every period whose dwells or
// beams changed since (dwells out of order, a beam met later) is worked out
// again, and the file is written.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "batch/output_writer.h"
#include "netcdf/dwell_file.h"
#include "netcdf/nc_dataset.h"
#include "netcdf/worker_pool.h"
#include "walk/record_value.h"
#include "winds/period_dwells.h"
#include "winds/period_winds.h"
#include "winds/wind_settings.h"

namespace kelvane {

// A period's winds as worked out, with what they were worked out from.
struct computed_period {
    period_winds winds;
    std::size_t dwells = 0;  // the period's dwells then
    std::size_t beams = 0;   // the mode's beams then (the heights follow from them)
    bool out_of_memory = false;
};

struct winds_file : output_writer {
    winds_file(const run_description& description, const wind_settings& chosen)
        : run(&description), settings(chosen) {}
    ~winds_file() override;
    winds_file(const winds_file&) = delete;
    winds_file& operator=(const winds_file&) = delete;

    // Creates the file under its temporary name, which it holds empty
    // until the run completes.
    void create(const output_target& target, const record_value& first, const site_values& site) override;
    // Keeps the dwell's velocities in its period.
    void append(const record_value& dwell, const site_values& site, const std::string& input) override;
    // Nothing is open between create and complete.
    void suspend() override {}
    void resume() override {}
    // Works out every period's winds and writes the file.
    void complete() override;
    void abandon() noexcept override;

    const run_description* run;
    wind_settings settings;
    output_key key;
    std::string final_path;
    std::string temp_path;
    site_values site;  // of the first dwell
    nc_dataset nc;
    std::int64_t first_time = 0, last_time = 0;  // seconds since 1970
    std::vector<std::string> input_files;
    mode_dwells dwells;
    std::map<std::int64_t, computed_period> computed;
    // The period being worked out on the pool, if any: nothing it reads
    // (its dwells, the beams) changes until it is finished.
    work_batch in_flight;
    bool busy = false;
    std::int64_t in_flight_period = 0;
    std::vector<double> in_flight_heights;
    bool has_period = false;
    std::int64_t current_period = 0;  // of the dwell before
};

}  // namespace kelvane

// kelvane-netcdf's writer of one winds file: the consensus winds of one
// site, UTC day and wind mode (and gate count), a profile per averaging
// period. It keeps each dwell's radial velocities per period and beam as
// the dwells come, in any order and from any input, and works out and
// writes every period when the run completes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "batch/output_writer.h"
#include "netcdf/dwell_file.h"
#include "netcdf/nc_dataset.h"
#include "walk/record_value.h"
#include "winds/period_dwells.h"
#include "winds/wind_settings.h"

namespace kelvane {

struct winds_file : output_writer {
    winds_file(const run_description& description, const wind_settings& chosen)
        : run(&description), settings(chosen) {}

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
};

}  // namespace kelvane

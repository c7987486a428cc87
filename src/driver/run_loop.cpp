// The command line, start-up, the walk over the records, the end of the walk
// and the one exit sequence every path but two leaves through.
#include "driver/run_loop.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "driver/month_day.h"
#include "driver/output_writer.h"
#include "platform/calendar.h"
#include "platform/fault_guard.h"
#include "reader/disk.h"
#include "reader/site_queries.h"

namespace kelvane {

namespace {

constexpr const char* usage_text =
    "\nProgram:  Kelvane32\n"
    "Usage:    Kelvane filename inpath [/v]\n"
    "          where,\n"
    "                filename = dYYJJJx.mom -or- dYYJJJx.spc\n"
    "                inpath = source drive and path for filename\n"
    "                /v = supresses display of Kelvane32 messages\n";

void lower_case_ascii(std::string& text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}

void release_array(record_array& array) {
    array.values.reset();
    array.size = 0;
}

bool allocate_array(record_array& array, std::size_t size) {
    array.values.reset(new (std::nothrow) float[size > 0 ? size : 1]());
    array.size = array.values ? size : 0;
    return array.values != nullptr;
}

int status_of(writer_status status) { return status == writer_status::memory_failed ? 2 : 1; }

// Gathers the record context of the current record; false when the beam has
// no description (the message is printed and the record skipped).
bool gather_record(record_context& record) {
    record.beam = get_qlm_beam();
    qlm_beam_info info;
    if (get_qlm_beam_info(record.beam, info) == 0) {
        std::printf("Kelvane32 Error: QLM cannot get information for beam %d. Skipping beam and pressing on...\n",
                    record.beam);
        return false;
    }
    record.azimuth = info.azimuth;
    // Hundredths of a degree become whole degrees, truncated toward zero.
    record.elevation = static_cast<std::int16_t>(info.elevation / 100);
    record.direction_name = info.direction_name;
    record.pulse_period_ns = info.pulse_period_ns;
    record.mode_parameter = info.mode_parameter;
    record.first_height_m = info.first_height_m;
    record.height_spacing_m = info.height_spacing_m;
    record.nhts = info.nhts;
    record.coherent_integrations = info.coherent_integrations;
    record.mode_count = info.mode_count;
    record.pts = info.pts;
    return true;
}

void take_record_time(record_context& record) {
    get_qlm_time(record.year, record.day_of_year, record.hour, record.minute, record.second);
    const month_day md = day_of_year_to_month_day(record.year, record.day_of_year);
    record.month = md.month;
    record.day_of_month = md.day_of_month;
    record.record_ticks = calendar_to_ticks(calendar_date{record.year + 1900, md.month, md.day_of_month,
                                                          record.hour, record.minute, record.second, 0});
}

}  // namespace

void free_run_memory(record_context& record, beam_catalogue& catalogue, int count) {
    release_array(record.out_velocity);
    release_array(record.out_width);
    release_array(record.out_noise);
    release_array(record.out_snr);
    release_array(record.out_aux);
    free_beam_catalogue(catalogue, count);
}

int exit_with_cleanup(run_state& run, record_context& record, int status) {
    run.wind.buffer = std::vector<char>();
    run.rass.buffer = std::vector<char>();
    free_run_memory(record, run.catalogue, static_cast<int>(run.catalogue.entries.size()));
    std::printf("\nExiting Kelvane\n");
    std::fflush(stdout);
    return status;
}

int kelvane_main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs(usage_text, stdout);
        std::fflush(stdout);
        return 0;
    }
    // A run in a process that has run before starts from a fresh reader.
    reset_qlm_state();
    run_state run;
    record_context record;
    if (argc == 4 && std::strcmp(argv[3], "/v") == 0) run.show_messages = false;

    if (!allocate_output_buffer(run.wind)) {
        std::printf("Kelvane32 Error: Error allocating memory for wind output");
        return exit_with_cleanup(run, record, 2);
    }
    if (!allocate_output_buffer(run.rass)) {
        std::printf("Kelvane32 Error: Error allocating memory for temp output");
        return exit_with_cleanup(run, record, 2);
    }

    std::string filename = argv[1];
    std::string inpath = argv[2];
    lower_case_ascii(filename);
    lower_case_ascii(inpath);
    if (!inpath.empty() && inpath.back() == '\\') inpath.pop_back();
    run.input_path = inpath + "\\" + filename;
    const std::string& path = run.input_path;
    run.spectral_flag = path.size() >= 3 && path.compare(path.size() - 3, 3, "spc") == 0 ? 1 : 0;

    const int opened = run_fault_guarded([&] { return static_cast<int>(open_qlm_file(path, run.spectral_flag)); });
    if (opened == 0) {
        std::printf("Kelvane32 Error: QLM cannot open input file %s", path.c_str());
        return exit_with_cleanup(run, record, 1);
    }

    char text[32] = {};
    get_qlm_site_name(std::span<char, 32>(text));
    run.site_name = text;
    lower_case_ascii(run.site_name);
    char radar_name[32] = {};
    get_qlm_radar_info(0, std::span<char, 32>(radar_name), run.radar_value, run.radar_frequency);
    run.radar_name = radar_name;
    get_qlm_site_info(run.site_value_a, run.site_value_b);
    run.site_value_c = get_qlm_site_value();

    std::int16_t header_changed = 0;
    if (find_qlm_time(90, 1, 0, 0, 0, header_changed) == 0) {
        std::printf("Kelvane32 Error: QLM cannot find specified time %d:%d\n", 0, 0);
        return exit_with_cleanup(run, record, 3);
    }
    if (set_qlm_radar(0) == 0) {
        std::printf("Kelvane32 Error: QLM cannot set radar index 0\n");
        return exit_with_cleanup(run, record, 1);
    }
    if (set_qlm_beam(-1) == 0) {
        std::printf("Kelvane32 Error: QLM cannot set requested beam %d\n", -1);
        return exit_with_cleanup(run, record, 1);
    }

    bool have_record = first_qlm_record(header_changed) != 0;
    while (have_record) {
        if (gather_record(record)) {
            const std::size_t size = record.nhts > 0 ? static_cast<std::size_t>(record.nhts) : 0;
            bool allocated = allocate_array(record.out_velocity, size);
            allocated = allocate_array(record.out_width, size) && allocated;
            allocated = allocate_array(record.out_noise, size) && allocated;
            allocated = allocate_array(record.out_snr, size) && allocated;
            allocated = allocate_array(record.out_aux, size) && allocated;
            if (!allocated) {
                std::printf("Error allocating memory\n");
                return exit_with_cleanup(run, record, 2);
            }
            take_record_time(record);
            if (record.record_ticks != run.previous_ticks) {
                const writer_status status =
                    record.pts >= 2048 ? write_rass_record(run, record) : write_wind_record(run, record);
                if (status != writer_status::ok) return exit_with_cleanup(run, record, status_of(status));
            }
            run.previous_ticks = record.record_ticks;
            free_run_memory(record, run.catalogue, 0);
        }
        have_record = next_qlm_record(header_changed) != 0;
    }

    if (run.show_messages) std::printf("\nAssigning beam indicies, please wait...\n");
    const writer_status flushed = final_flush(run);
    if (flushed != writer_status::ok) return exit_with_cleanup(run, record, status_of(flushed));
    const beam_write_back_result written = assign_beam_indices(run.catalogue);
    if (written.result == beam_write_back_result::outcome::open_failed) {
        std::printf("Kelvane32 Error: Cannot open output file %s\n", written.file_name.c_str());
        return exit_with_cleanup(run, record, 1);
    }
    if (written.result == beam_write_back_result::outcome::write_failed) {
        std::printf("Kelvane32 Error: Cannot write output file %s\n", written.file_name.c_str());
        return exit_with_cleanup(run, record, 1);
    }
    return exit_with_cleanup(run, record, 0);
}

}  // namespace kelvane

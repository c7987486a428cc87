// The command line, start-up, the walk over the records, the end of the walk
// and the one exit sequence every path but two leaves through.
#include "driver/run_loop.h"

#include <cstdio>
#include <cstring>

#include "driver/beam_write_back.h"
#include "driver/output_writer.h"
#include "platform/fault_guard.h"
#include "walk/walk.h"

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

// Turns a writer's failure into an exit status: 2 for memory, 1 for the rest. Callers test for ok
// first, since ok would come out as 1 too.
int status_of(writer_status status) { return status == writer_status::memory_failed ? 2 : 1; }

void take_site_values(run_state& run, const site_values& site) {
    run.site_name = site.site_name;
    lower_case_ascii(run.site_name);
    run.radar_name = site.radar_name;
    run.radar_value = site.radar_value;
    run.radar_frequency = site.radar_frequency;
    run.site_value_a = site.site_value_a;
    run.site_value_b = site.site_value_b;
    run.site_value_c = site.site_value_c;
}

}  // namespace

// Assigning new vectors gives the buffers' storage back, which clear would not do. Nothing is
// written out here, so text still buffered is dropped on the error paths; the normal end calls
// final_flush first. While no wind record has a slot, the entry count is 0 and the free returns at
// once.
int exit_with_cleanup(run_state& run, int status) {
    run.wind.buffer = std::vector<char>();
    run.rass.buffer = std::vector<char>();
    free_wind_record_locations(run.wind_locations, static_cast<int>(run.wind_locations.entries.size()));
    std::printf("\nExiting Kelvane\n");
    std::fflush(stdout);
    return status;
}

int kelvane_main(int argc, char** argv) {
    // The program's own name is counted, so filename and inpath together make 3. This return comes
    // before run exists: there is nothing to free, and no exiting line is printed.
    if (argc < 3) {
        std::fputs(usage_text, stdout);
        std::fflush(stdout);
        return 0;
    }
    run_state run;
    // The switch counts only as the exact lower-case last of four arguments; /V, or one more
    // argument, leaves the messages on.
    if (argc == 4 && std::strcmp(argv[3], "/v") == 0) run.show_messages = false;

    if (!allocate_output_buffer(run.wind)) {
        std::printf("Kelvane32 Error: Error allocating memory for wind output");
        return exit_with_cleanup(run, 2);
    }
    if (!allocate_output_buffer(run.rass)) {
        std::printf("Kelvane32 Error: Error allocating memory for temp output");
        return exit_with_cleanup(run, 2);
    }

    // Every message names the path lower-cased; the files opened are those
    // under the names as typed where a file system tells the two apart.
    std::string typed_inpath = argv[2];
    // One trailing backslash goes, so that the join below gives a single one: "C:\data\" and
    // "a.mom" make "C:\data\a.mom". The empty test is needed because back() on an empty string is
    // undefined.
    if (!typed_inpath.empty() && typed_inpath.back() == '\\') typed_inpath.pop_back();
    const std::string typed_path = typed_inpath + "\\" + argv[1];
    run.input_path = typed_path;
    lower_case_ascii(run.input_path);
    const std::string& path = run.input_path;
    run.spectral_flag = spectral_flag_of_path(path);

    // Declared outside the lambda, since the record loop goes on using it after the guarded open
    // has returned.
    qlm_walk walk;
    // The text has no place for the spectrum values: they are not read. The
    // reader's messages go to the console as they always have.
    const int opened = run_fault_guarded([&] {
        const walk_status status = open_walk(walk, path, run.spectral_flag, spectrum_values::passed_over,
                                             print_console_diagnostic, typed_path);
        return status == walk_status::ok ? 1 : 0;
    });
    if (opened == 0) {
        std::printf("Kelvane32 Error: QLM cannot open input file %s", path.c_str());
        return exit_with_cleanup(run, 1);
    }
    // Done before the first record, because the output files' header lines are formatted from run.
    take_site_values(run, walk.site);

    switch (start_walk(walk)) {
        case walk_status::start_not_found:
            std::printf("Kelvane32 Error: QLM cannot find specified time %d:%d\n", 0, 0);
            return exit_with_cleanup(run, 3);
        case walk_status::radar_not_selected:
            std::printf("Kelvane32 Error: QLM cannot set radar index 0\n");
            return exit_with_cleanup(run, 1);
        case walk_status::beam_not_selected:
            std::printf("Kelvane32 Error: QLM cannot set requested beam %d\n", -1);
            return exit_with_cleanup(run, 1);
        case walk_status::ok:
        case walk_status::open_failed:
            break;
    }

    record_value record;
    while (next_walk_record(walk, record)) {
        // Any kind other than rass goes to the wind writer. The first failure ends the walk, and
        // the beam indices are then not assigned.
        const writer_status status =
            record.kind == record_kind::rass ? write_rass_record(run, record) : write_wind_record(run, record);
        if (status != writer_status::ok) return exit_with_cleanup(run, status_of(status));
    }

    if (run.show_messages) std::printf("\nAssigning beam indicies, please wait...\n");
    // The text still buffered has to reach the files first: the indices are written into lines
    // already there, at the offsets kept in wind_locations.
    const writer_status flushed = final_flush(run);
    if (flushed != writer_status::ok) return exit_with_cleanup(run, status_of(flushed));
    const beam_write_back_result written = assign_beam_indices(run.catalogue, run.wind_locations);
    if (written.result == beam_write_back_result::outcome::open_failed) {
        std::printf("Kelvane32 Error: Cannot open output file %s\n", written.file_name.c_str());
        return exit_with_cleanup(run, 1);
    }
    if (written.result == beam_write_back_result::outcome::write_failed) {
        std::printf("Kelvane32 Error: Cannot write output file %s\n", written.file_name.c_str());
        return exit_with_cleanup(run, 1);
    }
    return exit_with_cleanup(run, 0);
}

}  // namespace kelvane

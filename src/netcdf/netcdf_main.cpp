#include "netcdf/netcdf_main.h"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "batch/output_batch.h"
#include "batch/output_folder.h"
#include "batch/output_name.h"
#include "batch/progress_bar.h"
#include "netcdf/command_line.h"
#include "netcdf/dwell_file.h"
#include "netcdf/input_problems.h"
#include "platform/calendar.h"
#include "platform/windows_path.h"
#include "walk/walk.h"

namespace kelvane {

namespace {

constexpr int status_done = 0;
constexpr int status_failed = 1;
constexpr int status_usage = 2;
constexpr std::size_t max_problem_lines = 10;

struct input_error {
    std::string message;
};

// The command line as the history attribute records it; arguments with
// blanks or quotes are quoted.
std::string command_line_text(int argc, char** argv) {
    std::string text = "kelvane-netcdf";
    for (int k = 1; k < argc; ++k) {
        const std::string arg = argv[k];
        text += ' ';
        if (arg.empty() || arg.find_first_of(" \t'\"") != std::string::npos) {
            text += '\'';
            for (const char c : arg) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
            text += '\'';
        } else {
            text += arg;
        }
    }
    return text;
}

std::string utc_now() {
    const utc_time t = seconds_to_utc(static_cast<std::int64_t>(std::time(nullptr)));
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", t.year_since_1900 + 1900, t.month,
                  t.day_of_month, t.hour, t.minute, t.second);
    return text;
}

// The converter lower-cases the path it is given before it opens the data
// file and its header file (whose names are then matched without regard to
// letter case); the files are found the same way here.
std::string converter_path(const std::string& path) {
    std::string lower = path;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

std::int64_t size_of(const std::string& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(std::filesystem::path(resolve_host_path(path)), ec);
    return ec ? 0 : static_cast<std::int64_t>(size);
}

const char* walk_failure_text(walk_status status) {
    switch (status) {
        case walk_status::open_failed:
            return "cannot open the data file or its header file beside it";
        case walk_status::start_not_found:
            return "no record can be read";
        case walk_status::radar_not_selected:
            return "radar 0 cannot be selected";
        case walk_status::beam_not_selected:
            return "the selection of every beam cannot be set";
        case walk_status::ok:
            break;
    }
    return "cannot be read";
}

void fail_on_damage(const input_problems& problems, const std::string& input) {
    if (!problems.damage.empty()) throw input_error{describe_problems(problems.damage, input, max_problem_lines)};
}

// Walks one data file and hands each delivered record to its output file.
void convert_input(output_batch& batch, const std::string& input, input_problems& problems, progress_bar& bar) {
    const std::string path = converter_path(input);
    const std::int64_t size = size_of(input);
    progress_start_file(bar, input);
    problems.current_input = input;
    begin_input(batch, input);
    qlm_walk walk;
    walk_status status =
        open_walk(walk, path, spectral_flag_of_path(path), spectrum_values::read, collect_input_problems(problems));
    fail_on_damage(problems, input);
    if (status == walk_status::ok) status = start_walk(walk);
    fail_on_damage(problems, input);
    if (status != walk_status::ok) {
        const char* cause =
            status != walk_status::open_failed && size == 0 ? "the data file is empty" : walk_failure_text(status);
        throw input_error{"kelvane-netcdf: " + input + ": " + cause + "\n"};
    }

    site_values site = walk.site;
    record_value record;
    while (next_walk_record(walk, record)) {
        fail_on_damage(problems, input);
        if (record.header_changed) site = *record.site;
        output_key key;
        key.site = clean_site_name(site.site_name);
        key.year = record.year + 1900;
        key.month = record.month;
        key.day = record.day_of_month;
        key.kind = record.kind;
        key.mode = record.mode_index;
        // A new gate count of the same site, day, kind and mode goes to a file of its own.
        add_record(batch, key, record.nhts, record, site);
        progress_step(bar, size > 0 ? static_cast<double>(record.record_offset) / static_cast<double>(size) : 0.0);
    }
    fail_on_damage(problems, input);
    // The walk also ends, without a message, at a record that runs past the
    // end of the file: a file cut short, which must not pass for a whole one.
    const qlm_data_extent extent = walk_data_extent(walk);
    if (extent.position != extent.length)
        throw input_error{"kelvane-netcdf: " + input + ": the data file of " + std::to_string(extent.length) +
                          " bytes ends inside a record (it is cut short, or a record's length is damaged)\n"};
    end_input(batch);
}

void print_warnings(const std::vector<const dwell_file*>& files, const input_problems& problems, bool quiet) {
    if (quiet) return;
    for (const dwell_file* file : files)
        for (const std::string& w : file->warnings)
            std::fprintf(stderr, "kelvane-netcdf: warning: %s: %s\n", file->final_path.c_str(), w.c_str());
    std::fputs(describe_problems(problems.warnings, "", max_problem_lines, "warning: ").c_str(), stderr);
}

}  // namespace

int netcdf_main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const command_line_result parsed = parse_command_line(args);
    switch (parsed.what) {
        case command_line_result::action::help:
            std::fputs(help_text().c_str(), stdout);
            return status_done;
        case command_line_result::action::version:
            std::fputs(version_text().c_str(), stdout);
            return status_done;
        case command_line_result::action::usage_error:
            std::fprintf(stderr, "kelvane-netcdf: %s\nTry 'kelvane-netcdf --help' for more information.\n",
                         parsed.error.c_str());
            return status_usage;
        case command_line_result::action::run:
            break;
    }
    const netcdf_options& options = parsed.options;

    run_description run;
    run.institution = options.institution;
    run.history = utc_now() + " " + command_line_text(argc, argv);
    run.have_latitude = options.latitude.has_value();
    run.have_longitude = options.longitude.has_value();
    run.have_altitude = options.altitude.has_value();
    run.latitude = options.latitude.value_or(0);
    run.longitude = options.longitude.value_or(0);
    run.altitude = options.altitude.value_or(0);
    run.deflate_level = options.deflate_level;
    if (!options.quiet && (!run.have_latitude || !run.have_longitude))
        std::fputs("kelvane-netcdf: warning: no --latitude and --longitude given; lat and lon hold fill values\n",
                   stderr);

    // The files in the order they were made, for their warnings at the end.
    std::vector<const dwell_file*> files;
    output_batch batch;
    batch.dir = options.output_dir;
    batch.suffix = ".nc";
    batch.overwrite = options.overwrite;
    batch.make_writer = [&run, &files, spectra = options.spectra] {
        auto file = std::make_unique<dwell_file>(run, spectra);
        files.push_back(file.get());
        return file;
    };
    input_problems problems;
    progress_bar bar = make_progress_bar(options.quiet, static_cast<int>(options.data_files.size()));

    int status = status_done;
    try {
        make_output_folder(options.output_dir);
        for (const std::string& input : options.data_files) convert_input(batch, input, problems, bar);
        complete_outputs(batch);
    } catch (const input_error& e) {
        progress_clear(bar);
        std::fputs(e.message.c_str(), stderr);
        status = status_failed;
    } catch (const output_error& e) {
        progress_clear(bar);
        std::fprintf(stderr, "kelvane-netcdf: %s\n", e.message.c_str());
        status = status_failed;
    } catch (const std::bad_alloc&) {
        progress_clear(bar);
        std::fputs("kelvane-netcdf: out of memory\n", stderr);
        status = status_failed;
    }
    progress_clear(bar);
    if (status != status_done) {
        discard_outputs(batch);
        return status;
    }
    print_warnings(files, problems, options.quiet);
    return status_done;
}

}  // namespace kelvane

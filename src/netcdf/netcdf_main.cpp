#include "netcdf/netcdf_main.h"

#include <cstdio>
#include <ctime>
#include <new>
#include <string>
#include <vector>

#include "batch/output_batch.h"
#include "batch/output_folder.h"
#include "batch/progress_bar.h"
#include "legacy/text_input.h"
#include "netcdf/command_line.h"
#include "netcdf/dwell_file.h"
#include "netcdf/nc_dataset.h"
#include "netcdf/site_file_names.h"
#include "netcdf/station_table.h"
#include "netcdf/winds_file.h"
#include "platform/calendar.h"
#include "walk/input_walk.h"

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

std::string utc_now() { return iso_utc_text(static_cast<std::int64_t>(std::time(nullptr))); }

// The lines of a warning on standard error: at most max_lines, then a line
// counting the rest.
std::string warning_text(const std::vector<std::string>& lines, const std::string& label) {
    std::string out;
    for (std::size_t k = 0; k < lines.size() && k < max_problem_lines; ++k)
        out += "kelvane-netcdf: " + label + lines[k] + "\n";
    if (lines.size() > max_problem_lines)
        out += "kelvane-netcdf: " + label + "... and " + std::to_string(lines.size() - max_problem_lines) + " more\n";
    return out;
}

// A warning for each site that the stations file does not list, given once
// per site, unless the command line gives its whole position.
struct site_check {
    site_file_names names;
    const run_description* run = nullptr;
    std::vector<std::string> warnings;
};

const std::string& site_part(site_check& sites, const std::string& stored_name) {
    const run_description& run = *sites.run;
    if (run.stations != nullptr && sites.names.by_stored_name.count(stored_name) == 0 &&
        find_station(*run.stations, stored_name) == nullptr &&
        !(run.position.latitude && run.position.longitude && run.position.altitude))
        sites.warnings.push_back("the site '" + stored_name + "' is not in " + run.stations->path +
                                 "; its lat, lon and station_altitude hold fill values unless the command line "
                                 "gives them");
    return file_site_name(sites.names, stored_name);
}

// An input's warnings go into every file it gave a dwell.
void note_input_warnings(output_batch& batch, const std::vector<std::string>& lines) {
    for (const batch_output& output : batch.outputs) {
        if (output.last_input != batch.input) continue;
        auto* file = dynamic_cast<dwell_file*>(output.writer.get());
        if (file) file->input_warnings.insert(file->input_warnings.end(), lines.begin(), lines.end());
    }
}

// What the text inputs of a run came to: the mode numbering they share, and
// for each input with problems its report, given at the end of the run,
// which then fails after writing what it could.
struct text_inputs {
    text_mode_numbering modes;
    std::string problems;
};

// A .raw or .rat input: its records go to the same record handler as the
// data files' records. Lines that cannot be read do not end the run as a
// data file's errors do: they are reported, and the run ends with status 1.
void convert_text_input(output_batch& batch, output_batch* winds, const netcdf_options& options, std::vector<std::string>& warnings,
                        const input_walk_handlers& handlers, text_inputs& text, const std::string& name, int index,
                        text_kind kind) {
    input_place place{&name, index, 0};
    handlers.start(place);
    const text_input_end end =
        walk_text_input(name, kind, text.modes, [&handlers, &place](const record_value& record, std::int64_t size) {
            place.size = size;
            handlers.record(record, place);
        });
    std::vector<std::string> lines = end.problems;
    if (end.duplicates > 0)
        lines.push_back(name + ": " + std::to_string(end.duplicates) +
                        (end.duplicates == 1 ? " record repeats" : " records repeat") +
                        " the whole text of an earlier record of the file and " +
                        (end.duplicates == 1 ? "was" : "were") + " dropped");
    if (options.strict && !lines.empty())
        throw input_error{warning_text(lines, "") + "kelvane-netcdf: " + name +
                          ": warnings fail the run with --strict\n"};
    note_input_warnings(batch, lines);
    if (end.duplicates > 0) warnings.push_back(lines.back());
    if (!end.problems.empty())
        text.problems += warning_text(end.problems, "") + "kelvane-netcdf: " + name + ": " +
                         std::to_string(end.records) + " records read, " + std::to_string(end.skipped) +
                         " skipped\n";
    end_input(batch);
    if (winds) end_input(*winds);
}

// Hands each delivered record of the inputs to its output file, and with
// --winds each wind record to its mode's winds file too. An input's
// warnings go into every file it gave a dwell; an input that gave none fails
// the run, and so does any warning with --strict.
void convert_inputs(output_batch& batch, output_batch* winds, const netcdf_options& options,
                    std::vector<std::string>& warnings, progress_bar& bar, site_check& sites, text_inputs& text) {
    input_walk_handlers handlers;
    handlers.start = [&batch, winds, &bar](const input_place& place) {
        progress_start_file(bar, *place.name);
        begin_input(batch, *place.name);
        if (winds) begin_input(*winds, *place.name);
    };
    handlers.record = [&batch, winds, &bar, &sites](const record_value& record, const input_place& place) {
        output_key key;
        key.site = site_part(sites, record.site->site_name);
        key.year = record.year + 1900;
        key.month = record.month;
        key.day = record.day_of_month;
        key.kind = record.kind;
        key.mode = record.mode_index;
        // A new gate count of the same site, day, kind and mode goes to a file of its own.
        add_record(batch, key, record.nhts, record, *record.site);
        if (winds && record.kind == record_kind::wind) add_record(*winds, key, record.nhts, record, *record.site);
        progress_step(bar, place.size > 0
                               ? static_cast<double>(record.record_offset) / static_cast<double>(place.size)
                               : 0.0);
    };
    handlers.end = [&batch, winds, &warnings, &options](const input_end& end) {
        const std::vector<std::string> lines = input_warning_lines(end);
        const std::string& input = *end.place.name;
        // The reader's messages say why an input gave nothing: they are part
        // of the error, with -q too.
        if (is_input_error(end.result))
            throw input_error{warning_text(lines, "") + "kelvane-netcdf: " + input + ": " + input_result_text(end) +
                              "\n"};
        if (options.strict && !lines.empty())
            throw input_error{warning_text(lines, "") + "kelvane-netcdf: " + input +
                              ": warnings fail the run with --strict\n"};
        note_input_warnings(batch, lines);
        warnings.insert(warnings.end(), lines.begin(), lines.end());
        end_input(batch);
        if (winds) end_input(*winds);
    };
    // The data files between two text files are walked as one list.
    std::vector<std::string> data_files;
    for (std::size_t k = 0; k < options.data_files.size(); ++k) {
        const std::string& name = options.data_files[k];
        const std::optional<text_kind> kind = text_kind_of(name);
        if (!kind) {
            data_files.push_back(name);
            continue;
        }
        if (!data_files.empty()) walk_inputs(data_files, {}, handlers);
        data_files.clear();
        convert_text_input(batch, winds, options, warnings, handlers, text, name, static_cast<int>(k), *kind);
    }
    if (!data_files.empty()) walk_inputs(data_files, {}, handlers);
}

// The run's own warnings about its sites and its files, which --strict also
// makes errors.
std::vector<std::string> run_warnings(const std::vector<const dwell_file*>& files, const site_check& sites) {
    std::vector<std::string> lines;
    for (const std::vector<std::string>* list : {&sites.warnings, &sites.names.warnings})
        lines.insert(lines.end(), list->begin(), list->end());
    for (const dwell_file* file : files)
        for (const std::string& w : file->warnings) lines.push_back(file->final_path + ": " + w);
    return lines;
}

void print_warnings(const std::vector<const dwell_file*>& files, const std::vector<std::string>& warnings,
                    const site_check& sites, bool quiet) {
    if (quiet) return;
    for (const std::string& line : run_warnings(files, sites))
        std::fprintf(stderr, "kelvane-netcdf: warning: %s\n", line.c_str());
    std::fputs(warning_text(warnings, "warning: ").c_str(), stderr);
}

// Ends the library when it goes, after everything declared after it.
struct library_end {
    library_end() = default;
    library_end(const library_end&) = delete;
    library_end& operator=(const library_end&) = delete;
    ~library_end() { end_library(); }
};

}  // namespace

int netcdf_main(int argc, char** argv) {
    // The library is ended here, after every file, and not at exit.
    hold_library_end();
    const library_end end_at_return;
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
    run.position = {options.latitude, options.longitude, options.altitude};
    station_table stations;
    if (!options.stations_file.empty()) {
        try {
            stations = read_station_table(options.stations_file);
        } catch (const station_table_error& e) {
            std::fprintf(stderr, "kelvane-netcdf: %s\n", e.message.c_str());
            return status_usage;
        }
        run.stations = &stations;
    }
    run.deflate_level = options.deflate_level;
    if (!options.quiet && run.stations == nullptr && (!options.latitude || !options.longitude))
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
    // With --winds, the winds files: a batch of their own beside the moments files.
    output_batch winds;
    winds.dir = options.output_dir;
    winds.suffix = ".nc";
    winds.kind_name = "winds";
    winds.overwrite = options.overwrite;
    wind_settings wind_choices;
    wind_choices.period_s = options.winds_minutes.value_or(30) * 60;
    wind_choices.consensus = {options.consensus_window, options.consensus_fraction};
    wind_choices.positive_toward = options.velocity_toward;
    winds.make_writer = [&run, wind_choices] { return std::make_unique<winds_file>(run, wind_choices); };
    output_batch* winds_batch = options.winds_minutes ? &winds : nullptr;
    std::vector<std::string> warnings;
    site_check sites;
    sites.run = &run;
    text_inputs text;
    progress_bar bar = make_progress_bar(options.quiet, static_cast<int>(options.data_files.size()));

    int status = status_done;
    try {
        make_output_folder(options.output_dir);
        convert_inputs(batch, winds_batch, options, warnings, bar, sites, text);
        if (options.strict && !run_warnings(files, sites).empty())
            throw input_error{warning_text(run_warnings(files, sites), "") +
                              "kelvane-netcdf: warnings fail the run with --strict\n"};
        complete_outputs(winds_batch ? std::vector<output_batch*>{&batch, winds_batch}
                                     : std::vector<output_batch*>{&batch});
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
        discard_outputs(winds);
        return status;
    }
    print_warnings(files, warnings, sites, options.quiet);
    if (!text.problems.empty()) {
        std::fputs(text.problems.c_str(), stderr);
        return status_failed;
    }
    return status_done;
}

}  // namespace kelvane

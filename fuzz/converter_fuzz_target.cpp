#include "converter_fuzz_target.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string_view>
#include <vector>

#include "driver/run_loop.h"
#include "fuzz_scratch.h"

namespace kelvane {

namespace {

// The working folder's files with their text, and its sub-folders.
struct folder_files {
    std::map<std::string, std::string> files;
    std::set<std::string> folders;
    bool operator==(const folder_files&) const = default;
};

// What stands in the working folder under an output file's name before the
// run: nothing, an empty file, the text an earlier run left, or a folder
// (which no output can be appended to).
enum class existing_file { none, empty, earlier_output, folder };

struct converter_case {
    std::vector<std::string> arguments;  // after the program name
    std::string data_disk_name;
    std::string header_disk_name;
    bool memtrack = false;
    existing_file existing_wind = existing_file::none;
    existing_file existing_rass = existing_file::none;
};

struct run_outcome {
    int status = 0;
    std::string printed;
    folder_files files;
};

struct scratch_layout {
    std::string input_dir;    // the data and header files
    std::string working_dir;  // the converter's current folder
    std::string printed_path;
    std::string memtrack_path;
};

// Letter case 0 and 3 give lower case, 1 upper case, 2 upper and lower by turns.
std::string with_case(std::string name, int letter_case) {
    for (std::size_t k = 0; k < name.size(); ++k) {
        const auto c = static_cast<unsigned char>(name[k]);
        const bool upper = letter_case == 1 || (letter_case == 2 && k % 2 == 0);
        name[k] = static_cast<char>(upper ? std::toupper(c) : std::tolower(c));
    }
    return name;
}

converter_case choose_case(std::uint8_t first, std::uint8_t second, const scratch_layout& layout) {
    converter_case chosen;
    const bool spectra = (first & 0x04) != 0;
    const std::string extension = spectra ? ".spc" : ".mom";
    const bool upper_on_disk = (first & 0x80) != 0;
    chosen.data_disk_name = with_case("d03045a" + extension, upper_on_disk ? 1 : 0);
    chosen.header_disk_name = with_case("h03045a" + extension, upper_on_disk ? 1 : 0);

    // A name of another day: its file is missing, so the open fails.
    const std::string typed_day = (second & 0x80) != 0 ? "d03046a" : "d03045a";
    const std::string typed_name = with_case(typed_day + extension, first & 0x03);
    std::string folder = (first & 0x20) != 0 ? layout.input_dir : "../in";
    if ((first & 0x20) != 0 && (second & 0x40) != 0) folder = "c:" + folder;
    static constexpr const char* endings[] = {"", "\\", "/", "\\\\"};
    folder += endings[(first >> 3) & 0x03];
    chosen.arguments = {typed_name, folder};
    switch (second & 0x03) {
        case 1: chosen.arguments.push_back("/v"); break;
        case 2: chosen.arguments.push_back("/V"); break;
        case 3: chosen.arguments.insert(chosen.arguments.end(), {"/v", "more"}); break;
        default: break;
    }
    chosen.memtrack = (first & 0x40) != 0;
    static constexpr existing_file existing[] = {existing_file::none, existing_file::empty,
                                                 existing_file::earlier_output, existing_file::folder};
    chosen.existing_wind = existing[(second >> 2) & 0x03];
    chosen.existing_rass = existing[(second >> 4) & 0x03];
    return chosen;
}

folder_files read_folder(const std::string& dir) {
    folder_files content;
    for (const std::string& name : list_fuzz_dir(dir)) {
        const std::string path = dir + "/" + name;
        struct stat info {};
        if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
            content.folders.insert(name);
        else
            content.files[name] = read_fuzz_file(path);
    }
    return content;
}

void set_folder(const std::string& dir, const folder_files& content) {
    empty_fuzz_dir(dir);
    for (const auto& [name, text] : content.files)
        write_fuzz_file(dir + "/" + name, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    for (const std::string& name : content.folders) ::mkdir((dir + "/" + name).c_str(), 0755);
}

// One run of the converter as the program runs it, with its standard output
// going to a file and its current folder the working folder.
run_outcome run_once(const converter_case& chosen, const scratch_layout& layout) {
    if (chosen.memtrack)
        ::setenv("MEMTRACK", layout.memtrack_path.c_str(), 1);
    else
        ::unsetenv("MEMTRACK");

    std::vector<std::string> argument_text{"kelvane"};
    argument_text.insert(argument_text.end(), chosen.arguments.begin(), chosen.arguments.end());
    std::vector<char*> argv;
    for (std::string& a : argument_text) argv.push_back(a.data());
    argv.push_back(nullptr);

    run_outcome outcome;
    char previous_dir[4096];
    if (::getcwd(previous_dir, sizeof previous_dir) == nullptr || ::chdir(layout.working_dir.c_str()) != 0) {
        outcome.status = -1;
        return outcome;
    }
    std::fflush(stdout);
    const int saved_stdout = ::dup(STDOUT_FILENO);
    const int printed = ::open(layout.printed_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (printed >= 0) {
        ::dup2(printed, STDOUT_FILENO);
        ::close(printed);
    }
    outcome.status = kelvane_main(static_cast<int>(argument_text.size()), argv.data());
    std::fflush(stdout);
    ::dup2(saved_stdout, STDOUT_FILENO);
    ::close(saved_stdout);
    if (::chdir(previous_dir) != 0) outcome.status = -1;
    ::unsetenv("MEMTRACK");

    outcome.printed = read_fuzz_file(layout.printed_path);
    outcome.files = read_folder(layout.working_dir);
    return outcome;
}

bool ends_with(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// An output file's name: up to three characters of the site name, the
// two-digit year, the three-digit day and the extension.
bool is_output_name(const std::string& name) {
    if (name.size() < 9 || name.size() > 12 || !(ends_with(name, ".raw") || ends_with(name, ".rat"))) return false;
    const std::size_t digits_at = name.size() - 9;
    for (std::size_t k = digits_at; k < digits_at + 5; ++k)
        if (!std::isdigit(static_cast<unsigned char>(name[k]))) return false;
    return true;
}

// Splits text into lines ended by CR LF; false when a CR or LF stands
// alone or the text does not end with a line end.
bool split_crlf_lines(std::string_view text, std::vector<std::string_view>& lines) {
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t lf = text.find('\n', start);
        if (lf == std::string_view::npos || lf == start || text[lf - 1] != '\r') return false;
        const std::string_view line = text.substr(start, lf - 1 - start);
        if (line.find('\r') != std::string_view::npos) return false;
        lines.push_back(line);
        start = lf + 1;
    }
    return true;
}

// The number of height lines that follow a mode line ("%2ld %4ld %3ld %3ld
// %3d ..."): its fifth field.
bool mode_line_heights(std::string_view line, long& heights) {
    const std::string text(line);
    long fields[5];
    if (std::sscanf(text.c_str(), "%ld %ld %ld %ld %ld", &fields[0], &fields[1], &fields[2], &fields[3],
                    &fields[4]) != 5)
        return false;
    heights = std::max(fields[4], 0L);
    return true;
}

// Walks the records that a run appended after `before` bytes: the file
// header line when the file was new, then for each record one block (wind)
// or two blocks (RASS) of a first line, a mode line and its height lines.
// A wind record's first line must begin with its beam index. Counts the
// records found.
std::string check_records(const std::string& name, std::string_view appended, bool file_was_new,
                          std::size_t& records) {
    const bool wind = ends_with(name, ".raw");
    std::vector<std::string_view> lines;
    if (!split_crlf_lines(appended, lines)) return name + ": text that is not whole CR LF lines";
    std::size_t k = 0;
    if (file_was_new && !lines.empty()) {
        if (lines[0].empty() || lines[0][0] != ' ') return name + ": no file header line";
        ++k;
    }
    while (k < lines.size()) {
        const std::size_t record_line = k;
        ++records;
        for (int block = 0; block < (wind ? 1 : 2); ++block) {
            if (k >= lines.size()) return name + ": record cut short at line " + std::to_string(record_line + 1);
            const std::string_view first = lines[k++];
            const bool opens_with_number =
                !first.empty() && (std::isdigit(static_cast<unsigned char>(first[0])) || (!wind && first[0] == '-'));
            if (!opens_with_number)
                return name + ": line " + std::to_string(k) + (wind ? " has no beam index" : " is no block's first line");
            long heights = 0;
            if (k >= lines.size() || !mode_line_heights(lines[k], heights))
                return name + ": no mode line at line " + std::to_string(k + 1);
            ++k;
            if (lines.size() - k < static_cast<std::size_t>(heights))
                return name + ": fewer height lines than the mode line gives at line " + std::to_string(k);
            k += static_cast<std::size_t>(heights);
        }
    }
    return {};
}

std::string check_outcome(const run_outcome& outcome, const folder_files& before, const converter_case& chosen,
                          const std::string& scratch_dir) {
    const int s = outcome.status;
    if (s != 0 && s != 1 && s != 2 && s != 3 && s != 255) return "exit status " + std::to_string(s);

    for (const std::string& name : list_fuzz_dir(scratch_dir))
        if (name != "in" && name != "work" && name != "printed.txt" && name != "memtrack.log")
            return "file " + name + " appeared in the scratch folder";
    const std::vector<std::string> inputs = list_fuzz_dir(scratch_dir + "/in");
    std::vector<std::string> expected_inputs{chosen.data_disk_name, chosen.header_disk_name};
    std::sort(expected_inputs.begin(), expected_inputs.end());
    if (inputs != expected_inputs) return "the input folder changed";

    // Every way out but the usage text and a fault in the open ends with the
    // exiting line.
    if (s != 255 && !ends_with(outcome.printed, "\nExiting Kelvane\n")) return "no exiting line at the end";

    std::size_t wind_records = 0;
    std::size_t rass_records = 0;
    if (outcome.files.folders != before.folders) return "the working folder's sub-folders changed";
    for (const auto& [name, text] : outcome.files.files) {
        if (!is_output_name(name)) return "file " + name + " appeared in the working folder";
        const auto earlier = before.files.find(name);
        const std::string_view kept =
            earlier == before.files.end() ? std::string_view() : std::string_view(earlier->second);
        if (std::string_view(text).substr(0, kept.size()) != kept) return name + ": what was there before changed";
        std::vector<std::string_view> lines;
        if (!split_crlf_lines(text, lines)) return name + ": text that is not whole CR LF lines";
        if (s == 0) {
            std::size_t& records = ends_with(name, ".raw") ? wind_records : rass_records;
            const std::string fault =
                check_records(name, std::string_view(text).substr(kept.size()), kept.empty(), records);
            if (!fault.empty()) return fault;
        }
    }
    // With the messages shown, each record written was echoed once: a record
    // echoed but missing from its file was lost.
    const bool quiet = chosen.arguments.size() == 3 && chosen.arguments[2] == "/v";
    if (s == 0 && !quiet) {
        std::size_t wind_echoes = 0;
        std::size_t rass_echoes = 0;
        for (std::size_t at = 0; (at = outcome.printed.find("WIND: ", at)) != std::string::npos; at += 6) ++wind_echoes;
        for (std::size_t at = 0; (at = outcome.printed.find("RASS: ", at)) != std::string::npos; at += 6) ++rass_echoes;
        if (wind_echoes != wind_records) return "wind records echoed and written differ in number";
        if (rass_echoes != rass_records) return "RASS records echoed and written differ in number";
    }
    for (const auto& [name, text] : before.files)
        if (outcome.files.files.count(name) == 0) return name + ": removed";
    return {};
}

// The working folder the run starts from: empty, or holding the wind and
// RASS files that a first run over the same input leaves (emptied or kept).
folder_files starting_files(const converter_case& chosen, const scratch_layout& layout) {
    folder_files start;
    if (chosen.existing_wind == existing_file::none && chosen.existing_rass == existing_file::none) return start;
    set_folder(layout.working_dir, {});
    const run_outcome first = run_once(chosen, layout);
    for (const auto& [name, text] : first.files.files) {
        const existing_file kind = ends_with(name, ".raw") ? chosen.existing_wind : chosen.existing_rass;
        if (kind == existing_file::empty) start.files[name] = std::string();
        if (kind == existing_file::earlier_output) start.files[name] = text;
        if (kind == existing_file::folder) start.folders.insert(name);
    }
    return start;
}

}  // namespace

converter_fuzz_result run_converter_on_bytes(const std::uint8_t* data, std::size_t size, const std::string& scratch_dir) {
    converter_fuzz_result result;
    if (size < converter_input_prefix) return result;
    const scratch_layout layout{scratch_dir + "/in", scratch_dir + "/work", scratch_dir + "/printed.txt",
                                scratch_dir + "/memtrack.log"};
    const std::size_t header_length =
        std::min<std::size_t>(static_cast<std::size_t>(data[2] | (data[3] << 8)), size - converter_input_prefix);
    const std::uint8_t* header = data + converter_input_prefix;
    const std::uint8_t* records = header + header_length;
    const std::size_t records_length = size - converter_input_prefix - header_length;

    const converter_case chosen = choose_case(data[0], data[1], layout);
    empty_fuzz_dir(scratch_dir);
    if (::mkdir(layout.input_dir.c_str(), 0755) != 0 || ::mkdir(layout.working_dir.c_str(), 0755) != 0 ||
        !write_fuzz_file(layout.input_dir + "/" + chosen.data_disk_name, records, records_length) ||
        !write_fuzz_file(layout.input_dir + "/" + chosen.header_disk_name, header, header_length)) {
        result.fault = "cannot set up the scratch folder " + scratch_dir;
        return result;
    }

    const folder_files start = starting_files(chosen, layout);
    set_folder(layout.working_dir, start);
    const run_outcome first = run_once(chosen, layout);
    result.status = first.status;
    result.output_files = first.files.files.size();
    result.fault = check_outcome(first, start, chosen, scratch_dir);
    if (!result.fault.empty()) return result;

    set_folder(layout.working_dir, start);
    const run_outcome second = run_once(chosen, layout);
    if (second.status != first.status)
        result.fault = "a second run ended with another status";
    else if (second.printed != first.printed)
        result.fault = "a second run printed other text";
    else if (second.files != first.files)
        result.fault = "a second run left other files";
    return result;
}

}  // namespace kelvane

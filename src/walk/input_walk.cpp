#include "walk/input_walk.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "platform/file_kind.h"
#include "platform/windows_path.h"

namespace kelvane {

namespace {

std::int64_t size_of(const std::string& path) {
    std::error_code ec;
    const auto size =
        std::filesystem::file_size(std::filesystem::path(resolve_host_path(converter_path(path), path)), ec);
    return ec ? 0 : static_cast<std::int64_t>(size);
}

input_result result_of(walk_status status, std::int64_t size) {
    switch (status) {
        case walk_status::ok:
            return input_result::complete;
        case walk_status::open_failed:
            return input_result::open_failed;
        case walk_status::start_not_found:
            return size == 0 ? input_result::empty : input_result::start_not_found;
        case walk_status::radar_not_selected:
            return size == 0 ? input_result::empty : input_result::radar_not_selected;
        case walk_status::beam_not_selected:
            return size == 0 ? input_result::empty : input_result::beam_not_selected;
    }
    return input_result::start_not_found;
}

// The header file the reader opens beside a data file: the first letter of
// the file name becomes 'h'. Empty when the path names no file.
std::string header_path_of(const std::string& data_path) {
    path_parts parts = split_path(data_path);
    if (parts.file_name.empty()) return {};
    parts.file_name[0] = 'h';
    return join_path(parts);
}

// The header file beside a data file as typed, the one the reader opens
// first: a capital first letter of the data file's name gives a capital 'H'.
std::string typed_header_path_of(const std::string& typed_data_path) {
    path_parts parts = split_path(typed_data_path);
    if (parts.file_name.empty()) return {};
    const char first = parts.file_name[0];
    parts.file_name[0] = first >= 'A' && first <= 'Z' ? 'H' : 'h';
    return join_path(parts);
}

// Words for a data file or header file that is there but is not a regular
// file; empty when it is one or is missing (whose open then fails as usual).
// A folder, a FIFO or a device is never opened: the open of a FIFO waits for
// a writer, and a device's data need never end. The files looked at are the
// ones the reader opens: under the names as typed where they exist.
std::string not_a_file_text(const std::string& name, const std::string& path) {
    const file_kind data = query_file_kind(resolve_host_path(path, name));
    if (data != file_kind::regular && data != file_kind::missing)
        return std::string("the data file is ") + file_kind_text(data) + ", not a regular file";
    const std::string header = header_path_of(path);
    if (header.empty()) return {};
    const file_kind kind = query_file_kind(resolve_host_path(header, typed_header_path_of(name)));
    if (kind == file_kind::regular || kind == file_kind::missing) return {};
    return "its header file " + header_path_of(name) + " is " + file_kind_text(kind) + ", not a regular file";
}

// Walks one input; returns when it ends, with end filled in.
void walk_one_input(const input_walk_options& options, const input_walk_handlers& handlers, input_end& end) {
    const std::string& name = *end.place.name;
    // Every message names the input as given, not as the reader opened it.
    qlm_diagnostics_sink sink = [&end, &name](const qlm_diagnostic& diagnostic) {
        qlm_diagnostic d = diagnostic;
        d.data_file = name;
        end.warnings.push_back(std::move(d));
    };
    const std::string path = converter_path(name);
    end.not_a_file = not_a_file_text(name, path);
    if (!end.not_a_file.empty()) {
        end.result = input_result::not_a_file;
        return;
    }
    qlm_walk walk;
    walk_status status = open_walk(walk, path, spectral_flag_of_path(path), options.spectra, std::move(sink), name);
    if (status == walk_status::ok) status = start_walk(walk);
    if (status != walk_status::ok) {
        end.result = result_of(status, end.place.size);
        return;
    }
    // Every record the walk delivers is handed over, as the converter writes
    // every one: a message says what was wrong, it does not end the input.
    record_value record;
    while (next_walk_record(walk, record)) {
        ++end.records;
        if (handlers.record) handlers.record(record, end.place);
    }
    // The walk also ends, without a message, at a record that runs past the
    // end of the file: a file cut short, which must not pass for a whole one.
    const qlm_data_extent extent = walk_data_extent(walk);
    end.length = extent.length;
    if (extent.position != extent.length) {
        end.result = input_result::cut_short;
        end.cut_at = extent.position;
    }
    if (end.records == 0) end.result = input_result::no_record;
}

}  // namespace

bool is_input_error(input_result result) {
    return result != input_result::complete && result != input_result::cut_short;
}

std::string converter_path(const std::string& path) {
    std::string lower = path;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

void walk_inputs(const std::vector<std::string>& inputs, const input_walk_options& options,
                 const input_walk_handlers& handlers) {
    for (std::size_t k = 0; k < inputs.size(); ++k) {
        input_end end;
        end.place.name = &inputs[k];
        end.place.index = static_cast<int>(k);
        end.place.size = size_of(inputs[k]);
        if (handlers.start) handlers.start(end.place);
        walk_one_input(options, handlers, end);
        if (handlers.end) handlers.end(end);
    }
}

std::string input_result_text(const input_end& end) {
    switch (end.result) {
        case input_result::complete:
            return "complete";
        case input_result::open_failed:
            return "cannot open the data file or its header file beside it";
        case input_result::not_a_file:
            return end.not_a_file;
        case input_result::empty:
            return "the data file is empty";
        case input_result::start_not_found:
            return "no record can be read";
        case input_result::radar_not_selected:
            return "radar 0 cannot be selected";
        case input_result::beam_not_selected:
            return "the selection of every beam cannot be set";
        case input_result::cut_short:
            return "the data file of " + std::to_string(end.length) +
                   " bytes ends inside a record (it is cut short, or a record's length is damaged)";
        case input_result::no_record:
            return "no record is kept: every record read is passed over or cut short";
    }
    return "cannot be read";
}

std::string describe_input_message(const qlm_diagnostic& message, const std::string& input) {
    std::string line = (message.data_file.empty() ? input : message.data_file) + ": " + message.explanation;
    if (message.record_offset >= 0) line += " (record at byte " + std::to_string(message.record_offset) + ")";
    return line;
}

std::vector<std::string> input_warning_lines(const input_end& end) {
    std::vector<std::string> lines;
    const std::string& input = *end.place.name;
    for (const qlm_diagnostic& d : end.warnings) lines.push_back(describe_input_message(d, input));
    if (end.result == input_result::cut_short)
        lines.push_back(input + ": " + input_result_text(end) + " (record at byte " + std::to_string(end.cut_at) +
                        ")");
    return lines;
}

std::string describe_input_messages(const std::string& program, const std::vector<qlm_diagnostic>& messages,
                                    const std::string& input, std::size_t max_lines, const std::string& label) {
    std::string out;
    for (std::size_t k = 0; k < messages.size() && k < max_lines; ++k)
        out += program + ": " + label + describe_input_message(messages[k], input) + "\n";
    if (messages.size() > max_lines)
        out += program + ": " + label + "... and " + std::to_string(messages.size() - max_lines) + " more\n";
    return out;
}

}  // namespace kelvane

// The walk over a batch program's list of data files: each file opened the
// way the converter opens it, walked in order, each delivered record handed
// to the program, and the end of each file reported with what became of it.
// One damage policy holds for every batch program: a reader message does not
// end an input, whose records go on as the converter's walk goes on (after a
// header block that cannot be read, with the block before); the messages are
// the input's warnings. A data file that ends inside a record keeps the
// records before it and is a result of its own. An input that gives no
// record is an error. The program calls no reader function.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "reader/diagnostics.h"
#include "walk/record_value.h"
#include "walk/walk.h"

namespace kelvane {

// What became of one input. complete and cut_short kept records (the
// reader's messages may have been warnings about them); every other result
// is an input that gave nothing.
enum class input_result {
    complete,            // every record of the file was walked
    cut_short,           // the file ends inside a record (or a record's length is damaged): the records before are kept
    open_failed,         // the data file or its header file beside it cannot be opened
    not_a_file,          // the data file or its header file is a folder, a FIFO or a device: never opened
    empty,               // the data file holds no byte
    start_not_found,     // no record can be read
    radar_not_selected,  // radar 0 cannot be selected
    beam_not_selected,   // the selection of every beam cannot be set
    no_record,           // records were read, but every one was passed over (or cut short)
};

// The damage policy: whether an input with this result is an error, one
// that gave no record. complete and cut_short are not.
bool is_input_error(input_result result);

// One input as the program named it, and where the walk stands in it.
struct input_place {
    const std::string* name = nullptr;  // as given, which every message uses
    int index = 0;                      // its place in the list, from 0
    std::int64_t size = 0;              // the data file's length in bytes (0 when unknown)
};

// The end of one input: its result, the reader's messages about it in the
// order given (each naming the input as given), the records handed over,
// and for a file cut short its length and where the cut record begins.
struct input_end {
    input_place place;
    input_result result = input_result::complete;
    std::vector<qlm_diagnostic> warnings;
    std::int64_t records = 0;
    std::int64_t length = 0;
    std::int64_t cut_at = -1;
    // For not_a_file: which of the two files it is and what it is, in words.
    std::string not_a_file;
};

// What the program is handed. Each may be empty. An exception thrown by one
// ends the walk and reaches the caller of walk_inputs.
struct input_walk_handlers {
    std::function<void(const input_place&)> start;
    std::function<void(const record_value&, const input_place&)> record;
    std::function<void(const input_end&)> end;
};

struct input_walk_options {
    spectrum_values spectra = spectrum_values::read;
};

// Walks every input in order. The records handed over are the walk's: their
// views hold until the handler returns (an owned_record keeps them longer).
void walk_inputs(const std::vector<std::string>& inputs, const input_walk_options& options,
                 const input_walk_handlers& handlers);

// The path the converter opens for a path as given: the whole path
// lower-cased, its names then matched without regard to letter case.
std::string converter_path(const std::string& path);

// Plain words for a result other than complete, naming the length of a file
// cut short.
std::string input_result_text(const input_end& end);

// The input's warnings, one line each without a line end, "FILE:
// explanation (record at byte N)": the reader's messages in order, then for
// a file cut short the cut.
std::vector<std::string> input_warning_lines(const input_end& end);

// One message as a line without a line end, "FILE: explanation (record at
// byte N)"; a message that names no file is given the input's name.
std::string describe_input_message(const qlm_diagnostic& message, const std::string& input);

// One line per message, "PROGRAM: [label]FILE: explanation (record at byte
// N)", at most max_lines of them, then a line counting the rest. A message
// that names no file is given the input's name.
std::string describe_input_messages(const std::string& program, const std::vector<qlm_diagnostic>& messages,
                                    const std::string& input, std::size_t max_lines, const std::string& label = "");

}  // namespace kelvane

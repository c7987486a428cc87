// The walk over a batch program's list of data files: each file opened the
// way the converter opens it, walked in order, each delivered record handed
// to the program, and the end of each file reported with what became of it.
// One damage policy holds for every batch program: which reader messages are
// only warnings, which mean the file cannot be read as it should (the file
// then ends there), and a data file that ends inside a record is a result of
// its own. The program calls no reader function.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "reader/diagnostics.h"
#include "walk/record_value.h"
#include "walk/walk.h"

namespace kelvane {

// What became of one input.
enum class input_result {
    complete,            // every record of the file was walked
    open_failed,         // the data file or its header file beside it cannot be opened
    empty,               // the data file holds no byte
    start_not_found,     // no record can be read
    radar_not_selected,  // radar 0 cannot be selected
    beam_not_selected,   // the selection of every beam cannot be set
    damaged,             // the reader reported damage: the walk of the file ended there
    cut_short,           // the file ends inside a record (or a record's length is damaged)
};

// The one damage policy: a beam without a description is passed over as the
// converter passes over it, and an allocation log that cannot be opened says
// nothing about the data, so both are warnings; every other reader message
// means the records are not what they should be.
bool is_damage(qlm_diagnostic_code code);

// One input as the program named it, and where the walk stands in it.
struct input_place {
    const std::string* name = nullptr;  // as given, which every message uses
    int index = 0;                      // its place in the list, from 0
    std::int64_t size = 0;              // the data file's length in bytes (0 when unknown)
};

// The end of one input: its result, the reader's messages about it (each
// naming the input as given), and for a file cut short its length.
struct input_end {
    input_place place;
    input_result result = input_result::complete;
    std::vector<qlm_diagnostic> damage;
    std::vector<qlm_diagnostic> warnings;
    std::int64_t length = 0;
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

// One line per message, "PROGRAM: [label]FILE: explanation (record at byte
// N)", at most max_lines of them, then a line counting the rest. A message
// that names no file is given the input's name.
std::string describe_input_messages(const std::string& program, const std::vector<qlm_diagnostic>& messages,
                                    const std::string& input, std::size_t max_lines, const std::string& label = "");

}  // namespace kelvane

// The reader's messages about damaged or unusual input, and the one wait for
// a character after a header block cannot be read, pass through the sink of
// the reader that reads the file. The converter gives its walk the console
// sink: each message printed as it always was, bells, streams and the wait
// included. Other programs give their walks their own sink (collect the
// messages, print them with the file name, never wait).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace kelvane {

enum class qlm_diagnostic_code {
    data_path_too_long,          // the data file path is longer than the reader takes
    data_path_without_file_name, // the data file path names no file
    header_read_error,           // a header block cannot be read: the block held before stays in force
    negative_met_count,          // a header block announces a negative met instrument count
    too_many_met_instruments,    // a header block lists more met instruments than the reader holds
    met_list_short,              // the header file ends inside the met instrument list
    record_length_too_short,     // a record's length does not cover its prefix: the data end there
    moment_read_short,           // the data file ends inside a record's first moment set
    items_beyond_capacity,       // a record has more items than the moment arrays hold
    met_count_negative,          // a record follows a header block whose met count is negative
    met_values_beyond_capacity,  // a record carries more met values than the array holds
    spectral_windows_outside,    // the spectral windows do not fit the record's points
    spectra_beyond_capacity,     // a record's spectra do not all fit the spectrum array
    raw_points_negative,         // a record's mode has a negative point count: no raw block
    raw_beyond_capacity,         // a record's raw block does not fit the raw array
    spectra_allocation_failed,   // the spectrum array cannot be allocated
    raw_allocation_failed,       // the raw array cannot be allocated
    arrays_allocation_failed,    // the moment arrays cannot be allocated: the walk ends
    allocation_log_unopenable,   // the allocation log that MEMTRACK names cannot be opened
    beam_without_description,    // the walk passes over a record whose beam has no description
};

enum class console_stream { standard_output, standard_error };

struct qlm_diagnostic {
    qlm_diagnostic_code code = qlm_diagnostic_code::header_read_error;
    // The converter's text, bells included, and the stream it goes to.
    console_stream stream = console_stream::standard_error;
    std::string console_text;
    // The header read error opens with a bell on standard output, flushed
    // before its text goes to standard error, and then waits for a character.
    bool bell_on_standard_output_first = false;
    bool wants_acknowledgement = false;
    // The same message in plain words, without bells or line ends.
    std::string explanation;
    // The data file and the byte offset of the record the message concerns
    // (-1 when it concerns no record, such as a refused path).
    std::string data_file;
    std::int64_t record_offset = -1;
};

// Where a reader sends its messages; an empty sink drops them.
using qlm_diagnostics_sink = std::function<void(const qlm_diagnostic&)>;

// The console sink: prints the converter's text and waits where it asks to.
void print_console_diagnostic(const qlm_diagnostic& diagnostic);

// Hands a diagnostic to the reader's sink (used by the reader and the walk).
struct qlm_reader;
void report_qlm_diagnostic(const qlm_reader& reader, const qlm_diagnostic& diagnostic);

}  // namespace kelvane

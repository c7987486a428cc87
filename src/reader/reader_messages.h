// How the reader's files word a message and hand it to the diagnostics sink.
#pragma once

#include <string>

#include "reader/diagnostics.h"

namespace kelvane {

// printf-style formatting into a string (for the texts; nothing is printed).
[[gnu::format(printf, 1, 2)]] std::string format_text(const char* format, ...);

// Reports a message about the open data file and the record the reader
// stands on.
void report_reader_message(qlm_diagnostic_code code, console_stream stream, std::string console_text,
                           std::string explanation);

}  // namespace kelvane

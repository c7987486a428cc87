// How the reader's files word a message and hand it to the diagnostics sink.
#pragma once

#include <string>

#include "reader/diagnostics.h"

namespace kelvane {

// The compilers that can check a printf format against its arguments do.
// MinGW's C++ runtime formats with its own C99 printf, not the system's.
#if defined(__MINGW32__)
#define KELVANE_PRINTF_FORMAT __attribute__((format(gnu_printf, 1, 2)))
#elif defined(__GNUC__) || defined(__clang__)
#define KELVANE_PRINTF_FORMAT __attribute__((format(printf, 1, 2)))
#else
#define KELVANE_PRINTF_FORMAT
#endif

// printf-style formatting into a string (for the texts; nothing is printed).
KELVANE_PRINTF_FORMAT std::string format_text(const char* format, ...);

// Reports a message about the reader's open data file and the record it
// stands on, through the reader's sink.
void report_reader_message(const qlm_reader& reader, qlm_diagnostic_code code, console_stream stream,
                           std::string console_text, std::string explanation);

}  // namespace kelvane

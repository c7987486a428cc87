// The installed diagnostics sink and the wording helpers of the reader's
// messages. Nothing here prints: the console sink does, in its own file.
#include "reader/diagnostics.h"

#include <cstdarg>
#include <cstdio>
#include <utility>
#include <vector>

#include "reader/reader_messages.h"
#include "reader/reader_state.h"

namespace kelvane {

namespace {

// The sink belongs to the program, not to the opened file: a reset of the
// reader state keeps it.
qlm_diagnostics_sink& installed_sink() {
    static qlm_diagnostics_sink sink = print_console_diagnostic;
    return sink;
}

}  // namespace

void set_qlm_diagnostics_sink(qlm_diagnostics_sink sink) { installed_sink() = std::move(sink); }

void use_console_diagnostics() { installed_sink() = print_console_diagnostic; }

void report_qlm_diagnostic(qlm_diagnostic diagnostic) {
    const qlm_diagnostics_sink& sink = installed_sink();
    if (sink) sink(diagnostic);
}

std::string format_text(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text;
    if (length > 0) {
        std::vector<char> buffer(static_cast<std::size_t>(length) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), format, again);
        text.assign(buffer.data(), static_cast<std::size_t>(length));
    }
    va_end(again);
    return text;
}

void report_reader_message(qlm_diagnostic_code code, console_stream stream, std::string console_text,
                           std::string explanation) {
    const qlm_reader_state& state = qlm_state();
    qlm_diagnostic diagnostic;
    diagnostic.code = code;
    diagnostic.stream = stream;
    diagnostic.console_text = std::move(console_text);
    diagnostic.explanation = std::move(explanation);
    diagnostic.data_file = state.open_file_name;
    diagnostic.record_offset = state.data_file.is_open() ? state.record_position : -1;
    report_qlm_diagnostic(std::move(diagnostic));
}

}  // namespace kelvane

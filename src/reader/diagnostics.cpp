// Handing a message to the reader's diagnostics sink, and the wording helpers
// of the reader's messages. Nothing here prints: the console sink does, in
// its own file.
#include "reader/diagnostics.h"

#include <cstdarg>
#include <cstdio>
#include <utility>
#include <vector>

#include "reader/internal/reader_messages.h"
#include "reader/internal/reader_state.h"

namespace kelvane {

void report_qlm_diagnostic(const qlm_reader& reader, const qlm_diagnostic& diagnostic) {
    if (reader.sink) reader.sink(diagnostic);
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

void report_reader_message(const qlm_reader& reader, qlm_diagnostic_code code, console_stream stream,
                           std::string console_text, std::string explanation) {
    qlm_diagnostic diagnostic;
    diagnostic.code = code;
    diagnostic.stream = stream;
    diagnostic.console_text = std::move(console_text);
    diagnostic.explanation = std::move(explanation);
    diagnostic.data_file = reader.open_file_name;
    diagnostic.record_offset = reader.data_file.is_open() ? reader.record_position : -1;
    report_qlm_diagnostic(reader, diagnostic);
}

}  // namespace kelvane

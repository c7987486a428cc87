// Allocation with a tag, logged to the file that MEMTRACK names. The log is
// emptied once per reader (the converter's one walk of a run), at its first
// tracked allocation after the variable is found set, and gets one line per
// allocation, opened and closed each time.
// The log is a file of its own the reader keeps by request, not a message:
// it is written here, not through the diagnostics sink.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

#include "platform/environment.h"
#include "platform/file_stream.h"
#include "reader/internal/reader_messages.h"
#include "reader/internal/reader_state.h"
#include "reader/internal/tracked_allocation.h"

namespace kelvane {

std::FILE* open_memtrack_log(qlm_reader& reader) {
    if (!reader.memtrack_known) {
        std::optional<std::string> value = get_environment_value("MEMTRACK");
        if (!value) return nullptr;
        reader.memtrack_known = true;
        reader.memtrack_path = std::move(*value);
        if (std::FILE* truncating = open_file_stream(reader.memtrack_path, "w")) std::fclose(truncating);
    }
    // Text mode: the log's lines end as the platform's text files do.
    std::FILE* log = open_file_stream(reader.memtrack_path, "r+");
    if (log == nullptr)
        report_reader_message(reader, qlm_diagnostic_code::allocation_log_unopenable, console_stream::standard_error,
                              format_text("\a\nCannot open %s\n\a", reader.memtrack_path.c_str()),
                              format_text("the allocation log %s cannot be opened", reader.memtrack_path.c_str()));
    return log;
}

void log_allocation(qlm_reader& reader, const void* pointer, std::int64_t size, const char* tag) {
    std::FILE* log = open_memtrack_log(reader);
    if (log == nullptr) return;
    std::fseek(log, 0, SEEK_END);
    std::fprintf(log, "%c %p %6.6lld %s\n", pointer != nullptr ? 'A' : 'X', pointer, static_cast<long long>(size),
                 tag);
    std::fclose(log);
}

void* tracked_malloc(qlm_reader& reader, std::int32_t size, const char* tag) {
    void* storage = size >= 0 ? std::malloc(static_cast<std::size_t>(size)) : nullptr;
    log_allocation(reader, storage, size, tag);
    return storage;
}

void* tracked_calloc(qlm_reader& reader, std::int32_t element_count, std::int32_t element_size, const char* tag) {
    void* storage = nullptr;
    if (element_count >= 0 && element_size >= 0)
        storage = std::calloc(static_cast<std::size_t>(element_count), static_cast<std::size_t>(element_size));
    log_allocation(reader, storage, static_cast<std::int64_t>(element_count) * element_size, tag);
    return storage;
}

}  // namespace kelvane

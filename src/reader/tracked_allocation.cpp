// Allocation with a tag, logged to the file that MEMTRACK names. The log is
// emptied once per run, at the first tracked allocation after the variable is
// found set, and gets one line per allocation, opened and closed each time.
// The log is a file of its own the reader keeps by request, not a message:
// it is written here, not through the diagnostics sink.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

#include "platform/environment.h"
#include "platform/file_stream.h"
#include "reader/reader_messages.h"
#include "reader/reader_state.h"
#include "reader/tracked_allocation.h"

namespace kelvane {

std::FILE* open_memtrack_log() {
    qlm_reader_state& state = qlm_state();
    if (!state.memtrack_known) {
        std::optional<std::string> value = get_environment_value("MEMTRACK");
        if (!value) return nullptr;
        state.memtrack_known = true;
        state.memtrack_path = std::move(*value);
        if (std::FILE* truncating = open_file_stream(state.memtrack_path, "w")) std::fclose(truncating);
    }
    // Text mode: the log's lines end as the platform's text files do.
    std::FILE* log = open_file_stream(state.memtrack_path, "r+");
    if (log == nullptr)
        report_reader_message(qlm_diagnostic_code::allocation_log_unopenable, console_stream::standard_error,
                              format_text("\a\nCannot open %s\n\a", state.memtrack_path.c_str()),
                              format_text("the allocation log %s cannot be opened", state.memtrack_path.c_str()));
    return log;
}

void log_allocation(const void* pointer, std::int64_t size, const char* tag) {
    std::FILE* log = open_memtrack_log();
    if (log == nullptr) return;
    std::fseek(log, 0, SEEK_END);
    std::fprintf(log, "%c %p %6.6lld %s\n", pointer != nullptr ? 'A' : 'X', pointer, static_cast<long long>(size),
                 tag);
    std::fclose(log);
}

void* tracked_malloc(std::int32_t size, const char* tag) {
    void* storage = size >= 0 ? std::malloc(static_cast<std::size_t>(size)) : nullptr;
    log_allocation(storage, size, tag);
    return storage;
}

void* tracked_calloc(std::int32_t element_count, std::int32_t element_size, const char* tag) {
    void* storage = nullptr;
    if (element_count >= 0 && element_size >= 0)
        storage = std::calloc(static_cast<std::size_t>(element_count), static_cast<std::size_t>(element_size));
    log_allocation(storage, static_cast<std::int64_t>(element_count) * element_size, tag);
    return storage;
}

}  // namespace kelvane

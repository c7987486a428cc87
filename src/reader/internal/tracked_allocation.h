// Allocation with a tag, logged to the file that MEMTRACK names. The reader
// given keeps the log's path and reports a log it cannot open.
#pragma once

#include <cstdint>
#include <cstdio>

namespace kelvane {

struct qlm_reader;

void* tracked_malloc(qlm_reader& reader, std::int32_t size, const char* tag);
void* tracked_calloc(qlm_reader& reader, std::int32_t element_count, std::int32_t element_size, const char* tag);
void log_allocation(qlm_reader& reader, const void* pointer, std::int64_t size, const char* tag);
// The log opened for update, emptied at the reader's first call after the
// variable is found set; null when it is not set or cannot be opened.
std::FILE* open_memtrack_log(qlm_reader& reader);

}  // namespace kelvane

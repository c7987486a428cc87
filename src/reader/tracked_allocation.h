// Allocation with a tag, logged to the file that MEMTRACK names.
#pragma once

#include <cstdint>
#include <cstdio>

namespace kelvane {

void* tracked_malloc(std::int32_t size, const char* tag);
void* tracked_calloc(std::int32_t element_count, std::int32_t element_size, const char* tag);
void log_allocation(const void* pointer, std::int64_t size, const char* tag);
// The log opened for update, emptied at the first call of a run after the
// variable is found set; null when it is not set or cannot be opened.
std::FILE* open_memtrack_log();

}  // namespace kelvane

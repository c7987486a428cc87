// C streams by path, the one place where a path meets the operating system.
// Paths are UTF-8 text; on Windows they are opened wide, so that folder names
// outside the ANSI code page work. Offsets and sizes are 64-bit everywhere.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace kelvane {

// std::fopen with a UTF-8 path; null when the file cannot be opened.
std::FILE* open_file_stream(const std::string& host_path, const char* mode);

// Moves an open stream to an absolute 64-bit offset; false on failure.
bool seek_file_stream(std::FILE* file, std::int64_t offset);

// Length of the file behind an open stream; nothing when it is a directory
// (which opens as a stream on some systems) or cannot be queried.
std::optional<std::int64_t> regular_stream_length(std::FILE* file);

}  // namespace kelvane

// C streams by path, the one place where a path meets the operating system.
// Paths are UTF-8 text; on Windows they are opened wide, so that folder names
// outside the ANSI code page work. Offsets and sizes are 64-bit everywhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace kelvane {

// std::fopen with a UTF-8 path; null when the file cannot be opened.
std::FILE* open_file_stream(const std::string& host_path, const char* mode);

// Moves an open stream to an absolute 64-bit offset; false on failure.
bool seek_file_stream(std::FILE* file, std::int64_t offset);

// Reads up to n bytes at an absolute offset of an unbuffered stream (one
// opened with its buffering turned off); returns how many were read, fewer
// only at the end of the file or on a read error. Where the system has
// positioned reads the stream's own position does not move and is not used.
std::size_t read_file_stream_at(std::FILE* file, std::int64_t offset, void* destination, std::size_t n);

// Length of the file behind an open stream; nothing when it is a directory
// (which opens as a stream on some systems) or cannot be queried.
std::optional<std::int64_t> regular_stream_length(std::FILE* file);

}  // namespace kelvane

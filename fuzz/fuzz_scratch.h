// The scratch folders the fuzz targets write their files into, and the few
// file operations the targets repeat on every input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kelvane {

// A fresh folder for this process, on a memory file system when the machine
// has one (/dev/shm), else under TMPDIR or /tmp. The name is lower case so
// that it survives the converter's lower-casing of the input path. Empty when
// no folder could be made.
std::string make_fuzz_scratch_dir(const std::string& label);

// The scratch folder of a libFuzzer process, made on the first call and
// removed when the process ends normally. The first call also points
// standard input at /dev/null: the reader's header error report waits for
// one character, and a fuzzer must never block. Aborts when no folder can be
// made, since a fuzzer without one would test nothing.
const std::string& fuzz_process_scratch_dir(const std::string& label);

// Writes the bytes to the file, replacing it; false on failure.
bool write_fuzz_file(const std::string& path, const std::uint8_t* data, std::size_t size);

// The whole file, or empty when it cannot be read.
std::string read_fuzz_file(const std::string& path);

// The names of the entries of a folder, sorted.
std::vector<std::string> list_fuzz_dir(const std::string& dir);

// Removes everything inside the folder and keeps the folder.
void empty_fuzz_dir(const std::string& dir);

}  // namespace kelvane

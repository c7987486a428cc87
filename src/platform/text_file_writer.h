// Output files: appending text whose line feeds are stored as CR LF (the same
// bytes on every platform), and writing a few bytes in place in an existing
// file. Every failure of open, write or close is reported to the caller.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace kelvane {

class text_append_file {
public:
    text_append_file() = default;
    ~text_append_file();
    text_append_file(const text_append_file&) = delete;
    text_append_file& operator=(const text_append_file&) = delete;

    // Opens for appending, creating the file when it does not exist.
    bool open(const std::string& host_path);
    // Appends text, each line feed stored as CR LF. False on a write failure.
    bool append(std::string_view text);
    // Appends bytes as they are (text whose line ends are CR LF already).
    bool append_as_stored(std::string_view bytes);
    // Closes; false when anything written could not be stored.
    bool close();
    bool is_open() const { return file_ != nullptr; }

private:
    std::FILE* file_ = nullptr;
    bool failed_ = false;
};

class update_file {
public:
    update_file() = default;
    ~update_file();
    update_file(const update_file&) = delete;
    update_file& operator=(const update_file&) = delete;

    // Opens an existing file for reading and writing; nothing is truncated.
    bool open(const std::string& host_path);
    // Writes bytes at an absolute offset. False on a seek or write failure.
    bool write_at(std::int64_t offset, std::string_view bytes);
    bool close();
    bool is_open() const { return file_ != nullptr; }

private:
    std::FILE* file_ = nullptr;
    bool failed_ = false;
};

}  // namespace kelvane

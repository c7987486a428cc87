// A read-only binary file with its own large buffer. The record reader does
// many small reads and short seeks; they are served from the buffer, so a walk
// over a data file costs a few large reads instead of one system call a field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace kelvane {

class binary_file {
public:
    binary_file() = default;
    ~binary_file();
    binary_file(const binary_file&) = delete;
    binary_file& operator=(const binary_file&) = delete;
    binary_file(binary_file&& other) noexcept;
    binary_file& operator=(binary_file&& other) noexcept;

    // Opens an existing file for reading; host_path is a path of this machine
    // (already resolved, see windows_path.h). Closes a file held before.
    bool open(const std::string& host_path);
    void close();
    bool is_open() const { return file_ != nullptr; }

    // Copies up to n bytes from the current position and moves past them;
    // returns the number of bytes copied (short at the end of the file).
    std::size_t read(void* destination, std::size_t n);

    // Moves past the next n bytes (at most view_limit) and gives a view of
    // them in the buffer, valid until the next read or move: a block read
    // without a copy. The view is shorter than n only at the end of the file;
    // it is empty, and nothing moves, when n exceeds view_limit.
    static constexpr std::size_t view_limit = std::size_t{1} << 20;
    std::span<const std::uint8_t> read_view(std::size_t n);

    // Reads one little-endian field; false when the file ended inside it.
    // The value is 0 then for the bytes that were not there.
    bool read_i16(std::int16_t& value);
    bool read_i32(std::int32_t& value);

    // Absolute and relative moves. Positions before 0 fail and leave the
    // position unchanged; positions past the end are allowed (reads there
    // deliver nothing), as with a C stream.
    bool seek_set(std::int64_t offset);
    bool seek_relative(std::int64_t delta);
    std::int64_t tell() const { return position_; }

    // Length of the open file in bytes, taken when it was opened.
    std::int64_t length() const { return length_; }

private:
    // Fills the window with the bytes from about offset on, at least the
    // wanted bytes where the window and the file have room; false when the
    // file has none at offset.
    bool fill_at(std::int64_t offset, std::size_t wanted);
    std::uint8_t* window();
    // Bytes one fill can place in the window: the window size, or less for
    // the buffer of a small file.
    std::size_t window_capacity();

    std::FILE* file_ = nullptr;
    std::int64_t length_ = 0;
    std::int64_t position_ = 0;        // logical position of the next byte
    std::int64_t buffer_start_ = 0;    // file offset of window()[0]
    std::size_t buffer_fill_ = 0;      // valid bytes in the window
    bool short_windows_ = false;       // the reader jumps over unread bytes
    std::vector<std::uint8_t> buffer_;
};

}  // namespace kelvane

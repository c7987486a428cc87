// The buffer holds one window of the file. A read inside the window is a
// copy; a read outside it refills the window at the position needed, so the
// reader's many field reads and short forward skips cost few system calls.
#include "platform/binary_file.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <optional>
#include <span>
#include <utility>

#include "platform/file_stream.h"
#include "platform/little_endian.h"

namespace kelvane {

namespace {

// Windows start at a multiple of this in the file and in memory, so the
// system's copy into the window runs from page boundary to page boundary.
constexpr std::size_t window_alignment = 4096;
// A view of view_limit bytes fits a window that starts up to one alignment
// step before it.
constexpr std::size_t window_size = binary_file::view_limit + window_alignment;
constexpr std::size_t buffer_size = window_size + window_alignment;
// A small file gets a buffer of its own size plus the alignment steps: its
// window still holds the whole rest of the file from any aligned start, and
// the thousands of small files that tests and fuzzers open cost no megabyte.
constexpr std::int64_t smallest_buffer_size = 4 * window_alignment;
// A reader that jumps past the end of the window over a whole alignment step
// or more of bytes it never asked for (the spectra of a program that has no
// use for them) gets short windows from there: at least this much past the
// place it lands, or what it asks for, so it reads what it wants and not the
// blocks it passes over. Reading on from the end of a window, or a smaller
// move past it, or a move back, fills whole windows again.
constexpr std::size_t short_window_size = window_alignment;

}  // namespace

binary_file::~binary_file() { close(); }

binary_file::binary_file(binary_file&& other) noexcept
    : file_(std::exchange(other.file_, nullptr)),
      length_(std::exchange(other.length_, 0)),
      position_(std::exchange(other.position_, 0)),
      buffer_start_(std::exchange(other.buffer_start_, 0)),
      buffer_fill_(std::exchange(other.buffer_fill_, 0)),
      short_windows_(std::exchange(other.short_windows_, false)),
      buffer_(std::move(other.buffer_)) {}

binary_file& binary_file::operator=(binary_file&& other) noexcept {
    if (this != &other) {
        close();
        file_ = std::exchange(other.file_, nullptr);
        length_ = std::exchange(other.length_, 0);
        position_ = std::exchange(other.position_, 0);
        buffer_start_ = std::exchange(other.buffer_start_, 0);
        buffer_fill_ = std::exchange(other.buffer_fill_, 0);
        short_windows_ = std::exchange(other.short_windows_, false);
        buffer_ = std::move(other.buffer_);
    }
    return *this;
}

bool binary_file::open(const std::string& host_path) {
    close();
    std::FILE* file = open_file_stream(host_path, "rb");
    if (file == nullptr) return false;
    // A directory opens as a stream on some systems but has no bytes to give.
    const std::optional<std::int64_t> length = regular_stream_length(file);
    if (!length) {
        std::fclose(file);
        return false;
    }
    // The stream's own buffer would only copy every byte twice.
    std::setvbuf(file, nullptr, _IONBF, 0);
    // The window need not be larger than the file: a small file, as tests
    // and fuzzers open by the thousand, then costs no megabyte to set up.
    const auto window = static_cast<std::size_t>(
        std::clamp<std::int64_t>(*length + 2 * static_cast<std::int64_t>(window_alignment),
                                 smallest_buffer_size, static_cast<std::int64_t>(buffer_size)));
    if (buffer_.size() != window) buffer_.assign(window, 0);
    file_ = file;
    length_ = *length;
    position_ = 0;
    buffer_start_ = 0;
    buffer_fill_ = 0;
    short_windows_ = false;
    return true;
}

void binary_file::close() {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
    length_ = 0;
    position_ = 0;
    buffer_start_ = 0;
    buffer_fill_ = 0;
    short_windows_ = false;
}

std::uint8_t* binary_file::window() {
    const auto address = reinterpret_cast<std::uintptr_t>(buffer_.data());
    return buffer_.data() + ((window_alignment - address % window_alignment) % window_alignment);
}

std::size_t binary_file::window_capacity() {
    return std::min(window_size, buffer_.size() - static_cast<std::size_t>(window() - buffer_.data()));
}

bool binary_file::fill_at(std::int64_t offset, std::size_t wanted) {
    const std::int64_t start = offset - offset % static_cast<std::int64_t>(window_alignment);
    const std::int64_t window_end = buffer_start_ + static_cast<std::int64_t>(buffer_fill_);
    if (buffer_fill_ != 0 && offset >= window_end) {
        // A jump over a whole alignment step of unread bytes starts short
        // windows; reading on from the window's end goes back to whole ones.
        short_windows_ = offset - window_end >= static_cast<std::int64_t>(window_alignment);
    } else if (offset < buffer_start_) {
        short_windows_ = false;
    }
    std::size_t size = window_capacity();
    if (short_windows_) {
        // At least the wanted bytes, in whole alignment steps.
        const std::size_t needed = static_cast<std::size_t>(offset - start) + std::max(wanted, short_window_size);
        size = std::min(size, (needed + window_alignment - 1) / window_alignment * window_alignment);
    }
    buffer_start_ = start;
    buffer_fill_ = read_file_stream_at(file_, start, window(), size);
    return buffer_fill_ > static_cast<std::size_t>(offset - start);
}

std::size_t binary_file::read(void* destination, std::size_t n) {
    if (file_ == nullptr || n == 0) return 0;
    auto* out = static_cast<std::uint8_t*>(destination);
    std::size_t copied = 0;
    while (copied < n) {
        const std::size_t wanted = n - copied;
        const bool in_window = position_ >= buffer_start_ &&
                               position_ - buffer_start_ < static_cast<std::int64_t>(buffer_fill_);
        if (!in_window) {
            if (wanted >= window_size) {
                // A block as large as the window goes straight to the caller.
                const std::size_t got = read_file_stream_at(file_, position_, out + copied, wanted);
                copied += got;
                position_ += static_cast<std::int64_t>(got);
                break;
            }
            if (!fill_at(position_, wanted)) break;
        }
        const auto offset_in_window = static_cast<std::size_t>(position_ - buffer_start_);
        const std::size_t n_here = std::min(wanted, buffer_fill_ - offset_in_window);
        std::memcpy(out + copied, window() + offset_in_window, n_here);
        copied += n_here;
        position_ += static_cast<std::int64_t>(n_here);
    }
    return copied;
}

std::span<const std::uint8_t> binary_file::read_view(std::size_t n) {
    if (file_ == nullptr || n == 0 || n > view_limit) return {};
    const bool in_window = position_ >= buffer_start_ &&
                           position_ - buffer_start_ < static_cast<std::int64_t>(buffer_fill_) &&
                           buffer_fill_ - static_cast<std::size_t>(position_ - buffer_start_) >= n;
    // A block that runs past the window starts the next window, so the bytes
    // the reader will want after it are already there too.
    if (!in_window && !fill_at(position_, n)) return {};
    const auto offset_in_window = static_cast<std::size_t>(position_ - buffer_start_);
    const std::size_t n_here = std::min(n, buffer_fill_ - offset_in_window);
    position_ += static_cast<std::int64_t>(n_here);
    return {window() + offset_in_window, n_here};
}

bool binary_file::read_i16(std::int16_t& value) {
    std::array<std::uint8_t, 2> bytes{};
    const std::size_t got = read(bytes.data(), bytes.size());
    value = read_i16_le(std::span<const std::uint8_t>(bytes), 0);
    return got == bytes.size();
}

bool binary_file::read_i32(std::int32_t& value) {
    std::array<std::uint8_t, 4> bytes{};
    const std::size_t got = read(bytes.data(), bytes.size());
    value = read_i32_le(std::span<const std::uint8_t>(bytes), 0);
    return got == bytes.size();
}

bool binary_file::seek_set(std::int64_t offset) {
    if (file_ == nullptr || offset < 0) return false;
    position_ = offset;
    return true;
}

bool binary_file::seek_relative(std::int64_t delta) {
    if (file_ == nullptr) return false;
    if (delta > 0 && position_ > std::numeric_limits<std::int64_t>::max() - delta) return false;
    return seek_set(position_ + delta);
}

}  // namespace kelvane

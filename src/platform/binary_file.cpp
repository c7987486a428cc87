// The buffer holds one window of the file. A read inside the window is a
// copy; a read outside it refills the window at the position needed, so the
// reader's many field reads and short forward skips cost few system calls.
#include "platform/binary_file.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <span>
#include <utility>

#include "platform/little_endian.h"

namespace kelvane {

namespace {

constexpr std::size_t buffer_size = 1024 * 1024;
constexpr std::size_t smallest_buffer_size = 4096;

}  // namespace

binary_file::~binary_file() { close(); }

binary_file::binary_file(binary_file&& other) noexcept
    : file_(std::exchange(other.file_, nullptr)),
      length_(std::exchange(other.length_, 0)),
      position_(std::exchange(other.position_, 0)),
      buffer_start_(std::exchange(other.buffer_start_, 0)),
      buffer_fill_(std::exchange(other.buffer_fill_, 0)),
      buffer_(std::move(other.buffer_)) {}

binary_file& binary_file::operator=(binary_file&& other) noexcept {
    if (this != &other) {
        close();
        file_ = std::exchange(other.file_, nullptr);
        length_ = std::exchange(other.length_, 0);
        position_ = std::exchange(other.position_, 0);
        buffer_start_ = std::exchange(other.buffer_start_, 0);
        buffer_fill_ = std::exchange(other.buffer_fill_, 0);
        buffer_ = std::move(other.buffer_);
    }
    return *this;
}

bool binary_file::open(const std::string& host_path) {
    close();
    std::FILE* file = std::fopen(host_path.c_str(), "rb");
    if (file == nullptr) return false;
    // A directory opens as a stream on some systems but has no bytes to give.
    struct stat info {};
    if (::fstat(::fileno(file), &info) != 0 || S_ISDIR(info.st_mode)) {
        std::fclose(file);
        return false;
    }
    // The stream's own buffer would only copy every byte twice.
    std::setvbuf(file, nullptr, _IONBF, 0);
    // The window need not be larger than the file: a small file, as tests
    // and fuzzers open by the thousand, then costs no megabyte to set up.
    const auto window = static_cast<std::size_t>(std::clamp<std::int64_t>(
        info.st_size, smallest_buffer_size, static_cast<std::int64_t>(buffer_size)));
    if (buffer_.size() != window) buffer_.assign(window, 0);
    file_ = file;
    length_ = static_cast<std::int64_t>(info.st_size);
    position_ = 0;
    buffer_start_ = 0;
    buffer_fill_ = 0;
    return true;
}

void binary_file::close() {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
    length_ = 0;
    position_ = 0;
    buffer_start_ = 0;
    buffer_fill_ = 0;
}

bool binary_file::fill_at(std::int64_t offset) {
    buffer_start_ = offset;
    buffer_fill_ = 0;
    if (::fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0) return false;
    buffer_fill_ = std::fread(buffer_.data(), 1, buffer_.size(), file_);
    std::clearerr(file_);
    return buffer_fill_ != 0;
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
            if (wanted >= buffer_.size()) {
                // A block as large as the window goes straight to the caller.
                if (::fseeko(file_, static_cast<off_t>(position_), SEEK_SET) != 0) break;
                const std::size_t got = std::fread(out + copied, 1, wanted, file_);
                std::clearerr(file_);
                copied += got;
                position_ += static_cast<std::int64_t>(got);
                break;
            }
            if (!fill_at(position_)) break;
        }
        const auto offset_in_window = static_cast<std::size_t>(position_ - buffer_start_);
        const std::size_t n_here = std::min(wanted, buffer_fill_ - offset_in_window);
        std::memcpy(out + copied, buffer_.data() + offset_in_window, n_here);
        copied += n_here;
        position_ += static_cast<std::int64_t>(n_here);
    }
    return copied;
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

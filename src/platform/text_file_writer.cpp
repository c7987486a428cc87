// Both writers use C streams; every result of fwrite, fseek, fflush and
// fclose is checked, since a full disk often shows only at the flush.
#include "platform/text_file_writer.h"

#include <sys/types.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "platform/file_stream.h"

namespace kelvane {

namespace {

// Flushes and closes; false when buffered data could not be stored or the
// stream had failed earlier.
bool close_checked(std::FILE*& file) {
    if (file == nullptr) return true;
    bool ok = std::fflush(file) == 0;
    ok = std::ferror(file) == 0 && ok;
    ok = std::fclose(file) == 0 && ok;
    file = nullptr;
    return ok;
}

void close_quietly(std::FILE*& file) {
    if (file != nullptr) std::fclose(file);
    file = nullptr;
}

}  // namespace

text_append_file::~text_append_file() { close_quietly(file_); }

bool text_append_file::open(const std::string& host_path) {
    close_quietly(file_);
    failed_ = false;
    // Binary mode: the CR LF line ends are made here, identically everywhere.
    file_ = open_file_stream(host_path, "ab");
    // Text comes in large pieces; the stream's own buffer would only copy it.
    if (file_ != nullptr) std::setvbuf(file_, nullptr, _IONBF, 0);
    return file_ != nullptr;
}

bool text_append_file::append(std::string_view text) {
    if (file_ == nullptr) {
        failed_ = true;
        return false;
    }
    // Lines are copied into a chunk with their CR LF ends and the chunk is
    // written whenever it cannot take the next piece.
    std::array<char, 64 * 1024> chunk;
    std::size_t used = 0;
    bool ok = true;
    auto write_chunk = [&] {
        if (used != 0 && std::fwrite(chunk.data(), 1, used, file_) != used) ok = false;
        used = 0;
    };
    std::size_t pos = 0;
    while (pos < text.size() && ok) {
        const void* found = std::memchr(text.data() + pos, '\n', text.size() - pos);
        const std::size_t line_end =
            found != nullptr ? static_cast<std::size_t>(static_cast<const char*>(found) - text.data()) : text.size();
        // Copy the line's text in pieces that fit what the chunk has left.
        while (pos < line_end && ok) {
            if (used == chunk.size()) write_chunk();
            const std::size_t n = std::min(line_end - pos, chunk.size() - used);
            std::memcpy(chunk.data() + used, text.data() + pos, n);
            used += n;
            pos += n;
        }
        if (found != nullptr && ok) {
            if (chunk.size() - used < 2) write_chunk();
            chunk[used++] = '\r';
            chunk[used++] = '\n';
            ++pos;
        }
    }
    if (ok) write_chunk();
    if (!ok) failed_ = true;
    return ok;
}

bool text_append_file::append_as_stored(std::string_view bytes) {
    const bool ok =
        file_ != nullptr && (bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size());
    if (!ok) failed_ = true;
    return ok;
}

bool text_append_file::close() {
    const bool ok = close_checked(file_) && !failed_;
    failed_ = false;
    return ok;
}

update_file::~update_file() { close_quietly(file_); }

bool update_file::open(const std::string& host_path) {
    close_quietly(file_);
    failed_ = false;
    file_ = open_file_stream(host_path, "r+b");
    return file_ != nullptr;
}

bool update_file::write_at(std::int64_t offset, std::string_view bytes) {
    bool ok = file_ != nullptr && offset >= 0;
#ifdef _WIN32
    ok = ok && seek_file_stream(file_, offset) &&
         std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size();
#else
    // One positioned write per call: a seek on the buffered stream would read
    // the block around the offset first, and the beam index write-back makes
    // one such write for every wind record.
    if (ok) {
        std::size_t done = 0;
        while (ok && done < bytes.size()) {
            const ssize_t n = ::pwrite(::fileno(file_), bytes.data() + done, bytes.size() - done,
                                       static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
            if (n < 0 && errno == EINTR) continue;
            ok = n > 0;
            if (ok) done += static_cast<std::size_t>(n);
        }
    }
#endif
    if (!ok) failed_ = true;
    return ok;
}

bool update_file::close() {
    const bool ok = close_checked(file_) && !failed_;
    failed_ = false;
    return ok;
}

}  // namespace kelvane

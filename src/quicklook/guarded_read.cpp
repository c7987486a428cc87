/*
 * Runs read_netcdf_input in a forked child and carries its result back over a pipe as one string
 * of bytes. The child packs the file with encoded, or a refusal as a tag and a message; the parent
 * reads the pipe to its end, waits for the child, judges how it ended and only then unpacks with
 * decoded. encoded and decoded must handle the same values in the same order, since nothing in the
 * bytes says which value comes next. Numbers travel in the machine's own layout, as both ends are
 * the same program. On Windows the call goes straight to read_netcdf_input.
 */
#include "quicklook/guarded_read.h"

#include <cstdint>
#include <cstring>

#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace kelvane {

#ifdef _WIN32

read_file read_netcdf_input_guarded(const std::string& path, const std::vector<std::string>& fields) {
    return read_netcdf_input(path, fields);
}

#else

namespace {

// What the child sends: a tag (0 read, 1 refused with a message), then the
// file's values in a fixed order.
struct writer {
    std::string bytes;
    void u64(std::uint64_t v) { bytes.append(reinterpret_cast<const char*>(&v), sizeof v); }
    void i32(std::int32_t v) { bytes.append(reinterpret_cast<const char*>(&v), sizeof v); }
    void text(const std::string& s) {
        // The length goes first, so a string may hold any byte: "SNR" is sent as an 8-byte 3 and
        // three characters.
        u64(s.size());
        bytes += s;
    }
    template <typename T>
    void values(const std::vector<T>& v) {
        // The count is of elements, not bytes, and T must be a plain number type because its
        // memory is copied as it stands.
        u64(v.size());
        if (!v.empty()) bytes.append(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(T));
    }
    void day(const file_day& d) {
        text(d.site);
        for (const int v : {d.year, d.month, d.day, d.mode}) i32(v);
    }
};

// Holds only a reference, so the bytes must outlive the reader. at never passes bytes.size(),
// which keeps the subtraction bytes.size() - at from wrapping round.
struct reader {
    const std::string& bytes;
    std::size_t at = 0;
    void take(void* out, std::size_t n) {
        // An empty vector may give a null data(), which memcpy must not be handed.
        if (n == 0) return;
        // "short" is a marker, not a message for the user: read_netcdf_input_guarded compares
        // against this very text and puts the path in its place.
        if (n > bytes.size() - at) throw input_problem("short");
        std::memcpy(out, bytes.data() + at, n);
        at += n;
    }
    std::uint64_t u64() {
        std::uint64_t v = 0;
        take(&v, sizeof v);
        return v;
    }
    std::int32_t i32() {
        std::int32_t v = 0;
        take(&v, sizeof v);
        return v;
    }
    std::string text() {
        const std::uint64_t n = u64();
        if (n > bytes.size() - at) throw input_problem("short");
        std::string s = bytes.substr(at, n);
        at += n;
        return s;
    }
    template <typename T>
    std::vector<T> values() {
        const std::uint64_t n = u64();
        // Divides instead of multiplying n, so a huge count cannot overflow, and tests before the
        // vector is allocated. With 10 bytes left, 2 floats pass and 3 are refused.
        if (n > (bytes.size() - at) / sizeof(T)) throw input_problem("short");
        std::vector<T> v(n);
        take(v.data(), n * sizeof(T));
        return v;
    }
    file_day day() {
        file_day d;
        d.site = text();
        d.year = i32();
        d.month = i32();
        d.day = i32();
        d.mode = i32();
        return d;
    }
};

// Sends only the half that the winds flag names; the other half keeps its defaults in the parent.
std::string encoded(const read_file& f) {
    writer w;
    w.i32(0);
    w.i32(f.winds ? 1 : 0);
    w.u64(f.warnings.size());
    for (const std::string& s : f.warnings) w.text(s);
    if (f.winds) {
        const winds_file& x = f.wind;
        w.text(x.path);
        w.day(x.when);
        w.values(x.time);
        w.values(x.height);
        w.values(x.speed);
        w.values(x.from_direction);
    } else {
        const moments_file& m = f.moments;
        w.text(m.path);
        w.day(m.when);
        w.i32(m.rass ? 1 : 0);
        w.u64(m.gates);
        w.values(m.time);
        w.values(m.azimuth);
        w.values(m.elevation);
        w.values(m.height);
        w.u64(m.fields.size());
        for (const auto& [name, v] : m.fields) {
            w.text(name);
            w.values(v);
        }
    }
    return w.bytes;
}

read_file decoded(const std::string& bytes) {
    reader r{bytes};
    read_file f;
    // A refusal by the child is thrown again here with its own message, so the caller sees the
    // same exception as from a direct read.
    if (r.i32() != 0) throw input_problem(r.text());
    f.winds = r.i32() != 0;
    for (std::uint64_t n = r.u64(), k = 0; k < n; ++k) f.warnings.push_back(r.text());
    if (f.winds) {
        winds_file& x = f.wind;
        x.path = r.text();
        x.when = r.day();
        x.time = r.values<double>();
        x.height = r.values<float>();
        x.speed = r.values<float>();
        x.from_direction = r.values<float>();
    } else {
        moments_file& m = f.moments;
        m.path = r.text();
        m.when = r.day();
        m.rass = r.i32() != 0;
        m.gates = r.u64();
        m.time = r.values<double>();
        m.azimuth = r.values<float>();
        m.elevation = r.values<float>();
        m.height = r.values<float>();
        for (std::uint64_t n = r.u64(), k = 0; k < n; ++k) {
            std::string name = r.text();
            m.fields[name] = r.values<float>();
        }
    }
    return f;
}

bool write_all(int fd, const std::string& bytes) {
    std::size_t done = 0;
    // A pipe may accept only part of the bytes at a time, so the rest is offered again.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

read_file read_netcdf_input_guarded(const std::string& path, const std::vector<std::string>& fields) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return read_netcdf_input(path, fields);
    // Output still buffered would be copied into the child and could appear twice if the child
    // flushed it.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(pipe_fds[0]);
        ::close(pipe_fds[1]);
        return read_netcdf_input(path, fields);
    }
    if (child == 0) {
        ::close(pipe_fds[0]);
        std::string bytes;
        try {
            bytes = encoded(read_netcdf_input(path, fields));
        } catch (const input_problem& e) {
            writer w;
            w.i32(1);
            w.text(e.what());
            bytes = w.bytes;
        } catch (const std::bad_alloc&) {
            writer w;
            w.i32(1);
            w.text(path + ": out of memory");
            bytes = w.bytes;
        }
        // No exit handlers: the parent's libraries are the parent's to end.
        ::_exit(write_all(pipe_fds[1], bytes) ? 0 : 1);
    }
    ::close(pipe_fds[1]);
    std::string bytes;
    char buffer[1 << 16];
    // The end of the pipe comes only when no write end is open, hence the parent's copy is closed
    // first. The pipe is emptied before waitpid because a child with more to send than the pipe
    // holds waits in write until someone reads.
    while (true) {
        const ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipe_fds[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // The status is judged before the bytes, since a child that died may have sent only a part. A
    // refusal sent whole ends with status 0 and is left to decoded.
    if (WIFSIGNALED(status))
        throw input_problem(path + ": the netCDF library failed on it (signal " + std::to_string(WTERMSIG(status)) +
                            "): the file is damaged");
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw input_problem(path + ": the netCDF library failed on it: the file is damaged");
    try {
        return decoded(bytes);
    } catch (const input_problem& e) {
        if (std::string(e.what()) == "short") throw input_problem(path + ": its values were not all read");
        throw;
    }
}

#endif

}  // namespace kelvane

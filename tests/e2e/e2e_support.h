// Running the real converter in a scratch directory, and the expected text of
// its output files built independently from the stored integers of the
// fixture records and the documented line formats.
//
// The converter under test is this build's own, or the command that the
// variable KELVANE_E2E_COMMAND holds (words separated by blanks, the program
// with its path first), for example
// "/usr/lib/wine/wine64 /src/build-win/kelvane.exe". A command whose program
// ends in ".exe" is a Windows build: its console's CR LF line ends are read as
// LF. Every run of a converter named there is repeated with this build's own
// converter on a copy of the scratch directory, whose .raw and .rat files,
// status and console text must be the same.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "fixture_builder.h"

extern char** environ;

namespace e2e {

// ---------------------------------------------------------------------------
// Running the program

struct run_result {
    int status = -1;  // exit status, -1 when the process did not exit normally
    int signal = 0;   // the signal that ended it, if any
    std::string out;
    std::string err;
};

struct run_options {
    std::string cwd;
    std::string stdin_path = "/dev/null";
    // Set in the child's environment; MEMTRACK is always removed first so
    // that only the tests that ask for the allocation log get one.
    std::vector<std::pair<std::string, std::string>> env = {};
};

inline run_result run_program(const std::string& program, const std::vector<std::string>& args,
                              const run_options& options) {
    run_result result;
    std::vector<std::string> argv_text;
    argv_text.push_back(program);
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> env_text;
    for (char** e = environ; *e != nullptr; ++e) {
        if (std::strncmp(*e, "MEMTRACK=", 9) != 0) env_text.emplace_back(*e);
    }
    for (const auto& [name, value] : options.env) env_text.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);

    int out_pipe[2];
    int err_pipe[2];
    if (::pipe(out_pipe) != 0) return result;
    if (::pipe(err_pipe) != 0) {
        ::close(out_pipe[0]);
        ::close(out_pipe[1]);
        return result;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0) ::_exit(126);
        const int in = ::open(options.stdin_path.c_str(), O_RDONLY);
        if (in < 0) ::_exit(126);
        ::dup2(in, 0);
        ::dup2(out_pipe[1], 1);
        ::dup2(err_pipe[1], 2);
        ::close(in);
        ::close(out_pipe[0]);
        ::close(out_pipe[1]);
        ::close(err_pipe[0]);
        ::close(err_pipe[1]);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    if (pid < 0) {
        ::close(out_pipe[0]);
        ::close(err_pipe[0]);
        return result;
    }
    // Both pipes are drained together so that a child filling one of them
    // never blocks while the other is read.
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open_count = 2;
    char chunk[65536];
    while (open_count > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int k = 0; k < 2; ++k) {
            if (fds[k].fd < 0 || fds[k].revents == 0) continue;
            const ssize_t n = ::read(fds[k].fd, chunk, sizeof chunk);
            if (n > 0) {
                sinks[k]->append(chunk, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                ::close(fds[k].fd);
                fds[k].fd = -1;
                --open_count;
            }
        }
    }
    for (pollfd& p : fds)
        if (p.fd >= 0) ::close(p.fd);
    int wstatus = 0;
    while (::waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
    if (WIFSIGNALED(wstatus)) result.signal = WTERMSIG(wstatus);
    return result;
}

// ---------------------------------------------------------------------------
// The converter under test

struct converter_command {
    std::vector<std::string> words;  // program first
    bool windows = false;            // a Windows build, run through a launcher such as Wine
    bool from_variable = false;      // given by KELVANE_E2E_COMMAND: compared with this build's own
};

inline const converter_command& converter() {
    static const converter_command command = [] {
        converter_command c;
        const char* text = std::getenv("KELVANE_E2E_COMMAND");
        std::string word;
        for (const char* p = text != nullptr ? text : ""; ; ++p) {
            if (*p == ' ' || *p == '\t' || *p == '\0') {
                if (!word.empty()) c.words.push_back(word);
                word.clear();
                if (*p == '\0') break;
            } else {
                word.push_back(*p);
            }
        }
        c.from_variable = !c.words.empty();
        if (c.words.empty()) c.words.push_back(KELVANE_BINARY);
        const std::string& last = c.words.back();
        c.windows = last.size() > 4 && (last.compare(last.size() - 4, 4, ".exe") == 0 ||
                                        last.compare(last.size() - 4, 4, ".EXE") == 0);
        return c;
    }();
    return command;
}

// Runs the converter under test through its launcher, if any; its console
// text is as the program wrote it.
inline run_result run_converter_under_test(const std::vector<std::string>& args, const run_options& options) {
    std::vector<std::string> full_args(converter().words.begin() + 1, converter().words.end());
    full_args.insert(full_args.end(), args.begin(), args.end());
    return run_program(converter().words.front(), full_args, options);
}

// The console of a Windows program is in text mode: LF is written as CR LF.
inline std::string console_text(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out.push_back(text[i]);
    }
    return out;
}

inline std::string replaced(std::string text, const std::string& from, const std::string& to) {
    if (from.empty()) return text;
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// ---------------------------------------------------------------------------
// Scratch directories

// The roots of the scratch areas alive in this process, so that a run can
// find the area it works in.
inline std::vector<std::string>& live_scratch_roots() {
    static std::vector<std::string> roots;
    return roots;
}

// A fresh directory for one test, removed with everything in it afterwards.
class scratch_area {
public:
    explicit scratch_area(const std::string& label) : root_(fixture::make_scratch_dir("e2e-" + label)) {
        live_scratch_roots().push_back(root_);
    }
    ~scratch_area() {
        std::vector<std::string>& roots = live_scratch_roots();
        roots.erase(std::remove(roots.begin(), roots.end(), root_), roots.end());
        std::error_code ignored;
        if (!root_.empty()) std::filesystem::remove_all(root_, ignored);
    }
    scratch_area(const scratch_area&) = delete;
    scratch_area& operator=(const scratch_area&) = delete;

    const std::string& root() const { return root_; }
    std::string path(const std::string& name) const { return root_ + "/" + name; }

private:
    std::string root_;
};

// The .raw and .rat files under a directory, by path relative to it.
inline std::map<std::string, std::string> output_files_under(const std::string& dir) {
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        const std::string extension = it->path().extension().string();
        if (extension != ".raw" && extension != ".rat") continue;
        if (!it->is_regular_file(ec)) continue;
        files[std::filesystem::relative(it->path(), dir, ec).generic_string()] = fixture::read_file(it->path().string());
    }
    return files;
}

// Runs this build's own converter on a copy of the scratch area the run
// works in, with every mention of the area's path moved to the copy, and
// then the converter under test on the area itself: both must leave the same
// output files, end with the same status and print the same text.
inline run_result run_both_and_compare(const std::vector<std::string>& args, const run_options& options) {
    std::string root;
    for (const std::string& candidate : live_scratch_roots()) {
        if (options.cwd.compare(0, candidate.size(), candidate) == 0 && candidate.size() > root.size()) root = candidate;
    }
    if (root.empty()) {
        ADD_FAILURE() << "the run's folder " << options.cwd << " lies in no scratch area; no reference run";
        run_result r = run_converter_under_test(args, options);
        r.out = console_text(r.out);
        r.err = console_text(r.err);
        return r;
    }
    const std::string copy = root + "-reference";
    std::error_code ec;
    std::filesystem::remove_all(copy, ec);
    std::filesystem::copy(root, copy, std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks,
                          ec);
    run_options reference_options = options;
    reference_options.cwd = replaced(options.cwd, root, copy);
    reference_options.stdin_path = replaced(options.stdin_path, root, copy);
    for (auto& entry : reference_options.env) entry.second = replaced(entry.second, root, copy);
    std::vector<std::string> reference_args;
    for (const std::string& a : args) reference_args.push_back(replaced(a, root, copy));
    run_result reference = run_program(KELVANE_BINARY, reference_args, reference_options);
    reference.out = replaced(reference.out, copy, root);
    reference.err = replaced(reference.err, copy, root);

    const auto files_before = output_files_under(root);
    run_result r = run_converter_under_test(args, options);
    // Wine, started by many tests at once, now and then ends a start with
    // status 1 before the program has run: no text at all and no file
    // touched. Only such a start, where this build's converter did print or
    // ended otherwise, is tried again (twice at most); a program that ran is
    // never run a second time.
    const auto never_ran = [](const run_result& run) { return run.status == 1 && run.out.empty() && run.err.empty(); };
    for (int retry = 0; retry < 2 && converter().windows && never_ran(r) && !never_ran(reference) &&
                        output_files_under(root) == files_before;
         ++retry)
        r = run_converter_under_test(args, options);
    if (converter().windows) {
        r.out = console_text(r.out);
        r.err = console_text(r.err);
    }
    EXPECT_EQ(r.status, reference.status) << "status differs from this build's converter";
    EXPECT_EQ(r.out, reference.out) << "standard output differs from this build's converter";
    EXPECT_EQ(r.err, reference.err) << "standard error differs from this build's converter";
    const auto files = output_files_under(root);
    const auto reference_files = output_files_under(copy);
    EXPECT_EQ(files.size(), reference_files.size()) << "the output files differ from this build's converter's";
    for (const auto& [name, bytes] : reference_files) {
        const auto found = files.find(name);
        if (found == files.end()) {
            ADD_FAILURE() << name << " was not written by the converter under test";
        } else if (found->second != bytes) {
            ADD_FAILURE() << name << " differs from this build's converter's (" << found->second.size() << " and "
                          << bytes.size() << " bytes)";
        }
    }
    std::filesystem::remove_all(copy, ec);
    return r;
}

inline run_result run_kelvane(const std::vector<std::string>& args, const run_options& options) {
    if (!converter().from_variable) return run_program(KELVANE_BINARY, args, options);
    return run_both_and_compare(args, options);
}

// The names in a directory, sorted.
inline std::vector<std::string> list_dir(const std::string& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

inline bool write_text(const std::string& path, const std::string& text) {
    return fixture::write_file(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

// The allocation log holds exactly these lines, in order: "A <pointer>
// <size> <tag>" for each (size, tag) pair. The pointer is in the platform's
// notation: "0x" and lower-case hex digits with glibc, hex digits without a
// prefix on Windows, whose text files also end their lines in CR LF.
inline bool allocation_log_is(const std::string& log, const std::vector<std::pair<std::string, std::string>>& lines) {
    const bool windows = converter().windows;
    std::size_t at = 0;
    for (const auto& [size, tag] : lines) {
        const std::string lead = windows ? "A " : "A 0x";
        if (log.compare(at, lead.size(), lead) != 0) return false;
        at += lead.size();
        const std::size_t digits_start = at;
        while (at < log.size() && std::isxdigit(static_cast<unsigned char>(log[at])) &&
               (windows || !std::isupper(static_cast<unsigned char>(log[at]))))
            ++at;
        if (at == digits_start) return false;
        const std::string rest = " " + size + " " + tag + (windows ? "\r\n" : "\n");
        if (log.compare(at, rest.size(), rest) != 0) return false;
        at += rest.size();
    }
    return at == log.size();
}

// ---------------------------------------------------------------------------
// Profiler files

inline constexpr std::int32_t frequency_915 = 91500;

// 14 February 2003, day 45, at a time of day.
inline std::int32_t day45(int hour, int minute = 0, int second = 0) {
    return fixture::utc_seconds(2003, 2, 14, hour, minute, second);
}

inline fixture::mode_desc low_wind_mode(std::int16_t nhts = 0) {
    fixture::mode_desc mode;
    mode.pulse_period_ns = 40000;
    mode.mode_parameter = 400;
    mode.first_gate_delay_ns = 1000;
    mode.gate_spacing_ns = 400;
    mode.nhts = nhts;
    mode.coherent_integrations = 100;
    mode.mode_count = 30;
    mode.pts = 64;
    mode.delay_correction_ns = 250;
    return mode;
}

// One wind mode pointing north, east, south and west at 66.50 degrees and
// vertically; beams 0 to 4 use directions 0 to 4.
inline fixture::site_desc five_beam_site(std::int16_t nhts = 0) {
    fixture::site_desc site;
    site.site_name = "Kestrel Ridge";
    site.site_value_a = 41;
    site.site_value_b = -104;
    site.site_value_c = 1580;
    site.radar_frequency = frequency_915;
    site.modes = {low_wind_mode(nhts)};
    site.directions = {{"north", 0, 6650}, {"east", 90, 6650}, {"south", 180, 6650}, {"west", 270, 6650},
                       {"vertical", 0, 9000}};
    site.beams = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}};
    site.beam_count = 5;
    return site;
}

inline fixture::header_block_desc block_of(const fixture::site_desc& site, std::int16_t version = 103) {
    fixture::header_block_desc block;
    block.version = version;
    block.site = site;
    return block;
}

// Sites of ten oblique directions each (azimuths 0 to 90 in steps of 10) and
// a mode parameter of 1000 + their position: every beam of every site is a
// beam configuration of its own, ten per header block.
inline std::vector<fixture::site_desc> ten_direction_sites(int count, const std::string& site_name = "Kestrel Ridge") {
    std::vector<fixture::site_desc> sites;
    for (int block = 0; block < count; ++block) {
        fixture::site_desc site = five_beam_site();
        site.site_name = site_name;
        site.modes[0].mode_parameter = 1000 + block;
        site.directions.clear();
        site.beams.clear();
        for (int d = 0; d < 10; ++d) {
            site.directions.push_back({"d", static_cast<std::int16_t>(10 * d), 6650});
            site.beams.push_back({static_cast<std::int16_t>(d), 0});
        }
        site.beam_count = 10;
        sites.push_back(site);
    }
    return sites;
}

// A record without heights (the block's nhts is 0): prefix and trailer only.
inline fixture::record_desc bare_record(std::int16_t beam, std::int32_t time, std::int32_t header_offset = 0) {
    fixture::record_desc record;
    record.type_code = 1000;
    record.header_offset = header_offset;
    record.time = time;
    record.beam = beam;
    return record;
}

// Writes the data file under dir and its header file beside it (the first
// letter of the name becomes 'h').
inline void write_day(const std::string& dir, const std::string& data_name, const fixture::header_file& header,
                      const fixture::data_file& data) {
    std::string header_name = data_name;
    header_name[0] = header_name[0] >= 'A' && header_name[0] <= 'Z' ? 'H' : 'h';
    fixture::write_file(dir + "/" + data_name, data.bytes);
    fixture::write_file(dir + "/" + header_name, header.bytes);
}

// ---------------------------------------------------------------------------
// Expected text

template <typename... Args>
std::string format(const char* pattern, Args... args) {
    char line[512];
    const int n = std::snprintf(line, sizeof line, pattern, args...);
    return std::string(line, static_cast<std::size_t>(n > 0 ? n : 0));
}

// The bytes on disk: every line feed stored as CR LF.
inline std::string to_disk(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out.push_back('\r');
        out.push_back(c);
    }
    return out;
}

inline std::string file_header_line(const std::string& site_lower, int a, int b, int c, long frequency) {
    return format(" %-30s %4d %5d %5d %5ld\n", site_lower.c_str(), a, b, c, frequency);
}

inline std::string kestrel_header_line() { return file_header_line("kestrel ridge", 41, -104, 1580, frequency_915); }

// A wind record's first line as it stands after the beam index pass: the
// index left-aligned in the three leading characters (blanks when index < 0,
// as for a record no pass has numbered).
inline std::string wind_first_line(int index, int elevation, int azimuth, int year2, int day, int hour, int minute,
                                   int second) {
    std::string lead = index < 0 ? std::string("   ") : format("%-3d", index);
    return lead + format("%2d %3d %2d %3d %2d %2d %2d\n", elevation, azimuth, year2, day, hour, minute, second);
}

inline std::string rass_first_line(int beam_field, int elevation, int azimuth, int year2, int day, int hour,
                                   int minute, int second) {
    return format("%d %2d %3d %2d %3d %2d %2d %2d\n", beam_field, elevation, azimuth, year2, day, hour, minute,
                  second);
}

inline std::string mode_line(std::int32_t pulse_period_ns, std::int32_t mode_parameter, std::int32_t first_height_m,
                             std::int32_t height_spacing_m, int nhts, int coherent_integrations, int mode_count,
                             int pts) {
    return format("%2ld %4ld %3ld %3ld %3d %3d %2d %4d\n", static_cast<long>(pulse_period_ns / 1000),
                  static_cast<long>(mode_parameter), static_cast<long>(first_height_m),
                  static_cast<long>(height_spacing_m), nhts, coherent_integrations, mode_count, pts);
}

inline std::string height_line(double c1, double c2, double c3, double c4, double c5) {
    return format("%8.3f %7.3f %7.3f %7.3f %7.3f %d\n", c1, c2, c3, c4, c5, 0);
}

inline std::string echo_line(const char* label, int elevation, int azimuth, int mode_parameter, int year2, int day,
                             int hour, int minute, int second) {
    return format("%s: %02d %03d %4d %02d %03d %02d %02d %02d\n", label, elevation, azimuth, mode_parameter, year2, day,
                  hour, minute, second);
}

inline const std::string assigning_notice = "\nAssigning beam indicies, please wait...\n";
inline const std::string exiting_line = "\nExiting Kelvane\n";

// ---------------------------------------------------------------------------
// Beam geometry and decoded values, with the documented precision

// Metres of a delay along a beam of the stored elevation, projected and
// rounded half up (toward zero when negative).
inline std::int32_t projected_metres(std::int32_t delay_ns, std::int16_t stored_elevation) {
    const double degrees = stored_elevation <= 90 ? stored_elevation : stored_elevation * 0.01;
    const double s = stored_elevation <= 0 ? 1.0 : std::sin(degrees * 0.01745328888888889);
    return static_cast<std::int32_t>(static_cast<double>(delay_ns) * s * 0.15 + 0.5);
}

inline std::int32_t first_height_m(const fixture::mode_desc& mode, std::int16_t stored_elevation) {
    return projected_metres(mode.first_gate_delay_ns - mode.delay_correction_ns, stored_elevation);
}

inline std::int32_t height_spacing_m(const fixture::mode_desc& mode, std::int16_t stored_elevation) {
    return projected_metres(mode.gate_spacing_ns, stored_elevation);
}

// The mode line of a record of this mode on a direction of this stored
// elevation, with the mode words in force.
inline std::string mode_line_for(const fixture::mode_desc& mode, std::int16_t stored_elevation,
                                 int coherent_integrations, int mode_count) {
    return mode_line(mode.pulse_period_ns, mode.mode_parameter, first_height_m(mode, stored_elevation),
                     height_spacing_m(mode, stored_elevation), mode.nhts, coherent_integrations, mode_count, mode.pts);
}

inline std::string mode_line_for(const fixture::mode_desc& mode, std::int16_t stored_elevation) {
    return mode_line_for(mode, stored_elevation, mode.coherent_integrations, mode.mode_count);
}

inline float velocity_scale(std::int32_t radar_frequency, std::int32_t pulse_period_ns, int coherent_integrations,
                            int nrx) {
    const double nyquist = 149.9 / (static_cast<double>(radar_frequency) * 0.01) * 5e8;
    return static_cast<float>(nyquist / pulse_period_ns / coherent_integrations / nrx);
}

// The first moment set of one height as the driver's floats.
struct moments {
    float velocity = 0;
    float width = 0;
    float snr = 0;
    float noise = 0;
};

inline moments decode_compact(const fixture::compact_item& item, float scale) {
    moments m;
    m.velocity = static_cast<float>(item.velocity * static_cast<double>(scale) * static_cast<double>(0.0001f));
    m.width = static_cast<float>(item.width * static_cast<double>(scale) * static_cast<double>(0.01f));
    m.snr = static_cast<float>(item.snr);
    m.noise = static_cast<float>(std::pow(10.0, item.noise * 0.1));
    return m;
}

inline moments decode_full(const fixture::full_item& item, float scale) {
    moments m;
    m.velocity = static_cast<float>(item.velocity * static_cast<double>(scale) * static_cast<double>(0.0001f));
    m.width = static_cast<float>(item.width * static_cast<double>(scale) * static_cast<double>(0.0001f));
    m.snr = static_cast<float>(item.snr * static_cast<double>(0.01f));
    m.noise = static_cast<float>(std::pow(10.0, item.noise * 0.001));
    return m;
}

// A wind height line (also RASS block 1).
inline std::string wind_height_line(const moments& m, int pts) {
    const double power = static_cast<double>(m.snr) + 10.0 * std::log10(pts * static_cast<double>(m.noise));
    return height_line(m.velocity, m.snr, power, m.width, 10.0 * std::log10(static_cast<double>(m.noise)));
}

// The second moment set of one height, compact encoding.
struct second_moments {
    float velocity = 0;
    float width = 0;
    float snr = 0;
    float aux = 0;
};

inline second_moments decode_compact_2(const fixture::compact_item_2& item, float scale) {
    second_moments m;
    m.velocity = static_cast<float>(item.velocity * static_cast<double>(scale) * static_cast<double>(0.0001f));
    m.width = static_cast<float>(item.width * static_cast<double>(scale) * static_cast<double>(0.01f));
    m.snr = static_cast<float>(item.snr);
    m.aux = static_cast<float>(item.aux * 0.1);
    return m;
}

// A RASS block 2 height line: the second set with block 1's noise.
inline std::string rass_second_height_line(const second_moments& m, float block1_noise, int pts) {
    const double power = static_cast<double>(m.snr) + 10.0 * std::log10(pts * static_cast<double>(block1_noise));
    return height_line(m.velocity, m.snr, power, m.width, m.aux);
}

}  // namespace e2e

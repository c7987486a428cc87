/*
 * Chooses the paths a run writes under, moves finished files to their final names and clears away
 * leftover temporaries. The shared set of held names, guarded by one mutex, ties these together:
 * choosing a temporary name adds it, and a successful move or a removal takes it out. The stale
 * sweep consults that set to tell this process's live files from leftovers carrying the same
 * process id. The name builder and the pattern matcher must agree character for character, so a
 * change to one needs the same change in the other.
 */
#include "batch/output_folder.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <random>
#include <set>
#include <system_error>

#include "batch/output_error.h"
#include "platform/file_move.h"
#include "platform/process_id.h"

namespace kelvane {

namespace {

constexpr int random_digits = 16;
// Fresh names tried before the run fails: with 64 random bits a second try
// is already a sign that something else is wrong.
constexpr int name_attempts = 8;

// The link itself is looked at, not its target, so a dangling symbolic link counts as existing and
// its name is taken.
bool exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(std::filesystem::path(path), ec));
}

std::string exists_already(const std::string& final_path) {
    return final_path + ": exists already; give --overwrite to replace it";
}

// The names of the temporaries this process has chosen and not yet moved
// or removed; the random part makes a name alone tell them apart.
std::mutex held_lock;
// Holds bare file names, without the folder, so the same file is found however the folder's path
// is spelled.
std::set<std::string> held;

std::string file_name_of(const std::string& path) { return std::filesystem::path(path).filename().string(); }

void hold(const std::string& path) {
    const std::lock_guard<std::mutex> lock(held_lock);
    held.insert(file_name_of(path));
}

// Building the name or locking can throw, and callers rely on noexcept; after such a failure the
// name stays held, so the sweep leaves its file alone.
void release(const std::string& path) noexcept {
    try {
        const std::lock_guard<std::mutex> lock(held_lock);
        held.erase(file_name_of(path));
    } catch (...) {
    }
}

bool is_held(const std::string& path) {
    const std::lock_guard<std::mutex> lock(held_lock);
    return held.count(file_name_of(path)) != 0;
}

// The SplitMix64 mixing step. Each operation can be undone, so different inputs give different
// results, while inputs that differ by one come out unrelated.
std::uint64_t mixed(std::uint64_t x) {
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

// The system's random source where there is one, mixed with the clock and a
// count, so that even without it two calls never give the same value.
std::uint64_t random_part() {
    static std::mutex lock;
    static std::uint64_t count = 0;
    std::uint64_t seed = 0;
    // Constructing or reading the device may throw; the seed is then 0 and the clock, count and
    // process id carry the value alone.
    try {
        std::random_device device;
        seed = (static_cast<std::uint64_t>(device()) << 32) ^ device();
    } catch (...) {
    }
    // Guards the count, which every thread calling this shares.
    const std::lock_guard<std::mutex> guard(lock);
    const auto now = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    return mixed(seed ^ mixed(now ^ mixed(++count + static_cast<std::uint64_t>(current_process_id()))));
}

// Fills from the last digit backwards, four bits at a time, keeping leading zeros: 0x2f gives
// fourteen zeros and then "2f". The fixed width and lowercase letters are what the matcher
// expects.
std::string hex(std::uint64_t value) {
    std::string text(random_digits, '0');
    for (int k = random_digits - 1; k >= 0; --k, value >>= 4) text[k] = "0123456789abcdef"[value & 15];
    return text;
}

// Tests the half-open range from..to; an empty range is false, so a missing number never passes.
// The caller keeps the range within the text.
bool all_digits(const std::string& text, std::size_t from, std::size_t to) {
    if (from >= to) return false;
    for (std::size_t k = from; k < to; ++k)
        if (text[k] < '0' || text[k] > '9') return false;
    return true;
}

bool all_hex(const std::string& text, std::size_t from, std::size_t to) {
    for (std::size_t k = from; k < to; ++k)
        if (!((text[k] >= '0' && text[k] <= '9') || (text[k] >= 'a' && text[k] <= 'f'))) return false;
    return true;
}

// <site>_<YYYYMMDD>_<wind|rass|winds>_m<digit>[_<part>]<suffix>, the site
// being anything without a path separator.
bool is_output_name(const std::string& name, const std::string& suffix) {
    if (name.size() <= suffix.size() || !name.ends_with(suffix)) return false;
    if (name.find_first_of("/\\") != std::string::npos) return false;
    std::string stem = name.substr(0, name.size() - suffix.size());
    // The last "_m" is the mode's, as only digits and an underscore may follow it.
    const std::size_t mode_at = stem.rfind("_m");
    if (mode_at == std::string::npos || mode_at + 3 > stem.size()) return false;
    if (!all_digits(stem, mode_at + 2, mode_at + 3)) return false;
    if (stem.size() > mode_at + 3) {
        // A part number from 2 on.
        if (stem[mode_at + 3] != '_' || !all_digits(stem, mode_at + 4, stem.size()) || stem[mode_at + 4] == '0' ||
            stem.substr(mode_at + 4) == "1")
            return false;
    }
    stem.resize(mode_at);
    // Reduces "_winds" to "_wind", so that all kinds are five characters long when cut below.
    if (stem.ends_with("_winds")) stem.pop_back();
    if (!stem.ends_with("_wind") && !stem.ends_with("_rass")) return false;
    stem.resize(stem.size() - 5);
    // Ten characters are the least: one of site, the underscore and eight digits. The length test
    // comes first, so the indexing stays in range.
    if (stem.size() < 10 || stem[stem.size() - 9] != '_' || !all_digits(stem, stem.size() - 8, stem.size()))
        return false;
    return stem.size() > 9;
}

}  // namespace

void make_output_folder(const std::string& dir) {
    std::error_code ec;
    const std::filesystem::path p(dir);
    // An existing folder is not an error here, so runs can share one.
    std::filesystem::create_directories(p, ec);
    if (ec) throw output_error{dir + ": cannot create the output folder: " + ec.message()};
    if (!std::filesystem::is_directory(p, ec)) throw output_error{dir + ": the output folder is not a folder"};
}

std::string final_path_in(const std::string& dir, const std::string& name) {
    return (std::filesystem::path(dir) / std::filesystem::path(name)).string();
}

std::string temporary_path_in(const std::string& dir, const std::string& name) {
    const std::string stem = "." + name + "." + std::to_string(current_process_id()) + ".";
    std::string path;
    for (int attempt = 0; attempt < name_attempts; ++attempt) {
        path = (std::filesystem::path(dir) / std::filesystem::path(stem + hex(random_part()) + ".tmp")).string();
        // The held test covers a name already chosen whose file has not been made yet, which the
        // disk cannot show.
        if (!exists(path) && !is_held(path)) {
            hold(path);
            return path;
        }
    }
    throw output_error{path + ": cannot choose a temporary name: every name tried exists"};
}

void refuse_existing(const std::string& final_path, bool overwrite) {
    if (!overwrite && exists(final_path)) throw output_error{exists_already(final_path)};
}

void refuse_unreplaceable(const std::string& final_path) {
    std::error_code ec;
    const auto status = std::filesystem::symlink_status(std::filesystem::path(final_path), ec);
    // Links are not followed, so a symbolic link is refused even when it points to a regular file.
    if (!std::filesystem::exists(status) || std::filesystem::is_regular_file(status)) return;
    const char* what = std::filesystem::is_directory(status) ? "a folder" : "not a regular file";
    throw output_error{final_path + ": is " + std::string(what) + ", which --overwrite does not replace"};
}

void move_to_final_name(const std::string& temp_path, const std::string& final_path, bool overwrite) {
    const std::filesystem::path from(temp_path);
    const std::filesystem::path to(final_path);
    // On either failure the name stays held, since the temporary file is still there for the
    // caller to remove.
    if (!overwrite) {
        const move_result moved = move_without_replacing(from, to);
        if (moved.outcome == move_outcome::target_exists) throw output_error{exists_already(final_path)};
        if (moved.outcome == move_outcome::failed)
            throw output_error{final_path + ": cannot rename the finished file to it: " + moved.error};
        release(temp_path);
        return;
    }
    std::error_code ec;
    std::filesystem::rename(from, to, ec);
    // A separate code, so that this look at the target does not wipe the rename's own error, which
    // is reported when the target is no regular file.
    std::error_code kind;
    if (ec && std::filesystem::is_regular_file(std::filesystem::symlink_status(to, kind))) {
        // Where a rename does not replace a file (some Windows runtimes),
        // the old file goes first; never anything but a file.
        ec.clear();
        std::filesystem::remove(to, ec);
        if (!ec) std::filesystem::rename(from, to, ec);
    }
    if (ec) throw output_error{final_path + ": cannot rename the finished file to it: " + ec.message()};
    release(temp_path);
}

void remove_temporary(const std::string& temp_path) noexcept {
    std::error_code ec;
    std::filesystem::remove(std::filesystem::path(temp_path), ec);
    // Released even if the removal failed, so a later sweep in this process can take the file as
    // stale.
    release(temp_path);
}

bool is_temporary_name(const std::string& file_name, const std::string& suffix, long long& process_id) {
    // .NAME.PID.RANDOM.tmp
    constexpr std::size_t tail = 1 + random_digits + 4;  // .RANDOM.tmp
    if (file_name.size() < 1 + tail || file_name[0] != '.' || !file_name.ends_with(".tmp")) return false;
    // Counted from the end, the tail being 21 characters: in a 60-character name the random digits
    // start at 40, and the dot before them is at 39.
    const std::size_t random_at = file_name.size() - tail + 1;
    if (file_name[random_at - 1] != '.' || !all_hex(file_name, random_at, random_at + random_digits)) return false;
    const std::size_t pid_end = random_at - 1;
    const std::size_t pid_dot = file_name.rfind('.', pid_end - 1);
    // Finding only the leading dot means there is no NAME before the process id.
    if (pid_dot == std::string::npos || pid_dot == 0) return false;
    const std::size_t pid_at = pid_dot + 1;
    // Ten digits at most keep stoll from overflowing; a leading zero is refused because to_string
    // never writes one for a process id.
    if (!all_digits(file_name, pid_at, pid_end) || pid_end - pid_at > 10 || file_name[pid_at] == '0') return false;
    if (!is_output_name(file_name.substr(1, pid_dot - 1), suffix)) return false;
    process_id = std::stoll(file_name.substr(pid_at, pid_end - pid_at));
    return true;
}

int remove_stale_temporaries(const std::string& dir, const std::string& suffix) noexcept {
    int removed = 0;
    try {
        const long long self = current_process_id();
        std::error_code ec;
        // Both the opening and each step report through the error code, so an unreadable folder
        // ends the loop instead of throwing.
        for (std::filesystem::directory_iterator entries(std::filesystem::path(dir), ec), end;
             !ec && entries != end; entries.increment(ec)) {
            const std::filesystem::path& path = entries->path();
            long long process_id = 0;
            if (!is_temporary_name(path.filename().string(), suffix, process_id)) continue;
            std::error_code kind;
            // A folder or link that happens to carry a matching name is left alone.
            if (!std::filesystem::is_regular_file(entries->symlink_status(kind)) || kind) continue;
            // A file with this process's own id is judged by the held set, as asking whether that
            // process runs would always say yes.
            const bool stale =
                process_id == self ? !is_held(path.string()) : !process_is_running(process_id);
            std::error_code gone;
            if (stale && std::filesystem::remove(path, gone)) ++removed;
        }
    } catch (...) {
    }
    return removed;
}

}  // namespace kelvane

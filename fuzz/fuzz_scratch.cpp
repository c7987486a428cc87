/*
 * Makes and clears scratch folders and moves whole files in and out of memory. The per-process
 * folder is built by the general folder maker on first use, then kept in one shared string that
 * the exit handler reads. Most failures come back as false or an empty result, but the per-process
 * folder aborts instead.
 */
#include "fuzz_scratch.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace kelvane {

std::string make_fuzz_scratch_dir(const std::string& label) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path base = "/dev/shm";
    if (!fs::is_directory(base, ec) || ::access(base.c_str(), W_OK) != 0) {
        const char* tmp = std::getenv("TMPDIR");
        base = (tmp != nullptr && *tmp != '\0') ? fs::path(tmp) : fs::path("/tmp");
    }
    // Several fuzzing jobs and test programs run at once, each in its own
    // process; the process id and a counter keep their folders apart.
    static unsigned counter = 0;
    // create_directory returns false both for a name already taken and for an error, so each
    // failure tries the next counter value, and the limit ends the loop when the base cannot be
    // written. The counter also moves on after success, so a second call gets a new folder.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const fs::path dir = base / ("kelvane-fuzz-" + label + "-" + std::to_string(::getpid()) + "-" +
                                     std::to_string(counter++));
        if (fs::create_directory(dir, ec)) return dir.string();
    }
    return {};
}

namespace {

// Empty means not made yet; once set, later calls return it whatever label they pass.
std::string process_scratch;

void remove_process_scratch() {
    std::error_code ignored;
    if (!process_scratch.empty()) std::filesystem::remove_all(process_scratch, ignored);
}

}  // namespace

const std::string& fuzz_process_scratch_dir(const std::string& label) {
    if (process_scratch.empty()) {
        if (std::freopen("/dev/null", "r", stdin) == nullptr) std::abort();
        process_scratch = make_fuzz_scratch_dir(label);
        if (process_scratch.empty()) std::abort();
        // Registered once, as this branch runs only until the folder exists. std::abort skips exit
        // handlers, so an aborting process leaves its folder behind.
        std::atexit(remove_process_scratch);
    }
    return process_scratch;
}

bool write_fuzz_file(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    // An empty file needs no fwrite, so data may be null when size is 0.
    const bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    // fclose comes first so that the file is closed even after a short write; it also flushes, so
    // its failure counts as a failed write.
    return std::fclose(f) == 0 && ok;
}

std::string read_fuzz_file(const std::string& path) {
    std::string text;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return text;
    char chunk[65536];
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, f)) > 0;) text.append(chunk, got);
    std::fclose(f);
    return text;
}

std::vector<std::string> list_fuzz_dir(const std::string& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
        names.push_back(entry.path().filename().string());
    // Directory order is unspecified; sorting lets callers compare lists directly.
    std::sort(names.begin(), names.end());
    return names;
}

void empty_fuzz_dir(const std::string& dir) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        // A separate error code per entry lets the loop go on past one that cannot be removed.
        std::error_code ignored;
        std::filesystem::remove_all(entry.path(), ignored);
    }
}

}  // namespace kelvane

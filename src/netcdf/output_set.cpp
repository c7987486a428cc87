/*
 * Sends each dwell to the output file of its site, day, kind, mode and gate count, writing under
 * temporary names until the run ends. file_for_dwell creates or reopens a file and records the
 * input that used it; suspend_idle_files goes by that record to close the others. A run then ends
 * in complete_outputs, or in discard_outputs on failure. The vectors files and last_input run in
 * parallel and parts holds indices into both, so their entries must keep their places.
 */
#include "netcdf/output_set.h"

#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <process.h>
#define kelvane_getpid _getpid
#else
#include <unistd.h>
#define kelvane_getpid getpid
#endif

namespace kelvane {

namespace {

std::string group_of(const output_key& key) {
    // For 7 March 2024 the sum is 20240307, so a wind dwell of mode 2 at site abc gives
    // "abc|20240307|w2". The part number stays out, because parts are counted within this group.
    return key.site + "|" + std::to_string(key.year * 10000 + key.month * 100 + key.day) + "|" +
           (key.kind == record_kind::wind ? "w" : "r") + std::to_string(key.mode);
}

bool exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::path(path), ec);
}

}  // namespace

dwell_file& file_for_dwell(output_set& set, const run_description& run, output_key key, const record_value& dwell,
                           const site_values& site, int input_index) {
    auto& group = set.parts[group_of(key)];
    for (const auto& [nhts, index] : group) {
        if (nhts == dwell.nhts) {
            dwell_file& file = *set.files[index];
            // suspend_idle_files may have closed this file after an earlier input, so it is
            // resumed before it is handed out.
            resume_dwell_file(file);
            set.last_input[index] = input_index;
            return file;
        }
    }
    // A gate count new to this site, day, kind and mode: the next part.
    key.part = static_cast<int>(group.size()) + 1;
    auto file = std::make_unique<dwell_file>();
    file->key = key;
    const std::string name = output_file_name(key);
    file->final_path = (std::filesystem::path(set.dir) / std::filesystem::path(name)).string();
    file->temp_path = (std::filesystem::path(set.dir) /
                       std::filesystem::path("." + name + "." + std::to_string(kelvane_getpid()) + ".tmp"))
                          .string();
    if (!set.overwrite && exists(file->final_path))
        throw output_error{file->final_path + ": exists already; give --overwrite to replace it"};
    const std::size_t index = set.files.size();
    // Entered in the set before it is created, so that discard_outputs also removes a temporary
    // file whose creation failed halfway.
    set.files.push_back(std::move(file));
    set.last_input.push_back(input_index);
    group.emplace_back(dwell.nhts, index);
    create_dwell_file(*set.files[index], run, dwell, site, set.spectra);
    return *set.files[index];
}

void suspend_idle_files(output_set& set, int input_index) {
    for (std::size_t k = 0; k < set.files.size(); ++k)
        if (set.last_input[k] != input_index) suspend_dwell_file(*set.files[k]);
}

void complete_outputs(output_set& set) {
    for (auto& file : set.files) complete_dwell_file(*file);
    // Only now, with every file complete, do any of them take their final
    // names; a file that appeared under one of them meanwhile stops them all.
    for (auto& file : set.files)
        if (!set.overwrite && exists(file->final_path))
            throw output_error{file->final_path + ": exists already; give --overwrite to replace it"};
    for (auto& file : set.files) {
        const std::filesystem::path from(file->temp_path);
        const std::filesystem::path to(file->final_path);
        std::error_code ec;
        std::filesystem::rename(from, to, ec);
        // Where a rename does not replace a file (some Windows runtimes), the
        // old file goes first when replacing was asked for.
        if (ec && set.overwrite && exists(file->final_path)) {
            ec.clear();
            std::filesystem::remove(to, ec);
            if (!ec) std::filesystem::rename(from, to, ec);
        }
        if (ec) throw output_error{file->final_path + ": cannot rename the finished file to it: " + ec.message()};
    }
}

void discard_outputs(output_set& set) noexcept {
    for (auto& file : set.files) {
        // The dataset is let go first, since Windows does not normally delete a file that is still
        // open. Files that complete_outputs has already renamed have no temporary file left, which
        // remove does not count as an error.
        file->nc.abandon();
        std::error_code ec;
        std::filesystem::remove(std::filesystem::path(file->temp_path), ec);
    }
}

}  // namespace kelvane

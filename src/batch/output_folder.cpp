#include "batch/output_folder.h"

#include <filesystem>
#include <system_error>

#include "batch/output_error.h"

#ifdef _WIN32
#include <process.h>
#define kelvane_getpid _getpid
#else
#include <unistd.h>
#define kelvane_getpid getpid
#endif

namespace kelvane {

namespace {

bool exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::path(path), ec);
}

}  // namespace

void make_output_folder(const std::string& dir) {
    std::error_code ec;
    const std::filesystem::path p(dir);
    std::filesystem::create_directories(p, ec);
    if (ec) throw output_error{dir + ": cannot create the output folder: " + ec.message()};
    if (!std::filesystem::is_directory(p, ec)) throw output_error{dir + ": the output folder is not a folder"};
}

std::string final_path_in(const std::string& dir, const std::string& name) {
    return (std::filesystem::path(dir) / std::filesystem::path(name)).string();
}

std::string temporary_path_in(const std::string& dir, const std::string& name) {
    return (std::filesystem::path(dir) /
            std::filesystem::path("." + name + "." + std::to_string(kelvane_getpid()) + ".tmp"))
        .string();
}

void refuse_existing(const std::string& final_path, bool overwrite) {
    if (!overwrite && exists(final_path))
        throw output_error{final_path + ": exists already; give --overwrite to replace it"};
}

void move_to_final_name(const std::string& temp_path, const std::string& final_path, bool overwrite) {
    const std::filesystem::path from(temp_path);
    const std::filesystem::path to(final_path);
    std::error_code ec;
    std::filesystem::rename(from, to, ec);
    if (ec && overwrite && exists(final_path)) {
        ec.clear();
        std::filesystem::remove(to, ec);
        if (!ec) std::filesystem::rename(from, to, ec);
    }
    if (ec) throw output_error{final_path + ": cannot rename the finished file to it: " + ec.message()};
}

void remove_temporary(const std::string& temp_path) noexcept {
    std::error_code ec;
    std::filesystem::remove(std::filesystem::path(temp_path), ec);
}

}  // namespace kelvane

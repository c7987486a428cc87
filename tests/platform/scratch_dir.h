// A fresh directory under the system's temporary directory for one test,
// removed with everything in it afterwards. Names and paths are UTF-8 text.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "fixture_builder.h"
#include "test_host.h"

namespace kelvane_test {

// Owns the directory: the destructor removes it, so a copy would delete it while the first object
// still uses it. Declare it before any file objects in a test, so that they are destroyed, and
// their files closed, first.
class scratch_dir {
public:
    // Throws rather than leave path_ empty, since file() would then give names relative to the
    // current directory.
    scratch_dir() {
        const std::string made = fixture::make_scratch_dir("platform");
        if (made.empty()) throw std::runtime_error("cannot make a scratch directory");
        path_ = test_host::utf8_path(made);
    }
    ~scratch_dir() {
        // The error_code overload reports a failed removal instead of throwing out of the
        // destructor.
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    scratch_dir(const scratch_dir&) = delete;
    scratch_dir& operator=(const scratch_dir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string text() const { return test_host::utf8_text(path_); }
    std::string file(const std::string& name) const { return test_host::utf8_text(path_ / test_host::utf8_path(name)); }

private:
    std::filesystem::path path_;
};

// Binary mode keeps CR and LF bytes as given. The parent directory must exist; a failure is not
// reported.
inline void write_bytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(test_host::utf8_path(path), std::ios::binary | std::ios::trunc);
    out << bytes;
}

// A file that cannot be opened reads as "", the same as an empty one.
inline std::string read_bytes(const std::string& path) {
    std::ifstream in(test_host::utf8_path(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace kelvane_test

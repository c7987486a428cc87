// What tests need from the host system, the same on POSIX and Windows:
// paths as UTF-8 text (the converter's own convention) and changes to the
// environment that the program's lookups see.
#pragma once

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <fstream>
#include <iterator>
#include <string>

#ifdef _WIN32
#include "platform/wide_text.h"
#endif

namespace test_host {

// A std::string holds UTF-8; a narrow path on Windows would be taken in the
// ANSI code page instead.
inline std::filesystem::path utf8_path(const std::string& text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

inline std::string utf8_text(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// A text file the program wrote in text mode, read back in text mode: its
// line ends are the platform's (CR LF on Windows), the text is the same.
inline std::string read_text_file(const std::string& path) {
    std::ifstream in(utf8_path(path));
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Makes path a link to a device on which every write fails for want of
// space; false where there is none, as on Windows.
inline bool link_to_full_device(const std::string& path) {
#ifdef _WIN32
    (void)path;
    return false;
#else
    std::error_code ec;
    std::filesystem::create_symlink("/dev/full", utf8_path(path), ec);
    return !ec && std::filesystem::exists("/dev/full");
#endif
}

// The C library on Windows prints a NaN without its sign; glibc, and the
// converter's own formatting on every platform, keep it. A reference text
// printed there with these values (in order) gets the signs back.
inline std::string with_nan_signs(std::string printed, std::initializer_list<double> values) {
#ifdef _WIN32
    std::size_t from = 0;
    for (const double value : values) {
        if (!std::isnan(value)) continue;
        const std::size_t at = printed.find("nan", from);
        if (at == std::string::npos) break;
        from = at + 3;
        if (!std::signbit(value) || (at > 0 && printed[at - 1] == '-')) continue;
        if (at > 0 && printed[at - 1] == ' ') {
            printed[at - 1] = '-';
        } else {
            printed.insert(at, 1, '-');
            ++from;
        }
    }
#else
    (void)values;
#endif
    return printed;
}

// The wide environment on Windows, which is the one the program reads.
inline bool set_environment(const std::string& name, const std::string& value) {
#ifdef _WIN32
    return ::_wputenv_s(kelvane::widen_utf8(name).c_str(), kelvane::widen_utf8(value).c_str()) == 0;
#else
    return ::setenv(name.c_str(), value.c_str(), 1) == 0;
#endif
}

inline void unset_environment(const std::string& name) {
#ifdef _WIN32
    // An empty value removes the variable there.
    ::_wputenv_s(kelvane::widen_utf8(name).c_str(), L"");
#else
    ::unsetenv(name.c_str());
#endif
}

}  // namespace test_host

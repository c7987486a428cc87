// Users type Windows paths (a drive, either separator, any letter case). On
// Windows the file system takes them as they are; elsewhere the files lie on a
// case-sensitive file system, often under names in capitals.
#include "platform/windows_path.h"

#ifndef _WIN32
#include <dirent.h>
#include <sys/stat.h>
#endif

#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace kelvane {

namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

bool has_drive(std::string_view path) { return path.size() >= 2 && path[1] == ':'; }

#ifndef _WIN32

char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower_ascii(a[i]) != lower_ascii(b[i])) return false;
    }
    return true;
}

bool entry_exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// The entry of the directory whose name matches the component apart from
// ASCII letter case, the first in byte order when several do.
std::optional<std::string> find_entry_ignoring_case(const std::string& directory, std::string_view component) {
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(directory.c_str()), ::closedir);
    if (!dir) return std::nullopt;
    std::optional<std::string> best;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name(entry->d_name);
        if (!equal_ignoring_ascii_case(name, component)) continue;
        // std::string_view compares as unsigned bytes, which is byte order.
        if (!best || name < std::string_view(*best)) best.emplace(name);
    }
    return best;
}

#endif

}  // namespace

path_parts split_path(const std::string& path) {
    path_parts parts;
    std::string_view rest(path);
    if (has_drive(rest)) {
        parts.drive.assign(rest.substr(0, 2));
        rest.remove_prefix(2);
    }
    std::size_t last_separator = std::string_view::npos;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (is_separator(rest[i])) last_separator = i;
    }
    if (last_separator != std::string_view::npos) {
        parts.directory.assign(rest.substr(0, last_separator + 1));
        rest.remove_prefix(last_separator + 1);
    }
    const std::size_t dot = rest.rfind('.');
    if (dot == std::string_view::npos) {
        parts.file_name.assign(rest);
    } else {
        parts.file_name.assign(rest.substr(0, dot));
        parts.extension.assign(rest.substr(dot));
    }
    return parts;
}

std::string join_path(const path_parts& parts) {
    std::string path = parts.drive + parts.directory;
    // Parts made by hand may lack the separator or the dot that split_path
    // leaves in place; the joined path gets them as on Windows.
    if (!parts.directory.empty() && !is_separator(parts.directory.back())) path += '\\';
    path += parts.file_name;
    if (!parts.extension.empty() && parts.extension.front() != '.') path += '.';
    path += parts.extension;
    return path;
}

#ifdef _WIN32

// Drive letters, UNC prefixes and letter case are the file system's own
// business here: a scan of its directories could only get them wrong.
std::string resolve_host_path(const std::string& path_text, const std::string&) { return path_text; }

#else

// The typed text whose components the resolution tries first: the path text
// itself unless typed_text is that text in other letter case.
std::string_view typed_form(const std::string& path_text, const std::string& typed_text) {
    if (typed_text.empty() || typed_text.size() != path_text.size()) return path_text;
    for (std::size_t i = 0; i < path_text.size(); ++i) {
        if (lower_ascii(typed_text[i]) != path_text[i]) return path_text;
    }
    return typed_text;
}

std::string resolve_host_path(const std::string& path_text, const std::string& typed_text) {
    std::string_view rest(path_text);
    // Lower-casing keeps every character where it stands, so the typed text's
    // components lie at the same offsets as the path text's.
    std::string_view typed = typed_form(path_text, typed_text);
    if (has_drive(rest)) {
        rest.remove_prefix(2);
        typed.remove_prefix(2);
    }
    if (rest.empty()) return {};

    const bool absolute = is_separator(rest.front());
    std::string resolved = absolute ? "/" : "";
    bool trailing_separator = false;
    std::size_t pos = 0;
    while (pos < rest.size()) {
        if (is_separator(rest[pos])) {
            ++pos;
            continue;
        }
        std::size_t end = pos;
        while (end < rest.size() && !is_separator(rest[end])) ++end;
        const std::string_view component = rest.substr(pos, end - pos);
        const std::string_view typed_component = typed.substr(pos, end - pos);
        trailing_separator = end < rest.size();
        pos = end;

        const std::string directory = resolved.empty() ? "." : resolved;
        if (!resolved.empty() && resolved.back() != '/') resolved += '/';
        if (typed_component != component) {
            const std::string as_typed = resolved + std::string(typed_component);
            if (entry_exists(as_typed)) {
                resolved = as_typed;
                continue;
            }
        }
        const std::string exact = resolved + std::string(component);
        if (component == "." || component == ".." || entry_exists(exact)) {
            resolved = exact;
            continue;
        }
        const std::optional<std::string> match = find_entry_ignoring_case(directory, component);
        resolved += match ? *match : std::string(component);
    }
    if (trailing_separator && !resolved.empty() && resolved.back() != '/') resolved += '/';
    return resolved;
}

#endif

}  // namespace kelvane

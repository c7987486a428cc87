// What the archive script's tests share: the output files of a folder, the
// lines of a text, sample days made in a folder, and the script run on an
// archive in a scratch folder.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "../e2e/e2e_support.h"

namespace archive_support {

// The output files of a folder (.raw and .rat), by name.
inline std::map<std::string, std::string> outputs_of(const std::string& dir) {
    std::map<std::string, std::string> files;
    for (const std::string& name : e2e::list_dir(dir)) {
        if (name.ends_with(".raw") || name.ends_with(".rat")) files[name] = fixture::read_file(dir + "/" + name);
    }
    return files;
}

inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The tab-separated fields of a line.
inline std::vector<std::string> fields_of(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t tab = line.find('\t'); tab != std::string::npos; tab = line.find('\t', start)) {
        fields.push_back(line.substr(start, tab - start));
        start = tab + 1;
    }
    fields.push_back(line.substr(start));
    return fields;
}

inline bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A sample day made in DIR with the sample generator's OPTIONS.
inline void make_day(const std::string& dir, const std::vector<std::string>& options) {
    std::vector<std::string> args = options;
    args.push_back(dir);
    std::filesystem::create_directories(dir);
    ASSERT_EQ(e2e::run_program(KELVANE_SAMPLE_TOOL, args, {}).status, 0) << dir;
}

// The converter run by hand over FILES (folder, data file name), in order,
// into a fresh folder DIR: what the script must have written.
inline std::map<std::string, std::string> reference(const std::vector<std::pair<std::string, std::string>>& files,
                                                    const std::string& dir) {
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    for (const auto& [folder, name] : files) {
        EXPECT_EQ(e2e::run_kelvane({name, folder, "/v"}, {dir}).status, 0) << name;
    }
    return outputs_of(dir);
}

// The SHA-256 of a file, as sha256sum prints it.
inline std::string sha256_of(const std::string& path) {
    const e2e::run_result r = e2e::run_program("/usr/bin/env", {"sha256sum", path}, {"/"});
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out.substr(0, r.out.find(' '));
}

// The archive script run in the scratch folder CWD with ARGS, the real
// converter unless ENV names another.
inline e2e::run_result run_script(const std::string& cwd, const std::vector<std::string>& args,
                                  std::vector<std::pair<std::string, std::string>> env = {}) {
    e2e::run_options options{cwd};
    options.env = std::move(env);
    bool named = false;
    for (const auto& entry : options.env) named = named || entry.first == "KELVANE_BIN";
    if (!named) options.env.emplace_back("KELVANE_BIN", KELVANE_BINARY);
    std::vector<std::string> argv = {KELVANE_ARCHIVE_SCRIPT};
    argv.insert(argv.end(), args.begin(), args.end());
    return e2e::run_program("/bin/bash", argv, options);
}

}  // namespace archive_support

// The end-to-end comparison of kelvane-netcdf with the converter: the text
// rebuilt from the NetCDF files of some data files must print as the
// converter's .raw and .rat files of the same data files.
#pragma once

#include <string>
#include <vector>

#include "../e2e/e2e_support.h"
#include "text_from_netcdf.h"

namespace nc_text {

// Runs the converter in kelvane_dir on each data file in turn (appending to
// its text files) and kelvane-netcdf into netcdf_dir on all of them at once,
// then requires the rebuilt text to print as the converter's files, line by
// line.
inline void expect_same_records(const std::string& input_dir, const std::vector<std::string>& data_names,
                                const std::string& kelvane_dir, const std::string& netcdf_dir,
                                const std::vector<std::string>& extra_args = {}) {
    std::filesystem::create_directories(kelvane_dir);
    std::vector<std::string> args = {"-q", "-o", netcdf_dir};
    args.insert(args.end(), extra_args.begin(), extra_args.end());
    for (const std::string& data_name : data_names) {
        const e2e::run_result converted = e2e::run_kelvane({data_name, input_dir, "/v"}, {kelvane_dir});
        ASSERT_EQ(converted.status, 0) << converted.out;
        args.push_back(input_dir + "/" + data_name);
    }
    const e2e::run_result exported = e2e::run_program(KELVANE_NETCDF_BINARY, args, {kelvane_dir});
    ASSERT_EQ(exported.status, 0) << exported.err;

    const auto files = nc_text::load_netcdf_files(netcdf_dir);
    const auto rebuilt = nc_text::rebuild_text_files(files);
    std::vector<std::string> text_files;
    for (const std::string& name : e2e::list_dir(kelvane_dir))
        if (name.size() > 4 && (name.ends_with(".raw") || name.ends_with(".rat"))) text_files.push_back(name);
    std::vector<std::string> rebuilt_names;
    for (const auto& [name, lines] : rebuilt) rebuilt_names.push_back(name);
    ASSERT_EQ(rebuilt_names, text_files);

    for (const auto& [name, expected] : rebuilt) {
        const std::vector<std::string> actual = nc_text::disk_lines(fixture::read_file(kelvane_dir + "/" + name));
        ASSERT_EQ(actual.size(), expected.size()) << name;
        for (std::size_t k = 0; k < actual.size(); ++k) {
            const std::size_t from = expected[k].skip_index ? 3 : 0;
            ASSERT_EQ(actual[k].substr(std::min(from, actual[k].size())), expected[k].text.substr(from))
                << name << " line " << k + 1;
        }
    }
}

}  // namespace nc_text

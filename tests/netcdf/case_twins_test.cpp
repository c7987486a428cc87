// Folders and files whose names differ only in letter case, side by side on
// a file system that tells case apart: kelvane-netcdf reads the one under the
// name as typed, and its input_files attribute records that name.
#include <gtest/gtest.h>

#include <sstream>

#include "netcdf_reading.h"
#include "netcdf_runs.h"

namespace {

using nc_runs::has;
using nc_runs::netcdf_names;
using nc_runs::run_netcdf;

// Two days for the same file name: other sites (so other file names) and
// other records.
struct twin_days {
    fixture::header_file header_a, header_b;
    fixture::data_file data_a, data_b;
    twin_days() {
        fixture::site_desc site = e2e::five_beam_site();
        header_a.add_block(e2e::block_of(site));
        data_a.add_record(e2e::bare_record(0, e2e::day45(6, 0, 0)));
        data_a.add_record(e2e::bare_record(4, e2e::day45(6, 10, 0)));
        site.site_name = "osprey flats";
        header_b.add_block(e2e::block_of(site));
        data_b.add_record(e2e::bare_record(4, e2e::day45(7, 30, 0)));
    }
};

struct input_file {
    std::string path;  // under the scratch area
    std::vector<std::uint8_t> bytes;
};

// Every file written, as ncdump prints it, without the lines that name the
// run's time and the library (history, _NCProperties).
std::map<std::string, std::string> dumps_of(const std::string& dir) {
    std::map<std::string, std::string> out;
    for (const std::string& name : netcdf_names(dir)) {
        const e2e::run_result r = e2e::run_program(KELVANE_NCDUMP, {dir + "/" + name}, {"."});
        EXPECT_EQ(r.status, 0) << r.err;
        std::istringstream in(r.out);
        std::string text;
        for (std::string line; std::getline(in, line);)
            if (!has(line, ":_NCProperties") && !has(line, ":history = ")) text += line + "\n";
        out[name] = text;
    }
    return out;
}

struct run_outcome {
    e2e::run_result run;
    std::map<std::string, std::string> files;
};

run_outcome convert_in(const std::string& label, const std::vector<input_file>& files, const std::string& input) {
    e2e::scratch_area area(label);
    for (const input_file& f : files) EXPECT_TRUE(fixture::write_file(area.path(f.path), f.bytes)) << f.path;
    run_outcome outcome;
    outcome.run = run_netcdf({"-q", "-o", "nc", input}, area.root());
    outcome.files = dumps_of(area.path("nc"));
    return outcome;
}

std::vector<input_file> joined(std::vector<input_file> a, const std::vector<input_file>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Each run is compared whole (status, messages, every file as ncdump prints
// it, input_files included) with a run on a copy without the twin, and must
// differ from a run on a copy with only the twin.
TEST(CaseTwins, TheInputAsTypedIsReadAndRecordedOverItsTwins) {
    const twin_days days;
    struct twin_case {
        std::string label;
        std::string input;
        std::vector<input_file> read;    // what the run must read
        std::vector<input_file> twin;    // the twins beside it
        std::vector<input_file> shared;  // files without a twin
    };
    const std::vector<twin_case> cases = {
        {"folder typed in capitals",
         "North/d03045a.mom",
         {{"North/d03045a.mom", days.data_b.bytes}, {"North/h03045a.mom", days.header_b.bytes}},
         {{"north/d03045a.mom", days.data_a.bytes}, {"north/h03045a.mom", days.header_a.bytes}},
         {}},
        {"folder typed in lower case",
         "north/d03045a.mom",
         {{"north/d03045a.mom", days.data_b.bytes}, {"north/h03045a.mom", days.header_b.bytes}},
         {{"North/d03045a.mom", days.data_a.bytes}, {"North/h03045a.mom", days.header_a.bytes}},
         {}},
        {"data file typed in capitals",
         "input/D03045A.MOM",
         {{"input/D03045A.MOM", days.data_b.bytes}},
         {{"input/d03045a.mom", days.data_a.bytes}},
         {{"input/h03045a.mom", days.header_a.bytes}}},
        {"header file beside a data file typed in capitals",
         "input/D03045A.MOM",
         {{"input/H03045A.MOM", days.header_b.bytes}},
         {{"input/h03045a.mom", days.header_a.bytes}},
         {{"input/D03045A.MOM", days.data_a.bytes}}},
    };
    for (const twin_case& c : cases) {
        SCOPED_TRACE(c.label);
        const run_outcome with_twin = convert_in("nc-twins", joined(joined(c.read, c.twin), c.shared), c.input);
        const run_outcome without_twin = convert_in("nc-twinless", joined(c.read, c.shared), c.input);
        const run_outcome twin_only = convert_in("nc-twinonly", joined(c.twin, c.shared), c.input);
        EXPECT_EQ(with_twin.run.status, 0) << with_twin.run.err;
        EXPECT_EQ(with_twin.run.status, without_twin.run.status);
        EXPECT_EQ(with_twin.run.out, without_twin.run.out);
        EXPECT_EQ(with_twin.run.err, without_twin.run.err);
        ASSERT_FALSE(with_twin.files.empty());
        EXPECT_EQ(with_twin.files, without_twin.files);
        EXPECT_NE(with_twin.files, twin_only.files);
        for (const auto& [name, text] : with_twin.files)
            EXPECT_TRUE(has(text, ":input_files = \"" + c.input + "\" ;")) << name;
    }
}

}  // namespace

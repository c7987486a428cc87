// Damaged days: kelvane-netcdf keeps every dwell the converter writes for the
// same input, and says what was wrong on standard error and in the
// input_warnings attribute of every file the input gave dwells; --strict
// makes any warning fail the run. Inputs that give no record stay errors.
#include <gtest/gtest.h>

#include "netcdf_fixture_days.h"
#include "netcdf_runs.h"
#include "same_records.h"

namespace {

using nc_runs::run_netcdf;
using nc_runs::has;

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at <= text.size()) {
        const std::size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return lines;
}

std::size_t dwell_count(const std::string& dir) {
    std::size_t count = 0;
    for (const auto& file : nc_text::load_netcdf_files(dir)) count += file->time.size();
    return count;
}

// The input_warnings attribute of every NetCDF file in dir, which must all
// carry it; "" for a file without it.
std::vector<std::string> input_warnings_of(const std::string& dir) {
    std::vector<std::string> out;
    for (const std::string& name : e2e::list_dir(dir)) {
        const nc_read::dataset nc(dir + "/" + name);
        out.push_back(nc.has_attribute("", "input_warnings") ? nc.text("", "input_warnings") : "");
    }
    return out;
}

// The sample day and the same day with its data file cut 10 bytes before its
// end, inside its last record.
TEST(NetcdfDamagedInput, ADayCutInsideItsLastRecordKeepsEveryCompleteDwell) {
    e2e::scratch_area area("nc-cut");
    ASSERT_EQ(e2e::run_program(KELVANE_SAMPLE_TOOL, {area.path("input")}, {area.root()}).status, 0);
    ASSERT_EQ(run_netcdf({"-q", "-o", "whole", "input/d03045a.mom"}, area.root()).status, 0);
    const std::string bytes = fixture::read_file(area.path("input/d03045a.mom"));
    const std::size_t cut_length = bytes.size() - 10;
    ASSERT_TRUE(e2e::write_text(area.path("input/d03045a.mom"), bytes.substr(0, cut_length)));

    nc_text::expect_same_records(area.path("input"), {"d03045a.mom"}, area.path("text"), area.path("nc"));
    EXPECT_EQ(dwell_count(area.path("nc")) + 1, dwell_count(area.path("whole")));

    const e2e::run_result r = run_netcdf({"-o", "again", "input/d03045a.mom"}, area.root());
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string message = "input/d03045a.mom: the data file of " + std::to_string(cut_length) +
                                " bytes ends inside a record (it is cut short, or a record's length is damaged)";
    EXPECT_TRUE(has(r.err, "kelvane-netcdf: warning: " + message + " (record at byte ")) << r.err;
    const std::vector<std::string> attributes = input_warnings_of(area.path("again"));
    ASSERT_EQ(attributes.size(), 4u);
    for (const std::string& attribute : attributes) {
        ASSERT_EQ(lines_of(attribute).size(), 1u) << attribute;
        EXPECT_TRUE(attribute.starts_with(message + " (record at byte ")) << attribute;
    }
    // An undamaged day's files carry no such attribute.
    EXPECT_EQ(input_warnings_of(area.path("whole")), std::vector<std::string>(4, ""));
}

// The sample day's header file cut by a byte: its second header block, which
// the noon records switch to, cannot be read, and the records go on with the
// block before, as the converter's do. --strict makes that fail the run.
TEST(NetcdfDamagedInput, AfterAnUnreadableHeaderBlockTheRecordsGoOnAndStrictFailsTheRun) {
    e2e::scratch_area area("nc-header");
    ASSERT_EQ(e2e::run_program(KELVANE_SAMPLE_TOOL, {area.path("input")}, {area.root()}).status, 0);
    ASSERT_EQ(run_netcdf({"-q", "-o", "whole", "input/d03045a.mom"}, area.root()).status, 0);
    std::filesystem::copy(area.path("input"), area.path("intact"));
    const std::string header = fixture::read_file(area.path("input/h03045a.mom"));
    ASSERT_TRUE(e2e::write_text(area.path("input/h03045a.mom"), header.substr(0, header.size() - 1)));

    nc_text::expect_same_records(area.path("input"), {"d03045a.mom"}, area.path("text"), area.path("nc"));
    // No dwell is lost, and the same files are made.
    EXPECT_EQ(dwell_count(area.path("nc")), dwell_count(area.path("whole")));
    EXPECT_EQ(e2e::list_dir(area.path("nc")), e2e::list_dir(area.path("whole")));
    for (const std::string& attribute : input_warnings_of(area.path("nc"))) {
        ASSERT_EQ(lines_of(attribute).size(), 1u) << attribute;
        EXPECT_TRUE(attribute.starts_with(area.path("input") + "/d03045a.mom: the header block at offset "))
            << attribute;
        EXPECT_TRUE(has(attribute, "cannot be read; the records go on with the block read before (record at byte "))
            << attribute;
    }

    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"--strict"}, std::vector<std::string>{"--strict", "-q"}}) {
        std::vector<std::string> args = options;
        args.insert(args.end(), {"-o", "strict", "input/d03045a.mom"});
        const e2e::run_result strict = run_netcdf(args, area.root());
        EXPECT_EQ(strict.status, 1) << strict.err;
        EXPECT_TRUE(has(strict.err, "kelvane-netcdf: input/d03045a.mom: the header block at offset ")) << strict.err;
        EXPECT_TRUE(has(strict.err, "kelvane-netcdf: input/d03045a.mom: warnings fail the run with --strict"))
            << strict.err;
        EXPECT_TRUE(e2e::list_dir(area.path("strict")).empty());
    }
    // The undamaged day passes --strict.
    const e2e::run_result intact = run_netcdf({"-q", "--strict", "-o", "strict", "intact/d03045a.mom"}, area.root());
    EXPECT_EQ(intact.status, 0) << intact.err;
    EXPECT_EQ(e2e::list_dir(area.path("strict")).size(), 4u);
}

// Damage of the kinds the reader tests make, on the spectra day: the dwells
// are the converter's, and the reader's message is in every file.
TEST(NetcdfDamagedInput, DamagedSpectraDaysKeepTheConvertersDwells) {
    struct damage_case {
        std::string label;
        void (*damage)(const std::string& dir);
        std::string message;
    };
    const std::vector<damage_case> cases = {
        {"record length shorter than its prefix",
         [](const std::string& dir) {
             std::string bytes = fixture::read_file(dir + "/d03045a.spc");
             // The fourth record's length (4 bytes after its type code) becomes 6.
             std::size_t at = 0;
             for (int k = 0; k < 3; ++k) {
                 const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at + 2);
                 at += static_cast<std::size_t>(p[0] | p[1] << 8 | p[2] << 16 | p[3] << 24);
             }
             bytes[at + 2] = 6;
             bytes[at + 3] = bytes[at + 4] = bytes[at + 5] = 0;
             e2e::write_text(dir + "/d03045a.spc", bytes);
         },
         "input/d03045a.spc: a record's length of 6 bytes is shorter than its prefix; the data end there (record at "
         "byte 1400)"},
        {"data file cut inside its last record",
         [](const std::string& dir) {
             std::string bytes = fixture::read_file(dir + "/d03045a.spc");
             e2e::write_text(dir + "/d03045a.spc", bytes.substr(0, bytes.size() - 10));
         },
         "ends inside a record (it is cut short"},
    };
    for (const damage_case& c : cases) {
        e2e::scratch_area area("nc-damage");
        nc_days::write_feature_day(area.path("input"));
        c.damage(area.path("input"));
        nc_text::expect_same_records(area.path("input"), {"d03045a.spc"}, area.path("text"), area.path("nc"));
        const e2e::run_result r = run_netcdf({"-o", "again", "input/d03045a.spc"}, area.root());
        EXPECT_EQ(r.status, 0) << c.label << "\n" << r.err;
        EXPECT_TRUE(has(r.err, c.message)) << c.label << "\n" << r.err;
        const std::vector<std::string> attributes = input_warnings_of(area.path("again"));
        EXPECT_FALSE(attributes.empty()) << c.label;
        for (const std::string& attribute : attributes) EXPECT_TRUE(has(attribute, c.message)) << c.label << attribute;
    }
}

// 25 records of a beam without a description among the feature day's
// records: the attribute keeps 20 lines and counts the rest, standard error
// 10.
TEST(NetcdfDamagedInput, ManyWarningsAreCountedBeyondTwentyLines) {
    e2e::scratch_area area("nc-many");
    std::vector<nc_days::feature_record> records = nc_days::feature_records();
    // The feature records hold one passed-over record already.
    for (int k = 0; k < 24; ++k)
        records.push_back({3116, 5, fixture::utc_seconds(2003, 2, 15, 1, k, 0)});
    records.push_back({3116, 0, fixture::utc_seconds(2003, 2, 15, 2, 0, 0)});
    nc_days::write_feature_day(area.path("input"), records);

    const e2e::run_result r = run_netcdf({"-o", "nc", "input/d03045a.spc"}, area.root());
    ASSERT_EQ(r.status, 0) << r.err;
    std::size_t beam_lines = 0;
    for (const std::string& line : lines_of(r.err))
        if (has(line, "kelvane-netcdf: warning: input/d03045a.spc: beam 5 has no description")) ++beam_lines;
    EXPECT_EQ(beam_lines, 10u) << r.err;
    EXPECT_TRUE(has(r.err, "kelvane-netcdf: warning: ... and 15 more\n")) << r.err;

    const std::vector<std::string> attributes = input_warnings_of(area.path("nc"));
    ASSERT_FALSE(attributes.empty());
    for (const std::string& attribute : attributes) {
        const std::vector<std::string> lines = lines_of(attribute);
        ASSERT_EQ(lines.size(), 21u) << attribute;
        for (std::size_t k = 0; k < 20; ++k)
            EXPECT_TRUE(lines[k].starts_with("input/d03045a.spc: beam 5 has no description")) << lines[k];
        EXPECT_EQ(lines[20], "... and 5 more");
    }
}

// A header block whose mode has no gates: the file keeps one gate whatever
// the number of dwells, its values fill and its height the first height of
// the mode line, while the converter prints the mode line and no gate.
TEST(NetcdfDamagedInput, AModeWithoutGatesKeepsOneGateOfFillForEveryDwell) {
    e2e::scratch_area area("nc-no-gates");
    const fixture::site_desc site = e2e::five_beam_site(0);
    fixture::header_file header;
    const std::int32_t offset = header.add_block(e2e::block_of(site));
    fixture::data_file data;
    constexpr int records = 300;  // dwells in several blocks of chunks
    for (int k = 0; k < records; ++k)
        data.add_record(e2e::bare_record(static_cast<std::int16_t>(k % 5), e2e::day45(0, 0, 0) + 60 * k, offset));
    e2e::write_day(area.path("input"), "d03045a.mom", header, data);

    std::filesystem::create_directories(area.path("text"));
    ASSERT_EQ(e2e::run_kelvane({"d03045a.mom", "../input", "/v"}, {area.path("text")}).status, 0);
    const std::vector<std::string> text = nc_text::disk_lines(fixture::read_file(area.path("text/kes03045.raw")));
    ASSERT_EQ(text.size(), 1u + 2 * records);
    EXPECT_EQ(text[2], e2e::mode_line_for(site.modes[0], 6650));

    ASSERT_EQ(run_netcdf({"-q", "-o", "nc", "input/d03045a.mom"}, area.root()).status, 0);
    ASSERT_EQ(e2e::list_dir(area.path("nc")), std::vector<std::string>{"kestrel_ridge_20030214_wind_m0.nc"});
    const nc_read::dataset nc(area.path("nc/kestrel_ridge_20030214_wind_m0.nc"));
    EXPECT_EQ(nc.dimension("time"), static_cast<std::size_t>(records));
    EXPECT_EQ(nc.dimension("range"), 1u);
    for (const char* name : {"VEL", "WIDTH", "SNR", "NOISE", "POWER"}) {
        const std::vector<float> values = nc.floats(name);
        EXPECT_EQ(values.size(), static_cast<std::size_t>(records)) << name;
        EXPECT_TRUE(std::all_of(values.begin(), values.end(), [](float v) { return v == NC_FILL_FLOAT; })) << name;
    }
    const std::vector<float> height = nc.floats("height");
    ASSERT_EQ(height.size(), static_cast<std::size_t>(records));
    for (int k = 0; k < records; ++k)
        EXPECT_EQ(height[static_cast<std::size_t>(k)],
                  static_cast<float>(e2e::first_height_m(site.modes[0], k % 5 == 4 ? 9000 : 6650)))
            << "dwell " << k;
}

// Inputs that give no record fail the run with or without -q, and nothing is
// written, whatever the other inputs give.
TEST(NetcdfDamagedInput, AnInputThatGivesNoRecordFailsTheRunAndLeavesNoFile) {
    struct no_record_case {
        std::string label;
        void (*damage)(const std::string& dir);
        std::string message;
    };
    const std::vector<no_record_case> cases = {
        {"missing data file", [](const std::string& dir) { std::filesystem::remove(dir + "/d03045a.spc"); },
         "cannot open the data file or its header file"},
        {"missing header file", [](const std::string& dir) { std::filesystem::remove(dir + "/h03045a.spc"); },
         "cannot open the data file or its header file"},
        {"empty data file", [](const std::string& dir) { e2e::write_text(dir + "/d03045a.spc", ""); },
         "the data file is empty"},
        {"every record passed over",
         [](const std::string& dir) {
             nc_days::write_feature_day(dir, {{3116, 5, fixture::utc_seconds(2003, 2, 14, 10, 0, 0)},
                                              {3116, 7, fixture::utc_seconds(2003, 2, 14, 10, 1, 0)}});
         },
         "no record is kept: every record read is passed over or cut short"},
        // The one header block cannot be read: no beam has a description.
        {"header file cut inside its block",
         [](const std::string& dir) {
             std::string bytes = fixture::read_file(dir + "/h03045a.spc");
             e2e::write_text(dir + "/h03045a.spc", bytes.substr(0, 100));
         },
         "no record is kept: every record read is passed over or cut short"},
    };
    for (const no_record_case& c : cases) {
        for (const bool quiet : {false, true}) {
            e2e::scratch_area area("nc-no-record");
            nc_days::write_feature_day(area.path("good"));
            nc_days::write_feature_day(area.path("input"));
            c.damage(area.path("input"));
            std::vector<std::string> args = {"-o", "nc", "good/d03045a.spc", "input/d03045a.spc"};
            if (quiet) args.insert(args.begin(), "-q");
            const e2e::run_result r = run_netcdf(args, area.root());
            EXPECT_EQ(r.status, 1) << c.label << "\n" << r.err;
            EXPECT_TRUE(has(r.err, "kelvane-netcdf: input/d03045a.spc: " + c.message)) << c.label << "\n" << r.err;
            if (c.label == "every record passed over") {
                EXPECT_TRUE(has(r.err, "kelvane-netcdf: input/d03045a.spc: beam 5 has no description")) << r.err;
            }
            EXPECT_TRUE(e2e::list_dir(area.path("nc")).empty()) << c.label;
        }
    }
}

}  // namespace

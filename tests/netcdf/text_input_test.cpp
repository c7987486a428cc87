// kelvane-netcdf on the converter's text files: a day through kelvane, its
// .raw and .rat files through kelvane-netcdf. The NetCDF values print as the
// text did; the same day from its data file and from its text gives the
// same dwells to the printed precision; records a second converter run
// appended are dropped and reported; damaged text keeps what can be read.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <tuple>

#include "netcdf_fixture_days.h"
#include "netcdf_reading.h"
#include "netcdf_runs.h"
#include "text_from_netcdf.h"

namespace {

using nc_runs::has;
using nc_runs::netcdf_names;
using nc_runs::run_netcdf;

// The .raw and .rat files the converter left in a folder.
std::vector<std::string> text_files_in(const std::string& dir) {
    std::vector<std::string> names;
    for (const std::string& name : e2e::list_dir(dir))
        if (name.ends_with(".raw") || name.ends_with(".rat")) names.push_back(name);
    return names;
}

// Converts data_name of input_dir with kelvane in text_dir (once per run asked).
void convert_with_kelvane(const std::string& input_dir, const std::string& data_name, const std::string& text_dir,
                          int runs = 1) {
    std::filesystem::create_directories(text_dir);
    for (int k = 0; k < runs; ++k) {
        const e2e::run_result converted = e2e::run_kelvane({data_name, input_dir, "/v"}, {text_dir});
        ASSERT_EQ(converted.status, 0) << converted.out;
    }
}

std::vector<std::string> paths_of(const std::string& dir, const std::vector<std::string>& names) {
    std::vector<std::string> out;
    for (const std::string& name : names) out.push_back(dir + "/" + name);
    return out;
}

// The text rebuilt from the NetCDF files of nc_dir prints as the text files
// of text_dir, line by line (a wind record's beam index included: the text
// files' own index is what the NetCDF files keep).
void expect_rebuilt_text_is(const std::string& nc_dir, const std::string& text_dir) {
    const auto files = nc_text::load_netcdf_files(nc_dir);
    const auto rebuilt = nc_text::rebuild_text_files(files);
    std::vector<std::string> rebuilt_names;
    for (const auto& [name, lines] : rebuilt) rebuilt_names.push_back(name);
    ASSERT_EQ(rebuilt_names, text_files_in(text_dir));
    for (const auto& [name, expected] : rebuilt) {
        const std::vector<std::string> actual = nc_text::disk_lines(fixture::read_file(text_dir + "/" + name));
        ASSERT_EQ(actual.size(), expected.size()) << name;
        for (std::size_t k = 0; k < actual.size(); ++k) {
            const std::size_t from = expected[k].skip_index ? 3 : 0;
            ASSERT_EQ(actual[k].substr(std::min(from, actual[k].size())), expected[k].text.substr(from))
                << name << " line " << k + 1;
        }
    }
}

// Every dwell of a folder's NetCDF files, by kind and time.
struct dwell {
    const nc_text::netcdf_file* file;
    std::size_t index;
};
using dwell_key = std::tuple<bool, long long>;

std::map<dwell_key, dwell> dwells_of(const std::vector<std::unique_ptr<nc_text::netcdf_file>>& files) {
    std::map<dwell_key, dwell> out;
    for (const auto& f : files)
        for (std::size_t i = 0; i < f->time.size(); ++i) {
            const bool fresh = out.emplace(dwell_key{f->rass, f->day_start + std::llround(f->time[i])}, dwell{f.get(), i}).second;
            EXPECT_TRUE(fresh) << f->name << " repeats a time";
        }
    return out;
}

// Equal to the printed precision of "%.3f": the printed value lies within
// half a unit of the third decimal of the value printed.
bool same_printed(double text, double binary) {
    if (std::isnan(binary) || std::isnan(text)) return std::isnan(binary) && std::isnan(text);
    if (std::isinf(binary) || std::isinf(text)) return binary == text;
    return std::fabs(text - binary) <= 0.0005 + 1e-6 * std::fabs(binary);
}

double decibels(double linear) { return 10.0 * std::log10(linear); }

void expect_same_dwells(const std::string& binary_dir, const std::string& text_dir) {
    const auto binary_files = nc_text::load_netcdf_files(binary_dir);
    const auto text_files = nc_text::load_netcdf_files(text_dir);
    const auto binary = dwells_of(binary_files);
    const auto text = dwells_of(text_files);
    ASSERT_EQ(binary.size(), text.size());
    ASSERT_FALSE(binary.empty());
    for (auto b = binary.begin(), t = text.begin(); b != binary.end(); ++b, ++t) {
        ASSERT_EQ(b->first, t->first);
        const nc_text::netcdf_file& bf = *b->second.file;
        const nc_text::netcdf_file& tf = *t->second.file;
        const std::size_t bi = b->second.index, ti = t->second.index;
        const std::string where = bf.name + " / " + tf.name + " at " + std::to_string(std::get<1>(b->first));
        EXPECT_EQ(tf.azimuth[ti], bf.azimuth[bi]) << where;
        EXPECT_EQ(tf.elevation[ti], std::trunc(bf.elevation[bi])) << where;
        EXPECT_EQ(tf.mode_parameter[ti], bf.mode_parameter[bi]) << where;
        EXPECT_EQ(tf.pts[ti], bf.pts[bi]) << where;
        ASSERT_EQ(tf.nrange, bf.nrange) << where;
        const std::size_t n = bf.nrange;
        for (std::size_t g = 0; g < n; ++g) {
            const std::size_t bk = bi * n + g, tk = ti * n + g;
            const std::string at = where + " gate " + std::to_string(g);
            EXPECT_EQ(tf.height[tk], bf.height[bk]) << at;
            EXPECT_TRUE(same_printed(tf.vel[tk], bf.vel[bk])) << at << ": " << tf.vel[tk] << " " << bf.vel[bk];
            EXPECT_TRUE(same_printed(tf.snr[tk], bf.snr[bk])) << at;
            EXPECT_TRUE(same_printed(tf.width[tk], bf.width[bk])) << at;
            EXPECT_TRUE(same_printed(decibels(tf.noise[tk]), decibels(bf.noise[bk]))) << at;
            if (bf.rass) {
                EXPECT_TRUE(same_printed(tf.vel_2[tk], bf.vel_2[bk])) << at;
                EXPECT_TRUE(same_printed(tf.snr_2[tk], bf.snr_2[bk])) << at;
                EXPECT_TRUE(same_printed(tf.width_2[tk], bf.width_2[bk])) << at;
                EXPECT_TRUE(same_printed(tf.aux_2[tk], bf.aux_2[bk])) << at;
            }
        }
    }
}

TEST(NetcdfTextInput, SampleDayTextGivesTheBinaryDaysDwellsAndPrintsAsTheText) {
    e2e::scratch_area area("nc-text-sample");
    ASSERT_EQ(e2e::run_program(KELVANE_SAMPLE_TOOL, {area.path("input")}, {area.root()}).status, 0);
    convert_with_kelvane(area.path("input"), "d03045a.mom", area.path("text"));
    const std::vector<std::string> names = text_files_in(area.path("text"));
    ASSERT_EQ(names, (std::vector<std::string>{"kes03045.rat", "kes03045.raw"}));

    std::vector<std::string> args = {"-q", "-o", area.path("from-text")};
    for (const std::string& path : paths_of(area.path("text"), names)) args.push_back(path);
    const e2e::run_result from_text = run_netcdf(args, area.root());
    ASSERT_EQ(from_text.status, 0) << from_text.err;
    EXPECT_EQ(from_text.err, "");
    const e2e::run_result from_binary =
        run_netcdf({"-q", "-o", area.path("from-binary"), area.path("input/d03045a.mom")}, area.root());
    ASSERT_EQ(from_binary.status, 0) << from_binary.err;

    expect_rebuilt_text_is(area.path("from-text"), area.path("text"));
    expect_same_dwells(area.path("from-binary"), area.path("from-text"));

    // The text numbers each day's modes as they first appear: the high mode's
    // change at noon (another mode parameter and gate count) is a mode of its
    // own, and the RASS file's one mode is m0.
    EXPECT_EQ(netcdf_names(area.path("from-text")),
              (std::vector<std::string>{"kestrel_ridge_test_site_20030214_rass_m0.nc",
                                        "kestrel_ridge_test_site_20030214_wind_m0.nc",
                                        "kestrel_ridge_test_site_20030214_wind_m1.nc",
                                        "kestrel_ridge_test_site_20030214_wind_m2.nc"}));
}

// --winds on the text gives the winds of the data file: the same periods,
// heights, beams and counts, and the same winds but for what the text's
// whole-degree elevations change. With the vertical beam's w known and the
// oblique beams in opposite pairs of one elevation, u cos(elevation) and
// v cos(elevation) are half the difference of a pair's consensus velocities,
// whatever the elevation, so they agree to the printed precision (0.0005 a
// velocity) and what w sin(elevation) adds where one beam of a pair has no
// consensus: a few thousandths, where the elevation itself would make tenths.
TEST(NetcdfTextInput, WindsFromTheTextAreTheWindsOfTheDataFile) {
    e2e::scratch_area area("nc-text-winds");
    ASSERT_EQ(e2e::run_program(KELVANE_SAMPLE_TOOL, {area.path("input")}, {area.root()}).status, 0);
    convert_with_kelvane(area.path("input"), "d03045a.mom", area.path("text"));
    const e2e::run_result from_text = run_netcdf({"-q", "--winds", "-o", area.path("from-text"),
                                                  area.path("text/kes03045.raw"), area.path("text/kes03045.rat")},
                                                 area.root());
    ASSERT_EQ(from_text.status, 0) << from_text.err;
    const e2e::run_result from_binary =
        run_netcdf({"-q", "--winds", "-o", area.path("from-binary"), area.path("input/d03045a.mom")}, area.root());
    ASSERT_EQ(from_binary.status, 0) << from_binary.err;

    constexpr float fill = NC_FILL_FLOAT;
    const double degree = std::acos(-1.0) / 180.0;
    const std::string prefix = "/kestrel_ridge_test_site_20030214_winds_";
    // The data file's mode 1 changes its gate count at noon; the text numbers that a mode of its own.
    for (const auto& [binary_mode, text_mode] :
         std::vector<std::pair<std::string, std::string>>{{"m0", "m0"}, {"m1", "m1"}, {"m1_2", "m2"}}) {
        const nc_read::dataset b(area.path("from-binary") + prefix + binary_mode + ".nc");
        const nc_read::dataset t(area.path("from-text") + prefix + text_mode + ".nc");
        const std::string where = binary_mode + " / " + text_mode;
        ASSERT_EQ(t.doubles("time"), b.doubles("time")) << where;
        ASSERT_EQ(t.floats("height"), b.floats("height")) << where;
        ASSERT_EQ(t.floats("beam_azimuth"), b.floats("beam_azimuth")) << where;
        ASSERT_EQ(t.floats("n_dwells"), b.floats("n_dwells")) << where;
        const std::vector<float> b_elevation = b.floats("beam_elevation");
        const std::vector<float> t_elevation = t.floats("beam_elevation");
        ASSERT_EQ(t_elevation.size(), b_elevation.size());
        double oblique_b = 0, oblique_t = 0;
        for (std::size_t k = 0; k < b_elevation.size(); ++k) {
            EXPECT_EQ(t_elevation[k], std::trunc(b_elevation[k])) << where;
            if (b_elevation[k] < 89.5f) oblique_b = b_elevation[k], oblique_t = t_elevation[k];
        }
        ASSERT_GT(oblique_b, 0.0) << where;
        const double b_cos = std::cos(oblique_b * degree), t_cos = std::cos(oblique_t * degree);
        std::size_t winds = 0;
        for (const char* name : {"eastward_wind", "northward_wind", "upward_air_velocity"}) {
            const std::vector<float> bv = b.floats(name), tv = t.floats(name);
            ASSERT_EQ(tv.size(), bv.size()) << where << " " << name;
            const bool up = std::string(name) == "upward_air_velocity";
            for (std::size_t k = 0; k < bv.size(); ++k) {
                ASSERT_EQ(tv[k] == fill, bv[k] == fill) << where << " " << name << " " << k;
                if (bv[k] == fill) continue;
                ++winds;
                if (up)
                    EXPECT_NEAR(tv[k], bv[k], 0.003) << where << " w " << k;
                else
                    EXPECT_NEAR(tv[k] * t_cos, bv[k] * b_cos, 0.003) << where << " " << name << " " << k;
            }
        }
        EXPECT_GT(winds, 100u) << where;
    }
}

TEST(NetcdfTextInput, FilesSayTheyCameFromTextAndWhichColumnEachVariableIs) {
    e2e::scratch_area area("nc-text-attributes");
    ASSERT_EQ(e2e::run_program(KELVANE_SAMPLE_TOOL, {area.path("input")}, {area.root()}).status, 0);
    convert_with_kelvane(area.path("input"), "d03045a.mom", area.path("text"));
    // Any letter case of the suffix.
    std::filesystem::rename(area.path("text/kes03045.raw"), area.path("text/KES03045.RAW"));
    std::filesystem::rename(area.path("text/kes03045.rat"), area.path("text/kes03045.Rat"));
    const e2e::run_result run = run_netcdf(
        {"-q", "-o", area.path("nc"), area.path("text/KES03045.RAW"), area.path("text/kes03045.Rat")}, area.root());
    ASSERT_EQ(run.status, 0) << run.err;
    const nc_read::dataset wind(area.path("nc/kestrel_ridge_test_site_20030214_wind_m0.nc"));
    const nc_read::dataset rass(area.path("nc/kestrel_ridge_test_site_20030214_rass_m0.nc"));
    EXPECT_TRUE(has(wind.text("", "source"), "from the converter's text files (.raw)")) << wind.text("", "source");
    EXPECT_TRUE(has(wind.text("", "source"), "0.001 of the printed columns"));
    EXPECT_TRUE(has(rass.text("", "source"), "(.rat)"));
    EXPECT_TRUE(has(wind.text("", "input_files"), "KES03045.RAW"));
    // A wind record's first field is the beam index, a RASS block's the beam number.
    EXPECT_TRUE(wind.has_variable("beam_index"));
    EXPECT_FALSE(wind.has_variable("beam_number"));
    EXPECT_TRUE(rass.has_variable("beam_number"));
    const std::vector<std::tuple<const nc_read::dataset*, std::string, std::string>> comments = {
        {&wind, "VEL", "Column 1 of the height lines."},
        {&wind, "SNR", "Column 2 of the height lines."},
        {&wind, "POWER", "10^(column 3 / 10) of the height lines."},
        {&wind, "WIDTH", "Column 4 of the height lines."},
        {&wind, "NOISE", "10^(column 5 / 10) of the height lines."},
        {&wind, "VEL_2", "Not in the wind file: fill."},
        {&wind, "n_receivers", "Not in the text files: 0."},
        {&rass, "NOISE", "10^(column 5 / 10) of block 1's height lines."},
        {&rass, "AUX_2", "Column 5 of block 2's height lines."},
        {&rass, "POWER_2", "10^(column 3 / 10) of block 2's height lines."},
    };
    for (const auto& [nc, variable, comment] : comments) EXPECT_EQ(nc->text(variable, "comment"), comment) << variable;
    // The binary day's files say nothing of text.
    const e2e::run_result binary = run_netcdf({"-q", "-o", area.path("bin"), area.path("input/d03045a.mom")}, area.root());
    ASSERT_EQ(binary.status, 0) << binary.err;
    const nc_read::dataset from_binary(area.path("bin/kestrel_ridge_test_site_20030214_wind_m0.nc"));
    EXPECT_FALSE(has(from_binary.text("", "source"), "text"));
    EXPECT_TRUE(has(from_binary.text("VEL", "comment"), "Sign as stored"));
}

TEST(NetcdfTextInput, FeatureDayTextPrintsAsTheTextAcrossTwoDays) {
    e2e::scratch_area area("nc-text-feature");
    nc_days::write_feature_day(area.path("input"));
    convert_with_kelvane(area.path("input"), "d03045a.spc", area.path("text"));
    const std::vector<std::string> names = text_files_in(area.path("text"));
    ASSERT_EQ(names, (std::vector<std::string>{"tes03045.raw", "tes03046.raw"}));
    std::vector<std::string> args = {"-q", "-o", area.path("nc")};
    for (const std::string& path : paths_of(area.path("text"), names)) args.push_back(path);
    const e2e::run_result run = run_netcdf(args, area.root());
    ASSERT_EQ(run.status, 0) << run.err;
    expect_rebuilt_text_is(area.path("nc"), area.path("text"));
    const e2e::run_result binary = run_netcdf({"-q", "-o", area.path("bin"), area.path("input/d03045a.spc")}, area.root());
    ASSERT_EQ(binary.status, 0) << binary.err;
    expect_same_dwells(area.path("bin"), area.path("nc"));
}

TEST(NetcdfTextInput, RecordsASecondConverterRunAppendedAreDroppedAndReported) {
    e2e::scratch_area area("nc-text-twice");
    nc_days::write_feature_day(area.path("input"));
    convert_with_kelvane(area.path("input"), "d03045a.spc", area.path("once"));
    convert_with_kelvane(area.path("input"), "d03045a.spc", area.path("twice"), 2);
    const std::string once = fixture::read_file(area.path("once/tes03045.raw"));
    const std::string twice = fixture::read_file(area.path("twice/tes03045.raw"));
    ASSERT_GT(twice.size(), once.size());

    const e2e::run_result from_once = run_netcdf({"-o", area.path("nc-once"), area.path("once/tes03045.raw")}, area.root());
    ASSERT_EQ(from_once.status, 0) << from_once.err;
    const e2e::run_result from_twice =
        run_netcdf({"-o", area.path("nc-twice"), area.path("twice/tes03045.raw")}, area.root());
    ASSERT_EQ(from_twice.status, 0) << from_twice.err;
    const std::string dropped = area.path("twice/tes03045.raw") +
                                ": 4 records repeat the whole text of an earlier record of the file and were dropped";
    EXPECT_TRUE(has(from_twice.err, "kelvane-netcdf: warning: " + dropped)) << from_twice.err;
    EXPECT_FALSE(has(from_once.err, "dropped")) << from_once.err;

    // The same dwells as from the file of one run, and the files say what was dropped.
    const std::vector<std::string> names = netcdf_names(area.path("nc-once"));
    ASSERT_EQ(netcdf_names(area.path("nc-twice")), names);
    for (const std::string& name : names) {
        const nc_read::dataset a(area.path("nc-once/" + name));
        const nc_read::dataset b(area.path("nc-twice/" + name));
        EXPECT_EQ(b.doubles("time"), a.doubles("time")) << name;
        EXPECT_EQ(b.floats("VEL"), a.floats("VEL")) << name;
        EXPECT_EQ(b.text("", "input_warnings"), dropped) << name;
    }
    // Without a second run's records, the same text again is no repeat
    // across files: each file is its own.
    const e2e::run_result both =
        run_netcdf({"-q", "--overwrite", "-o", area.path("nc-once"), area.path("once/tes03045.raw"),
                    area.path("once/tes03046.raw")},
                   area.root());
    EXPECT_EQ(both.status, 0) << both.err;
}

// A damaged text file beside a whole one: the damage is reported with the
// file and line, the records that can be read are written, and the run
// ends with status 1 and a summary.
struct damage_case {
    std::string name;
    std::function<std::string(const std::string&)> damage;  // the whole file's text to the damaged text
    std::vector<std::string> messages;                       // "line N: ..." parts expected on standard error
    std::string summary;                                     // "R records read, S skipped", or "" for none
    std::size_t dwells;                                      // dwells written from the damaged file
};

std::string lines_joined(const std::vector<std::string>& lines, std::size_t from, std::size_t to) {
    std::string out;
    for (std::size_t k = from; k < to && k < lines.size(); ++k) out += lines[k];
    return out;
}

std::vector<std::string> crlf_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        const std::size_t next = end == std::string::npos ? text.size() : end + 1;
        lines.push_back(text.substr(at, next - at));
        at = next;
    }
    return lines;
}

TEST(NetcdfTextInput, DamagedTextKeepsWhatCanBeReadAndFailsWithASummary) {
    // tes03045.raw: the header line, then four records of 2 + 6, 2 + 6,
    // 2 + 4 and 2 + 6 lines (from lines 2, 10, 18 and 24 to line 31).
    const std::vector<damage_case> cases = {
        {"cut inside a line of the last record",
         [](const std::string& t) { return lines_joined(crlf_lines(t), 0, 27) + "   1.0"; },
         {"line 28: height line 3 of 6: a height line has 6 fields, this line has 1; the record from line 24 is "
          "skipped"},
         "3 records read, 1 skipped", 3},
        {"cut after a line of the last record",
         [](const std::string& t) { return lines_joined(crlf_lines(t), 0, 27); },
         {"line 27: the file ends inside the record from line 24, which is skipped"}, "3 records read, 1 skipped", 3},
        {"garbage lines and a bad number",
         [](const std::string& t) {
             std::vector<std::string> l = crlf_lines(t);
             l[12] = "   0.100   x.000   1.000   1.000   1.000 0\r\n";
             return lines_joined(l, 0, 9) + "garbage\r\nmore garbage\r\n" + lines_joined(l, 9, l.size());
         },
         {"line 10: not the first line of a record",
          "line 15: height line 2 of 6: column 2 of the height line is not a number; the record from line 12 is "
          "skipped"},
         "3 records read, 2 skipped", 3},
        {"a mode line with negative heights and one with too many",
         [](const std::string& t) {
             std::vector<std::string> l = crlf_lines(t);
             l[2] = "60 700 100 50 -3 40 30 16\r\n";
             l[18] = "60 700 100 50 99999 40 30 16\r\n";
             return lines_joined(l, 0, l.size());
         },
         {"line 3: the mode line gives -3 heights", "line 19: the mode line gives 99999 heights"},
         "2 records read, 2 skipped", 2},
        {"a record cut after its first line, LF line ends",
         [](const std::string& t) {
             std::vector<std::string> l = crlf_lines(t);
             std::string out = lines_joined(l, 0, 10) + lines_joined(l, 9, l.size());
             std::string lf;
             for (const char c : out)
                 if (c != '\r') lf += c;
             return lf;
         },
         {"line 11: the record from line 10 has no mode line and is skipped"}, "4 records read, 1 skipped", 4},
        {"a header line only", [](const std::string& t) { return crlf_lines(t)[0]; },
         {"line 1: the file holds a file header line and no record"}, "0 records read, 0 skipped", 0},
        {"an empty file", [](const std::string&) { return std::string(); }, {"the file is empty"},
         "0 records read, 0 skipped", 0},
    };
    e2e::scratch_area area("nc-text-damage");
    nc_days::write_feature_day(area.path("input"));
    convert_with_kelvane(area.path("input"), "d03045a.spc", area.path("text"));
    const std::string whole = fixture::read_file(area.path("text/tes03045.raw"));
    ASSERT_EQ(crlf_lines(whole).size(), 31u) << whole;
    for (const damage_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = area.path("case");
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder + "/nc");
        ASSERT_TRUE(e2e::write_text(folder + "/tes03045.raw", c.damage(whole)));
        const e2e::run_result run = run_netcdf(
            {"-q", "-o", folder + "/nc", folder + "/tes03045.raw", area.path("text/tes03046.raw")}, area.root());
        EXPECT_EQ(run.status, 1) << run.err;
        const std::string file = folder + "/tes03045.raw";
        for (const std::string& message : c.messages)
            EXPECT_TRUE(has(run.err, "kelvane-netcdf: " + file + ": " + message)) << run.err;
        EXPECT_TRUE(has(run.err, "kelvane-netcdf: " + file + ": " + c.summary + "\n")) << run.err;
        // The whole file's records are written; the damaged one's that could be read too.
        std::size_t day45 = 0, day46 = 0;
        for (const std::string& name : netcdf_names(folder + "/nc")) {
            const nc_read::dataset nc(folder + "/nc/" + name);
            (name.find("_20030214_") != std::string::npos ? day45 : day46) += nc.dimension("time");
            if (name.find("_20030214_") != std::string::npos) {
                EXPECT_TRUE(has(nc.text("", "input_warnings"), file + ": line")) << name;
            }
        }
        EXPECT_EQ(day45, c.dwells);
        EXPECT_EQ(day46, 3u);
    }
}

TEST(NetcdfTextInput, AFailingTextFileLeavesADataFilesRunAsItWas) {
    // A data file and a text file in one run: the data file's dwells are
    // written as without the text file, which only adds its own files.
    e2e::scratch_area area("nc-text-mixed");
    nc_days::write_feature_day(area.path("input"));
    convert_with_kelvane(area.path("input"), "d03045a.spc", area.path("text"));
    ASSERT_TRUE(e2e::write_text(area.path("text/other.raw"), "garbage only\n"));
    const e2e::run_result alone = run_netcdf({"-q", "-o", area.path("alone"), area.path("input/d03045a.spc")}, area.root());
    ASSERT_EQ(alone.status, 0) << alone.err;
    const e2e::run_result mixed = run_netcdf(
        {"-q", "-o", area.path("mixed"), area.path("text/other.raw"), area.path("input/d03045a.spc")}, area.root());
    EXPECT_EQ(mixed.status, 1);
    EXPECT_TRUE(has(mixed.err, area.path("text/other.raw") + ": line 1: not a file header line")) << mixed.err;
    EXPECT_TRUE(has(mixed.err, area.path("text/other.raw") + ": 0 records read, 1 skipped")) << mixed.err;
    const std::vector<std::string> names = netcdf_names(area.path("alone"));
    ASSERT_EQ(netcdf_names(area.path("mixed")), names);
    for (const std::string& name : names) {
        const nc_read::dataset a(area.path("alone/" + name));
        const nc_read::dataset b(area.path("mixed/" + name));
        EXPECT_EQ(b.floats("VEL"), a.floats("VEL")) << name;
        EXPECT_EQ(b.doubles("time"), a.doubles("time")) << name;
    }
}

}  // namespace

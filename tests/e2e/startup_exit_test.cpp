// The command line, start-up failures, the per-record decisions of the run
// loop (repeats, record kind, elevation, beams without description) and the
// allocation log, seen from outside the running program.
#include <gtest/gtest.h>

#include "e2e_support.h"

namespace {

using namespace e2e;

const std::string usage_text =
    "\nProgram:  Kelvane32\n"
    "Usage:    Kelvane filename inpath [/v]\n"
    "          where,\n"
    "                filename = dYYJJJx.mom -or- dYYJJJx.spc\n"
    "                inpath = source drive and path for filename\n"
    "                /v = supresses display of Kelvane32 messages\n";

// Two records of the north and the vertical beam, ten minutes apart, in
// input/d03045a.mom.
struct small_day {
    fixture::site_desc site = five_beam_site();
    fixture::header_file header;
    fixture::data_file data;
    small_day() {
        header.add_block(block_of(site));
        data.add_record(bare_record(0, day45(6, 0, 0)));
        data.add_record(bare_record(4, day45(6, 10, 0)));
    }
    void write(const std::string& dir, const std::string& name = "d03045a.mom") const {
        write_day(dir, name, header, data);
    }
    // Separate time spans, so each beam is a group of its own in the order
    // it was met: north 0, vertical 1.
    std::string wind_file() const {
        const auto& mode = site.modes[0];
        return to_disk(kestrel_header_line() + wind_first_line(0, 66, 0, 3, 45, 6, 0, 0) +
                       mode_line_for(mode, 6650) + wind_first_line(1, 90, 0, 3, 45, 6, 10, 0) +
                       mode_line_for(mode, 9000));
    }
    static std::string echo_lines() {
        return echo_line("WIND", 66, 0, 400, 3, 45, 6, 0, 0) + echo_line("WIND", 90, 0, 400, 3, 45, 6, 10, 0);
    }
};

TEST(startup, too_few_arguments_print_the_usage_text_and_end_with_status_0) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, std::vector<std::string>{"d03045a.mom"}}) {
        scratch_area area("usage");
        small_day().write(area.path("input"));
        const run_result r = run_kelvane(args, {area.root()});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, usage_text);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(list_dir(area.root()), std::vector<std::string>{"input"});
    }
}

TEST(startup, only_an_exact_third_argument_v_with_nothing_after_it_silences_the_messages) {
    struct quiet_case {
        std::vector<std::string> args;
        bool quiet;
    };
    const std::vector<quiet_case> cases = {
        {{"d03045a.mom", "input"}, false},
        {{"d03045a.mom", "input", "/v"}, true},
        {{"d03045a.mom", "input", "/V"}, false},
        {{"d03045a.mom", "input", "/v", "more"}, false},
        {{"d03045a.mom", "input", "v"}, false},
        {{"d03045a.mom", "input", "/vv"}, false},
    };
    const small_day day;
    for (const quiet_case& c : cases) {
        SCOPED_TRACE(c.args.size() > 2 ? c.args[2] + (c.args.size() > 3 ? " " + c.args[3] : "") : "(none)");
        scratch_area area("quiet");
        day.write(area.path("input"));
        const run_result r = run_kelvane(c.args, {area.root()});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, c.quiet ? exiting_line : small_day::echo_lines() + assigning_notice + exiting_line);
        EXPECT_EQ(r.err, "");
        // The files do not depend on the switch.
        EXPECT_EQ(fixture::read_file(area.path("kes03045.raw")), day.wind_file());
        EXPECT_EQ(list_dir(area.root()), (std::vector<std::string>{"input", "kes03045.raw"}));
    }
}

TEST(startup, input_path_is_lower_cased_and_loses_one_trailing_backslash_and_names_match_in_any_case) {
    struct path_case {
        std::string dir_on_disk;
        std::string data_on_disk;
        std::string inpath;
        std::string filename;
    };
    const std::vector<path_case> cases = {
        {"input", "d03045a.mom", "INPUT\\", "D03045A.MOM"},
        {"input", "d03045a.mom", "input\\", "d03045a.mom"},
        {"Input", "D03045A.MOM", "input", "d03045a.mom"},
        {"Input", "D03045a.Mom", "INPUT", "d03045A.mOM"},
        {"data/Site", "d03045a.mom", "Data\\SITE\\", "D03045A.MOM"},
        {"data/site", "d03045a.mom", "DATA/SITE", "D03045A.MOM"},
        {"input", "d03045a.mom", "input/", "d03045a.mom"},  // a trailing slash stays and does no harm
    };
    const small_day day;
    for (const path_case& c : cases) {
        SCOPED_TRACE(c.inpath + " " + c.filename);
        scratch_area area("path");
        day.write(area.path(c.dir_on_disk), c.data_on_disk);
        const run_result r = run_kelvane({c.filename, c.inpath, "/v"}, {area.root()});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, exiting_line);
        EXPECT_EQ(fixture::read_file(area.path("kes03045.raw")), day.wind_file());
    }
}

TEST(startup, absolute_inpath_with_a_trailing_backslash_is_found) {
    scratch_area area("abspath");
    const small_day day;
    day.write(area.path("In"));
    const run_result r = run_kelvane({"D03045A.MOM", area.path("IN") + "\\", "/v"}, {area.root()});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, exiting_line);
    EXPECT_EQ(fixture::read_file(area.path("kes03045.raw")), day.wind_file());
}

// The message shows the joined path text: lower-cased, with only the one
// trailing backslash of inpath removed.
TEST(startup, a_missing_data_or_header_file_ends_with_status_1_naming_the_joined_lower_cased_path) {
    struct missing_case {
        std::string missing;
        std::string inpath;
        std::string shown;
    };
    const std::vector<missing_case> cases = {
        {"d03045a.mom", "INPUT\\", "input\\d03045a.mom"},
        {"h03045a.mom", "INPUT\\", "input\\d03045a.mom"},
        {"d03045a.mom", "Input\\\\", "input\\\\d03045a.mom"},
        {"h03045a.mom", "Input/", "input/\\d03045a.mom"},
    };
    for (const missing_case& c : cases) {
        SCOPED_TRACE(c.missing + " " + c.inpath);
        scratch_area area("missing");
        small_day().write(area.path("input"));
        std::filesystem::remove(area.path("input/" + c.missing));
        const run_result r = run_kelvane({"D03045A.MOM", c.inpath}, {area.root()});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "Kelvane32 Error: QLM cannot open input file " + c.shown + exiting_line);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(list_dir(area.root()), std::vector<std::string>{"input"});
    }
}

TEST(startup, a_data_file_in_a_missing_folder_is_reported_with_the_path_as_typed_but_lower_cased) {
    scratch_area area("nofolder");
    const run_result r = run_kelvane({"d03045a.mom", "C:\\No\\Such\\Folder\\"}, {area.root()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Kelvane32 Error: QLM cannot open input file c:\\no\\such\\folder\\d03045a.mom" + exiting_line);
    EXPECT_TRUE(list_dir(area.root()).empty());
}

// Another day for the same file name: another site (so other output file
// names) and other records.
struct other_day {
    fixture::site_desc site = five_beam_site();
    fixture::header_file header;
    fixture::data_file data;
    other_day() {
        site.site_name = "osprey flats";
        header.add_block(block_of(site));
        data.add_record(bare_record(4, day45(7, 30, 0)));
    }
};

// The files of one run's input folder, each by its path under the scratch
// area, and what it holds.
struct input_file {
    std::string path;
    std::vector<std::uint8_t> bytes;
};

void write_inputs(const scratch_area& area, const std::vector<input_file>& files) {
    for (const input_file& f : files) ASSERT_TRUE(fixture::write_file(area.path(f.path), f.bytes)) << f.path;
}

struct run_outcome {
    run_result run;
    std::map<std::string, std::string> files;  // the .raw and .rat files written
};

run_outcome convert_in(const std::string& label, const std::vector<input_file>& files,
                       const std::vector<std::string>& args) {
    scratch_area area(label);
    write_inputs(area, files);
    run_outcome outcome{run_kelvane(args, {area.root()}), output_files_under(area.root())};
    return outcome;
}

std::vector<input_file> joined(std::vector<input_file> a, const std::vector<input_file>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// On a file system that tells letter case apart, a folder or file may have a
// twin whose name differs only in case. The one under the name as typed is
// read, as if its twin were not there; a name typed in neither spelling
// finds the lower-cased twin as it always has. Each run is compared whole
// (status, console text, every output file) with a run on a copy without the
// twin, and must differ from a run on a copy with only the twin.
TEST(startup, of_twin_names_differing_only_in_letter_case_the_one_typed_is_read) {
    if (converter().windows) GTEST_SKIP() << "Windows file systems hold no such twins";
    const small_day day;
    const other_day other;
    struct twin_case {
        std::string label;
        std::vector<std::string> args;
        std::vector<input_file> read;    // what the run must read
        std::vector<input_file> twin;    // the twins beside it
        std::vector<input_file> shared;  // files without a twin
    };
    const std::vector<twin_case> cases = {
        {"folder typed in capitals",
         {"d03045a.mom", "North", "/v"},
         {{"North/d03045a.mom", other.data.bytes}, {"North/h03045a.mom", other.header.bytes}},
         {{"north/d03045a.mom", day.data.bytes}, {"north/h03045a.mom", day.header.bytes}},
         {}},
        {"folder typed in lower case",
         {"d03045a.mom", "north\\", "/v"},
         {{"north/d03045a.mom", other.data.bytes}, {"north/h03045a.mom", other.header.bytes}},
         {{"North/d03045a.mom", day.data.bytes}, {"North/h03045a.mom", day.header.bytes}},
         {}},
        {"folder typed in neither spelling",
         {"d03045a.mom", "NORTH", "/v"},
         {{"north/d03045a.mom", other.data.bytes}, {"north/h03045a.mom", other.header.bytes}},
         {{"North/d03045a.mom", day.data.bytes}, {"North/h03045a.mom", day.header.bytes}},
         {}},
        {"nested folders",
         {"d03045a.mom", "Data\\North", "/v"},
         {{"Data/North/d03045a.mom", other.data.bytes}, {"Data/North/h03045a.mom", other.header.bytes}},
         {{"data/north/d03045a.mom", day.data.bytes}, {"data/north/h03045a.mom", day.header.bytes},
          {"Data/north/d03045a.mom", day.data.bytes}, {"Data/north/h03045a.mom", day.header.bytes}},
         {}},
        {"data file typed in capitals",
         {"D03045A.MOM", "input", "/v"},
         {{"input/D03045A.MOM", other.data.bytes}},
         {{"input/d03045a.mom", day.data.bytes}},
         {{"input/h03045a.mom", day.header.bytes}}},
        {"data file typed in mixed case",
         {"d03045A.Mom", "input", "/v"},
         {{"input/d03045A.Mom", other.data.bytes}},
         {{"input/d03045a.mom", day.data.bytes}, {"input/D03045A.MOM", day.data.bytes}},
         {{"input/h03045a.mom", day.header.bytes}}},
        {"header file beside a data file typed in capitals",
         {"D03045A.MOM", "input", "/v"},
         {{"input/H03045A.MOM", other.header.bytes}},
         {{"input/h03045a.mom", day.header.bytes}},
         {{"input/D03045A.MOM", day.data.bytes}}},
        {"header file beside a data file typed in lower case",
         {"d03045A.MOM", "input", "/v"},
         {{"input/h03045A.MOM", other.header.bytes}},
         {{"input/h03045a.mom", day.header.bytes}, {"input/H03045A.MOM", day.header.bytes}},
         {{"input/d03045A.MOM", day.data.bytes}}},
    };
    for (const twin_case& c : cases) {
        SCOPED_TRACE(c.label);
        const run_outcome with_twin = convert_in("twins", joined(joined(c.read, c.twin), c.shared), c.args);
        const run_outcome without_twin = convert_in("twinless", joined(c.read, c.shared), c.args);
        const run_outcome twin_only = convert_in("twinonly", joined(c.twin, c.shared), c.args);
        EXPECT_EQ(with_twin.run.status, 0);
        EXPECT_EQ(with_twin.run.status, without_twin.run.status);
        EXPECT_EQ(with_twin.run.out, without_twin.run.out);
        EXPECT_EQ(with_twin.run.err, without_twin.run.err);
        EXPECT_EQ(with_twin.files, without_twin.files);
        EXPECT_FALSE(with_twin.files.empty());
        // The twins hold another day: a run that read them would not pass.
        EXPECT_NE(with_twin.files, twin_only.files);
    }
}

// With twins about, a file missing under every spelling is reported as
// before: the joined path lower-cased.
TEST(startup, a_file_missing_beside_twin_folders_is_reported_with_the_lower_cased_path) {
    if (converter().windows) GTEST_SKIP() << "Windows file systems hold no such twins";
    struct missing_case {
        std::string missing;
        std::string inpath;
        std::string shown;
    };
    const std::vector<missing_case> cases = {
        {"North/D03045A.MOM", "North\\", "north\\d03045a.mom"},
        {"North/H03045A.MOM", "North", "north\\d03045a.mom"},
        // Typed in neither spelling, the folder is north, as always.
        {"north/d03045a.mom", "NORTH", "north\\d03045a.mom"},
    };
    for (const missing_case& c : cases) {
        SCOPED_TRACE(c.missing + " " + c.inpath);
        scratch_area area("twinmissing");
        // The folder read loses one file; its twin's day is there to be
        // found by mistake.
        small_day().write(area.path("north"));
        small_day().write(area.path("North"), "D03045A.MOM");
        std::filesystem::remove(area.path(c.missing));
        const run_result r = run_kelvane({"D03045A.MOM", c.inpath}, {area.root()});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "Kelvane32 Error: QLM cannot open input file " + c.shown + exiting_line);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(list_dir(area.root()), (std::vector<std::string>{"North", "north"}));
    }
}

// The first record's block has version 99: the open still succeeds, the
// report is given once, and the block that never arrived holds no radar
// record, so radar 0 cannot be selected.
TEST(startup, a_first_header_block_with_a_bad_version_is_reported_and_radar_0_cannot_be_selected) {
    scratch_area area("badversion");
    small_day day;
    day.header = fixture::header_file();
    day.header.add_block(block_of(day.site, 99));
    day.write(area.path("input"));
    const run_result r = run_kelvane({"d03045a.mom", "input"}, {area.root()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "\aKelvane32 Error: QLM cannot set radar index 0\n" + exiting_line);
    EXPECT_EQ(r.err, "Header Read Error, pressing on...\n  0 -10  -1\n");
    EXPECT_EQ(list_dir(area.root()), std::vector<std::string>{"input"});
}

// The same report when the header file ends inside the first block (code
// -4), with the operator's key taken from a file. The 84 block bytes that
// did arrive hold the site name and, after the corrections, one radar
// record, but its beam count lies beyond them and stays 0: radar 0 can be
// selected and every record's beam lacks a description.
TEST(startup, a_first_header_block_that_is_cut_short_is_reported_with_code_minus_4) {
    scratch_area area("shortblock");
    small_day day;
    day.header.bytes.resize(100);
    day.write(area.path("input"));
    write_text(area.path("key.txt"), "y\n");
    run_options options{area.root()};
    options.stdin_path = area.path("key.txt");
    const run_result r = run_kelvane({"d03045a.mom", "input", "/v"}, options);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "Header Read Error, pressing on...\n  0 -4  -1\n");
    EXPECT_EQ(r.out, "\a"
                     "Kelvane32 Error: QLM cannot get information for beam 0. Skipping beam and pressing on...\n"
                     "Kelvane32 Error: QLM cannot get information for beam 4. Skipping beam and pressing on...\n" +
                         exiting_line);
    EXPECT_EQ(list_dir(area.root()), (std::vector<std::string>{"input", "key.txt"}));
}

TEST(startup, a_file_without_records_of_radar_0_writes_nothing_and_ends_normally) {
    scratch_area area("radar1");
    small_day day;
    day.data = fixture::data_file();
    for (int k = 0; k < 3; ++k) {
        fixture::record_desc record = bare_record(0, day45(1, k));
        record.radar = 1;
        day.data.add_record(record);
    }
    day.write(area.path("input"));
    const run_result r = run_kelvane({"d03045a.mom", "input"}, {area.root()});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, assigning_notice + exiting_line);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(list_dir(area.root()), std::vector<std::string>{"input"});
}

// An empty data file opens, and the search for the start time ends on a
// record that is not there: its body read still succeeds, but no header
// block was ever read, so the configuration holds no radar record and the
// run stops at the radar selection.
TEST(startup, an_empty_data_file_stops_at_the_radar_selection_and_writes_nothing) {
    scratch_area area("empty");
    small_day day;
    day.data = fixture::data_file();
    day.write(area.path("input"));
    const run_result r = run_kelvane({"d03045a.mom", "input"}, {area.root()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Kelvane32 Error: QLM cannot set radar index 0\n" + exiting_line);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(list_dir(area.root()), std::vector<std::string>{"input"});
}

// ---------------------------------------------------------------------------
// The run loop's decisions

// Only a time equal to the record just before is a repeat, whatever the beam
// and kind; a record whose beam has no description sits between two records
// without breaking that rule.
TEST(run_loop, only_a_time_equal_to_the_previous_records_is_dropped) {
    scratch_area area("repeats");
    fixture::site_desc site = five_beam_site();
    fixture::mode_desc rass = low_wind_mode();
    rass.pulse_period_ns = 10000;
    rass.mode_parameter = 700;
    rass.pts = 2048;
    site.modes.push_back(rass);
    site.beams.push_back({4, 1});  // beam 5: vertical RASS
    site.beam_count = 6;
    fixture::header_file header;
    header.add_block(block_of(site));
    fixture::data_file data;
    const std::int32_t t0 = day45(3, 0, 0);
    data.add_record(bare_record(0, t0));        // written
    data.add_record(bare_record(1, t0));        // repeat of the north record: dropped
    data.add_record(bare_record(2, t0 + 30));   // written
    data.add_record(bare_record(3, t0));        // earlier than the one before, not equal: written
    data.add_record(bare_record(4, t0));        // repeat: dropped
    data.add_record(bare_record(5, t0 + 60));   // RASS, written
    data.add_record(bare_record(0, t0 + 60));   // wind repeat of a RASS record: dropped
    data.add_record(bare_record(9, t0 + 90));   // no description: skipped, no time taken
    data.add_record(bare_record(1, t0 + 60));   // still a repeat of the RASS record: dropped
    data.add_record(bare_record(5, t0 + 60));   // RASS repeat: dropped
    data.add_record(bare_record(4, t0 + 120));  // written
    write_day(area.path("input"), "d03045a.mom", header, data);

    const run_result r = run_kelvane({"d03045a.mom", "input"}, {area.root()});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, echo_line("WIND", 66, 0, 400, 3, 45, 3, 0, 0) + echo_line("WIND", 66, 180, 400, 3, 45, 3, 0, 30) +
                         echo_line("WIND", 66, 270, 400, 3, 45, 3, 0, 0) +
                         echo_line("RASS", 90, 0, 700, 3, 45, 3, 1, 0) +
                         "Kelvane32 Error: QLM cannot get information for beam 9. Skipping beam and pressing on...\n" +
                         echo_line("WIND", 90, 0, 400, 3, 45, 3, 2, 0) + assigning_notice + exiting_line);

    // North [0,0], south [30,30], west [0,0] and vertical [120,120]: north
    // and west touch, the others stand alone. After the sorts the table is
    // north, south, west, vertical: group {north, west}, then south, then
    // vertical.
    const auto& mode = site.modes[0];
    EXPECT_EQ(fixture::read_file(area.path("kes03045.raw")),
              to_disk(kestrel_header_line() + wind_first_line(0, 66, 0, 3, 45, 3, 0, 0) + mode_line_for(mode, 6650) +
                      wind_first_line(2, 66, 180, 3, 45, 3, 0, 30) + mode_line_for(mode, 6650) +
                      wind_first_line(1, 66, 270, 3, 45, 3, 0, 0) + mode_line_for(mode, 6650) +
                      wind_first_line(3, 90, 0, 3, 45, 3, 2, 0) + mode_line_for(mode, 9000)));
    EXPECT_EQ(fixture::read_file(area.path("kes03045.rat")),
              to_disk(kestrel_header_line() + rass_first_line(5, 90, 0, 3, 45, 3, 1, 0) + mode_line_for(rass, 9000) +
                      rass_first_line(6, 90, 0, 3, 45, 3, 1, 0) + mode_line_for(rass, 9000)));
}

TEST(run_loop, records_out_of_time_order_are_all_written_in_file_order) {
    scratch_area area("order");
    const fixture::site_desc site = five_beam_site();
    fixture::header_file header;
    header.add_block(block_of(site));
    fixture::data_file data;
    const int minutes[] = {50, 10, 30, 20, 40, 0};
    for (int m : minutes) data.add_record(bare_record(2, day45(7, m)));
    write_day(area.path("input"), "d03045a.mom", header, data);

    const run_result r = run_kelvane({"d03045a.mom", "input", "/v"}, {area.root()});
    EXPECT_EQ(r.status, 0);
    std::string expected = kestrel_header_line();
    for (int m : minutes) expected += wind_first_line(0, 66, 180, 3, 45, 7, m, 0) + mode_line_for(site.modes[0], 6650);
    EXPECT_EQ(fixture::read_file(area.path("kes03045.raw")), to_disk(expected));
}

// 2047 points is still a wind mode; 2048 is the first RASS value.
TEST(run_loop, pts_2047_is_a_wind_record_and_2048_a_rass_record) {
    scratch_area area("pts");
    fixture::site_desc site = five_beam_site();
    site.modes[0].pts = 2047;
    fixture::mode_desc rass = low_wind_mode();
    rass.pulse_period_ns = 10000;
    rass.mode_parameter = 700;
    rass.pts = 2048;
    rass.coherent_integrations = 20;
    rass.mode_count = 10;
    site.modes.push_back(rass);
    site.beams = {{4, 0}, {4, 1}};
    site.beam_count = 2;
    fixture::header_file header;
    header.add_block(block_of(site));
    fixture::data_file data;
    data.add_record(bare_record(0, day45(9, 0)));
    data.add_record(bare_record(1, day45(9, 1)));
    write_day(area.path("input"), "d03045a.mom", header, data);

    const run_result r = run_kelvane({"d03045a.mom", "input"}, {area.root()});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, echo_line("WIND", 90, 0, 400, 3, 45, 9, 0, 0) + echo_line("RASS", 90, 0, 700, 3, 45, 9, 1, 0) +
                         assigning_notice + exiting_line);
    EXPECT_EQ(fixture::read_file(area.path("kes03045.raw")),
              to_disk(kestrel_header_line() + wind_first_line(0, 90, 0, 3, 45, 9, 0, 0) +
                      mode_line_for(site.modes[0], 9000)));
    // A RASS record without heights is four lines: two blocks of first line
    // and mode line.
    EXPECT_EQ(fixture::read_file(area.path("kes03045.rat")),
              to_disk(kestrel_header_line() + rass_first_line(1, 90, 0, 3, 45, 9, 1, 0) + mode_line_for(rass, 9000) +
                      rass_first_line(2, 90, 0, 3, 45, 9, 1, 0) + mode_line_for(rass, 9000)));
}

// Stored 9000 is 90.00 degrees, 150 is 1.50, -50 is below the horizon, and 90
// is 90 whole degrees: the printed elevation is the stored value / 100 in
// every case, so 90 prints 0 and is not vertical, while the heights follow
// the angle the stored value stands for.
TEST(run_loop, printed_elevation_is_the_stored_value_divided_by_100_truncated) {
    scratch_area area("elevation");
    fixture::site_desc site = five_beam_site();
    site.directions = {{"a", 10, 9000}, {"b", 20, 150}, {"c", 30, -50}, {"d", 40, 90}};
    site.beams = {{0, 0}, {1, 0}, {2, 0}, {3, 0}};
    site.beam_count = 4;
    fixture::header_file header;
    header.add_block(block_of(site));
    fixture::data_file data;
    for (int cycle = 0; cycle < 2; ++cycle)
        for (std::int16_t beam = 0; beam < 4; ++beam) data.add_record(bare_record(beam, day45(5, cycle * 4 + beam)));
    write_day(area.path("input"), "d03045a.mom", header, data);

    const run_result r = run_kelvane({"d03045a.mom", "input"}, {area.root()});
    EXPECT_EQ(r.status, 0);
    const int printed[] = {90, 1, 0, 0};
    const std::int16_t stored[] = {9000, 150, -50, 90};
    const int azimuths[] = {10, 20, 30, 40};
    // One group: the obliques by azimuth (20, 30, 40), the vertical beam last.
    const int indices[] = {3, 0, 1, 2};
    std::string echo;
    std::string expected = kestrel_header_line();
    for (int cycle = 0; cycle < 2; ++cycle) {
        for (int beam = 0; beam < 4; ++beam) {
            const int minute = cycle * 4 + beam;
            echo += echo_line("WIND", printed[beam], azimuths[beam], 400, 3, 45, 5, minute, 0);
            expected += wind_first_line(indices[beam], printed[beam], azimuths[beam], 3, 45, 5, minute, 0) +
                        mode_line_for(site.modes[0], stored[beam]);
        }
    }
    EXPECT_EQ(r.out, echo + assigning_notice + exiting_line);
    EXPECT_EQ(fixture::read_file(area.path("kes03045.raw")), to_disk(expected));
    // The documented heights of these angles, so the expectation above is
    // not only the formula checked against itself.
    EXPECT_EQ(first_height_m(site.modes[0], 9000), 112);
    EXPECT_EQ(first_height_m(site.modes[0], -50), 113);
    EXPECT_EQ(height_spacing_m(site.modes[0], -50), 60);
}

TEST(run_loop, a_beam_without_description_is_reported_and_the_walk_goes_on) {
    scratch_area area("nobeam");
    const fixture::site_desc site = five_beam_site();
    fixture::header_file header;
    header.add_block(block_of(site));
    fixture::data_file data;
    data.add_record(bare_record(1, day45(2, 0)));
    data.add_record(bare_record(5, day45(2, 1)));   // beam_count is 5
    data.add_record(bare_record(-1, day45(2, 2)));
    data.add_record(bare_record(1, day45(2, 3)));
    write_day(area.path("input"), "d03045a.mom", header, data);

    const run_result r = run_kelvane({"d03045a.mom", "input"}, {area.root()});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, echo_line("WIND", 66, 90, 400, 3, 45, 2, 0, 0) +
                         "Kelvane32 Error: QLM cannot get information for beam 5. Skipping beam and pressing on...\n" +
                         "Kelvane32 Error: QLM cannot get information for beam -1. Skipping beam and pressing on...\n" +
                         echo_line("WIND", 66, 90, 400, 3, 45, 2, 3, 0) + assigning_notice + exiting_line);
    EXPECT_EQ(fixture::read_file(area.path("kes03045.raw")),
              to_disk(kestrel_header_line() + wind_first_line(0, 66, 90, 3, 45, 2, 0, 0) +
                      mode_line_for(site.modes[0], 6650) + wind_first_line(0, 66, 90, 3, 45, 2, 3, 0) +
                      mode_line_for(site.modes[0], 6650)));
}

// ---------------------------------------------------------------------------
// The allocation log

TEST(memtrack, a_moments_file_logs_exactly_the_one_hdr_block_and_empties_an_old_log) {
    scratch_area area("memtrack");
    const small_day day;
    day.write(area.path("input"));
    write_text(area.path("mem.log"), "left over from an earlier run\n");
    run_options options{area.root()};
    options.env = {{"MEMTRACK", area.path("mem.log")}};
    const run_result r = run_kelvane({"d03045a.mom", "input", "/v"}, options);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    const std::string log = fixture::read_file(area.path("mem.log"));
    EXPECT_TRUE(allocation_log_is(log, {{"011080", "disk: hdr"}})) << log;
    EXPECT_EQ(fixture::read_file(area.path("kes03045.raw")), day.wind_file());
}

TEST(memtrack, a_log_in_a_missing_folder_is_reported_and_the_run_goes_on) {
    scratch_area area("memtrack-missing");
    const small_day day;
    day.write(area.path("input"));
    const std::string log_path = area.path("no-such-folder/mem.log");
    run_options options{area.root()};
    options.env = {{"MEMTRACK", log_path}};
    const run_result r = run_kelvane({"d03045a.mom", "input", "/v"}, options);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "\a\nCannot open " + log_path + "\n\a");
    EXPECT_EQ(r.out, exiting_line);
    EXPECT_EQ(fixture::read_file(area.path("kes03045.raw")), day.wind_file());
}

}  // namespace

// The beam indices written into the wind records after the walk: the order
// within a mode, the order of modes, groups of overlapping time spans, large
// catalogues, and records spread over several files.
#include <gtest/gtest.h>

#include "e2e_support.h"

namespace {

using namespace e2e;

// One planned wind record without heights and the index it must end with.
struct planned {
    std::int16_t beam;
    std::int32_t time;
    int index;
    std::int32_t header_offset = 0;
};

struct direction_of_beam {
    int azimuth;
    std::int16_t stored_elevation;
    const fixture::mode_desc* mode;
};

std::string hh_mm_ss_line(int index, const direction_of_beam& d, std::int32_t time) {
    const int day_start = day45(0);
    const int seconds = time - day_start;
    const int day = 45 + seconds / 86400;
    const int in_day = seconds % 86400;
    return wind_first_line(index, d.stored_elevation / 100, d.azimuth, 3, day, in_day / 3600, in_day / 60 % 60,
                           in_day % 60) +
           mode_line_for(*d.mode, d.stored_elevation);
}

// Writes the records, runs the converter quietly and returns the wind file
// of day 45, after checking the run ended normally.
std::string run_day(const scratch_area& area, const fixture::header_file& header, const std::vector<planned>& records) {
    fixture::data_file data;
    for (const planned& p : records) data.add_record(bare_record(p.beam, p.time, p.header_offset));
    write_day(area.path("input"), "d03045a.mom", header, data);
    const run_result r = run_kelvane({"d03045a.mom", "input", "/v"}, {area.root()});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, exiting_line);
    EXPECT_EQ(r.err, "");
    return fixture::read_file(area.path("kes03045.raw"));
}

std::string expected_file(const std::vector<planned>& records, const std::vector<direction_of_beam>& beams) {
    std::string text = kestrel_header_line();
    for (const planned& p : records) text += hh_mm_ss_line(p.index, beams[static_cast<std::size_t>(p.beam)], p.time);
    return to_disk(text);
}

std::vector<direction_of_beam> beams_of(const fixture::site_desc& site) {
    std::vector<direction_of_beam> beams;
    for (const auto& b : site.beams) {
        const auto& d = site.directions[static_cast<std::size_t>(b.direction)];
        beams.push_back({d.azimuth, d.elevation, &site.modes[static_cast<std::size_t>(b.mode)]});
    }
    return beams;
}

// Met in the order vertical, west, north, south, east, twice over: the
// obliques get 0 to 3 by azimuth and the vertical beam 4. A sixth direction
// at azimuth 0 and 66.00 degrees prints elevation 66 like north at 66.50, so
// it is the same configuration and shares north's index.
TEST(beam_index, the_five_beams_of_one_mode_are_numbered_by_azimuth_with_the_vertical_last) {
    scratch_area area("five");
    fixture::site_desc site = five_beam_site();
    site.directions.push_back({"north 66", 0, 6600});
    site.beams.push_back({5, 0});
    site.beam_count = 6;
    fixture::header_file header;
    header.add_block(block_of(site));
    const int index_of_beam[] = {0, 1, 2, 3, 4, 0};
    std::vector<planned> records;
    const std::int16_t order[] = {4, 3, 0, 2, 1, 5};
    for (int cycle = 0; cycle < 2; ++cycle)
        for (int k = 0; k < 6; ++k)
            records.push_back({order[k], day45(1) + 30 * (cycle * 6 + k), index_of_beam[order[k]]});
    EXPECT_EQ(run_day(area, header, records), expected_file(records, beams_of(site)));
}

// The mode met first has the larger mode parameter (and the smaller pulse
// period); the mode with the smaller mode parameter is still numbered first.
TEST(beam_index, modes_are_numbered_in_ascending_order_of_their_mode_parameter) {
    scratch_area area("modes");
    fixture::site_desc site = five_beam_site();
    fixture::mode_desc first_met = low_wind_mode();
    first_met.mode_parameter = 700;
    first_met.pulse_period_ns = 40000;
    fixture::mode_desc second_met = low_wind_mode();
    second_met.mode_parameter = 400;
    second_met.pulse_period_ns = 60000;
    site.modes = {first_met, second_met};
    site.beams = {{0, 0}, {4, 0}, {0, 1}, {4, 1}};
    site.beam_count = 4;
    fixture::header_file header;
    header.add_block(block_of(site));
    const int index_of_beam[] = {2, 3, 0, 1};
    std::vector<planned> records;
    for (int cycle = 0; cycle < 2; ++cycle)
        for (std::int16_t beam = 0; beam < 4; ++beam)
            records.push_back({beam, day45(2) + 30 * (cycle * 4 + beam), index_of_beam[beam]});
    EXPECT_EQ(run_day(area, header, records), expected_file(records, beams_of(site)));
}

// North and vertical in the morning, east and south in the afternoon: two
// groups of one mode, numbered one after the other. One group would have
// given north 0, east 1, south 2, vertical 3.
TEST(beam_index, spans_that_do_not_overlap_form_separate_groups) {
    scratch_area area("spans");
    const fixture::site_desc site = five_beam_site();
    fixture::header_file header;
    header.add_block(block_of(site));
    std::vector<planned> records;
    for (int k = 0; k < 4; ++k) {
        records.push_back({0, day45(8) + 60 * k, 0});
        records.push_back({4, day45(8) + 60 * k + 30, 1});
    }
    for (int k = 0; k < 4; ++k) {
        records.push_back({1, day45(14) + 60 * k, 2});
        records.push_back({2, day45(14) + 60 * k + 30, 3});
    }
    EXPECT_EQ(run_day(area, header, records), expected_file(records, beams_of(site)));
}

// A (east) overlaps B (west), B overlaps M (north), A does not overlap M:
// membership is tested against the group's first member only, so M is a
// group of its own after A's. Had the groups been chained, north would be 0.
TEST(beam_index, overlap_is_tested_against_the_first_member_only) {
    scratch_area area("chain");
    const fixture::site_desc site = five_beam_site();
    fixture::header_file header;
    header.add_block(block_of(site));
    const std::int32_t t = day45(9);
    const std::vector<planned> records = {
        {1, t, 0}, {3, t + 60, 1}, {1, t + 120, 0}, {0, t + 180, 2}, {3, t + 240, 1}, {0, t + 300, 2},
    };
    EXPECT_EQ(run_day(area, header, records), expected_file(records, beams_of(site)));
}

// East's span ends at the very tick where north's begins; a RASS record in
// between keeps the second record of that tick from being a repeat. Touching
// spans overlap, so north (azimuth 0) comes before east in one group.
TEST(beam_index, spans_that_only_touch_overlap) {
    scratch_area area("touch");
    fixture::site_desc site = five_beam_site();
    fixture::mode_desc rass = low_wind_mode();
    rass.pts = 2048;
    site.modes.push_back(rass);
    site.beams.push_back({4, 1});
    site.beam_count = 6;
    fixture::header_file header;
    header.add_block(block_of(site));
    const std::int32_t t = day45(11);
    fixture::data_file data;
    data.add_record(bare_record(1, t));
    data.add_record(bare_record(1, t + 100));
    data.add_record(bare_record(5, t + 50));
    data.add_record(bare_record(0, t + 100));
    data.add_record(bare_record(0, t + 200));
    write_day(area.path("input"), "d03045a.mom", header, data);
    const run_result r = run_kelvane({"d03045a.mom", "input", "/v"}, {area.root()});
    EXPECT_EQ(r.status, 0);
    const auto beams = beams_of(site);
    const std::vector<planned> wind = {{1, t, 1}, {1, t + 100, 1}, {0, t + 100, 0}, {0, t + 200, 0}};
    EXPECT_EQ(fixture::read_file(area.path("kes03045.raw")), expected_file(wind, beams));
}

// A configuration's span ends at its latest record in file order, not at its
// latest time: east is seen at 0, 300 and then 50 s, so its span ends at 50
// and north at 200 s is not in it (a span up to 300 would have put north
// first in one group).
TEST(beam_index, a_span_ends_at_the_last_record_met_even_when_it_is_earlier) {
    scratch_area area("lastseen");
    const fixture::site_desc site = five_beam_site();
    fixture::header_file header;
    header.add_block(block_of(site));
    const std::int32_t t = day45(15);
    const std::vector<planned> records = {{1, t, 0}, {1, t + 300, 0}, {1, t + 50, 0}, {0, t + 200, 1}};
    EXPECT_EQ(run_day(area, header, records), expected_file(records, beams_of(site)));
}

// East seen at 300 s and then at 50 s has a span that runs backwards and
// overlaps nothing, not even itself; it still heads its own group and gets
// index 0, and north gets 1.
TEST(beam_index, a_configuration_whose_records_go_back_in_time_still_gets_its_own_index) {
    scratch_area area("backwards");
    const fixture::site_desc site = five_beam_site();
    fixture::header_file header;
    header.add_block(block_of(site));
    const std::int32_t t = day45(16);
    const std::vector<planned> records = {{1, t + 300, 0}, {1, t + 50, 0}, {0, t + 100, 1}};
    EXPECT_EQ(run_day(area, header, records), expected_file(records, beams_of(site)));
}

// Thirteen configurations: ten directions of one mode and three of another.
// Index 12 fills the first two of the three leading characters.
TEST(beam_index, index_12_replaces_the_first_two_blanks) {
    scratch_area area("twelve");
    fixture::site_desc site = five_beam_site();
    fixture::mode_desc second = low_wind_mode();
    second.mode_parameter = 900;
    site.modes.push_back(second);
    site.directions.clear();
    site.beams.clear();
    for (int d = 0; d < 10; ++d) {
        // Azimuths out of beam order, so the numbering has to sort them.
        site.directions.push_back({"d", static_cast<std::int16_t>((d * 70) % 360), 6650});
        site.beams.push_back({static_cast<std::int16_t>(d), 0});
    }
    for (int d = 0; d < 3; ++d) site.beams.push_back({static_cast<std::int16_t>(d), 1});
    site.beam_count = 13;
    fixture::header_file header;
    header.add_block(block_of(site));
    // Azimuths 0, 70, 140, 210, 280, 350, 60, 130, 200, 270 in ascending order.
    const int rank_of_direction[] = {0, 2, 4, 6, 8, 9, 1, 3, 5, 7};
    std::vector<planned> records;
    for (int cycle = 0; cycle < 2; ++cycle) {
        for (std::int16_t beam = 0; beam < 13; ++beam) {
            const int index = beam < 10 ? rank_of_direction[beam] : beam;
            records.push_back({beam, day45(3) + 30 * (cycle * 13 + beam), index});
        }
    }
    // The second mode's directions 0, 1, 2 have azimuths 0, 70, 140: 10, 11, 12.
    const std::string file = run_day(area, header, records);
    EXPECT_EQ(file, expected_file(records, beams_of(site)));
    EXPECT_NE(file.find("\r\n12 66 140  3  45  3  6  0\r\n"), std::string::npos);
    EXPECT_NE(file.find("\r\n9  66 350  3  45  3  2 30\r\n"), std::string::npos);
}

// Thirty configurations, ten in each of three header blocks with their own
// mode parameters: more than the 25 entries of the original table.
TEST(beam_index, a_catalogue_of_more_than_25_configurations_is_numbered_completely) {
    scratch_area area("thirty");
    fixture::header_file header;
    std::vector<fixture::site_desc> sites;
    std::vector<std::int32_t> offsets;
    for (int block = 0; block < 3; ++block) {
        fixture::site_desc site = five_beam_site();
        site.modes[0].mode_parameter = 300 - 100 * block;  // the last block is numbered first
        site.directions.clear();
        site.beams.clear();
        for (int d = 0; d < 10; ++d) {
            site.directions.push_back({"d", static_cast<std::int16_t>(350 - 35 * d), 6650});
            site.beams.push_back({static_cast<std::int16_t>(d), 0});
        }
        site.beam_count = 10;
        sites.push_back(site);
    }
    for (const auto& site : sites) offsets.push_back(header.add_block(block_of(site)));

    fixture::data_file data;
    std::string text = kestrel_header_line();
    int k = 0;
    for (int block = 0; block < 3; ++block) {
        const auto beams = beams_of(sites[static_cast<std::size_t>(block)]);
        for (int cycle = 0; cycle < 2; ++cycle) {
            for (std::int16_t beam = 0; beam < 10; ++beam) {
                const std::int32_t time = day45(4) + 30 * k++;
                data.add_record(bare_record(beam, time, offsets[static_cast<std::size_t>(block)]));
                // Azimuth falls with the beam number: beam 9 is the smallest.
                const int index = 10 * (2 - block) + (9 - beam);
                text += hh_mm_ss_line(index, beams[static_cast<std::size_t>(beam)], time);
            }
        }
    }
    write_day(area.path("input"), "d03045a.mom", header, data);
    const run_result r = run_kelvane({"d03045a.mom", "input", "/v"}, {area.root()});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(fixture::read_file(area.path("kes03045.raw")), to_disk(text));
}

// The three-character field takes indices up to 999. A thousand
// configurations (a hundred header blocks of ten directions, each record
// alone in its group) are all numbered; a thousand and first stops the run,
// and what the buffer still held is lost.
TEST(beam_index, a_thousand_configurations_fit_the_field_and_one_more_stops_the_run) {
    fixture::header_file header;
    const std::vector<fixture::site_desc> sites = ten_direction_sites(101);
    std::vector<std::int32_t> offsets;
    for (const fixture::site_desc& site : sites) offsets.push_back(header.add_block(block_of(site)));
    for (const int configurations : {1000, 1001}) {
        SCOPED_TRACE(configurations);
        scratch_area area("thousand");
        fixture::data_file data;
        std::string numbered = kestrel_header_line();
        std::vector<std::string> unnumbered;
        for (int c = 0; c < configurations; ++c) {
            const int block = c / 10;
            const auto beam = static_cast<std::int16_t>(c % 10);
            const std::int32_t time = day45(0) + 30 * c;
            data.add_record(bare_record(beam, time, offsets[static_cast<std::size_t>(block)]));
            const auto beams = beams_of(sites[static_cast<std::size_t>(block)]);
            numbered += hh_mm_ss_line(c, beams[static_cast<std::size_t>(beam)], time);
            unnumbered.push_back(hh_mm_ss_line(-1, beams[static_cast<std::size_t>(beam)], time));
        }
        write_day(area.path("input"), "d03045a.mom", header, data);
        const run_result r = run_kelvane({"d03045a.mom", "input", "/v"}, {area.root()});
        const std::string file = fixture::read_file(area.path("kes03045.raw"));
        if (configurations == 1000) {
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.out, exiting_line);
            EXPECT_EQ(file, to_disk(numbered));
            EXPECT_NE(file.find("\r\n99966  90  3  45  8 19 30\r\n"), std::string::npos);
        } else {
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, "Kelvane32 Error: Too many beam configurations (more than 999)\n" + exiting_line);
            // 55 + 58 x 988 >= 57344: the buffer went out before record 988;
            // the records after it were still buffered.
            std::string flushed = kestrel_header_line();
            for (int c = 0; c < 988; ++c) flushed += unnumbered[static_cast<std::size_t>(c)];
            EXPECT_EQ(file, to_disk(flushed));
        }
    }
}

// Configurations seen on both sides of midnight: each day's file gets the
// indices of its own records, and a configuration seen only on day 46 starts
// a group of its own.
TEST(beam_index, records_of_one_configuration_in_two_days_files_all_get_its_index) {
    scratch_area area("midnight");
    const fixture::site_desc site = five_beam_site();
    fixture::header_file header;
    header.add_block(block_of(site));
    const std::int32_t midnight = fixture::utc_seconds(2003, 2, 15);
    const std::vector<planned> day45_records = {{0, midnight - 60, 0}, {4, midnight - 30, 1}};
    const std::vector<planned> day46_records = {
        {0, midnight, 0}, {4, midnight + 30, 1}, {1, midnight + 60, 2}, {4, midnight + 90, 1}};
    fixture::data_file data;
    for (const auto& list : {day45_records, day46_records})
        for (const planned& p : list) data.add_record(bare_record(p.beam, p.time));
    write_day(area.path("input"), "d03045a.mom", header, data);
    const run_result r = run_kelvane({"d03045a.mom", "input", "/v"}, {area.root()});
    EXPECT_EQ(r.status, 0);
    const auto beams = beams_of(site);
    EXPECT_EQ(fixture::read_file(area.path("kes03045.raw")), expected_file(day45_records, beams));
    std::string day46_text = kestrel_header_line();
    for (const planned& p : day46_records) day46_text += hh_mm_ss_line(p.index, beams[static_cast<std::size_t>(p.beam)], p.time);
    EXPECT_EQ(fixture::read_file(area.path("kes03046.raw")), to_disk(day46_text));
}

// The sample day: eleven beams in turn every 30 s for a whole day, a low and
// a high wind mode (N, E, S, W, vertical each) and a RASS beam, with the
// high mode's mode parameter changed from 700 to 1000 at noon. Every wind
// record's index follows from its mode and direction alone: 0 to 4 for the
// low mode, 5 to 9 for the morning high mode, 10 to 14 for the afternoon's.
TEST(beam_index, every_record_of_the_sample_day_carries_the_index_of_its_mode_and_direction) {
    scratch_area area("sample");
    ASSERT_EQ(run_program(KELVANE_SAMPLE_TOOL, {"input"}, {area.root()}).status, 0);
    const run_result r = run_kelvane({"d03045a.mom", "input"}, {area.root()});
    ASSERT_EQ(r.status, 0);

    const int dwells = 86400 / 30;
    const int rass_dwells = (dwells - 1 - 10) / 11 + 1;  // beam 10 of every cycle
    const int wind_dwells = dwells - rass_dwells;

    std::size_t wind_echoes = 0;
    std::size_t rass_echoes = 0;
    for (std::size_t at = 0; (at = r.out.find(": ", at)) != std::string::npos; ++at) {
        if (at >= 4 && r.out.compare(at - 4, 4, "WIND") == 0) ++wind_echoes;
        if (at >= 4 && r.out.compare(at - 4, 4, "RASS") == 0) ++rass_echoes;
    }
    EXPECT_EQ(wind_echoes, static_cast<std::size_t>(wind_dwells));
    EXPECT_EQ(rass_echoes, static_cast<std::size_t>(rass_dwells));

    // Walk the wind file record by record: first line, mode line, heights.
    const std::string file = fixture::read_file(area.path("kes03045.raw"));
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < file.size();) {
        const std::size_t end = file.find("\r\n", start);
        ASSERT_NE(end, std::string::npos) << "line without CR LF at " << start;
        lines.push_back(file.substr(start, end - start));
        start = end + 2;
    }
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], file_header_line("kestrel ridge test site", 41, -104, 1580, frequency_915).substr(0, 54));
    int records = 0;
    int mismatches = 0;
    for (std::size_t i = 1; i + 1 < lines.size();) {
        int index = 0, elevation = 0, azimuth = 0;
        long period = 0, mode_parameter = 0, first = 0, spacing = 0;
        int nhts = 0;
        ASSERT_EQ(std::sscanf(lines[i].c_str(), "%d %d %d", &index, &elevation, &azimuth), 3) << lines[i];
        ASSERT_EQ(std::sscanf(lines[i + 1].c_str(), "%ld %ld %ld %ld %d", &period, &mode_parameter, &first, &spacing,
                              &nhts),
                  5)
            << lines[i + 1];
        const int mode_base = mode_parameter == 400 ? 0 : mode_parameter == 700 ? 5 : 10;
        const int position = elevation == 90 ? 4 : azimuth / 90;
        if (index != mode_base + position && ++mismatches <= 5) ADD_FAILURE() << lines[i] << " / " << lines[i + 1];
        ++records;
        i += 2 + static_cast<std::size_t>(nhts);
        ASSERT_LE(i, lines.size());
    }
    EXPECT_EQ(records, wind_dwells);
    EXPECT_EQ(mismatches, 0);

    // The same files without the messages.
    scratch_area quiet("sample-quiet");
    ASSERT_EQ(run_program(KELVANE_SAMPLE_TOOL, {"input"}, {quiet.root()}).status, 0);
    const run_result q = run_kelvane({"d03045a.mom", "input", "/v"}, {quiet.root()});
    EXPECT_EQ(q.status, 0);
    EXPECT_EQ(q.out, exiting_line);
    EXPECT_TRUE(fixture::read_file(quiet.path("kes03045.raw")) == file);
    EXPECT_TRUE(fixture::read_file(quiet.path("kes03045.rat")) == fixture::read_file(area.path("kes03045.rat")));
}

}  // namespace

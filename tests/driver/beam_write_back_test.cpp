// The pass after the walk: which configurations get which index, and that the
// index lands on the blanks of every wind record and nowhere else. Each test
// writes small wind-like files in a scratch directory, enters their records
// into a catalogue and their locations the way the wind writer does, runs the
// pass and compares the whole files with what they must hold.
#include "driver/beam_write_back.h"
#include "driver/wind_record_locations.h"
#include "walk/beam_catalogue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "fixture_builder.h"
#include "test_host.h"

namespace {

using kelvane::beam_catalogue;
using kelvane::beam_write_back_result;
using kelvane::wind_record_locations;

struct beam_config {
    std::int16_t azimuth = 0;
    std::int16_t elevation = 66;
    std::int32_t mode_parameter = 1;
    std::int32_t pulse_period_ns = 1000;
    bool operator==(const beam_config&) const = default;
};

beam_config oblique(std::int16_t azimuth, std::int32_t mode_parameter = 1, std::int32_t pulse_period_ns = 1000) {
    return {azimuth, 66, mode_parameter, pulse_period_ns};
}
beam_config vertical(std::int16_t azimuth, std::int32_t mode_parameter = 1, std::int32_t pulse_period_ns = 1000) {
    return {azimuth, 90, mode_parameter, pulse_period_ns};
}

// Record names are short relative names, so the tests run inside their own
// scratch directory and go back afterwards.
class scratch_cwd {
public:
    explicit scratch_cwd(const std::string& label)
        : previous_(std::filesystem::current_path()), dir_(fixture::make_scratch_dir(label)) {
        std::filesystem::current_path(dir_);
    }
    ~scratch_cwd() { std::filesystem::current_path(previous_); }
    scratch_cwd(const scratch_cwd&) = delete;
    scratch_cwd& operator=(const scratch_cwd&) = delete;

private:
    std::filesystem::path previous_;
    std::string dir_;
};

struct placed_record {
    std::string file;
    std::int32_t offset;
    beam_config config;
};

// Wind files as the writer leaves them: a header line, then per record a first
// line opening with three blanks and one further line, all with CR LF.
struct wind_run {
    beam_catalogue catalogue;
    wind_record_locations locations;
    std::map<std::string, std::string> files;
    std::vector<placed_record> records;
    int serial = 0;

    void add(const beam_config& config, std::uint64_t ticks, const std::string& file = "tes24123.raw") {
        std::string& text = files[file];
        if (text.empty()) text = "TES 2024 wind file header line\r\n";
        const auto offset = static_cast<std::int32_t>(text.size());
        char line[96];
        std::snprintf(line, sizeof line, "   %2d %3d 24 123 %2d %2d %2d\r\n  %d  %d\r\n", config.elevation,
                      config.azimuth, serial / 3600 % 24, serial / 60 % 60, serial % 60, config.mode_parameter,
                      config.pulse_period_ns);
        text += line;
        ++serial;

        const int entry = kelvane::find_or_add_beam_entry(catalogue, config.azimuth, config.elevation,
                                                          config.mode_parameter, config.pulse_period_ns, ticks);
        ASSERT_GE(entry, 0);
        kelvane::open_wind_record_slot(locations, entry);
        kelvane::record_wind_location(locations, entry, file, offset);
        records.push_back({file, offset, config});
    }

    void write_files() const {
        for (const auto& [name, text] : files) {
            ASSERT_TRUE(fixture::write_file(name, std::vector<std::uint8_t>(text.begin(), text.end())));
        }
    }

    // The files with each record's index put over the first of its blanks.
    std::map<std::string, std::string> expected(const std::vector<std::pair<beam_config, int>>& indices) const {
        std::map<std::string, std::string> result = files;
        for (const placed_record& record : records) {
            int index = -1;
            for (const auto& [config, value] : indices) {
                if (config == record.config) index = value;
            }
            EXPECT_GE(index, 0) << "no expected index for azimuth " << record.config.azimuth;
            const std::string digits = std::to_string(index);
            result[record.file].replace(static_cast<std::size_t>(record.offset), digits.size(), digits);
        }
        return result;
    }

    std::map<std::string, std::string> on_disk() const {
        std::map<std::string, std::string> result;
        for (const auto& entry : files) result[entry.first] = fixture::read_file(entry.first);
        return result;
    }

    // Runs the pass and checks both the files and that every entry was
    // grouped and received one of 0..n-1 exactly once.
    void check_pass(const std::vector<std::pair<beam_config, int>>& indices) {
        write_files();
        const beam_write_back_result result = kelvane::assign_beam_indices(catalogue, locations);
        EXPECT_EQ(result.result, beam_write_back_result::outcome::ok) << result.file_name;
        EXPECT_EQ(on_disk(), expected(indices));
        std::vector<int> seen(catalogue.entries.size(), 0);
        for (const auto& entry : catalogue.entries) {
            EXPECT_EQ(entry.grouped, 1);
            ASSERT_GE(entry.beam_index, 0);
            ASSERT_LT(static_cast<std::size_t>(entry.beam_index), seen.size());
            ++seen[static_cast<std::size_t>(entry.beam_index)];
        }
        for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], 1) << "index " << i;
    }
};

TEST(beam_write_back, empty_catalogue_changes_nothing) {
    scratch_cwd cwd("catalogue_empty");
    wind_run run;
    run.files["tes24123.raw"] = "TES header\r\n   66  90 24 123  0  0  0\r\n";
    run.write_files();
    beam_catalogue empty;
    EXPECT_EQ(kelvane::assign_beam_indices(empty, {}).result, beam_write_back_result::outcome::ok);
    EXPECT_EQ(run.on_disk(), run.files);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), std::filesystem::directory_iterator()), 1);
}

TEST(beam_write_back, one_configuration_gets_zero_in_every_record_and_file) {
    scratch_cwd cwd("catalogue_single");
    wind_run run;
    // Records of one configuration across two days' files and back again: the
    // file is reopened on every change of name.
    run.add(oblique(90), 10, "tes24123.raw");
    run.add(oblique(90), 20, "tes24123.raw");
    run.add(oblique(90), 30, "tes24124.raw");
    run.add(oblique(90), 40, "tes24123.raw");
    run.check_pass({{oblique(90), 0}});
}

TEST(beam_write_back, oblique_beams_by_azimuth_then_the_vertical_beam) {
    scratch_cwd cwd("catalogue_five");
    wind_run run;
    // A run cycling through its five beams, the vertical one first.
    const std::vector<beam_config> cycle = {vertical(0), oblique(270), oblique(0), oblique(180), oblique(90)};
    std::uint64_t ticks = 1000;
    for (int round = 0; round < 3; ++round) {
        for (const auto& config : cycle) run.add(config, ticks += 600);
    }
    run.check_pass({{oblique(0), 0}, {oblique(90), 1}, {oblique(180), 2}, {oblique(270), 3}, {vertical(0), 4}});
}

TEST(beam_write_back, vertical_beams_come_last_in_ascending_azimuth) {
    scratch_cwd cwd("catalogue_verticals");
    wind_run run;
    // In table order V0, O270, V180 the partition leaves V180 before V0, so
    // only the vertical sort puts V0 first.
    run.add(vertical(0), 10);
    run.add(oblique(270), 10);
    run.add(vertical(180), 10);
    run.check_pass({{oblique(270), 0}, {vertical(0), 1}, {vertical(180), 2}});
}

TEST(beam_write_back, smaller_mode_parameter_is_numbered_first_whatever_the_arrival_order) {
    scratch_cwd cwd("catalogue_two_modes");
    wind_run run;
    std::uint64_t ticks = 0;
    for (int round = 0; round < 2; ++round) {
        run.add(oblique(90, 7), ticks += 10);
        run.add(vertical(0, 7), ticks += 10);
        run.add(vertical(0, 3), ticks += 10);
        run.add(oblique(270, 3), ticks += 10);
        run.add(vertical(180, 3), ticks += 10);
    }
    run.check_pass({{oblique(270, 3), 0},
                    {vertical(0, 3), 1},
                    {vertical(180, 3), 2},
                    {oblique(90, 7), 3},
                    {vertical(0, 7), 4}});
}

TEST(beam_write_back, spans_decide_the_groups) {
    struct span_case {
        const char* name;
        std::vector<std::pair<beam_config, std::vector<std::uint64_t>>> entries;  // in arrival order
        std::vector<std::pair<beam_config, int>> indices;
    };
    const std::vector<span_case> cases = {
        // Apart in time: A's group holds only A, so A is numbered before B
        // although B's azimuth is smaller.
        {"separate spans",
         {{oblique(180), {0, 10}}, {oblique(0), {20, 30}}},
         {{oblique(180), 0}, {oblique(0), 1}}},
        // B begins at the tick at which A ends: one group, by azimuth.
        {"touching spans",
         {{oblique(90), {0, 10}}, {oblique(0), {10, 20}}},
         {{oblique(0), 0}, {oblique(90), 1}}},
        // A overlaps B, B overlaps M, A does not overlap M: M is tested
        // against A only and forms its own group after A's.
        {"chain",
         {{oblique(270), {0, 10}}, {oblique(180), {5, 20}}, {oblique(0), {15, 30}}},
         {{oblique(180), 0}, {oblique(270), 1}, {oblique(0), 2}}},
        // Overlap within one mode only: a mode with another pulse period is
        // its own group even when in use at the same time.
        {"same mode parameter, other pulse period",
         {{oblique(180, 1, 1000), {0, 10}}, {oblique(0, 1, 2000), {0, 10}}},
         {{oblique(180, 1, 1000), 0}, {oblique(0, 1, 2000), 1}}},
        // A span nested inside another overlaps it.
        {"nested span",
         {{oblique(90), {0, 100}}, {oblique(45), {40, 50}}},
         {{oblique(45), 0}, {oblique(90), 1}}},
    };
    for (const span_case& test : cases) {
        SCOPED_TRACE(test.name);
        scratch_cwd cwd("catalogue_spans");
        wind_run run;
        for (const auto& [config, ticks] : test.entries) {
            for (const std::uint64_t tick : ticks) run.add(config, tick);
        }
        run.check_pass(test.indices);
    }
}

TEST(beam_write_back, a_backward_span_still_heads_its_own_group) {
    scratch_cwd cwd("catalogue_backward");
    wind_run run;
    // K's records arrive out of time order: first_seen 20, last_seen 10. Taken
    // literally, the overlap test rejects K against itself; K must still get
    // an index of its own, and X (apart from K) the next one.
    run.add(oblique(90), 20);
    run.add(oblique(90), 10);
    run.add(oblique(0), 30);
    run.add(oblique(0), 40);
    run.check_pass({{oblique(90), 0}, {oblique(0), 1}});
    EXPECT_GT(run.catalogue.entries[0].first_seen, run.catalogue.entries[0].last_seen);
}

TEST(beam_write_back, a_two_digit_index_replaces_two_blanks) {
    scratch_cwd cwd("catalogue_twelve");
    wind_run run;
    for (std::int16_t beam = 0; beam < 13; ++beam) {
        run.add(oblique(static_cast<std::int16_t>(beam * 10)), static_cast<std::uint64_t>(100 + beam));
    }
    std::vector<std::pair<beam_config, int>> indices;
    for (int beam = 0; beam < 13; ++beam) indices.push_back({oblique(static_cast<std::int16_t>(beam * 10)), beam});
    run.check_pass(indices);
    const std::string text = fixture::read_file("tes24123.raw");
    const placed_record& last = run.records.back();
    EXPECT_EQ(text.substr(static_cast<std::size_t>(last.offset), 10), "12 66 120 ");
}

// The table sorts and the group order are exchange passes whose handling of
// equal keys decides the numbering; these cases are worked through by hand.
TEST(beam_write_back, table_sorts_leave_ties_where_the_exchange_pattern_puts_them) {
    scratch_cwd cwd("catalogue_table_ties");
    wind_run run;
    // Arrival P0 (mode 2, pulse 100), P1 (mode 1, pulse 200), P2 (mode 1, pulse 100).
    // Pulse pass: i=2: j=0 100>100 no; j=1 200>100 swap -> P0 P2 P1; i=1: no swap.
    // Mode pass: i=2: j=0 2>1 swap -> P1 P2 P0; j=1 1>2 no; i=1: 1>1 no.
    // So within mode 1 the pulse 200 entry comes first (a stable sort on
    // (mode, pulse) would put P2 first). Each pulse period is its own group.
    const beam_config p0 = oblique(0, 2, 100);
    const beam_config p1 = oblique(0, 1, 200);
    const beam_config p2 = oblique(0, 1, 100);
    run.add(p0, 10);
    run.add(p1, 10);
    run.add(p2, 10);
    // The numbering's table order, in arrival positions, is the order the
    // write-back takes: P1 P2 P0.
    const kelvane::beam_numbering numbering = kelvane::number_beam_configurations(run.catalogue.entries);
    EXPECT_EQ(numbering.order, (std::vector<int>{1, 2, 0}));
    run.check_pass({{p1, 0}, {p2, 1}, {p0, 2}});
    // The catalogue keeps its arrival order, and the locations theirs.
    ASSERT_EQ(run.catalogue.entries.size(), 3u);
    EXPECT_EQ(run.catalogue.entries[0].mode_parameter, 2);
    EXPECT_EQ(run.catalogue.entries[1].pulse_period_ns, 200);
    ASSERT_EQ(run.locations.entries.size(), 3u);
    EXPECT_EQ(run.locations.entries[0].offsets[0], run.records[0].offset);
    EXPECT_EQ(run.locations.entries[1].offsets[0], run.records[1].offset);
    EXPECT_EQ(run.catalogue.entries[1].beam_index, 0);
    EXPECT_EQ(run.catalogue.entries[0].beam_index, 2);
}

TEST(beam_write_back, group_order_leaves_equal_azimuths_where_the_passes_put_them) {
    const beam_config a = {90, 66, 1, 1000};
    const beam_config b = {90, 75, 1, 1000};
    const beam_config c = {0, 66, 1, 1000};
    const beam_config v = {0, 90, 1, 1000};
    {
        SCOPED_TRACE("oblique sort");
        scratch_cwd cwd("catalogue_group_ties");
        wind_run run;
        // Group A B C (table order kept: equal keys). No verticals. Oblique
        // sort: i=0: j=1 90>90 no; j=2 90>0 swap -> C B A; i=1: j=2 90>90 no.
        // Result C B A, where a stable sort would give C A B.
        run.add(a, 10);
        run.add(b, 10);
        run.add(c, 10);
        run.check_pass({{c, 0}, {b, 1}, {a, 2}});
    }
    {
        SCOPED_TRACE("partition");
        scratch_cwd cwd("catalogue_group_ties");
        wind_run run;
        // Group V A B. Partition: i=2: j=0 V vertical swap -> B A V; j=1 no;
        // i=1: j=0 no. Oblique sort: 90>90 never exchanges. Result B A V,
        // where a stable partition would give A B V.
        run.add(v, 10);
        run.add(a, 10);
        run.add(b, 10);
        run.check_pass({{b, 0}, {a, 1}, {v, 2}});
    }
}

TEST(beam_write_back, a_thousand_configurations_are_numbered_and_one_more_is_refused) {
    scratch_cwd cwd("catalogue_thousand");
    wind_run run;
    // Arriving in descending azimuth, all in use together: one group, numbered
    // by azimuth, with indices up to 999 in the three-character field.
    std::vector<std::pair<beam_config, int>> indices;
    for (int beam = kelvane::beam_catalogue_limit - 1; beam >= 0; --beam) {
        const beam_config config = oblique(static_cast<std::int16_t>(beam));
        run.add(config, 100);
        indices.push_back({config, beam});
    }
    ASSERT_EQ(run.catalogue.entries.size(), 1000u);
    EXPECT_EQ(kelvane::find_or_add_beam_entry(run.catalogue, 1000, 66, 1, 1000, 100), -1);
    EXPECT_EQ(run.catalogue.entries.size(), 1000u);
    // A known configuration still finds its entry when the table is full, and
    // its record gets the index too.
    run.add(oblique(999), 200);
    EXPECT_EQ(run.catalogue.entries[0].record_count, 2);
    EXPECT_EQ(run.catalogue.entries.size(), 1000u);

    run.check_pass(indices);
    const std::string text = fixture::read_file("tes24123.raw");
    EXPECT_EQ(text.substr(static_cast<std::size_t>(run.records.front().offset), 10), "99966 999 ");
    EXPECT_EQ(text.substr(static_cast<std::size_t>(run.records[970].offset), 7), "29 66  ");
}

// Ten configurations cycling through a day whose records go to three files
// and back (records out of day order): every record gets its entry's index,
// whatever order the writes take.
TEST(beam_write_back, interleaved_configurations_over_files_visited_twice_all_get_their_index) {
    scratch_cwd cwd("catalogue_interleaved");
    wind_run run;
    const char* files[] = {"tes24001.raw", "tes24002.raw", "tes24001.raw", "tes24003.raw"};
    std::uint64_t ticks = 0;
    for (const char* file : files) {
        for (int k = 0; k < 200; ++k) {
            const auto azimuth = static_cast<std::int16_t>(90 * (k % 4));
            const std::int32_t mode = 1 + k / 4 % 2;
            run.add(k % 5 == 4 ? vertical(0, mode) : oblique(azimuth, mode), ++ticks, file);
        }
    }
    std::vector<std::pair<beam_config, int>> indices;
    for (std::int32_t mode = 1; mode <= 2; ++mode) {
        const int base = 5 * (mode - 1);
        for (int a = 0; a < 4; ++a) indices.push_back({oblique(static_cast<std::int16_t>(90 * a), mode), base + a});
        indices.push_back({vertical(0, mode), base + 4});
    }
    run.check_pass(indices);
}

TEST(beam_write_back, missing_file_stops_the_write_back_with_open_failed) {
    scratch_cwd cwd("catalogue_missing");
    wind_run run;
    // X (mode 1) is written back first; Y's records lie in two files and the
    // second is gone.
    run.add(oblique(0, 1), 10, "tes24001.raw");
    run.add(oblique(0, 2), 10, "tes24002.raw");
    run.add(oblique(0, 2), 20, "tes24003.raw");
    run.write_files();
    std::filesystem::remove("tes24003.raw");

    const beam_write_back_result result = kelvane::assign_beam_indices(run.catalogue, run.locations);
    EXPECT_EQ(result.result, beam_write_back_result::outcome::open_failed);
    EXPECT_EQ(result.file_name, "tes24003.raw");
    auto expected = run.expected({{oblique(0, 1), 0}, {oblique(0, 2), 1}});
    EXPECT_EQ(fixture::read_file("tes24001.raw"), expected["tes24001.raw"]);
    EXPECT_EQ(fixture::read_file("tes24002.raw"), expected["tes24002.raw"]);
    EXPECT_FALSE(std::filesystem::exists("tes24003.raw"));  // never created
}

TEST(beam_write_back, full_device_reports_write_failed) {
    scratch_cwd cwd("catalogue_full");
    wind_run run;
    run.add(oblique(0, 1), 10, "tes24001.raw");
    run.add(oblique(0, 2), 10, "tes24002.raw");
    run.write_files();
    std::filesystem::remove("tes24002.raw");
    if (!test_host::link_to_full_device("tes24002.raw")) GTEST_SKIP() << "no full device here";

    const beam_write_back_result result = kelvane::assign_beam_indices(run.catalogue, run.locations);
    EXPECT_EQ(result.result, beam_write_back_result::outcome::write_failed);
    EXPECT_EQ(result.file_name, "tes24002.raw");
    EXPECT_EQ(fixture::read_file("tes24001.raw"),
              run.expected({{oblique(0, 1), 0}, {oblique(0, 2), 1}})["tes24001.raw"]);
}

}  // namespace

// The archive script with --netcdf: one kelvane-netcdf run per site and day,
// the days of a site side by side. Its files are compared with
// kelvane-netcdf run by hand over the same inputs in the same order (their
// whole ncdump text but the history line, which holds the time of the run).
// Reruns, a changed day, a failing day, a run killed around its converter
// and a converter left running are checked against the same references.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "../e2e/e2e_support.h"
#include "archive_support.h"

namespace {

using archive_support::contains;
using archive_support::lines_of;
using archive_support::make_day;
using e2e::run_options;
using e2e::run_program;
using e2e::run_result;
using e2e::scratch_area;

#ifdef KELVANE_NETCDF_BINARY

// The NetCDF files of a folder, by name, as ncdump prints them without the
// history line.
std::map<std::string, std::string> netcdf_of(const std::string& dir) {
    std::map<std::string, std::string> files;
    for (const std::string& name : e2e::list_dir(dir)) {
        if (!name.ends_with(".nc")) continue;
        const run_result dump = run_program("/usr/bin/env", {"ncdump", dir + "/" + name}, {dir});
        EXPECT_EQ(dump.status, 0) << name << ": " << dump.err;
        std::string text;
        for (const std::string& line : lines_of(dump.out)) {
            if (!contains(line, ":history = ")) text += line + "\n";
        }
        files[name] = text;
    }
    return files;
}

// The inode of every NetCDF file of a folder, by name: a file replaced
// gets another.
std::map<std::string, ino_t> inodes_of(const std::string& dir) {
    std::map<std::string, ino_t> inodes;
    for (const std::string& name : e2e::list_dir(dir)) {
        struct stat info {};
        if (name.ends_with(".nc") && ::stat((dir + "/" + name).c_str(), &info) == 0) inodes[name] = info.st_ino;
    }
    return inodes;
}

// The files of one day, NAME_PART in their names (the date, YYYYMMDD).
template <typename T>
std::map<std::string, T> of_day(const std::map<std::string, T>& files, const std::string& date) {
    std::map<std::string, T> day;
    for (const auto& [name, value] : files)
        if (contains(name, "_" + date + "_")) day[name] = value;
    return day;
}

bool netcdf_tools_present() { return run_program("/usr/bin/env", {"ncdump"}, {"/"}).status != 127; }

// Site north holds day 45 in an a file and, a folder deeper, a b file, and
// day 46; site south a day 45 of another site name. A stations file gives
// north's position.
struct netcdf_archive {
    scratch_area area{"archive-netcdf"};
    std::string archive = area.path("archive");
    std::string out = area.path("out");
    std::string north = archive + "/north";
    std::string south = archive + "/south";
    std::string stations = area.path("stations.csv");

    netcdf_archive() {
        make_day(north, {"--records", "40", "--dwell", "60"});
        make_day(north + "/more", {"--records", "30", "--dwell", "90", "--letter", "b"});
        make_day(north, {"--records", "25", "--date", "2003-02-15"});
        make_day(south, {"--records", "20", "--site", "Osprey Flats"});
        e2e::write_text(stations, "site_name,latitude,longitude,altitude\nKestrel Ridge Test Site,40.5,-104.75,1580\n");
    }

    // kelvane-netcdf run by hand over INPUTS, in order, into a fresh folder.
    std::map<std::string, std::string> reference(const std::vector<std::string>& inputs,
                                                 const std::string& label) const {
        const std::string dir = area.path("reference-" + label);
        std::filesystem::remove_all(dir);
        std::vector<std::string> args = {"-q", "-o", dir, "--stations", stations, "--"};
        args.insert(args.end(), inputs.begin(), inputs.end());
        const run_result r = run_program(KELVANE_NETCDF_BINARY, args, {area.root()});
        EXPECT_EQ(r.status, 0) << r.err;
        return netcdf_of(dir);
    }
    std::map<std::string, std::string> north_reference(const std::string& label) const {
        auto both = reference({north + "/d03045a.mom", north + "/more/d03045b.mom"}, label + "-45");
        both.merge(reference({north + "/d03046a.mom"}, label + "-46"));
        return both;
    }

    run_result convert(std::vector<std::pair<std::string, std::string>> env = {},
                       const std::vector<std::string>& more = {}) const {
        run_options options{area.root()};
        options.env = std::move(env);
        bool named = false;
        for (const auto& entry : options.env) named = named || entry.first == "KELVANE_NETCDF_BIN";
        if (!named) options.env.emplace_back("KELVANE_NETCDF_BIN", KELVANE_NETCDF_BINARY);
        std::vector<std::string> args = {
            KELVANE_ARCHIVE_SCRIPT, "--netcdf", "--stations", stations, archive, out, "-j", "3"};
        args.insert(args.end(), more.begin(), more.end());
        return run_program("/bin/bash", args, options);
    }
};

// A converter of the tests' own, in the scratch area, that runs SCRIPT.
std::string write_converter(const scratch_area& area, const std::string& name, const std::string& script) {
    const std::string path = area.path(name);
    e2e::write_text(path, "#!/bin/sh\n" + script);
    EXPECT_EQ(::chmod(path.c_str(), 0755), 0);
    return path;
}

TEST(convert_archive_netcdf, converts_each_site_and_day_in_one_run_and_a_changed_day_again) {
    if (!netcdf_tools_present()) GTEST_SKIP() << "ncdump is not installed";
    netcdf_archive tree;
    // Each run counts the runs going at its start, to see days side by side.
    const std::string counting = write_converter(tree.area, "counting-converter",
                                                 "case \"$1\" in --help) exec \"$REAL\" --help ;; esac\n"
                                                 ": > \"$RUNS/$$\"; ls \"$RUNS\" | wc -l >> \"$RUNS.seen\"; sleep 2\n"
                                                 "\"$REAL\" \"$@\"; status=$?; rm -f \"$RUNS/$$\"; exit $status\n");
    std::filesystem::create_directories(tree.area.path("runs"));
    run_result r = tree.convert(
        {{"KELVANE_NETCDF_BIN", counting}, {"REAL", KELVANE_NETCDF_BINARY}, {"RUNS", tree.area.path("runs")}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "2 sites: 3 days converted (0 again")) << r.out;
    int most = 0;
    for (const std::string& line : lines_of(fixture::read_file(tree.area.path("runs.seen"))))
        most = std::max(most, std::stoi(line));
    EXPECT_EQ(most, 2) << "the two days of north run side by side";

    const auto north = tree.north_reference("first");
    EXPECT_EQ(netcdf_of(tree.out + "/north"), north);
    EXPECT_TRUE(contains(north.begin()->second, "lat = 40.5")) << "the stations file reached the runs";
    EXPECT_EQ(netcdf_of(tree.out + "/south"), tree.reference({tree.south + "/d03045a.mom"}, "south"));
    EXPECT_EQ(lines_of(fixture::read_file(tree.out + "/north/kelvane-netcdf-manifest.tsv")).size(), 3u);
    EXPECT_FALSE(std::filesystem::exists(tree.out + "/north/kelvane-manifest.tsv"));

    // A rerun has nothing to do and replaces nothing.
    const auto inodes = inodes_of(tree.out + "/north");
    r = tree.convert();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.out,
                         "2 sites: 0 days converted (0 again, 0 with messages in the site log), "
                         "3 days converted before, 0 failed"))
        << r.out;
    EXPECT_EQ(inodes_of(tree.out + "/north"), inodes);

    // Day 46 changes and loses its RASS records: its files are replaced,
    // its RASS file, which it no longer writes, goes, and day 45 stays.
    make_day(tree.north, {"--records", "26", "--date", "2003-02-15", "--rass-share", "0"});
    r = tree.convert();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "2 sites: 1 day converted (1 again")) << r.out;
    auto changed = of_day(north, "20030214");
    changed.merge(tree.reference({tree.north + "/d03046a.mom"}, "changed-46"));
    EXPECT_EQ(netcdf_of(tree.out + "/north"), changed);
    EXPECT_EQ(of_day(inodes_of(tree.out + "/north"), "20030214"), of_day(inodes, "20030214"));
    EXPECT_TRUE(contains(fixture::read_file(tree.out + "/north/kelvane-netcdf-convert.log"),
                         "changed: d03046a.mom: size and time "));

    // The same size and time with other content: seen by --verify alone.
    const std::string day45 = tree.north + "/d03045a.mom";
    struct stat info {};
    ASSERT_EQ(::stat(day45.c_str(), &info), 0);
    make_day(tree.area.path("other"), {"--records", "40", "--dwell", "61"});
    std::filesystem::copy_file(tree.area.path("other/d03045a.mom"), day45,
                               std::filesystem::copy_options::overwrite_existing);
    const timespec times[2] = {info.st_mtim, info.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, day45.c_str(), times, 0), 0);
    r = tree.convert();
    EXPECT_TRUE(contains(r.out, "0 days converted")) << r.out;
    r = tree.convert({}, {"--verify"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "2 sites: 1 day converted (1 again")) << r.out;
    EXPECT_EQ(of_day(netcdf_of(tree.out + "/north"), "20030214"),
              tree.reference({day45, tree.north + "/more/d03045b.mom"}, "verified-45"));
}

// A day that kelvane-netcdf refuses (status 1) is reported and not marked
// converted; the site's other days are converted, and the day is tried
// again on every run. The days run on xargs here, on GNU parallel (where it
// is installed) in the other tests.
TEST(convert_archive_netcdf, a_failing_day_is_reported_and_tried_again) {
    if (!netcdf_tools_present()) GTEST_SKIP() << "ncdump is not installed";
    netcdf_archive tree;
    // Empty, the day gives no record.
    std::ofstream(tree.north + "/d03046a.mom", std::ios::trunc).close();
    for (const char* run : {"first", "second"}) {
        SCOPED_TRACE(run);
        const run_result r = tree.convert({{"KELVANE_ARCHIVE_RUNNER", "xargs"}});
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_TRUE(contains(r.out, "2 sites: ")) << r.out;
        EXPECT_TRUE(contains(r.out, " 1 failed")) << r.out;
        EXPECT_TRUE(contains(r.err, "north/d03046a.mom (day 03046): failed, status 1: kelvane-netcdf: ")) << r.err;
        EXPECT_EQ(of_day(netcdf_of(tree.out + "/north"), "20030215"), (std::map<std::string, std::string>{}));
        EXPECT_FALSE(contains(fixture::read_file(tree.out + "/north/kelvane-netcdf-manifest.tsv"), "d03046a.mom"));
    }
    make_day(tree.north, {"--records", "25", "--date", "2003-02-15"});
    const run_result r = tree.convert({{"KELVANE_ARCHIVE_RUNNER", "xargs"}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "2 sites: 1 day converted (0 again")) << r.out;
    EXPECT_EQ(netcdf_of(tree.out + "/north"), tree.north_reference("mended"));
}

// The day's job killed as its converter ends, with the day's files in place
// and no manifest line (the converter kills its job and then becomes the
// real one, left running as an orphan): the orphan keeps the site locked,
// a rerun meanwhile leaves the site alone and says why, and the run after
// it has ended replaces the day's files, which without the day's pending
// file would stand in the way ("exists already").
TEST(convert_archive_netcdf, a_day_whose_job_was_killed_is_converted_again_and_its_orphan_keeps_the_site) {
    if (!netcdf_tools_present()) GTEST_SKIP() << "ncdump is not installed";
    netcdf_archive tree;
    const std::string orphaning = write_converter(
        tree.area, "orphaning-converter",
        "for last; do :; done\n"
        "if [ \"${last##*/}\" = d03046a.mom ] && [ ! -e \"$MARK\" ]; then : > \"$MARK\"; kill -9 $PPID; sleep 3; fi\n"
        "exec \"$REAL\" \"$@\"\n");
    const std::vector<std::pair<std::string, std::string>> env = {
        {"KELVANE_NETCDF_BIN", orphaning}, {"REAL", KELVANE_NETCDF_BINARY}, {"MARK", tree.area.path("mark")}};
    run_result r = tree.convert(env);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, "north (day 03046): failed, the day's job ended without finishing")) << r.err;
    r = tree.convert(env);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, "north: failed, busy: another run, or a converter left running")) << r.err;

    const int fd = ::open((tree.out + "/north/.kelvane-lock").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    bool free = false;
    for (int tries = 0; tries < 600 && !free; ++tries) {
        free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (!free) ::usleep(100000);
    }
    ::close(fd);
    ASSERT_TRUE(free) << "the converter left running did not end";
    // The orphan put the day's files in place.
    ASSERT_FALSE(of_day(netcdf_of(tree.out + "/north"), "20030215").empty());

    r = tree.convert(env);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "2 sites: 1 day converted (1 again")) << r.out;
    EXPECT_EQ(netcdf_of(tree.out + "/north"), tree.north_reference("after-orphan"));
    EXPECT_EQ(lines_of(fixture::read_file(tree.out + "/north/kelvane-netcdf-manifest.tsv")).size(), 3u);
}

// The names the text mode refuses or takes once are treated alike: a path
// with a newline is refused, a file reached twice is converted once, a
// second file of the same day-file name with other content is refused.
TEST(convert_archive_netcdf, refused_and_repeated_names_are_handled_as_in_the_text_mode) {
    if (!netcdf_tools_present()) GTEST_SKIP() << "ncdump is not installed";
    scratch_area area("archive-netcdf-names");
    const std::string site = area.path("archive/site");
    make_day(site + "/2003", {"--records", "20"});
    std::filesystem::create_directory_symlink("2003", site + "/current");
    make_day(site + "/0ld", {"--records", "25"});
    make_day(site + "/new\nline", {"--records", "20", "--date", "2003-02-15"});
    run_options options{area.root()};
    options.env = {{"KELVANE_NETCDF_BIN", KELVANE_NETCDF_BINARY}};
    const std::vector<std::string> args = {KELVANE_ARCHIVE_SCRIPT, "--netcdf", "archive", "out"};
    run_result r = run_program("/bin/bash", args, options);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(contains(r.out, "1 site: 1 day converted")) << r.out;
    EXPECT_TRUE(contains(r.out, "2 failed")) << r.out;
    EXPECT_TRUE(contains(r.err, "$'site/new\\nline/d03046a.mom': failed, not converted: the path holds a control"))
        << r.err;
    // The folder that sorts first is met first.
    EXPECT_TRUE(contains(r.err,
                         "site/2003/d03045a.mom: failed, not converted: site/0ld/d03045a.mom has the same "
                         "day-file name and other content"))
        << r.err;
    const std::string reference = area.path("reference");
    ASSERT_EQ(
        run_program(KELVANE_NETCDF_BINARY, {"-q", "-o", reference, site + "/0ld/d03045a.mom"}, {area.root()}).status,
        0);
    EXPECT_EQ(netcdf_of(area.path("out/site")), netcdf_of(reference));
    r = run_program("/bin/bash", args, options);
    EXPECT_TRUE(contains(r.out, "1 site: 0 days converted")) << r.out;
}

TEST(convert_archive_netcdf, refuses_options_and_converters_it_cannot_use) {
    scratch_area area("archive-netcdf-usage");
    std::filesystem::create_directories(area.path("archive/site"));
    struct refusal {
        std::vector<std::string> args;
        std::string converter;
        std::string message;
    };
    const std::vector<refusal> cases = {
        {{"--netcdf", "--redo-changed"},
         KELVANE_NETCDF_BINARY,
         "with --netcdf a changed input's day is always converted"},
        {{"--netcdf", "--stations", area.path("missing.csv")},
         KELVANE_NETCDF_BINARY,
         "missing.csv: not a readable stations"},
        {{"--stations", area.path("missing.csv")}, KELVANE_NETCDF_BINARY, "--stations is for --netcdf"},
        {{"--netcdf", "--site", ""}, KELVANE_NETCDF_BINARY, "got an empty one"},
        {{"--netcdf"}, "/bin/true", "/bin/true: not kelvane-netcdf"},
        // The text converter is not the NetCDF one.
        {{"--netcdf"}, KELVANE_BINARY, "not kelvane-netcdf"},
    };
    for (const refusal& c : cases) {
        std::vector<std::string> args = {KELVANE_ARCHIVE_SCRIPT, area.path("archive"), area.path("out")};
        args.insert(args.end(), c.args.begin(), c.args.end());
        run_options options{area.root()};
        options.env = {{"KELVANE_NETCDF_BIN", c.converter}, {"KELVANE_BIN", KELVANE_BINARY}};
        const run_result r = run_program("/bin/bash", args, options);
        EXPECT_EQ(r.status, 2) << c.message;
        EXPECT_TRUE(contains(r.err, c.message)) << r.err;
    }
}

// The converter's old text files of a day (sssYYJJJ.raw, sssYYJJJ.rat) are
// grouped by their day like the data files.
TEST(convert_archive_netcdf, the_converters_text_files_are_converted_by_their_day) {
    if (!netcdf_tools_present()) GTEST_SKIP() << "ncdump is not installed";
    scratch_area area("archive-netcdf-text");
    make_day(area.path("day"), {"--records", "20"});
    const std::string site = area.path("archive/site");
    std::filesystem::create_directories(site);
    ASSERT_EQ(e2e::run_kelvane({"d03045a.mom", area.path("day"), "/v"}, {site}).status, 0);
    const std::string reference = area.path("reference");
    const run_result by_hand = run_program(
        KELVANE_NETCDF_BINARY, {"-q", "-o", reference, site + "/kes03045.rat", site + "/kes03045.raw"}, {area.root()});
    ASSERT_EQ(by_hand.status, 0) << by_hand.err;

    run_options options{area.root()};
    options.env = {{"KELVANE_NETCDF_BIN", KELVANE_NETCDF_BINARY}};
    const run_result r = run_program("/bin/bash", {KELVANE_ARCHIVE_SCRIPT, "--netcdf", "archive", "out"}, options);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "1 site: 1 day converted")) << r.out;
    EXPECT_EQ(netcdf_of(area.path("out/site")), netcdf_of(reference));
}

#else

TEST(convert_archive_netcdf, needs_kelvane_netcdf) { GTEST_SKIP() << "kelvane-netcdf is not built"; }

#endif

}  // namespace

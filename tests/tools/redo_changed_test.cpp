// A converted input that changed, converted again on request: the output
// files it appended to are made afresh from every input that appended to
// them, in order, and nothing else is touched. A replacement of the same
// size within the same second is noticed by the time in nanoseconds, one
// with the very same time by the content hash, and manifests written before
// those were recorded are still read soundly.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "../e2e/e2e_support.h"
#include "archive_support.h"

namespace {

using archive_support::contains;
using archive_support::fields_of;
using archive_support::lines_of;
using archive_support::make_day;
using archive_support::outputs_of;
using archive_support::reference;
using archive_support::run_script;
using e2e::run_result;
using e2e::scratch_area;

// The manifest line of REL in a site output folder, or "".
std::string manifest_line(const std::string& out, const std::string& rel) {
    for (const std::string& line : lines_of(fixture::read_file(out + "/kelvane-manifest.tsv"))) {
        if (line.starts_with(rel + "\t")) return line;
    }
    return "";
}

// Day 45 in two files (a and b, appending to the same output files) and
// day 46 in a third, in a folder of its own.
struct shared_days {
    scratch_area area{"archive-redo"};
    std::string site = area.path("archive/site");
    std::string out = area.path("out/site");

    shared_days() {
        make_day(site, {"--records", "30", "--dwell", "60"});
        make_day(site, {"--records", "20", "--dwell", "90", "--letter", "b"});
        make_day(site + "/later", {"--records", "25", "--date", "2003-02-15"});
    }
    std::vector<std::pair<std::string, std::string>> order() const {
        return {{site, "d03045a.mom"}, {site, "d03045b.mom"}, {site + "/later", "d03046a.mom"}};
    }
    run_result convert(const std::vector<std::string>& options = {},
                       std::vector<std::pair<std::string, std::string>> env = {}) const {
        std::vector<std::string> args = {"archive", "out", "-j", "2"};
        args.insert(args.end(), options.begin(), options.end());
        return run_script(area.root(), args, std::move(env));
    }
};

TEST(convert_archive_redo, a_changed_input_is_converted_again_with_every_input_of_its_output_files) {
    shared_days days;
    ASSERT_EQ(days.convert().status, 0);
    const std::string line_46 = manifest_line(days.out, "later/d03046a.mom");
    ASSERT_NE(line_46, "");

    // The a file of day 45 grows; the b file appended to the same files.
    make_day(days.site, {"--records", "35", "--dwell", "60"});
    const auto before = outputs_of(days.out);
    run_result r = days.convert();
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, "site/d03045a.mom: changed since it was converted")) << r.err;
    EXPECT_EQ(outputs_of(days.out), before);

    // While an input that shares the files is gone, they cannot be made
    // afresh: nothing is removed, and the changed input is reported.
    std::filesystem::rename(days.site + "/d03045b.mom", days.area.path("d03045b.mom"));
    r = days.convert({"--redo-changed"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, "site/d03045b.mom appended to the same output files and is no longer in the archive"))
        << r.err;
    EXPECT_EQ(outputs_of(days.out), before);
    std::filesystem::rename(days.area.path("d03045b.mom"), days.site + "/d03045b.mom");

    // The redo is killed as it converts the b file again (its converter
    // kills the site's job); the next run, without --redo-changed, goes on
    // where it stopped, since the files and lines were removed first.
    const std::string killer = days.area.path("killing-converter");
    e2e::write_text(
        killer,
        "#!/bin/sh\n"
        "if [ \"$1\" = d03045b.mom ] && [ ! -e \"$KILL_MARK\" ]; then : > \"$KILL_MARK\"; kill -9 $PPID; exit 1; fi\n"
        "exec \"$REAL_KELVANE\" \"$@\"\n");
    ASSERT_EQ(::chmod(killer.c_str(), 0755), 0);
    r = days.convert(
        {"--redo-changed"},
        {{"KELVANE_BIN", killer}, {"REAL_KELVANE", KELVANE_BINARY}, {"KILL_MARK", days.area.path("mark")}});
    EXPECT_TRUE(contains(r.err, "site: the site's job ended without finishing")) << r.err;
    const std::string log = fixture::read_file(days.out + "/kelvane-convert.log");
    EXPECT_TRUE(contains(log, "converting again: d03045a.mom: size and time ")) << log;
    EXPECT_TRUE(contains(log, "converting again: d03045b.mom: appended to the same output files as a changed input"))
        << log;

    r = days.convert();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "1 site: 1 converted")) << r.out;
    EXPECT_EQ(outputs_of(days.out), reference(days.order(), days.area.path("reference")));
    // Day 46 shares no file with day 45 and was left as it was.
    EXPECT_EQ(manifest_line(days.out, "later/d03046a.mom"), line_46);
    EXPECT_FALSE(contains(log, "converting again: later/")) << log;

    r = days.convert({"--redo-changed"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "0 converted (0 with messages in the site log), 3 converted before")) << r.out;
}

// A replacement of the same size: within the same second it is seen by the
// time in nanoseconds; with the time set back exactly, only --verify, by
// the content hash, sees it.
TEST(convert_archive_redo, a_same_size_replacement_is_noticed_by_its_time_or_its_hash) {
    struct replacement {
        const char* name;
        bool same_time;  // the replacement gets the very same time, else another within the second
        std::vector<std::string> options;
        bool noticed;
    };
    const std::vector<replacement> cases = {
        {"same second", false, {"--redo-changed"}, true},
        {"same time, verified", true, {"--redo-changed", "--verify"}, true},
        {"same time, not verified", true, {"--redo-changed"}, false},
    };
    for (const replacement& c : cases) {
        SCOPED_TRACE(c.name);
        scratch_area area("archive-same-size");
        const std::string site = area.path("archive/site");
        make_day(site, {"--records", "20", "--dwell", "60"});
        make_day(area.path("other"), {"--records", "20", "--dwell", "90"});
        const std::string data = site + "/d03045a.mom";
        ASSERT_EQ(std::filesystem::file_size(data), std::filesystem::file_size(area.path("other/d03045a.mom")));
        const auto original = reference({{site, "d03045a.mom"}}, area.path("reference-original"));
        const auto replaced = reference({{area.path("other"), "d03045a.mom"}}, area.path("reference-replaced"));
        ASSERT_NE(original, replaced);
        ASSERT_EQ(run_script(area.root(), {"archive", "out"}).status, 0);

        struct stat info {};
        ASSERT_EQ(::stat(data.c_str(), &info), 0);
        std::filesystem::copy_file(area.path("other/d03045a.mom"), data,
                                   std::filesystem::copy_options::overwrite_existing);
        timespec times[2] = {info.st_mtim, info.st_mtim};
        if (!c.same_time) times[1].tv_nsec ^= 1;
        ASSERT_EQ(::utimensat(AT_FDCWD, data.c_str(), times, 0), 0);

        const std::vector<std::string> args = [&] {
            std::vector<std::string> a = {"archive", "out"};
            a.insert(a.end(), c.options.begin(), c.options.end());
            return a;
        }();
        const run_result r = run_script(area.root(), args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(contains(r.out, c.noticed ? "1 site: 1 converted" : "1 site: 0 converted")) << r.out;
        EXPECT_EQ(outputs_of(area.path("out/site")), c.noticed ? replaced : original);
    }
}

// A manifest of an older run holds the path, the size and the time in
// whole seconds. Its inputs are compared by size and seconds, cannot be
// verified, and, their output files being unknown, a change among them
// makes every output file of the site afresh.
TEST(convert_archive_redo, older_manifest_lines_are_read_soundly) {
    shared_days days;
    ASSERT_EQ(days.convert().status, 0);
    const std::string manifest = days.out + "/kelvane-manifest.tsv";
    std::string older;
    for (const std::string& line : lines_of(fixture::read_file(manifest))) {
        const std::vector<std::string> f = fields_of(line);
        ASSERT_EQ(f.size(), 5u) << line;
        older += f[0] + "\t" + f[1] + "\t" + f[2].substr(0, f[2].size() - 9) + "\n";
    }
    e2e::write_text(manifest, older);
    const auto first = outputs_of(days.out);

    run_result r = days.convert({"--verify"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "0 converted (0 with messages in the site log), 3 converted before")) << r.out;
    EXPECT_TRUE(contains(fixture::read_file(days.out + "/kelvane-convert.log"),
                         "not verified: d03045b.mom: its manifest line holds no hash"));
    EXPECT_EQ(outputs_of(days.out), first);

    // Day 46 changes: it shares no file with day 45, but the older lines do
    // not say so, and the whole site is converted again.
    make_day(days.site + "/later", {"--records", "26", "--date", "2003-02-15"});
    r = days.convert({"--redo-changed"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "1 site: 3 converted")) << r.out;
    EXPECT_EQ(outputs_of(days.out), reference(days.order(), days.area.path("reference")));
    for (const std::string& line : lines_of(fixture::read_file(manifest)))
        EXPECT_EQ(fields_of(line).size(), 5u) << line;
}

}  // namespace

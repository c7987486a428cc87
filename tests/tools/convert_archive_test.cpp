// The archive script end to end: a generated tree of two sites is converted,
// and its outputs are compared whole with the converter run by hand over the
// same files in the expected order. Reruns, new and changed files, failing
// files and an interrupted run are checked against the same references.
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
#include <vector>

#include "../e2e/e2e_support.h"
#include "archive_support.h"
#include "../netcdf/small_disk.h"

namespace {

using e2e::run_options;
using e2e::run_program;
using e2e::run_result;
using e2e::scratch_area;

using archive_support::contains;
using archive_support::lines_of;
using archive_support::make_day;
using archive_support::outputs_of;

// A day at the second site whose records need 1001 beam configurations: the
// converter stops at the last one with status 1, after its buffer went to
// the wind file once.
void make_too_many_configurations(const std::string& dir, const std::string& data_name) {
    fixture::header_file header;
    std::vector<std::int32_t> offsets;
    for (const fixture::site_desc& site : e2e::ten_direction_sites(101, "Osprey Flats")) {
        offsets.push_back(header.add_block(e2e::block_of(site)));
    }
    fixture::data_file data;
    for (int c = 0; c < 1001; ++c) {
        data.add_record(e2e::bare_record(static_cast<std::int16_t>(c % 10), e2e::day45(12) + 30 * c,
                                         offsets[static_cast<std::size_t>(c / 10)]));
    }
    e2e::write_day(dir, data_name, header, data);
}

// Overwrites the start of a file, as a damaged copy would have it.
void spoil_start(const std::string& path) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.write("garbage", 7);
}

// The test tree. Site A holds two files of day 45 (one in capitals, a folder
// deeper than the other) and a moments and a spectra file of day 46; site B
// a good file of day 45, a file of the same day that fails after its first
// output went to disk, and a damaged file of day 46 that fails at once.
struct archive_tree {
    scratch_area area{"archive"};
    std::string archive = area.path("archive");
    std::string out = area.path("out");
    std::string site_a = archive + "/SiteA";
    std::string site_b = archive + "/siteb";

    // The good files of each site, in the order they must be converted:
    // (folder, data file name).
    std::vector<std::pair<std::string, std::string>> order_a, order_b;

    archive_tree() {
        make_day(site_a + "/2003/feb", {"--records", "40", "--dwell", "60"});
        make_day(site_a + "/2003", {"--records", "30", "--dwell", "120", "--letter", "b"});
        std::filesystem::rename(site_a + "/2003/d03045b.mom", site_a + "/2003/D03045B.MOM");
        std::filesystem::rename(site_a + "/2003/h03045b.mom", site_a + "/2003/H03045B.MOM");
        make_day(site_a + "/2003", {"--records", "25", "--dwell", "60", "--date", "2003-02-15"});
        make_day(site_a + "/2003", {"--records", "20", "--dwell", "90", "--date", "2003-02-15", "--spectra",
                                    "--heights", "8", "--points", "32"});
        order_a = {{site_a + "/2003/feb", "d03045a.mom"},
                   {site_a + "/2003", "D03045B.MOM"},
                   {site_a + "/2003", "d03046a.mom"},
                   {site_a + "/2003", "d03046a.spc"}};

        make_day(site_b, {"--records", "30", "--dwell", "60", "--site", "Osprey Flats"});
        make_too_many_configurations(site_b, "d03045b.mom");
        make_day(site_b, {"--records", "30", "--date", "2003-02-15", "--site", "Osprey Flats"});
        spoil_start(site_b + "/d03046a.mom");
        order_b = {{site_b, "d03045a.mom"}};
    }

    // What the converter writes when run by hand over the files, in order,
    // into a fresh folder.
    std::map<std::string, std::string> reference(const std::vector<std::pair<std::string, std::string>>& files,
                                                 const std::string& label) const {
        const std::string dir = area.path("reference-" + label);
        std::filesystem::create_directories(dir);
        for (const auto& [folder, name] : files) {
            EXPECT_EQ(e2e::run_kelvane({name, folder, "/v"}, {dir}).status, 0) << name;
        }
        return outputs_of(dir);
    }

    run_result convert(const std::vector<std::pair<std::string, std::string>>& env = {},
                       const std::vector<std::string>& more_args = {}) const {
        run_options options{area.root()};
        options.env = env;
        // The real converter unless the caller names another.
        if (std::none_of(env.begin(), env.end(), [](const auto& e) { return e.first == "KELVANE_BIN"; })) {
            options.env.emplace_back("KELVANE_BIN", KELVANE_BINARY);
        }
        std::vector<std::string> args = {KELVANE_ARCHIVE_SCRIPT, archive, out, "-j", "2"};
        args.insert(args.end(), more_args.begin(), more_args.end());
        return run_program("/bin/bash", args, options);
    }
};

TEST(convert_archive, converts_each_site_in_file_name_order_and_logs_the_files_that_fail) {
    for (const char* runner : {"parallel", "xargs"}) {
        SCOPED_TRACE(runner);
        archive_tree tree;
        const run_result r = tree.convert({{"KELVANE_ARCHIVE_RUNNER", runner}});
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_TRUE(contains(r.out, "2 sites: 5 converted")) << r.out;
        EXPECT_TRUE(contains(r.out, "2 failed")) << r.out;
        EXPECT_TRUE(contains(r.err, "siteb/d03045b.mom: failed, status 1: Kelvane32 Error: Too many beam configurations"))
            << r.err;
        EXPECT_TRUE(contains(r.err, "siteb/d03046a.mom: failed, status 1")) << r.err;

        EXPECT_EQ(outputs_of(tree.out + "/SiteA"), tree.reference(tree.order_a, "a"));
        // The failing file of day 45 had appended to the day's wind file
        // before it stopped; that is taken back, the good file's text stays.
        EXPECT_EQ(outputs_of(tree.out + "/siteb"), tree.reference(tree.order_b, "b"));

        const std::string log = fixture::read_file(tree.out + "/siteb/kelvane-convert.log");
        EXPECT_TRUE(contains(log, "FAILED: d03045b.mom: status 1\n  Kelvane32 Error: Too many beam configurations"))
            << log;
        EXPECT_TRUE(contains(log, "FAILED: d03046a.mom: status 1")) << log;
        EXPECT_EQ(lines_of(fixture::read_file(tree.out + "/SiteA/kelvane-manifest.tsv")).size(), 4u);
        const auto manifest_b = lines_of(fixture::read_file(tree.out + "/siteb/kelvane-manifest.tsv"));
        ASSERT_EQ(manifest_b.size(), 1u);
        struct stat info {};
        ASSERT_EQ(::stat((tree.site_b + "/d03045a.mom").c_str(), &info), 0);
        // Path, size, time in nanoseconds, content hash and the output
        // files the conversion appended to.
        const std::string nanoseconds =
            std::to_string(info.st_mtim.tv_sec) + std::to_string(1000000000 + info.st_mtim.tv_nsec).substr(1);
        std::string outputs;
        for (const auto& [name, text] : outputs_of(tree.out + "/siteb")) outputs += (outputs.empty() ? "" : "/") + name;
        EXPECT_EQ(manifest_b[0], "d03045a.mom\t" + std::to_string(info.st_size) + "\t" + nanoseconds + "\t" +
                                     archive_support::sha256_of(tree.site_b + "/d03045a.mom") + "\t" + outputs);
    }
}

TEST(convert_archive, reruns_convert_only_new_files_and_report_changed_ones) {
    archive_tree tree;
    ASSERT_EQ(tree.convert().status, 1);
    const auto first_a = outputs_of(tree.out + "/SiteA");
    const auto first_b = outputs_of(tree.out + "/siteb");

    // Nothing new: the failing files are tried again and taken back again.
    run_result r = tree.convert();
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.out, "0 converted")) << r.out;
    EXPECT_TRUE(contains(r.out, "5 converted before")) << r.out;
    EXPECT_EQ(outputs_of(tree.out + "/SiteA"), first_a);
    EXPECT_EQ(outputs_of(tree.out + "/siteb"), first_b);

    // Without the failing files a rerun has nothing to do and succeeds.
    for (const char* name : {"d03045b.mom", "h03045b.mom", "d03046a.mom", "h03046a.mom"}) {
        std::filesystem::remove(tree.site_b + "/" + name);
    }
    r = tree.convert();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "0 converted")) << r.out;
    EXPECT_FALSE(contains(r.err, "convert_archive:")) << r.err;
    EXPECT_EQ(outputs_of(tree.out + "/SiteA"), first_a);

    // A new day is converted alone, after what is there.
    make_day(tree.site_a + "/2003", {"--records", "15", "--dwell", "300", "--date", "2003-02-16"});
    r = tree.convert();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "1 converted")) << r.out;
    auto order = tree.order_a;
    order.emplace_back(tree.site_a + "/2003", "d03047a.mom");
    EXPECT_EQ(outputs_of(tree.out + "/SiteA"), tree.reference(order, "new-day"));

    // A converted file that changed is reported and not converted again.
    const auto before = outputs_of(tree.out + "/SiteA");
    make_day(tree.site_a + "/2003/feb", {"--records", "41", "--dwell", "60"});
    r = tree.convert();
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, "SiteA/2003/feb/d03045a.mom: changed since it was converted")) << r.err;
    EXPECT_TRUE(contains(r.out, "1 changed, 0 failed")) << r.out;
    EXPECT_EQ(outputs_of(tree.out + "/SiteA"), before);
}

// A run stopped in the middle of a conversion (here the site's job is
// killed by a converter that has just appended half a record) leaves
// nothing behind for the next run to double: that run takes the partial
// text back and converts the file properly.
TEST(convert_archive, the_run_after_an_interrupted_conversion_takes_its_partial_output_back) {
    archive_tree tree;
    const std::string killer = tree.area.path("killing-converter");
    e2e::write_text(killer,
                    "#!/bin/sh\n"
                    "case \"$1\" in\n"
                    "  d03046a.spc) printf 'half a record' >> kes03046.raw; kill -9 $PPID; exit 1 ;;\n"
                    "  *) exec \"$REAL_KELVANE\" \"$@\" ;;\n"
                    "esac\n");
    ASSERT_EQ(::chmod(killer.c_str(), 0755), 0);
    run_options options{tree.area.root()};
    options.env = {{"KELVANE_BIN", killer}, {"REAL_KELVANE", KELVANE_BINARY}};
    const run_result killed =
        run_program("/bin/bash", {KELVANE_ARCHIVE_SCRIPT, tree.archive, tree.out, "-j", "2"}, options);
    EXPECT_EQ(killed.status, 1);
    EXPECT_TRUE(contains(killed.err, "SiteA: the site's job ended without finishing")) << killed.err;
    EXPECT_TRUE(contains(fixture::read_file(tree.out + "/SiteA/kes03046.raw"), "half a record"));

    const run_result r = tree.convert();
    EXPECT_TRUE(contains(r.out, "2 sites: 1 converted")) << r.out;
    EXPECT_EQ(outputs_of(tree.out + "/SiteA"), tree.reference(tree.order_a, "a"));
    EXPECT_TRUE(contains(fixture::read_file(tree.out + "/SiteA/kelvane-convert.log"),
                         "rolled back the unfinished conversion of 2003/d03046a.spc"));

    // A manifest line cut short by a crash is dropped, and the next line
    // appended starts on a line of its own.
    const std::string manifest_path = tree.out + "/SiteA/kelvane-manifest.tsv";
    const std::string manifest = fixture::read_file(manifest_path);
    e2e::write_text(manifest_path, manifest + "2003/d030");
    make_day(tree.site_a + "/2003", {"--records", "15", "--dwell", "300", "--date", "2003-02-16"});
    const run_result after = tree.convert();
    EXPECT_TRUE(contains(after.out, "2 sites: 1 converted")) << after.out;
    const std::string repaired = fixture::read_file(manifest_path);
    EXPECT_TRUE(repaired.starts_with(manifest)) << repaired;
    EXPECT_TRUE(repaired.substr(manifest.size()).starts_with("2003/d03047a.mom\t")) << repaired;
    EXPECT_EQ(lines_of(repaired).size(), 5u);
}

// Without its pending record a conversion could not be taken back, so it is
// not started: here the record is linked to /dev/full, whose every write
// fails with "No space left on device". The rerun on a good disk converts
// every file once.
TEST(convert_archive, a_file_whose_pending_record_cannot_be_written_is_not_converted) {
    archive_tree tree;
    std::filesystem::create_directories(tree.out + "/SiteA");
    std::filesystem::create_symlink("/dev/full", tree.out + "/SiteA/.kelvane-pending");
    run_result r = tree.convert();
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(contains(r.out, "2 sites: 1 converted")) << r.out;
    EXPECT_TRUE(contains(r.out, "6 failed")) << r.out;
    for (const char* file : {"2003/feb/d03045a.mom", "2003/D03045B.MOM", "2003/d03046a.mom", "2003/d03046a.spc"}) {
        EXPECT_TRUE(contains(r.err, std::string("SiteA/") + file + ": failed, not converted: cannot write ")) << r.err;
    }
    EXPECT_TRUE(contains(r.err, "No space left on device")) << r.err;
    EXPECT_TRUE(outputs_of(tree.out + "/SiteA").empty());
    EXPECT_FALSE(std::filesystem::is_symlink(tree.out + "/SiteA/.kelvane-pending"));

    r = tree.convert();
    EXPECT_TRUE(contains(r.out, "2 sites: 4 converted")) << r.out;
    EXPECT_EQ(outputs_of(tree.out + "/SiteA"), tree.reference(tree.order_a, "a"));
}

// The disk fills as a file is converted (its converter fills a small tmpfs
// after the real conversion, to the last byte), so that the file's manifest line cannot be
// written: the next run would convert the file again and append it twice,
// so the conversion is taken back and counted as failed, and the rerun on a
// disk with room converts it once.
TEST(convert_archive, a_file_whose_manifest_line_cannot_be_written_is_taken_back) {
    scratch_area area("archive-full");
    make_day(area.path("archive/site"), {"--records", "20"});
    const nc_disk::small_disk disk(area.path("out/site"), "1m");
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs: " << disk.error();
    const std::string filling = area.path("disk-filling-converter");
    e2e::write_text(filling,
                    "#!/bin/sh\n"
                    "\"$REAL_KELVANE\" \"$@\" || exit\n"
                    "if [ \"$1\" = d03045a.mom ]; then\n"
                    "  cat /dev/zero > filler 2>/dev/null; dd if=/dev/zero of=filler-2 bs=1 2>/dev/null\n"
                    "fi\n"
                    "exit 0\n");
    ASSERT_EQ(::chmod(filling.c_str(), 0755), 0);
    const auto convert = [&](const std::string& kelvane) {
        run_options options{area.root()};
        options.env = {{"KELVANE_BIN", kelvane}, {"REAL_KELVANE", KELVANE_BINARY}};
        return run_program("/bin/bash", {KELVANE_ARCHIVE_SCRIPT, "archive", "out"}, options);
    };
    run_result r = convert(filling);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(contains(r.out, "1 site: 0 converted")) << r.out;
    EXPECT_TRUE(contains(r.out, "1 failed")) << r.out;
    EXPECT_TRUE(contains(r.err, "site/d03045a.mom: failed, converted, but its line in ")) << r.err;
    EXPECT_TRUE(contains(r.err, "No space left on device")) << r.err;
    EXPECT_TRUE(outputs_of(area.path("out/site")).empty());
    EXPECT_EQ(fixture::read_file(area.path("out/site/kelvane-manifest.tsv")), "");

    std::filesystem::remove(area.path("out/site/filler"));
    std::filesystem::remove(area.path("out/site/filler-2"));
    r = convert(KELVANE_BINARY);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "1 site: 1 converted")) << r.out;
    const std::string reference = area.path("reference");
    std::filesystem::create_directories(reference);
    ASSERT_EQ(e2e::run_kelvane({"d03045a.mom", area.path("archive/site"), "/v"}, {reference}).status, 0);
    EXPECT_EQ(outputs_of(area.path("out/site")), outputs_of(reference));
    EXPECT_EQ(lines_of(fixture::read_file(area.path("out/site/kelvane-manifest.tsv"))).size(), 1u);
}

// The site's shells killed while its converter goes on (here the converter's
// script kills the site's job, then sleeps and becomes the real converter):
// the orphaned converter keeps the site locked, so a rerun meanwhile leaves
// the site alone and says why, and the run after it has ended takes its
// conversion back and does it again, once.
TEST(convert_archive, a_converter_left_running_keeps_its_site_until_it_ends) {
    archive_tree tree;
    const std::string orphan = tree.area.path("orphaning-converter");
    e2e::write_text(orphan,
                    "#!/bin/sh\n"
                    "if [ \"$1\" = d03046a.mom ] && [ ! -e \"$ORPHAN_MARK\" ]; then\n"
                    "  : > \"$ORPHAN_MARK\"; kill -9 $PPID; sleep 4\n"
                    "fi\n"
                    "exec \"$REAL_KELVANE\" \"$@\"\n");
    ASSERT_EQ(::chmod(orphan.c_str(), 0755), 0);
    run_options options{tree.area.root()};
    options.env = {{"KELVANE_BIN", orphan}, {"REAL_KELVANE", KELVANE_BINARY}, {"ORPHAN_MARK", tree.area.path("mark")}};
    const std::vector<std::string> args = {KELVANE_ARCHIVE_SCRIPT, tree.archive, tree.out, "-j", "2"};
    const run_result killed = run_program("/bin/bash", args, options);
    EXPECT_EQ(killed.status, 1);
    EXPECT_TRUE(contains(killed.err, "SiteA: the site's job ended without finishing")) << killed.err;

    const run_result busy = run_program("/bin/bash", args, options);
    EXPECT_EQ(busy.status, 1);
    EXPECT_TRUE(contains(busy.err, "SiteA: failed, busy: another run, or a converter left running by a killed run"))
        << busy.err;

    // The orphan ends when the lock is free.
    const std::string lock = tree.out + "/SiteA/.kelvane-lock";
    const int fd = ::open(lock.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    bool free = false;
    for (int tries = 0; tries < 600 && !free; ++tries) {
        free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (!free) ::usleep(100000);
    }
    ::close(fd);
    ASSERT_TRUE(free) << "the converter left running did not end";

    const run_result r = run_program("/bin/bash", args, options);
    EXPECT_TRUE(contains(r.out, "2 sites: 2 converted")) << r.out;
    EXPECT_EQ(outputs_of(tree.out + "/SiteA"), tree.reference(tree.order_a, "a"));
    EXPECT_TRUE(contains(fixture::read_file(tree.out + "/SiteA/kelvane-convert.log"),
                         "rolled back the unfinished conversion of 2003/d03046a.mom"));
}

// The run's scratch folder lives in the output folder: a run killed with
// all its shells (here the converter kills the site's job and the script
// above it) leaves nothing in TMPDIR, and the next run removes the folder
// it left while a run still going keeps its own.
TEST(convert_archive, a_killed_run_leaves_its_scratch_folder_for_the_next_run_to_remove) {
    scratch_area area("archive-scratch");
    make_day(area.path("archive/site"), {"--records", "20"});
    std::filesystem::create_directories(area.path("tmp"));
    const std::string killer = area.path("killing-converter");
    e2e::write_text(killer,
                    "#!/bin/sh\n"
                    "if [ -n \"$1\" ]; then\n"
                    "  runner=$(ps -o ppid= -p $PPID); script=$(ps -o ppid= -p $runner)\n"
                    "  kill -9 $script $PPID; exit 1\n"
                    "fi\n"
                    "exec \"$REAL_KELVANE\" \"$@\"\n");
    ASSERT_EQ(::chmod(killer.c_str(), 0755), 0);
    const auto convert = [&](const std::string& kelvane) {
        run_options options{area.root()};
        options.env = {{"KELVANE_BIN", kelvane}, {"REAL_KELVANE", KELVANE_BINARY}, {"TMPDIR", area.path("tmp")},
                       {"KELVANE_ARCHIVE_RUNNER", "xargs"}};
        return run_program("/bin/bash", {KELVANE_ARCHIVE_SCRIPT, "archive", "out"}, options);
    };
    const auto scratch_folders = [&] {
        std::vector<std::string> found;
        for (const std::string& name : e2e::list_dir(area.path("out"))) {
            if (name.starts_with(".convert_archive.")) found.push_back(name);
        }
        return found;
    };
    const run_result killed = convert(killer);
    EXPECT_EQ(killed.signal, 9) << killed.err;
    EXPECT_TRUE(e2e::list_dir(area.path("tmp")).empty());
    const std::vector<std::string> left = scratch_folders();
    ASSERT_EQ(left.size(), 1u);

    // A folder locked by a run still going is left alone.
    const std::string busy = area.path("out/.convert_archive.busy");
    std::filesystem::create_directories(busy);
    const int fd = ::open(busy.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    const run_result r = convert(KELVANE_BINARY);
    ::close(fd);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "1 site: 1 converted")) << r.out;
    EXPECT_EQ(scratch_folders(), std::vector<std::string>{".convert_archive.busy"});
    EXPECT_TRUE(e2e::list_dir(area.path("tmp")).empty());
}

// A newline or a tab in a folder name below the archive would break the
// file's manifest line, and every run would append the file again: such
// files, and site folders with such names, are reported and not converted,
// on every run, while the other files of the site are converted once.
TEST(convert_archive, a_path_with_a_control_character_is_reported_and_not_converted) {
    scratch_area area("archive-names");
    make_day(area.path("archive/site/2003"), {"--records", "20"});
    make_day(area.path("archive/site/new\nline"), {"--records", "20", "--date", "2003-02-15"});
    make_day(area.path("archive/site/tab\there"), {"--records", "20", "--date", "2003-02-16"});
    make_day(area.path("archive/other\nsite"), {"--records", "20"});
    const std::string reference = area.path("reference");
    std::filesystem::create_directories(reference);
    ASSERT_EQ(e2e::run_kelvane({"d03045a.mom", area.path("archive/site/2003"), "/v"}, {reference}).status, 0);

    for (const char* run : {"first", "second"}) {
        SCOPED_TRACE(run);
        run_options options{area.root()};
        options.env = {{"KELVANE_BIN", KELVANE_BINARY}};
        const run_result r = run_program("/bin/bash", {KELVANE_ARCHIVE_SCRIPT, "archive", "out"}, options);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_TRUE(contains(r.out, "1 site: ")) << r.out;
        EXPECT_TRUE(contains(r.out, ", 3 failed")) << r.out;
        EXPECT_TRUE(contains(r.err, "convert_archive: $'site/new\\nline/d03046a.mom': failed, not converted: the path "
                                    "holds a control character"))
            << r.err;
        EXPECT_TRUE(contains(r.err, "convert_archive: $'site/tab\\there/d03047a.mom': failed, not converted"))
            << r.err;
        EXPECT_TRUE(contains(r.err, "archive/other\\nsite': the site folder's name holds a control character")) << r.err;
        EXPECT_EQ(outputs_of(area.path("out/site")), outputs_of(reference));
        EXPECT_EQ(e2e::list_dir(area.path("out")), std::vector<std::string>{"site"});
        EXPECT_TRUE(contains(fixture::read_file(area.path("out/site/kelvane-convert.log")),
                             "REFUSED: $'new\\nline/d03046a.mom': the path holds a control character"));
    }
}

// A day file reached by two paths (a link to its folder) or copied whole to
// another folder is converted once; another file of the same day-file name
// in the site, even one in a folder that sorts first, would append a second
// copy of its day, and is reported and not converted, on every run.
TEST(convert_archive, a_day_file_name_is_converted_once_per_site) {
    scratch_area area("archive-twice");
    const std::string site = area.path("archive/site");
    make_day(site + "/2003", {"--records", "20"});
    std::filesystem::create_directory_symlink("2003", site + "/current");
    std::filesystem::create_directories(site + "/copy");
    for (const char* name : {"d03045a.mom", "h03045a.mom"}) {
        std::filesystem::copy_file(site + "/2003/" + name, site + "/copy/" + name);
    }
    const std::string reference = area.path("reference");
    std::filesystem::create_directories(reference);
    ASSERT_EQ(e2e::run_kelvane({"d03045a.mom", site + "/2003", "/v"}, {reference}).status, 0);
    const auto convert = [&] {
        run_options options{area.root()};
        options.env = {{"KELVANE_BIN", KELVANE_BINARY}};
        return run_program("/bin/bash", {KELVANE_ARCHIVE_SCRIPT, "archive", "out"}, options);
    };

    run_result r = convert();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "1 site: 1 converted")) << r.out;
    EXPECT_EQ(outputs_of(area.path("out/site")), outputs_of(reference));
    EXPECT_EQ(fixture::read_file(area.path("out/site/kelvane-manifest.tsv")).find("2003/d03045a.mom\t"), 0u);
    const std::string log = fixture::read_file(area.path("out/site/kelvane-convert.log"));
    EXPECT_TRUE(contains(log, "same file as 2003/d03045a.mom: current/d03045a.mom; not converted again")) << log;
    EXPECT_TRUE(contains(log, "same content as 2003/d03045a.mom: copy/d03045a.mom; not converted again")) << log;

    make_day(site + "/0ld", {"--records", "25"});
    for (const char* run : {"first", "second"}) {
        SCOPED_TRACE(run);
        r = convert();
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_TRUE(contains(r.out, "1 site: 0 converted")) << r.out;
        EXPECT_TRUE(contains(r.out, "1 failed")) << r.out;
        EXPECT_TRUE(contains(r.err, "site/0ld/d03045a.mom: failed, not converted: site/2003/d03045a.mom has the same "
                                    "day-file name and other content"))
            << r.err;
        EXPECT_EQ(outputs_of(area.path("out/site")), outputs_of(reference));
    }
}

// One site per task, as another engine would run them: --site converts that
// site alone, and a second task for the other site adds its output beside.
TEST(convert_archive, site_option_converts_the_named_site_alone) {
    archive_tree tree;
    run_result r = tree.convert({}, {"--site", "SiteA"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "1 site: 4 converted")) << r.out;
    EXPECT_EQ(outputs_of(tree.out + "/SiteA"), tree.reference(tree.order_a, "a"));
    EXPECT_FALSE(std::filesystem::exists(tree.out + "/siteb"));
    // Named twice, a site is still converted once: its files are counted as
    // converted before, not converted again beside a second job.
    r = tree.convert({}, {"--site", "SiteA", "--site", "SiteA"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "1 site: 0 converted (0 with messages in the site log), 4 converted before")) << r.out;
    EXPECT_EQ(outputs_of(tree.out + "/SiteA"), tree.reference(tree.order_a, "a-named-twice"));

    r = tree.convert({}, {"--site", "siteb"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.out, "1 site: 1 converted")) << r.out;
    EXPECT_EQ(outputs_of(tree.out + "/siteb"), tree.reference(tree.order_b, "b"));
}

// The README's job-array recipes, for the text files and for the NetCDF
// files, taken from the README as they stand and run as each task of the
// array would run them: a task with a site converts that
// site alone, and a task numbered past the last site stops without handing
// the command an empty site name, which would convert every site into the
// root of the output folder.
TEST(convert_archive, readme_job_array_recipe_converts_one_site_per_task_and_skips_a_task_without_one) {
    const std::string script = KELVANE_ARCHIVE_SCRIPT;
    const std::string readme = fixture::read_file(script.substr(0, script.rfind("/tools/")) + "/README.md");
    // The README's recipes in their order: the text files', then the NetCDF files'.
    struct recipe_case {
        const char* mode;
        std::string converted;
    };
    std::vector<recipe_case> cases = {{"text", "1 site: 1 converted"}};
#ifdef KELVANE_NETCDF_BINARY
    cases.push_back({"netcdf", "1 site: 1 day converted"});
#endif
    std::size_t start = 0;
    for (const recipe_case& c : cases) {
        SCOPED_TRACE(c.mode);
        start = readme.find("    #SBATCH --array=", start + 1);
        ASSERT_NE(start, std::string::npos);
        std::string recipe;
        for (const std::string& line : lines_of(readme.substr(start, readme.find("\n\n", start) - start))) {
            recipe += line.substr(4) + "\n";
        }
        EXPECT_EQ(contains(recipe, "--netcdf"), std::string(c.mode) == "netcdf") << recipe;
        scratch_area area("archive-job-array");
        const auto replace_all = [](std::string& text, const std::string& from, const std::string& to) {
            for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
                text.replace(at, from.size(), to);
            }
        };
        replace_all(recipe, "/data/archive", area.path("archive"));
        replace_all(recipe, "/data/text", area.path("out"));
        replace_all(recipe, "/data/nc", area.path("out"));
        replace_all(recipe, "/data/stations.csv", area.path("stations.csv"));
        replace_all(recipe, "convert_archive.sh ", script + " ");
        e2e::write_text(area.path("task.sh"), recipe);
        e2e::write_text(area.path("stations.csv"),
                        "site_name,latitude,longitude,altitude\nOsprey Flats,-12.25,350,3.5\n");
        make_day(area.path("archive/north"), {"--records", "20"});
        make_day(area.path("archive/south"), {"--records", "20", "--site", "Osprey Flats"});

        const auto task = [&](int id) {
            run_options options{area.root()};
            options.env = {{"KELVANE_BIN", KELVANE_BINARY}, {"SLURM_ARRAY_TASK_ID", std::to_string(id)},
                           {"SLURM_CPUS_PER_TASK", "2"}};
#ifdef KELVANE_NETCDF_BINARY
            options.env.emplace_back("KELVANE_NETCDF_BIN", KELVANE_NETCDF_BINARY);
#endif
            return run_program("/bin/bash", {area.path("task.sh")}, options);
        };
        run_result r = task(1);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(contains(r.out, c.converted)) << r.out;
        EXPECT_EQ(e2e::list_dir(area.path("out")), std::vector<std::string>{"south"});
        r = task(5);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(contains(r.err, "task 5: no site")) << r.err;
        EXPECT_EQ(e2e::list_dir(area.path("out")), std::vector<std::string>{"south"});
    }
}

TEST(convert_archive, refuses_a_command_line_or_converter_it_cannot_use) {
    scratch_area area("archive-usage");
    std::filesystem::create_directories(area.path("archive/site"));
    struct refusal {
        std::vector<std::string> args;
        std::string kelvane_bin;
        std::string message;
    };
    const std::vector<refusal> cases = {
        {{area.path("archive")}, KELVANE_BINARY, "usage: tools/convert_archive.sh ARCHIVE OUTDIR [-j N]"},
        {{area.path("archive"), area.path("out"), "--site", "other"}, KELVANE_BINARY, "archive/other: no such site"},
        // An empty name would make the archive one site written into OUTDIR.
        {{area.path("archive"), area.path("out"), "--site", ""}, KELVANE_BINARY, "got an empty one"},
        {{area.path("archive"), area.path("out"), "--site", "site/"}, KELVANE_BINARY, "--site site/: a site is a folder right below"},
        {{area.path("archive"), area.path("out"), "--site", ".."}, KELVANE_BINARY, "archive/..: no such site"},
        {{area.path("archive"), area.path("out"), "--site", "si\nte"}, KELVANE_BINARY, "--site $'si\\nte': a site name with a control"},
        {{area.path("archive"), area.path("out"), "-j", "0"}, KELVANE_BINARY, "-j wants a whole number"},
        {{area.path("archive"), area.path("out"), "--fast"}, KELVANE_BINARY, "unknown option --fast"},
        {{area.path("missing"), area.path("out")}, KELVANE_BINARY, "missing: not a folder"},
        {{area.path("archive"), area.path("out")}, area.path("no-such-kelvane"), "no-such-kelvane: not an executable"},
        // A program that ends 0 would have every file marked converted.
        {{area.path("archive"), area.path("out")}, "/bin/true", "/bin/true: not the kelvane converter"},
    };
    for (const refusal& c : cases) {
        std::vector<std::string> args = {KELVANE_ARCHIVE_SCRIPT};
        args.insert(args.end(), c.args.begin(), c.args.end());
        run_options options{area.root()};
        options.env = {{"KELVANE_BIN", c.kelvane_bin}};
        const run_result r = run_program("/bin/bash", args, options);
        EXPECT_EQ(r.status, 2) << c.message;
        EXPECT_TRUE(contains(r.err, c.message)) << r.err;
    }
}

// The installed programs: cmake --install puts them in PREFIX/bin, and the
// installed script finds the installed converter on the PATH.
TEST(convert_archive, installed_programs_run_from_the_path) {
    scratch_area area("install");
    const std::string prefix = area.path("prefix");
    const run_result installed =
        run_program(KELVANE_CMAKE, {"--install", KELVANE_BUILD_DIR, "--prefix", prefix}, {area.root()});
    ASSERT_EQ(installed.status, 0) << installed.err;
    for (const char* program : {"kelvane", "make_sample_day", "convert_archive.sh"}) {
        EXPECT_EQ(::access((prefix + "/bin/" + program).c_str(), X_OK), 0) << program;
    }

    make_day(area.path("archive/site"), {"--records", "20"});
    run_options options{area.root()};
    options.env = {{"PATH", prefix + "/bin:/usr/bin:/bin"}, {"KELVANE_BIN", ""}};
    const run_result r = run_program(prefix + "/bin/convert_archive.sh", {"archive", "out"}, options);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "1 site: 1 converted")) << r.out;
    EXPECT_EQ(e2e::list_dir(area.path("out/site")),
              (std::vector<std::string>{".kelvane-lock", "kelvane-convert.log", "kelvane-manifest.tsv", "kes03045.rat",
                                        "kes03045.raw"}));
}

}  // namespace

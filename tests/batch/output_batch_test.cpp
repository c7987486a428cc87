// The batch layer over the tests' text writer: the calls each writer gets
// through a run of several inputs, the files under temporary names while the
// run goes on and under their final names only after it, nothing left of a
// run that failed, and the overwrite rule at creation and before the renames.
#include "batch/output_batch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "batch/output_error.h"
#include "batch/output_folder.h"
#include "fixture_builder.h"
#include "platform/process_id.h"
#include "test_host.h"
#include "text_output_writer.h"

namespace {

using batch_test::writer_log;
using kelvane::output_key;
using kelvane::record_kind;

// A scratch folder with the output folder "out" in it.
class scratch_folder {
public:
    scratch_folder() : root_(fixture::make_scratch_dir("batch")) {}
    ~scratch_folder() {
        std::error_code ignored;
        std::filesystem::remove_all(test_host::utf8_path(root_), ignored);
    }
    scratch_folder(const scratch_folder&) = delete;
    scratch_folder& operator=(const scratch_folder&) = delete;

    // A name in it as the system joins paths, as the messages name files.
    std::string out(const std::string& name = "") const {
        const std::filesystem::path folder = test_host::utf8_path(root_) / "out";
        return test_host::utf8_text(name.empty() ? folder : folder / test_host::utf8_path(name));
    }
    // The names in the output folder, sorted.
    std::vector<std::string> out_names() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(test_host::utf8_path(out())))
            names.push_back(test_host::utf8_text(entry.path().filename()));
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::string root_;
};

void write_text(const std::string& path, const std::string& text) {
    std::ofstream(test_host::utf8_path(path), std::ios::binary) << text;
}

output_key key_of(int day, record_kind kind, int mode) {
    output_key key;
    key.site = "kes";
    key.year = 2003;
    key.month = 2;
    key.day = day;
    key.kind = kind;
    key.mode = mode;
    return key;
}

struct scripted_record {
    output_key key;
    std::int16_t nhts;
    std::int32_t time;
};

using input_script = std::vector<std::pair<std::string, std::vector<scripted_record>>>;

// Walks each input's records into the batch as a program's loop does, with
// the gate count as the grouping value.
void walk_inputs(kelvane::output_batch& batch, const input_script& inputs) {
    kelvane::site_values site;
    site.site_name = "Kestrel";
    for (const auto& [name, records] : inputs) {
        kelvane::begin_input(batch, name);
        for (const scripted_record& r : records) {
            kelvane::record_value record;
            record.time_stamp = r.time;
            record.nhts = r.nhts;
            kelvane::add_record(batch, r.key, r.nhts, record, site);
        }
        kelvane::end_input(batch);
    }
}

kelvane::output_batch batch_into(const scratch_folder& folder, writer_log& log, bool overwrite = false) {
    kelvane::output_batch batch;
    batch.dir = folder.out();
    batch.suffix = ".txt";
    batch.overwrite = overwrite;
    batch.make_writer = batch_test::text_writers(log);
    kelvane::make_output_folder(batch.dir);
    return batch;
}

long count_calls(const writer_log& log, const std::string& call) {
    return std::count_if(log.calls.begin(), log.calls.end(),
                         [&](const std::string& c) { return c.starts_with(call + " "); });
}

const output_key wind0_14 = key_of(14, record_kind::wind, 0);
const output_key rass2_14 = key_of(14, record_kind::rass, 2);
const output_key wind0_15 = key_of(15, record_kind::wind, 0);

// Three inputs: the second leaves two of the first day's files idle, the
// third brings one of them back.
const input_script three_inputs = {
    {"in/a", {{wind0_14, 3, 100}, {wind0_14, 4, 130}, {rass2_14, 3, 160}, {wind0_14, 3, 190}}},
    {"in/b", {{wind0_15, 3, 86500}, {wind0_14, 4, 220}}},
    {"in/c", {{wind0_14, 3, 250}}},
};

const std::vector<std::string> three_inputs_files = {"kes_20030214_rass_m2.txt", "kes_20030214_wind_m0.txt",
                                                     "kes_20030214_wind_m0_2.txt", "kes_20030215_wind_m0.txt"};

TEST(OutputBatch, ARunOfSeveralInputsEndsWithEveryFileUnderItsFinalName) {
    scratch_folder folder;
    writer_log log;
    kelvane::output_batch batch = batch_into(folder, log);
    walk_inputs(batch, three_inputs);

    // Only temporary names while the run goes on, one for each output.
    std::vector<std::string> temporaries;
    for (const std::string& name : folder.out_names()) {
        long long process_id = 0;
        EXPECT_TRUE(kelvane::is_temporary_name(name, ".txt", process_id)) << name;
        EXPECT_EQ(process_id, kelvane::current_process_id()) << name;
        temporaries.push_back(name.substr(1, name.find(".txt.") + 3));
    }
    std::sort(temporaries.begin(), temporaries.end());
    EXPECT_EQ(temporaries, three_inputs_files);

    kelvane::complete_outputs(batch);
    EXPECT_EQ(folder.out_names(), three_inputs_files);
    EXPECT_EQ(log.calls, (std::vector<std::string>{
                             "create kes_20030214_wind_m0.txt",
                             "append kes_20030214_wind_m0.txt 100",
                             "create kes_20030214_wind_m0_2.txt",
                             "append kes_20030214_wind_m0_2.txt 130",
                             "create kes_20030214_rass_m2.txt",
                             "append kes_20030214_rass_m2.txt 160",
                             "append kes_20030214_wind_m0.txt 190",
                             // in/b
                             "create kes_20030215_wind_m0.txt",
                             "append kes_20030215_wind_m0.txt 86500",
                             "append kes_20030214_wind_m0_2.txt 220",
                             "suspend kes_20030214_wind_m0.txt",
                             "suspend kes_20030214_rass_m2.txt",
                             // in/c: the RASS file, still idle, is not suspended again
                             "resume kes_20030214_wind_m0.txt",
                             "append kes_20030214_wind_m0.txt 250",
                             "suspend kes_20030214_wind_m0_2.txt",
                             "suspend kes_20030215_wind_m0.txt",
                             // the end: a suspended file is resumed to be completed
                             "complete kes_20030214_wind_m0.txt",
                             "resume kes_20030214_wind_m0_2.txt",
                             "complete kes_20030214_wind_m0_2.txt",
                             "resume kes_20030214_rass_m2.txt",
                             "complete kes_20030214_rass_m2.txt",
                             "resume kes_20030215_wind_m0.txt",
                             "complete kes_20030215_wind_m0.txt",
                         }));
    EXPECT_EQ(fixture::read_file(folder.out("kes_20030214_wind_m0.txt")),
              "site Kestrel from 100\n100 3 in/a\n190 3 in/a\n250 3 in/c\nend\n");
    EXPECT_EQ(fixture::read_file(folder.out("kes_20030214_wind_m0_2.txt")),
              "site Kestrel from 130\n130 4 in/a\n220 4 in/b\nend\n");
    EXPECT_EQ(fixture::read_file(folder.out("kes_20030214_rass_m2.txt")), "site Kestrel from 160\n160 3 in/a\nend\n");
    EXPECT_EQ(fixture::read_file(folder.out("kes_20030215_wind_m0.txt")),
              "site Kestrel from 86500\n86500 3 in/b\nend\n");

    // Nothing of the finished run is taken back by a later discard.
    kelvane::discard_outputs(batch);
    EXPECT_EQ(folder.out_names(), three_inputs_files);
}

// A writer's failure anywhere in the run, in the creation of a file too,
// ends it: every writer is abandoned and no file is left, under a final name
// or a temporary one. A failing completion stops every rename.
TEST(OutputBatch, AFailedRunAbandonsEveryWriterAndLeavesNoFile) {
    struct failure {
        std::string call;
        std::string file;
        std::string detail;  // after the file name in the log
    };
    const std::vector<failure> failures = {
        {"create", "kes_20030214_wind_m0.txt", ""},     {"create", "kes_20030215_wind_m0.txt", ""},
        {"append", "kes_20030214_wind_m0_2.txt", " 220"}, {"suspend", "kes_20030214_rass_m2.txt", ""},
        {"resume", "kes_20030214_wind_m0.txt", ""},     {"complete", "kes_20030214_rass_m2.txt", ""},
        {"complete", "kes_20030215_wind_m0.txt", ""},
    };
    for (const failure& f : failures) {
        const std::string label = f.call + " " + f.file + f.detail;
        scratch_folder folder;
        writer_log log;
        log.fail_on = label;
        kelvane::output_batch batch = batch_into(folder, log);
        try {
            walk_inputs(batch, three_inputs);
            kelvane::complete_outputs(batch);
            ADD_FAILURE() << label << ": the run did not fail";
        } catch (const kelvane::output_error& e) {
            EXPECT_EQ(e.message, folder.out(f.file) + ": " + f.call + " failed");
        }
        kelvane::discard_outputs(batch);
        EXPECT_EQ(folder.out_names(), std::vector<std::string>{}) << label;
        EXPECT_GT(log.made, 0) << label;
        EXPECT_EQ(count_calls(log, "abandon"), log.made) << label;
    }
}

TEST(OutputBatch, AnExistingFinalNameIsRefusedAtCreationUnlessOverwriting) {
    for (const bool overwrite : {false, true}) {
        scratch_folder folder;
        writer_log log;
        kelvane::output_batch batch = batch_into(folder, log, overwrite);
        const std::string kept = folder.out("kes_20030214_rass_m2.txt");
        write_text(kept, "someone's file\n");
        if (!overwrite) {
            try {
                walk_inputs(batch, three_inputs);
                ADD_FAILURE() << "an existing output was not refused";
            } catch (const kelvane::output_error& e) {
                EXPECT_EQ(e.message, kept + ": exists already; give --overwrite to replace it");
            }
            EXPECT_EQ(log.made, 2) << "a writer was made for the refused file";
            kelvane::discard_outputs(batch);
            EXPECT_EQ(fixture::read_file(kept), "someone's file\n");
            EXPECT_EQ(folder.out_names(), std::vector<std::string>{"kes_20030214_rass_m2.txt"});
        } else {
            walk_inputs(batch, three_inputs);
            kelvane::complete_outputs(batch);
            EXPECT_EQ(folder.out_names(), three_inputs_files);
            EXPECT_EQ(fixture::read_file(kept), "site Kestrel from 160\n160 3 in/a\nend\n");
        }
    }
}

// A file that appears under a final name while the run goes on stops every
// rename at the end, unless overwriting was asked for.
TEST(OutputBatch, FinalNamesAreCheckedAgainBeforeAnyRename) {
    for (const bool overwrite : {false, true}) {
        scratch_folder folder;
        writer_log log;
        kelvane::output_batch batch = batch_into(folder, log, overwrite);
        walk_inputs(batch, three_inputs);
        const std::string intruder = folder.out("kes_20030215_wind_m0.txt");
        write_text(intruder, "made meanwhile\n");
        if (!overwrite) {
            try {
                kelvane::complete_outputs(batch);
                ADD_FAILURE() << "the final name that appeared was not refused";
            } catch (const kelvane::output_error& e) {
                EXPECT_EQ(e.message, intruder + ": exists already; give --overwrite to replace it");
            }
            EXPECT_EQ(count_calls(log, "complete"), 4);
            EXPECT_EQ(folder.out_names().size(), 5u) << "a file was renamed";
            kelvane::discard_outputs(batch);
            EXPECT_EQ(fixture::read_file(intruder), "made meanwhile\n");
            EXPECT_EQ(folder.out_names(), std::vector<std::string>{"kes_20030215_wind_m0.txt"});
        } else {
            kelvane::complete_outputs(batch);
            EXPECT_EQ(folder.out_names(), three_inputs_files);
            EXPECT_EQ(fixture::read_file(intruder), "site Kestrel from 86500\n86500 3 in/b\nend\n");
        }
    }
}

// Two runs of one process into one folder, as two runs in containers that
// give every run the same process id: their temporary names differ, both
// pass the check at creation, and the one that ends second finds the
// first's files under its final names. It fails with the message of an
// existing output and replaces nothing; the first's files stay as written.
TEST(OutputBatch, TheSecondOfTwoRunsIntoOneFolderFailsAndReplacesNothing) {
    scratch_folder folder;
    writer_log first_log;
    writer_log second_log;
    kelvane::output_batch first = batch_into(folder, first_log);
    kelvane::output_batch second = batch_into(folder, second_log);
    walk_inputs(first, three_inputs);
    walk_inputs(second, {{"in/other", {{wind0_15, 3, 86400}, {wind0_14, 3, 50}}}});
    EXPECT_EQ(folder.out_names().size(), 6u) << "the two runs' temporary names met";

    kelvane::complete_outputs(first);
    try {
        kelvane::complete_outputs(second);
        ADD_FAILURE() << "the second run replaced the first's files";
    } catch (const kelvane::output_error& e) {
        EXPECT_EQ(e.message, folder.out("kes_20030215_wind_m0.txt") + ": exists already; give --overwrite to replace it");
    }
    kelvane::discard_outputs(second);
    EXPECT_EQ(folder.out_names(), three_inputs_files);
    EXPECT_EQ(fixture::read_file(folder.out("kes_20030214_wind_m0.txt")),
              "site Kestrel from 100\n100 3 in/a\n190 3 in/a\n250 3 in/c\nend\n");
    EXPECT_EQ(fixture::read_file(folder.out("kes_20030215_wind_m0.txt")),
              "site Kestrel from 86500\n86500 3 in/b\nend\n");
}

// The move itself never replaces: a file that appears after the last check
// stops it, stays as it was, and the finished file stays under its
// temporary name for the run's failure handling to remove.
TEST(OutputBatch, TheMoveToAFinalNameNeverReplacesAFile) {
    scratch_folder folder;
    kelvane::make_output_folder(folder.out());
    const std::string final_path = folder.out("kes_20030214_wind_m0.txt");
    const std::string temp_path = kelvane::temporary_path_in(folder.out(), "kes_20030214_wind_m0.txt");
    write_text(temp_path, "finished\n");
    write_text(final_path, "made meanwhile\n");
    try {
        kelvane::move_to_final_name(temp_path, final_path, false);
        ADD_FAILURE() << "the move replaced the file";
    } catch (const kelvane::output_error& e) {
        EXPECT_EQ(e.message, final_path + ": exists already; give --overwrite to replace it");
    }
    EXPECT_EQ(fixture::read_file(final_path), "made meanwhile\n");
    EXPECT_EQ(fixture::read_file(temp_path), "finished\n");
    kelvane::move_to_final_name(temp_path, final_path, true);
    EXPECT_EQ(fixture::read_file(final_path), "finished\n");
    EXPECT_EQ(folder.out_names(), std::vector<std::string>{"kes_20030214_wind_m0.txt"});
}

// Overwriting replaces files only: a folder at an output name fails the run
// before any file is replaced, whether it was there at the start or
// appeared while the run went on.
TEST(OutputBatch, OverwritingRefusesAFolderAtAnOutputNameBeforeReplacingAnyFile) {
    for (const bool before_the_run : {true, false}) {
        const std::string label = before_the_run ? "there at the start" : "appeared meanwhile";
        scratch_folder folder;
        writer_log log;
        kelvane::output_batch batch = batch_into(folder, log, true);
        // Made before the output the folder is in the way of, so replaced
        // first if anything is.
        const std::string kept = folder.out("kes_20030214_rass_m2.txt");
        write_text(kept, "someone's file\n");
        const std::string in_the_way = folder.out("kes_20030215_wind_m0.txt");
        try {
            if (before_the_run) std::filesystem::create_directory(test_host::utf8_path(in_the_way));
            walk_inputs(batch, three_inputs);
            if (!before_the_run) std::filesystem::create_directory(test_host::utf8_path(in_the_way));
            kelvane::complete_outputs(batch);
            ADD_FAILURE() << label << ": the folder did not stop the run";
        } catch (const kelvane::output_error& e) {
            EXPECT_EQ(e.message, in_the_way + ": is a folder, which --overwrite does not replace") << label;
        }
        kelvane::discard_outputs(batch);
        EXPECT_EQ(fixture::read_file(kept), "someone's file\n") << label;
        EXPECT_EQ(folder.out_names(), (std::vector<std::string>{"kes_20030214_rass_m2.txt", "kes_20030215_wind_m0.txt"}))
            << label;
        EXPECT_TRUE(std::filesystem::is_directory(test_host::utf8_path(in_the_way))) << label;
    }
}

// Two batches of one run (a program's moments files and the files it makes
// of them, named by a kind of their own), completed together: a final name
// of the second that appeared meanwhile stops the renames of both, and
// without it every file of both takes its name.
TEST(OutputBatch, BatchesCompletedTogetherRenameNothingUntilAllAreChecked) {
    for (const bool intruder_there : {true, false}) {
        scratch_folder folder;
        writer_log log;
        kelvane::output_batch first = batch_into(folder, log);
        kelvane::output_batch second = batch_into(folder, log);
        second.kind_name = "winds";
        walk_inputs(first, three_inputs);
        walk_inputs(second, {{"in/a", {{wind0_14, 3, 100}, {wind0_15, 3, 86500}}}});
        const std::string intruder = folder.out("kes_20030215_winds_m0.txt");
        if (intruder_there) write_text(intruder, "made meanwhile\n");
        const std::vector<kelvane::output_batch*> both = {&first, &second};
        if (intruder_there) {
            EXPECT_THROW(kelvane::complete_outputs(both), kelvane::output_error);
            EXPECT_EQ(count_calls(log, "complete"), 6);
            kelvane::discard_outputs(first);
            kelvane::discard_outputs(second);
            EXPECT_EQ(folder.out_names(), std::vector<std::string>{"kes_20030215_winds_m0.txt"});
            EXPECT_EQ(fixture::read_file(intruder), "made meanwhile\n");
        } else {
            kelvane::complete_outputs(both);
            std::vector<std::string> names = three_inputs_files;
            names.push_back("kes_20030214_winds_m0.txt");
            names.push_back("kes_20030215_winds_m0.txt");
            std::sort(names.begin(), names.end());
            EXPECT_EQ(folder.out_names(), names);
        }
    }
}

}  // namespace

// Moving a file to a name without replacing what is there, and whether the
// process of an id runs.
#include "platform/file_move.h"

#include <gtest/gtest.h>

#include "platform/process_id.h"
#include "scratch_dir.h"

namespace {

// The order of the cases matters: both refusals need the source still in place, and the failing
// move at the end needs it gone.
TEST(FileMove, AFileIsMovedOnlyToANameWithNothingThere) {
    kelvane_test::scratch_dir dir;
    const auto path = [&](const std::string& name) { return test_host::utf8_path(dir.file(name)); };
    kelvane_test::write_bytes(dir.file("from"), "new");
    kelvane_test::write_bytes(dir.file("taken"), "old");
    std::filesystem::create_directory(path("folder"));

    // A directory counts as taken just as a file does. It is empty here, and must be neither
    // replaced nor moved into, which the is_empty check below confirms.
    for (const char* taken : {"taken", "folder"}) {
        const kelvane::move_result refused = kelvane::move_without_replacing(path("from"), path(taken));
        EXPECT_EQ(refused.outcome, kelvane::move_outcome::target_exists) << taken << ": " << refused.error;
    }
    EXPECT_EQ(kelvane_test::read_bytes(dir.file("taken")), "old");
    EXPECT_EQ(kelvane_test::read_bytes(dir.file("from")), "new");
    EXPECT_TRUE(std::filesystem::is_empty(path("folder")));

    const kelvane::move_result moved = kelvane::move_without_replacing(path("from"), path("to"));
    EXPECT_EQ(moved.outcome, kelvane::move_outcome::moved) << moved.error;
    EXPECT_EQ(kelvane_test::read_bytes(dir.file("to")), "new");
    EXPECT_FALSE(std::filesystem::exists(path("from")));

    // The move above used up "from", so a missing source has to give failed with a text, and must
    // not leave an empty "again" behind.
    const kelvane::move_result missing = kelvane::move_without_replacing(path("from"), path("again"));
    EXPECT_EQ(missing.outcome, kelvane::move_outcome::failed);
    EXPECT_FALSE(missing.error.empty());
    EXPECT_FALSE(std::filesystem::exists(path("again")));
}

TEST(ProcessId, ThisProcessRunsAndIdsNoProcessHasDoNot) {
    EXPECT_TRUE(kelvane::process_is_running(kelvane::current_process_id()));
    // On POSIX, kill takes 0 and -1 as groups of processes, so an id handed on unchecked could
    // seem to run. 1LL << 40 has 32 zero low bits: cut to 32 bits it would become 0.
    for (const long long id : {999999999LL, 0LL, -1LL, 1LL << 40}) EXPECT_FALSE(kelvane::process_is_running(id)) << id;
}

}  // namespace

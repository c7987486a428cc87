// Tracked allocation and the MEMTRACK log: one line per allocation in the
// format "%c %p %6.6ld %s\n", the log emptied once per run, and the message
// when the log cannot be opened.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fixture_builder.h"
#include "reader/internal/reader_steps.h"
#include "reader/internal/tracked_allocation.h"
#include "reader/internal/reader_state.h"
#include "test_host.h"

namespace {

using namespace kelvane;

// The expected text goes through the same conversions as the log format, so the platform's own way
// of printing %p, null included, matches by construction. The size is padded to six digits with
// the sign in front: 42 gives 000042, -8 gives -000008, and 1234567 is left whole.
std::string printed(char kind, const void* pointer, long long size, const char* tag) {
    char line[256];
    std::snprintf(line, sizeof line, "%c %p %6.6lld %s\n", kind, pointer, size, tag);
    return line;
}

// MEMTRACK belongs to the whole process while the log state belongs to the reader, so each test
// starts with the variable unset, a reader of its own and a fresh directory.
class TrackedAllocation : public ::testing::Test {
protected:
    void SetUp() override {
        // A value inherited from the shell would otherwise send the first allocation to some other
        // log.
        test_host::unset_environment("MEMTRACK");
        dir_ = fixture::make_scratch_dir("readertests-memtrack");
        ASSERT_FALSE(dir_.empty());
        log_path_ = dir_ + "/memtrack.log";
    }
    void TearDown() override {
        test_host::unset_environment("MEMTRACK");
        // Blocks are released only after the test body has compared their addresses. Freeing early
        // could let a later allocation reuse an address and blur which line belongs to which call.
        // A null from a failed allocation is harmless here.
        for (void* p : owned_) std::free(p);
    }

    // The assertion leaves only this helper when it fails; the calling test is marked failed but
    // runs on.
    void set_log(const std::string& path) { ASSERT_TRUE(test_host::set_environment("MEMTRACK", path)); }
    // Hands the pointer back so that it can wrap the allocation call itself.
    void* keep(void* p) {
        owned_.push_back(p);
        return p;
    }
    std::string log_text() const { return test_host::read_text_file(log_path_); }

    std::string dir_;
    std::string log_path_;
    std::vector<void*> owned_;
    qlm_reader reader_;
};

TEST_F(TrackedAllocation, WithoutMemtrackNothingIsLoggedAndTheVariableIsAskedAgain) {
    testing::internal::CaptureStderr();
    void* first = keep(tracked_malloc(reader_, 64, "disk: hdr"));
    EXPECT_EQ(open_memtrack_log(reader_), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_NE(first, nullptr);
    // While the variable is missing the reader does not settle the question, which is what lets
    // the allocation below find it.
    EXPECT_FALSE(reader_.memtrack_known);

    // Set later in the run, it is found at the next allocation.
    set_log(log_path_);
    // The logged size is the product of count and element size, here 2 x 8 = 16.
    void* second = keep(tracked_calloc(reader_, 2, 8, "disk: spec"));
    EXPECT_EQ(log_text(), printed('A', second, 16, "disk: spec"));
}

TEST_F(TrackedAllocation, OneLinePerAllocationInTheLogFormat) {
    set_log(log_path_);
    void* small = keep(tracked_malloc(reader_, 100, "disk: hdr"));
    auto* zeroed = static_cast<unsigned char*>(keep(tracked_calloc(reader_, 3, 4, "disk: dcpow")));
    void* large = keep(tracked_malloc(reader_, 1234567, "disk: raw"));
    // A negative size yields null and still leaves a line, with kind X and the size as asked. For
    // the zeroed form the product is logged: -2 x 4 = -8.
    void* refused = tracked_malloc(reader_, -1, "disk: dcpow");
    void* refused_zeroed = tracked_calloc(reader_, -2, 4, "disk: spec");
    ASSERT_NE(small, nullptr);
    ASSERT_NE(zeroed, nullptr);
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(refused, nullptr);
    EXPECT_EQ(refused_zeroed, nullptr);
    for (int k = 0; k < 12; ++k) EXPECT_EQ(zeroed[k], 0) << k;

    // The whole file is compared, so the lines must stand in call order with nothing between them.
    const std::string expected = printed('A', small, 100, "disk: hdr") + printed('A', zeroed, 12, "disk: dcpow") +
                                 printed('A', large, 1234567, "disk: raw") +
                                 printed('X', nullptr, -1, "disk: dcpow") + printed('X', nullptr, -8, "disk: spec");
    EXPECT_EQ(log_text(), expected);
    // The size has at least six digits.
    EXPECT_NE(log_text().find(" 000100 disk: hdr\n"), std::string::npos);
    EXPECT_NE(log_text().find(" 000012 disk: dcpow\n"), std::string::npos);
    EXPECT_NE(log_text().find(" 1234567 disk: raw\n"), std::string::npos);
}

// A size past 32 bits prints whole (long has 32 bits on Windows), and the log
// may lie in a folder whose name is outside ASCII (opened wide on Windows).
TEST_F(TrackedAllocation, SizesPast32BitsAndALogPathOutsideAscii) {
    // Each hex escape ends at the first character that is not a hex digit, so the letter or dot
    // after it stays out of the byte.
    const std::string folder = dir_ + "/M\xc3\xa9moire";  // "Mémoire"
    std::filesystem::create_directories(test_host::utf8_path(folder));
    log_path_ = folder + "/journal \xe6\xb8\xac.log";
    set_log(log_path_);
    int object = 0;
    // Only the line is written, so no 5 GB block is needed. Cut to 32 bits the size would read
    // 705032704.
    log_allocation(reader_, &object, 5000000000LL, "disk: raw");
    EXPECT_EQ(log_text(), printed('A', &object, 5000000000LL, "disk: raw"));
    EXPECT_NE(log_text().find(" 5000000000 disk: raw\n"), std::string::npos);
}

TEST_F(TrackedAllocation, LogAllocationWritesWhatItIsGiven) {
    set_log(log_path_);
    int object = 0;
    log_allocation(reader_, &object, 42, "tag one");
    // The kind follows the pointer and not the size: null gives X even with a positive size.
    log_allocation(reader_, nullptr, 7, "tag two");
    EXPECT_EQ(log_text(), printed('A', &object, 42, "tag one") + printed('X', nullptr, 7, "tag two"));
}

TEST_F(TrackedAllocation, LogIsEmptiedOncePerRun) {
    // Old content makes the emptying visible; without it an appended log would look the same.
    ASSERT_TRUE(fixture::write_file(log_path_, {'o', 'l', 'd', '\n'}));
    set_log(log_path_);
    void* a = keep(tracked_malloc(reader_, 10, "disk: hdr"));
    EXPECT_EQ(log_text(), printed('A', a, 10, "disk: hdr"));
    void* b = keep(tracked_malloc(reader_, 20, "disk: spec"));
    EXPECT_EQ(log_text(), printed('A', a, 10, "disk: hdr") + printed('A', b, 20, "disk: spec"));

    // The log opened for the caller is the same file, not emptied.
    std::FILE* log = open_memtrack_log(reader_);
    ASSERT_NE(log, nullptr);
    char first[8] = {};
    // The stream must allow reading and start at the beginning of the file.
    EXPECT_EQ(std::fread(first, 1, 1, log), 1u);
    EXPECT_EQ(first[0], 'A');
    std::fclose(log);
    EXPECT_EQ(log_text(), printed('A', a, 10, "disk: hdr") + printed('A', b, 20, "disk: spec"));

    // A new reader empties it again.
    reader_ = qlm_reader{};
    // The emptied state lives in the reader, so replacing the object is what counts as a new run.
    void* c = keep(tracked_malloc(reader_, 30, "disk: raw"));
    EXPECT_EQ(log_text(), printed('A', c, 30, "disk: raw"));
}

TEST_F(TrackedAllocation, PathIsKeptOnceFound) {
    set_log(log_path_);
    void* a = keep(tracked_malloc(reader_, 10, "disk: hdr"));
    const std::string other = dir_ + "/other.log";
    // The variable changes after the first allocation has fixed the path, so the second line must
    // still land in the first log.
    set_log(other);
    void* b = keep(tracked_malloc(reader_, 20, "disk: hdr"));
    EXPECT_EQ(log_text(), printed('A', a, 10, "disk: hdr") + printed('A', b, 20, "disk: hdr"));
    EXPECT_FALSE(std::filesystem::exists(other));
}

TEST_F(TrackedAllocation, UnopenableLogIsReportedAtEveryAllocation) {
    // The parent folder does not exist, and opening the log must not create it.
    const std::string missing = dir_ + "/no such dir/memtrack.log";
    set_log(missing);
    testing::internal::CaptureStderr();
    void* a = keep(tracked_malloc(reader_, 10, "disk: hdr"));
    void* b = keep(tracked_calloc(reader_, 4, 4, "disk: spec"));
    std::FILE* log = open_memtrack_log(reader_);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(a, nullptr);
    EXPECT_NE(b, nullptr);
    EXPECT_EQ(log, nullptr);
    const std::string message = "\a\nCannot open " + missing + "\n\a";
    // Two allocations and one direct open give three messages, so a failed open is neither
    // remembered nor silenced, and the allocations themselves still succeed.
    EXPECT_EQ(err, message + message + message);
    EXPECT_FALSE(std::filesystem::exists(missing));
}

}  // namespace

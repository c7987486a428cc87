// Walks are independent of each other: two walks over two files, open at the
// same time and advanced in turn, each deliver exactly the records and give
// exactly the messages they give alone; a record of one walk stays readable
// while another walk is opened and advanced, and while its own walk is moved;
// a walk that ends leaves nothing behind for the next one.
#include "walk/walk.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "fixture_builder.h"
#include "record_text.h"
#include "walk_days.h"

namespace {

using kelvane::qlm_diagnostic;
using kelvane::qlm_walk;
using kelvane::record_value;
using kelvane::walk_status;
using walk_days::bare;
using walk_days::block_of;
using walk_days::full_record;
using walk_days::record_text;
using walk_days::t0;

// A header offset far past the end of either header file: the block there
// cannot be read, which is reported once per file.
constexpr std::int32_t missing_block = 1 << 20;

std::string message_text(const qlm_diagnostic& d) {
    return std::to_string(static_cast<int>(d.code)) + " " + d.data_file + " " + std::to_string(d.record_offset) +
           " " + d.console_text;
}

// What one walk gave: each delivered record as text, taken at delivery, and
// each message.
struct walk_seen {
    std::vector<std::string> records;
    std::vector<std::string> messages;
};

class two_walks_test : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fixture::make_scratch_dir("two-walks");
        alpha_ = write_alpha();
        bravo_ = write_bravo();
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    // Two header blocks; a passed-over beam, a repeated time and a block
    // that cannot be read along the way.
    std::string write_alpha() const {
        fixture::site_desc site = walk_days::full_site();
        site.site_name = "Alpha Mesa";
        fixture::header_file header;
        const std::int32_t first = header.add_block(block_of(site, {7, -9}));
        site.site_value_c = 2210;
        const std::int32_t second = header.add_block(block_of(site, {11}));
        fixture::data_file data;
        data.add_record(full_record(0, t0, first, 1, 2));
        data.add_record(full_record(1, t0 + 30, first, 2, 2));
        data.add_record(bare(5, t0 + 60, first));
        data.add_record(full_record(0, t0 + 90, second, 3, 1));
        data.add_record(full_record(1, t0 + 90, second, 4, 1));
        data.add_record(full_record(0, t0 + 120, missing_block, 5, 1));
        data.add_record(full_record(1, t0 + 150, first, 6, 2));
        return walk_days::write_day(dir_, "03123a.mom", header, data);
    }

    // Another site on another radar frequency; the unreadable block and the
    // passed-over beam at other places.
    std::string write_bravo() const {
        fixture::site_desc site = walk_days::full_site();
        site.site_name = "Bravo Flats";
        site.radar_frequency = 44900;
        fixture::header_file header;
        const std::int32_t block = header.add_block(block_of(site, {3, 4}));
        fixture::data_file data;
        data.add_record(full_record(1, t0 + 5, block, 10, 2));
        data.add_record(full_record(0, t0 + 35, missing_block, 11, 2));
        data.add_record(full_record(1, t0 + 65, block, 12, 2));
        data.add_record(bare(7, t0 + 95, block));
        data.add_record(full_record(0, t0 + 125, block, 13, 2));
        return walk_days::write_day(dir_, "03124a.mom", header, data);
    }

    // Opens and starts walk on path; its messages go to seen.
    static void start(qlm_walk& walk, const std::string& path, walk_seen& seen) {
        const auto sink = [&seen](const qlm_diagnostic& d) { seen.messages.push_back(message_text(d)); };
        ASSERT_EQ(kelvane::open_walk(walk, path, 0, kelvane::spectrum_values::read, sink), walk_status::ok);
        ASSERT_EQ(kelvane::start_walk(walk), walk_status::ok);
    }

    // Takes the walk's next record into seen; false at the end.
    static bool take(qlm_walk& walk, walk_seen& seen) {
        record_value record;
        if (!kelvane::next_walk_record(walk, record)) return false;
        seen.records.push_back(record_text(record));
        return true;
    }

    static walk_seen alone(const std::string& path) {
        walk_seen seen;
        qlm_walk walk;
        start(walk, path, seen);
        while (take(walk, seen)) {
        }
        return seen;
    }

    std::string dir_;
    std::string alpha_;
    std::string bravo_;
};

TEST_F(two_walks_test, two_walks_taken_in_turn_deliver_what_each_delivers_alone) {
    const walk_seen alpha_alone = alone(alpha_);
    const walk_seen bravo_alone = alone(bravo_);
    // Both days have records, messages and a header switch to tell apart.
    ASSERT_EQ(alpha_alone.records.size(), 5u);
    ASSERT_EQ(bravo_alone.records.size(), 4u);
    ASSERT_EQ(alpha_alone.messages.size(), 2u);
    ASSERT_EQ(bravo_alone.messages.size(), 2u);

    walk_seen alpha_seen;
    walk_seen bravo_seen;
    qlm_walk alpha;
    start(alpha, alpha_, alpha_seen);
    // Alpha's first record is held while bravo is opened and advanced.
    record_value held;
    ASSERT_TRUE(kelvane::next_walk_record(alpha, held));
    alpha_seen.records.push_back(record_text(held));
    qlm_walk bravo;
    start(bravo, bravo_, bravo_seen);
    ASSERT_TRUE(take(bravo, bravo_seen));
    ASSERT_TRUE(take(bravo, bravo_seen));
    EXPECT_EQ(record_text(held), alpha_alone.records[0]);

    // In turn, one record each; halfway, alpha's walk is moved, and the
    // record it delivered last stays readable.
    bool alpha_on = true;
    bool bravo_on = true;
    for (int turn = 0; alpha_on || bravo_on; ++turn) {
        if (alpha_on) alpha_on = kelvane::next_walk_record(alpha, held);
        if (alpha_on) alpha_seen.records.push_back(record_text(held));
        if (bravo_on) bravo_on = take(bravo, bravo_seen);
        if (turn == 1) {
            qlm_walk moved = std::move(alpha);
            alpha = std::move(moved);
            EXPECT_EQ(record_text(held), alpha_seen.records.back());
        }
    }
    EXPECT_EQ(alpha_seen.records, alpha_alone.records);
    EXPECT_EQ(alpha_seen.messages, alpha_alone.messages);
    EXPECT_EQ(bravo_seen.records, bravo_alone.records);
    EXPECT_EQ(bravo_seen.messages, bravo_alone.messages);
}

TEST_F(two_walks_test, a_walk_that_ended_or_was_opened_again_leaves_nothing_for_the_next) {
    const walk_seen bravo_alone = alone(bravo_);

    // A walk destroyed halfway through its day, then another walk.
    {
        walk_seen alpha_seen;
        qlm_walk alpha;
        start(alpha, alpha_, alpha_seen);
        ASSERT_TRUE(take(alpha, alpha_seen));
        ASSERT_TRUE(take(alpha, alpha_seen));
    }
    EXPECT_EQ(alone(bravo_).records, bravo_alone.records);

    // One walk opened on alpha, taken past its unreadable block, then opened
    // again on bravo: bravo's block report comes again, and its records are
    // bravo's alone.
    walk_seen alpha_seen;
    qlm_walk walk;
    start(walk, alpha_, alpha_seen);
    while (take(walk, alpha_seen)) {
    }
    walk_seen bravo_seen;
    start(walk, bravo_, bravo_seen);
    while (take(walk, bravo_seen)) {
    }
    EXPECT_EQ(bravo_seen.records, bravo_alone.records);
    EXPECT_EQ(bravo_seen.messages, bravo_alone.messages);
    EXPECT_EQ(alpha_seen.messages.size(), 2u);
}

}  // namespace

// The worker pool: every item of a batch runs once and has returned when
// finish_batch returns, with several batches under way at once, batches of
// one item and of none, a batch finished before any thread took an item,
// and a batch started again after it was finished.
#include "netcdf/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

using kelvane::finish_batch;
using kelvane::start_batch;
using kelvane::work_batch;

// Counts the runs of each item; an item may sleep first, so that the other
// threads take the rest of the batch meanwhile.
struct counted_items {
    std::vector<std::atomic<int>> runs;
    std::atomic<int> returned{0};
    explicit counted_items(std::size_t count) : runs(count) {}
    void run(std::size_t k, bool slow) {
        if (slow) std::this_thread::sleep_for(std::chrono::microseconds(200));
        runs[k].fetch_add(1);
        returned.fetch_add(1);
    }
};

void expect_each_ran_once(const counted_items& items, const char* label) {
    for (std::size_t k = 0; k < items.runs.size(); ++k) EXPECT_EQ(items.runs[k].load(), 1) << label << " item " << k;
    EXPECT_EQ(items.returned.load(), static_cast<int>(items.runs.size())) << label;
}

TEST(WorkerPool, EveryItemOfEveryBatchRunsOnceBeforeItsBatchIsFinished) {
    struct batch_case {
        const char* label;
        std::size_t count;
        bool slow;
    };
    const std::vector<batch_case> cases = {
        {"none", 0, false}, {"one", 1, true}, {"a few slow ones", 9, true}, {"many quick ones", 5000, false}};
    // All at once, finished in the reverse order of their start.
    std::vector<std::unique_ptr<counted_items>> items;
    std::vector<std::unique_ptr<work_batch>> batches;
    for (const batch_case& c : cases) {
        items.push_back(std::make_unique<counted_items>(c.count));
        batches.push_back(std::make_unique<work_batch>());
        counted_items* counted = items.back().get();
        const bool slow = c.slow;
        start_batch(*batches.back(), c.count, [counted, slow](std::size_t k) { counted->run(k, slow); });
    }
    for (std::size_t k = cases.size(); k-- > 0;) {
        finish_batch(*batches[k]);
        expect_each_ran_once(*items[k], cases[k].label);
    }
}

TEST(WorkerPool, ABatchIsStartedAgainAfterItIsFinishedAndAnUnstartedOneFinishesAtOnce) {
    work_batch never_started;
    finish_batch(never_started);
    work_batch batch;
    for (int round = 0; round < 50; ++round) {
        counted_items items(static_cast<std::size_t>(round % 7 + 1));
        start_batch(batch, items.runs.size(), [&items](std::size_t k) { items.run(k, false); });
        finish_batch(batch);
        expect_each_ran_once(items, "round");
    }
}

}  // namespace

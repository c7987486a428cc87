// The worker pool: every item of a batch runs once and has returned when
// finish_batch returns, with several batches under way at once, batches of
// one item and of none, a batch finished before any thread took an item,
// and a batch started again after it was finished.
#include "netcdf/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

namespace {

using kelvane::finish_batch;
using kelvane::start_batch;
using kelvane::start_worker_thread;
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

// Starting a thread fails as it does when there is no room for its stack
// or the processes' limit is reached, after a given number of threads.
int threads_that_may_start = 0;
std::thread start_or_fail(std::function<void()> body) {
    if (threads_that_may_start-- <= 0)
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    return std::thread(std::move(body));
}

// Runs batches on a pool that may start only so many threads, and exits
// with 0 when every item ran once, each in the calling thread when no
// thread could start. The pool is the process's: the case runs in a
// process of its own.
[[noreturn]] void run_on_a_pool_that_cannot_start(int may_start) {
    threads_that_may_start = may_start;
    start_worker_thread = start_or_fail;
    bool ok = true;
    for (std::size_t count : {1u, 9u, 700u}) {
        counted_items items(count);
        std::vector<std::thread::id> ran_on(count);
        work_batch batch;
        start_batch(batch, count, [&](std::size_t k) {
            ran_on[k] = std::this_thread::get_id();
            items.run(k, k % 3 == 0);
        });
        finish_batch(batch);
        for (std::size_t k = 0; k < count; ++k) {
            if (items.runs[k].load() != 1) {
                std::fprintf(stderr, "batch of %zu: item %zu ran %d times\n", count, k, items.runs[k].load());
                ok = false;
            }
            if (may_start == 0 && ran_on[k] != std::this_thread::get_id()) {
                std::fprintf(stderr, "batch of %zu: item %zu ran on another thread\n", count, k);
                ok = false;
            }
        }
    }
    std::exit(ok ? 0 : 1);
}

TEST(WorkerPool, ThreadsThatCannotStartLeaveTheWorkToThoseThatDidOrToTheCallingThread) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (int may_start : {0, 1}) {
        EXPECT_EXIT(run_on_a_pool_that_cannot_start(may_start), ::testing::ExitedWithCode(0), "")
            << may_start << " threads could start";
    }
}

}  // namespace

// A few threads, started once and kept for the run, that work through
// batches of independent items. start_batch queues a batch: its items,
// work(0) to work(count - 1), are taken in order by whichever pool thread
// is free, while the caller goes on with other things; finish_batch runs
// what is left of the batch in the calling thread and returns when every
// item has returned. Several batches can be under way at once; their items
// are taken in the order the batches were started.
#pragma once

#include <cstddef>
#include <functional>
#include <thread>

namespace kelvane {

// A batch and its progress, which the pool's lock guards. A started batch
// must be finished before it is started again or destroyed.
struct work_batch {
    std::function<void(std::size_t)> work;
    std::size_t count = 0;
    std::size_t taken = 0;     // items handed out
    std::size_t finished = 0;  // items returned
};

// The threads are started with the first batch: one fewer than the cores,
// at most 7, or as many of them as can start (none: every item runs in the
// thread that finishes the batch).
void start_batch(work_batch& batch, std::size_t count, std::function<void(std::size_t)> work);
void finish_batch(work_batch& batch);

// Starts a pool thread; throws std::system_error when it cannot. The tests
// replace it, before the first batch, with one that fails.
extern std::thread (*start_worker_thread)(std::function<void()> body);

}  // namespace kelvane

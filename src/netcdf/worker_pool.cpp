#include "netcdf/worker_pool.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace kelvane {

namespace {

constexpr unsigned max_threads = 7;

struct worker_pool {
    std::mutex mutex;
    std::condition_variable work_waiting, item_finished;
    std::deque<work_batch*> queue;  // batches with items not yet handed out
    std::vector<std::thread> threads;
    bool started = false;  // threads were asked for, whether or not they could start
    bool stopping = false;

    ~worker_pool() {
        {
            const std::lock_guard lock(mutex);
            stopping = true;
        }
        work_waiting.notify_all();
        for (std::thread& t : threads) t.join();
    }
};

worker_pool& the_pool() {
    static worker_pool pool;
    return pool;
}

// Hands out the batch's next item; the lock is held.
std::size_t take_item(worker_pool& pool, work_batch& batch) {
    const std::size_t item = batch.taken++;
    if (batch.taken == batch.count) {
        const auto queued = std::find(pool.queue.begin(), pool.queue.end(), &batch);
        if (queued != pool.queue.end()) pool.queue.erase(queued);
    }
    return item;
}

// Runs an item without the lock, then counts it as returned. The batch is
// not touched after that: its owner may be about to destroy it.
void run_item(worker_pool& pool, std::unique_lock<std::mutex>& lock, work_batch& batch, std::size_t item) {
    lock.unlock();
    batch.work(item);
    lock.lock();
    if (++batch.finished == batch.count) pool.item_finished.notify_all();
}

void serve(worker_pool& pool) {
    std::unique_lock lock(pool.mutex);
    for (;;) {
        pool.work_waiting.wait(lock, [&] { return pool.stopping || !pool.queue.empty(); });
        if (pool.stopping) return;
        work_batch& batch = *pool.queue.front();
        run_item(pool, lock, batch, take_item(pool, batch));
    }
}

std::thread start_thread(std::function<void()> body) { return std::thread(std::move(body)); }

}  // namespace

std::thread (*start_worker_thread)(std::function<void()>) = start_thread;

void start_batch(work_batch& batch, std::size_t count, std::function<void(std::size_t)> work) {
    worker_pool& pool = the_pool();
    std::unique_lock lock(pool.mutex);
    batch.work = std::move(work);
    batch.count = count;
    batch.taken = batch.finished = 0;
    if (count == 0) return;
    if (!pool.started) {
        pool.started = true;
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        const unsigned threads = std::min(cores - 1, max_threads);
        // A thread that cannot start (no room for its stack, a limit on
        // processes) leaves the pool with those that did, or with none:
        // finish_batch then runs every item in the calling thread.
        try {
            pool.threads.reserve(threads);
            for (unsigned k = 0; k < threads; ++k) pool.threads.push_back(start_worker_thread([&pool] { serve(pool); }));
        } catch (const std::exception&) {
        }
    }
    if (pool.threads.empty()) return;
    pool.queue.push_back(&batch);
    lock.unlock();
    pool.work_waiting.notify_all();
}

void finish_batch(work_batch& batch) {
    worker_pool& pool = the_pool();
    std::unique_lock lock(pool.mutex);
    while (batch.taken < batch.count) run_item(pool, lock, batch, take_item(pool, batch));
    pool.item_finished.wait(lock, [&] { return batch.finished == batch.count; });
}

}  // namespace kelvane

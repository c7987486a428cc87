#include "netcdf/worker_pool.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace kelvane {

namespace {

constexpr unsigned max_threads = 8;  // the caller's included

struct worker_pool {
    std::mutex mutex;
    std::condition_variable wake, done;
    std::vector<std::thread> threads;
    bool stopping = false;
    // The batch in hand: its items are taken in order through next.
    const std::function<void(std::size_t)>* work = nullptr;
    std::size_t count = 0;
    std::atomic<std::size_t> next{0};
    std::size_t generation = 0;  // counts the batches, so that a thread joins each once
    std::size_t busy = 0;        // pool threads still inside the batch

    ~worker_pool() {
        {
            const std::lock_guard lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        for (std::thread& t : threads) t.join();
    }
};

void take_items(worker_pool& pool, const std::function<void(std::size_t)>& work, std::size_t count) {
    for (std::size_t k = pool.next.fetch_add(1); k < count; k = pool.next.fetch_add(1)) work(k);
}

void serve(worker_pool& pool) {
    std::size_t seen = 0;
    std::unique_lock lock(pool.mutex);
    for (;;) {
        pool.wake.wait(lock, [&] { return pool.stopping || pool.generation != seen; });
        if (pool.stopping) return;
        seen = pool.generation;
        if (pool.work == nullptr) continue;  // woken too late: that batch is over
        const std::function<void(std::size_t)>& work = *pool.work;
        const std::size_t count = pool.count;
        ++pool.busy;
        lock.unlock();
        take_items(pool, work, count);
        lock.lock();
        if (--pool.busy == 0) pool.done.notify_all();
    }
}

worker_pool& the_pool() {
    static worker_pool pool;
    return pool;
}

}  // namespace

void run_in_parallel(std::size_t count, const std::function<void(std::size_t)>& work) {
    if (count == 0) return;
    worker_pool& pool = the_pool();
    std::unique_lock lock(pool.mutex);
    if (pool.threads.empty()) {
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        const unsigned extra = std::min(cores, max_threads) - 1;
        for (unsigned k = 0; k < extra; ++k) pool.threads.emplace_back([&pool] { serve(pool); });
    }
    if (pool.threads.empty() || count == 1) {
        lock.unlock();
        for (std::size_t k = 0; k < count; ++k) work(k);
        return;
    }
    pool.work = &work;
    pool.count = count;
    pool.next = 0;
    ++pool.generation;
    lock.unlock();
    pool.wake.notify_all();
    take_items(pool, work, count);
    lock.lock();
    // Every item is taken; wait for the threads still running one.
    pool.done.wait(lock, [&] { return pool.busy == 0; });
    pool.work = nullptr;
}

}  // namespace kelvane

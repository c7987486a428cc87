// A few threads, started once and kept for the run, that share out the
// items of one batch of work: run_in_parallel(n, work) calls work(0) to
// work(n - 1), each once, on the pool's threads and the caller's own, and
// returns when every call has returned. The items of a batch must not
// depend on each other; which thread runs which item is left open.
#pragma once

#include <cstddef>
#include <functional>

namespace kelvane {

// The threads are started on the first batch: as many as the machine has
// cores, at most 8 in all with the caller's.
void run_in_parallel(std::size_t count, const std::function<void(std::size_t)>& work);

}  // namespace kelvane

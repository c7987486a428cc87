// Process ids: this process's, and whether the process of an id is running,
// which tells a file that a gone process left from one still being written.
#pragma once

#include <cstdint>

namespace kelvane {

std::int64_t current_process_id();

// False only when the system says no such process exists; a process of
// another user, or an id the system will not tell about, counts as running.
bool process_is_running(std::int64_t id);

}  // namespace kelvane

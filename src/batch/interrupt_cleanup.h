// Temporary files that an interrupted run removes: when SIGINT, SIGTERM or
// (POSIX) SIGHUP, the terminal gone, ends the process, every registered path
// is removed and the signal is raised again with its default action, so
// that the exit status tells the signal. The paths are kept in a fixed table of C strings, copied when they
// are registered, which the handler reads with async-signal-safe calls only.
//
// Registration installs the handlers the first time, except for a signal
// that is ignored (as in a background job), which stays ignored. Register
// and unregister from one thread, the one that makes the files: a signal
// that reaches another thread is passed on to that one, so that the files
// are removed while it stands still and none is made after the removal.
#pragma once

#include <cstddef>
#include <string>

namespace kelvane {

// Paths registered at once at most; beyond them a path is not registered and
// only the run's own failure handling removes it.
inline constexpr std::size_t max_registered_temporaries = 16384;

// Registers the path before the file is made. Returns the slot to
// unregister, or -1 when the table is full.
int register_temporary(const std::string& path);

// After the file is renamed or removed; -1 is ignored.
void unregister_temporary(int slot) noexcept;

}  // namespace kelvane

/*
 * Gives the calling process's id and tests another id by asking the system, without disturbing
 * that process.
 */
#include "platform/process_id.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#include <limits>
#include <unistd.h>
#endif

namespace kelvane {

#ifdef _WIN32

std::int64_t current_process_id() { return static_cast<std::int64_t>(::GetCurrentProcessId()); }

bool process_is_running(std::int64_t id) {
    // Ids above 32 bits are refused before the cast, which would turn 0x100000001 into 1.
    if (id <= 0 || id > 0xffffffffLL) return false;
    HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(id));
    if (process == nullptr) return ::GetLastError() != ERROR_INVALID_PARAMETER;
    DWORD code = 0;
    // An ended process can still be opened while someone holds a handle to it, so its exit code
    // decides.
    const bool running = !::GetExitCodeProcess(process, &code) || code == STILL_ACTIVE;
    ::CloseHandle(process);
    return running;
}

#else

std::int64_t current_process_id() { return static_cast<std::int64_t>(::getpid()); }

bool process_is_running(std::int64_t id) {
    // 0 and negative ids name process groups to kill().
    if (id <= 0 || id > std::numeric_limits<pid_t>::max()) return false;
    // Signal 0 delivers nothing; EPERM means the process exists.
    return ::kill(static_cast<pid_t>(id), 0) == 0 || errno != ESRCH;
}

#endif

}  // namespace kelvane

/*
 * Renames a file and reports a target that already exists as an outcome of its own. Windows
 * settles this in one call; elsewhere the methods run from strongest to weakest, and the next is
 * tried only when the system does not offer the one before. errno carries the reason, so it is
 * read before another call can change it.
 */
#include "platform/file_move.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/syscall.h>
#endif
#endif

namespace kelvane {

#ifdef _WIN32

move_result move_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    // Without MOVEFILE_COPY_ALLOWED a move to another volume fails.
    if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) return {move_outcome::moved, {}};
    const DWORD error = ::GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return {move_outcome::target_exists, {}};
    return {move_outcome::failed, std::system_category().message(static_cast<int>(error))};
}

#else

namespace {

move_result failure(int error) { return {move_outcome::failed, std::strerror(error)}; }

// 1 moved, 0 not offered here, -1 failed with errno set.
int rename_no_replace(const char* from, const char* to) {
#if defined(__linux__) && defined(SYS_renameat2)
    constexpr unsigned int no_replace = 1;  // RENAME_NOREPLACE
    if (::syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, no_replace) == 0) return 1;
    // EINVAL comes from a file system that does not take the flag, ENOSYS from a kernel without
    // the call; both send the caller on to link().
    if (errno == EINVAL || errno == ENOSYS) return 0;
    return -1;
#else
    (void)from;
    (void)to;
    return 0;
#endif
}

bool hard_links_not_offered(int error) {
    return error == EPERM || error == EOPNOTSUPP || error == ENOTSUP || error == ENOSYS;
}

}  // namespace

move_result move_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    const int renamed = rename_no_replace(from.c_str(), to.c_str());
    if (renamed == 1) return {move_outcome::moved, {}};
    if (renamed < 0) return errno == EEXIST ? move_result{move_outcome::target_exists, {}} : failure(errno);

    // link() fails with EEXIST when the name is taken, so check and creation are one step.
    if (::link(from.c_str(), to.c_str()) == 0) {
        // The file is under both names now; the old one goes.
        if (::unlink(from.c_str()) != 0) return failure(errno);
        return {move_outcome::moved, {}};
    }
    if (errno == EEXIST) return {move_outcome::target_exists, {}};
    if (!hard_links_not_offered(errno)) return failure(errno);

    struct stat info {};
    // lstat, not stat: a dangling symbolic link also occupies the name, and rename() would replace
    // it.
    if (::lstat(to.c_str(), &info) == 0) return {move_outcome::target_exists, {}};
    // Only ENOENT shows that the name is free.
    if (errno != ENOENT) return failure(errno);
    if (::rename(from.c_str(), to.c_str()) != 0) return failure(errno);
    return {move_outcome::moved, {}};
}

#endif

}  // namespace kelvane

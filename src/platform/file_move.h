// Moving a finished file to its name in the same folder without replacing
// what may be there: the check and the move are one step of the system, so
// that a file that appears under the name at any moment is never lost.
#pragma once

#include <filesystem>
#include <string>

namespace kelvane {

enum class move_outcome {
    moved,
    target_exists,  // something is at the name: nothing was moved or replaced
    failed,         // the system's text says why
};

struct move_result {
    move_outcome outcome = move_outcome::failed;
    std::string error;  // the system's text, for failed
};

// Linux: renameat2 with RENAME_NOREPLACE; where the file system or kernel
// does not offer it, a hard link to the name and then the removal of the old
// name; where neither is offered (a file system without hard links), a check
// and a rename, which leaves a moment in which a file that appears is lost.
// Windows: MoveFileExW without MOVEFILE_REPLACE_EXISTING.
move_result move_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace kelvane

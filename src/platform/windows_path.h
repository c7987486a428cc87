// Paths as the converter's users type them: Windows path text, with either
// separator and any letter case, mapped onto this machine's file system.
// Paths are UTF-8 text on every platform (see file_stream.h).
#pragma once

#include <string>

namespace kelvane {

struct path_parts {
    std::string drive;      // "c:" or empty
    std::string directory;  // up to and including the last '/' or '\'
    std::string file_name;  // the rest up to its last dot
    std::string extension;  // from that dot on, or empty
};

path_parts split_path(const std::string& path);
std::string join_path(const path_parts& parts);

// Maps Windows path text to a path of this machine. On Windows that is the
// text itself, drive or UNC prefix and all; the file system ignores letter
// case on its own. Elsewhere '\' and '/' both separate components, a drive
// prefix is dropped, and a component that does not exist under its exact
// name resolves to the directory entry that matches it ASCII-case-
// insensitively (the first in byte order among several). A component that
// matches nothing is kept as written, so opening it fails.
//
// typed_text, when given, is the path as its user typed it, of which
// path_text is the converter's lower-cased form. Off Windows a component that
// exists under its typed name wins over any other case variant of it, the
// lower-cased one included: with folders North and north side by side, North
// typed is North read. Where the typed name does not exist the component
// resolves from path_text as above. On Windows typed_text plays no part.
// A typed_text that does not lower-case to path_text is not taken.
std::string resolve_host_path(const std::string& path_text, const std::string& typed_text = {});

}  // namespace kelvane

// What a path names: a regular file, a folder, or something that only looks
// like a file to an open (a FIFO, a device, a socket), whose open or first
// read can wait for ever. A batch program asks before it opens an input.
#pragma once

#include <string>

namespace kelvane {

enum class file_kind {
    missing,  // nothing there, or it cannot be queried
    regular,
    folder,
    fifo,
    device,   // a character or block device
    other,    // a socket or anything else
};

// What the host path names, following symbolic links.
file_kind query_file_kind(const std::string& host_path);

// "a regular file", "a folder", "a FIFO", "a device", ... for a message.
const char* file_kind_text(file_kind kind);

}  // namespace kelvane

// The one failure of an output: a file that cannot be created, written,
// completed or given its final name. The message names the file and the
// cause; the program prints it after its own name.
#pragma once

#include <string>

namespace kelvane {

struct output_error {
    std::string message;  // "FILE: what went wrong[: the system's or library's text]"
};

}  // namespace kelvane

// Environment variables as UTF-8 text on every platform, so that a value
// naming a file can be opened through file_stream.h as it stands.
#pragma once

#include <optional>
#include <string>

namespace kelvane {

// The variable's value, or nothing when it is not set.
std::optional<std::string> get_environment_value(const char* name);

}  // namespace kelvane

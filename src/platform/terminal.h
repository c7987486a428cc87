// Whether a standard stream is a terminal, so that progress shows only to a
// person watching and never lands in a log file.
#pragma once

#include <cstdio>

namespace kelvane {

bool is_terminal(std::FILE* stream);

}  // namespace kelvane

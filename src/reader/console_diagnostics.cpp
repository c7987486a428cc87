// The console sink: the converter's messages exactly as it has always
// printed them, and the one wait for a character that acknowledges a header
// block read error. This is the only place of the reader that writes to the
// console or reads standard input.
#include <cstdio>

#include "reader/diagnostics.h"

namespace kelvane {

void print_console_diagnostic(const qlm_diagnostic& diagnostic) {
    if (diagnostic.bell_on_standard_output_first) {
        std::fputs("\a", stdout);
        std::fflush(stdout);
    }
    if (diagnostic.stream == console_stream::standard_output) {
        std::fputs(diagnostic.console_text.c_str(), stdout);
    } else {
        std::fputs(diagnostic.console_text.c_str(), stderr);
        std::fflush(stderr);
    }
    // With no input this returns at once.
    if (diagnostic.wants_acknowledgement) std::getchar();
}

}  // namespace kelvane

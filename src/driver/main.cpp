/*
 * Passes UTF-8 arguments to kelvane_main, whose result becomes the process exit status.
 */
#include "driver/run_loop.h"
#include "platform/command_line.h"

int main(int argc, char** argv) {
    kelvane::utf8_arguments arguments = kelvane::get_utf8_arguments(argc, argv);
    return kelvane::kelvane_main(arguments.count(), arguments.values());
}

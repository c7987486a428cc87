// The program's spine: command line, start-up, the walk over the records
// handed to the text writer, the end of the walk and the one exit sequence.
#pragma once

#include "driver/run_state.h"

namespace kelvane {

// Frees the buffers and the wind records' locations, writes and flushes the
// exiting line and gives back the status for the process to end with.
int exit_with_cleanup(run_state& run, int status);

// The whole program, run in the calling process; the result is the status
// main ends with. Only a fault or exception while the input is opened ends
// the process from inside, with status 255.
int kelvane_main(int argc, char** argv);

}  // namespace kelvane

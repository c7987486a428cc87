// The program's spine: command line, start-up, the walk over the records, the
// end of the walk and the one exit sequence.
#pragma once

#include "driver/run_state.h"

namespace kelvane {

// Frees the five per-record arrays and the lists of the first count entries.
void free_run_memory(record_context& record, beam_catalogue& catalogue, int count);

// Frees the buffers and everything else, writes the exiting line and ends the
// process with the status.
[[noreturn]] void exit_with_cleanup(run_state& run, record_context& record, int status);

// The whole program; never returns.
[[noreturn]] void kelvane_main(int argc, char** argv);

}  // namespace kelvane

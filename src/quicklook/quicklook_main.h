// kelvane-quicklook's spine: the command line, every input read, the pages
// made per site and day, written under temporary names and renamed at the
// end of the run.
#pragma once

namespace kelvane {

// Returns the exit status: 0 done, 1 an input or a page failed, 2 bad usage.
int quicklook_main(int argc, char** argv);

}  // namespace kelvane

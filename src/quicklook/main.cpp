/*
 * Passes the command line to quicklook_main and returns its result.
 */
#include "quicklook/quicklook_main.h"

int main(int argc, char** argv) { return kelvane::quicklook_main(argc, argv); }

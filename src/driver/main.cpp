#include "driver/run_loop.h"

int main(int argc, char** argv) { return kelvane::kelvane_main(argc, argv); }

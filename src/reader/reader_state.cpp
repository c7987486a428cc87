#include "reader/reader_state.h"

#include "reader/reader.h"

namespace kelvane {

namespace {
qlm_reader_state the_state;
}

qlm_reader_state& qlm_state() { return the_state; }

void reset_qlm_state() { the_state = qlm_reader_state{}; }

}  // namespace kelvane

/*
 * Creates a reader owned by its handle, stores the diagnostics sink in it and deletes it through
 * the handle's deleter.
 */
#include "reader/internal/reader_state.h"

#include <utility>

#include "reader/reader.h"

namespace kelvane {

void qlm_reader_deleter::operator()(qlm_reader* reader) const { delete reader; }

qlm_reader_handle make_qlm_reader(qlm_diagnostics_sink sink) {
    qlm_reader_handle reader(new qlm_reader);
    reader->sink = std::move(sink);
    return reader;
}

}  // namespace kelvane

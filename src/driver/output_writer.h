// Turning record values into text and getting it into the per-day output
// files. The writer formats what the record value holds and asks the reader
// for nothing.
// A status other than ok comes after the function has printed its failure
// message; the caller then ends the run through the exit sequence with
// status 1 (file_failed, catalogue_full) or 2 (memory_failed, the buffer could
// not grow for a record larger than the room kept free).
#pragma once

#include "driver/run_state.h"
#include "walk/record_value.h"

namespace kelvane {

enum class writer_status { ok, file_failed, memory_failed, catalogue_full };

// Allocates the kind's 65536-byte buffer; false when it cannot be had.
bool allocate_output_buffer(output_kind& kind);

writer_status flush_output(run_state& run, output_kind& kind, const record_value& record);
writer_status write_wind_record(run_state& run, const record_value& record);
writer_status write_rass_record(run_state& run, const record_value& record);
writer_status final_flush(run_state& run);

}  // namespace kelvane

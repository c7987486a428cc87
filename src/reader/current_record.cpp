// The current record's prefix fields, and what its mode and receiver count
// make of it.
#include "reader/reader_steps.h"

namespace kelvane {

mode_entry current_mode_entry() {
    const qlm_reader_state& state = qlm_state();
    mode_entry mode;
    read_mode_entry(state.site_config, state.current_mode, mode);
    return mode;
}

qlm_record_prefix get_qlm_record_prefix() {
    const qlm_reader_state& state = qlm_state();
    qlm_record_prefix prefix;
    prefix.record_type = state.record_type;
    prefix.record_flags = state.record_flags;
    prefix.record_offset = state.current_record_offset;
    prefix.time_stamp = state.record_time;
    prefix.time = state.record_tm;
    prefix.radar = state.current_radar;
    prefix.beam = state.current_beam;
    prefix.mode = state.current_mode;
    prefix.nrx = radar_i16(state.site_config, radar_offset::nrx);
    return prefix;
}

int current_item_count() {
    const qlm_reader_state& state = qlm_state();
    if (state.current_mode < 0) return 0;
    const int nhts = current_mode_entry().nhts;
    const int nrx = radar_i16(state.site_config, radar_offset::nrx);
    return nhts * nrx;
}

}  // namespace kelvane

// What the current record's mode and receiver count make of it.
#include "reader/disk.h"

namespace kelvane {

mode_entry current_mode_entry() {
    const qlm_reader_state& state = qlm_state();
    mode_entry mode;
    read_mode_entry(state.site_config, state.current_mode, mode);
    return mode;
}

int current_item_count() {
    const qlm_reader_state& state = qlm_state();
    if (state.current_mode < 0) return 0;
    const int nhts = current_mode_entry().nhts;
    const int nrx = radar_i16(state.site_config, radar_offset::nrx);
    return nhts * nrx;
}

}  // namespace kelvane

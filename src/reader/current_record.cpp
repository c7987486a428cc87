// The current record's prefix fields, and what its mode and receiver count
// make of it.
#include "reader/internal/reader_steps.h"

namespace kelvane {

// Looked up afresh on each call from the site configuration held now, so nothing here is cached.
mode_entry current_mode_entry(const qlm_reader& reader) {
    mode_entry mode;
    read_mode_entry(reader.site_config, reader.current_mode, mode);
    return mode;
}

// A copy of the reader's state, except nrx, which is read from the site configuration.
qlm_record_prefix get_qlm_record_prefix(const qlm_reader& reader) {
    qlm_record_prefix prefix;
    prefix.record_type = reader.record_type;
    prefix.record_flags = reader.record_flags;
    prefix.record_offset = reader.current_record_offset;
    prefix.time_stamp = reader.record_time;
    prefix.time = reader.record_tm;
    prefix.radar = reader.current_radar;
    prefix.beam = reader.current_beam;
    prefix.mode = reader.current_mode;
    prefix.nrx = radar_i16(reader.site_config, radar_offset::nrx);
    return prefix;
}

// The product of the mode's nhts and the configuration's nrx: 60 and 3 give 180. A negative mode
// gives 0 without a lookup.
int current_item_count(const qlm_reader& reader) {
    if (reader.current_mode < 0) return 0;
    const int nhts = current_mode_entry(reader).nhts;
    const int nrx = radar_i16(reader.site_config, radar_offset::nrx);
    return nhts * nrx;
}

}  // namespace kelvane

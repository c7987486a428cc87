// The walk: the reader's start-up sequence, the selection, and the rules that
// decide which records reach a program and what it is told about each. Every
// step goes to the walk's own reader.
#include "walk/walk.h"

#include <memory>
#include <span>
#include <string>
#include <utility>

#include "reader/reader.h"
#include "walk/month_day.h"

namespace kelvane {

namespace {

// Seconds from 1601-01-01 to 1970-01-01, and ticks of 100 ns per second.
constexpr std::int64_t seconds_1601_to_1970 = 11644473600;
constexpr std::uint64_t ticks_per_second = 10000000;

std::string text_of(const char* buffer, std::size_t size) {
    std::size_t length = 0;
    while (length < size && buffer[length] != '\0') ++length;
    return std::string(buffer, length);
}

void report_beam_without_description(const qlm_walk& walk, const qlm_record_prefix& prefix) {
    qlm_diagnostic diagnostic;
    diagnostic.code = qlm_diagnostic_code::beam_without_description;
    diagnostic.stream = console_stream::standard_output;
    diagnostic.console_text = "Kelvane32 Error: QLM cannot get information for beam " + std::to_string(prefix.beam) +
                              ". Skipping beam and pressing on...\n";
    diagnostic.explanation = "beam " + std::to_string(prefix.beam) +
                             " has no description in the header block in force; the record is passed over";
    diagnostic.data_file = walk.data_path;
    diagnostic.record_offset = prefix.record_offset;
    report_qlm_diagnostic(*walk.reader, diagnostic);
}

// The beam's description; false when the header block has none for it.
bool describe_beam(const qlm_reader& reader, record_value& record, const qlm_record_prefix& prefix) {
    qlm_beam_info info;
    if (get_qlm_beam_info(reader, prefix.beam, info) == 0) return false;
    record.beam = prefix.beam;
    record.mode_index = prefix.mode;
    record.direction_name = text_of(info.direction_name, sizeof info.direction_name);
    record.azimuth = info.azimuth;
    record.stored_elevation = info.elevation;
    record.elevation_deg = info.elevation_deg;
    // Hundredths of a degree become whole degrees, truncated toward zero.
    record.elevation = static_cast<std::int16_t>(info.elevation / 100);
    record.first_height_m = info.first_height_m;
    record.height_spacing_m = info.height_spacing_m;
    record.nhts = info.nhts;
    record.nrx = prefix.nrx;
    record.pts = info.pts;
    record.coherent_integrations = info.coherent_integrations;
    record.mode_count = info.mode_count;
    record.pulse_period_ns = info.pulse_period_ns;
    record.mode_parameter = info.mode_parameter;
    record.kind = info.pts >= rass_min_pts ? record_kind::rass : record_kind::wind;
    return true;
}

void take_time(const qlm_reader& reader, record_value& record, const qlm_record_prefix& prefix) {
    get_qlm_time(reader, record.year, record.day_of_year, record.hour, record.minute, record.second);
    record.time_stamp = prefix.time_stamp;
    const month_day md = day_of_year_to_month_day(record.year, record.day_of_year);
    record.month = md.month;
    record.day_of_month = md.day_of_month;
    record.record_ticks = ticks_of_time_stamp(prefix.time_stamp);
}

void take_values(const qlm_reader& reader, record_value& record, const qlm_record_prefix& prefix) {
    record.record_type = prefix.record_type;
    record.record_flags = prefix.record_flags;
    record.record_offset = prefix.record_offset;
    record.decoded = get_qlm_record_arrays(reader);
}

// The site values of the header block the reader holds now.
site_values site_values_of(const qlm_reader& reader) {
    site_values site;
    char text[32] = {};
    get_qlm_site_name(reader, std::span<char, 32>(text));
    site.site_name = text_of(text, sizeof text);
    char radar_name[32] = {};
    get_qlm_radar_info(reader, 0, std::span<char, 32>(radar_name), site.radar_value, site.radar_frequency);
    site.radar_name = text_of(radar_name, sizeof radar_name);
    get_qlm_site_info(reader, site.site_value_a, site.site_value_b);
    site.site_value_c = get_qlm_site_value(reader);
    return site;
}

}  // namespace

std::uint64_t ticks_of_time_stamp(std::int32_t time_stamp) {
    // Every 32-bit stamp lies after 1601, so the sum is positive.
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(time_stamp) + seconds_1601_to_1970) *
           ticks_per_second;
}

std::int16_t spectral_flag_of_path(const std::string& path) {
    return path.size() >= 3 && path.compare(path.size() - 3, 3, "spc") == 0 ? 1 : 0;
}

walk_status open_walk(qlm_walk& walk, const std::string& data_path, std::int16_t spectral_flag,
                      spectrum_values spectra, qlm_diagnostics_sink sink, const std::string& typed_path) {
    // Nothing of what walk held before carries over: its arrays, its buffer
    // and the reports it gave once belong to its own reader, which goes here.
    walk = qlm_walk{};
    walk.reader = make_qlm_reader(std::move(sink));
    qlm_reader& reader = *walk.reader;
    set_qlm_spectrum_values_wanted(reader, spectra == spectrum_values::read);
    walk.data_path = data_path;
    walk.spectral_flag = spectral_flag;
    if (open_qlm_file(reader, data_path, spectral_flag, typed_path) == 0) return walk_status::open_failed;
    walk.site = site_values_of(reader);
    return walk_status::ok;
}

walk_status start_walk(qlm_walk& walk) {
    if (!walk.reader) return walk_status::start_not_found;
    qlm_reader& reader = *walk.reader;
    // Day 1 of 1990 lies before any data: the reader stands on the first
    // record the file holds.
    std::int16_t header_changed = 0;
    if (find_qlm_time(reader, 90, 1, 0, 0, 0, header_changed) == 0) return walk_status::start_not_found;
    if (set_qlm_radar(reader, 0) == 0) return walk_status::radar_not_selected;
    if (set_qlm_beam(reader, -1) == 0) return walk_status::beam_not_selected;
    walk.started = false;
    return walk_status::ok;
}

bool next_walk_record(qlm_walk& walk, record_value& record) {
    if (!walk.reader) return false;
    qlm_reader& reader = *walk.reader;
    for (;;) {
        std::int16_t header_changed = 0;
        const bool have =
            walk.started ? next_qlm_record(reader, header_changed) != 0 : first_qlm_record(reader, header_changed) != 0;
        walk.started = true;
        if (!have) return false;
        if (header_changed != 0) walk.header_change_pending = true;

        const qlm_record_prefix prefix = get_qlm_record_prefix(reader);
        record = record_value{};
        if (!describe_beam(reader, record, prefix)) {
            // Passed over without touching the repeat test's time.
            report_beam_without_description(walk, prefix);
            continue;
        }
        take_time(reader, record, prefix);
        // Only equality with the time before counts: a record earlier than
        // the one before it is delivered like any other.
        const bool repeat = record.record_ticks == walk.previous_ticks;
        walk.previous_ticks = record.record_ticks;
        if (repeat) continue;

        take_values(reader, record, prefix);
        // The site values are taken once per header block: the block's
        // records share them.
        if (walk.header_change_pending || !walk.block_site)
            walk.block_site = std::make_shared<const site_values>(site_values_of(reader));
        record.site = walk.block_site;
        record.header_changed = walk.header_change_pending;
        walk.header_change_pending = false;
        return true;
    }
}

qlm_data_extent walk_data_extent(const qlm_walk& walk) {
    if (!walk.reader) return {};
    return get_qlm_data_extent(*walk.reader);
}

}  // namespace kelvane

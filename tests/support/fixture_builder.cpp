// Profiler header and data files for tests, put together byte by byte so that
// a test controls every field, including the ones a valid file never holds.
#include "fixture_builder.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <span>
#include <system_error>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

#include "platform/little_endian.h"
#include "test_host.h"

namespace fixture {

namespace {

// Offsets of the site configuration block; the radar record starts at 42.
constexpr std::size_t radar_base = 42;
// Offsets below count from the start of the whole block, so the radar name is at 42 and the
// direction table at 302. The last field, nrx_at, is at 512 and ends well inside the 560 bytes.
constexpr std::size_t radar_name_at = radar_base + 0;
constexpr std::size_t radar_value_at = radar_base + 32;
constexpr std::size_t radar_frequency_at = radar_base + 34;
constexpr std::size_t beam_count_at = radar_base + 48;
constexpr std::size_t modes_at = radar_base + 52;
// The mode table ends exactly here: 52 + 4 x 32 = 180. A fifth mode would overwrite the first
// beams.
constexpr std::size_t beams_at = radar_base + 180;
constexpr std::size_t directions_at = radar_base + 260;
constexpr std::size_t window1_start_at = radar_base + 446;
constexpr std::size_t window1_points_at = radar_base + 448;
constexpr std::size_t window2_start_at = radar_base + 450;
constexpr std::size_t window2_points_at = radar_base + 452;
constexpr std::size_t nrx_at = radar_base + 470;

// These are strides between entries, larger than what is written: 26 of 32 bytes for a mode, 4 of
// 6 for a beam, 16 of 18 for a direction. The rest stays zero.
constexpr std::size_t mode_size = 32;
constexpr std::size_t beam_size = 6;
constexpr std::size_t direction_size = 18;
constexpr std::size_t mode_slots = 4;
constexpr std::size_t beam_slots = 13;
constexpr std::size_t direction_slots = 10;

// A name that fills its field exactly (or overflows it) is cut at the field's
// end and has no terminator; a shorter one is followed by zeros.
void put_name(std::span<std::uint8_t> block, std::size_t offset, std::size_t field, const std::string& name) {
    // The zeros after a shorter name come from the caller's zeroed block; nothing is cleared here,
    // so the field must not have been written before.
    const std::size_t n = std::min(field, name.size());
    for (std::size_t k = 0; k < n; ++k) block[offset + k] = static_cast<std::uint8_t>(name[k]);
}

// Grows the buffer first and then writes at the old end, because the write helper needs the two
// bytes to exist.
void append_i16(std::vector<std::uint8_t>& out, std::int16_t value) {
    const std::size_t at = out.size();
    out.resize(at + 2);
    kelvane::write_i16_le(out, at, value);
}

void append_i32(std::vector<std::uint8_t>& out, std::int32_t value) {
    const std::size_t at = out.size();
    out.resize(at + 4);
    kelvane::write_i32_le(out, at, value);
}

}  // namespace

std::array<std::uint8_t, 560> encode_site_config(const site_desc& site) {
    // Starting from zeros gives every gap and unused slot a fixed value, such as the word at 36
    // that none of the writes below touch.
    std::array<std::uint8_t, 560> block{};
    std::span<std::uint8_t> b(block);
    put_name(b, 0, 32, site.site_name);
    kelvane::write_i16_le(b, 32, site.site_value_a);
    kelvane::write_i16_le(b, 34, site.site_value_b);
    kelvane::write_i16_le(b, 38, site.site_value_c);
    // The counts are stored as given and not taken from the lists, so a test can announce three
    // radars or twenty beams in a block that cannot hold them.
    kelvane::write_i16_le(b, 40, site.radar_count);

    put_name(b, radar_name_at, 32, site.radar_name);
    kelvane::write_i16_le(b, radar_value_at, site.radar_value);
    kelvane::write_i32_le(b, radar_frequency_at, site.radar_frequency);
    kelvane::write_i16_le(b, beam_count_at, site.beam_count);

    // Entries beyond the table's slots are dropped without notice: of five modes the first four
    // are written.
    const std::size_t nmodes = std::min(site.modes.size(), mode_slots);
    for (std::size_t m = 0; m < nmodes; ++m) {
        const mode_desc& mode = site.modes[m];
        const std::size_t at = modes_at + mode_size * m;
        kelvane::write_i32_le(b, at + 0, mode.pulse_period_ns);
        kelvane::write_i32_le(b, at + 4, mode.mode_parameter);
        kelvane::write_i32_le(b, at + 8, mode.first_gate_delay_ns);
        kelvane::write_i32_le(b, at + 12, mode.gate_spacing_ns);
        kelvane::write_i16_le(b, at + 16, mode.nhts);
        kelvane::write_i16_le(b, at + 18, mode.coherent_integrations);
        kelvane::write_i16_le(b, at + 20, mode.mode_count);
        kelvane::write_i16_le(b, at + 22, mode.pts);
        kelvane::write_i16_le(b, at + 24, mode.delay_correction_ns);
    }

    const std::size_t nbeams = std::min(site.beams.size(), beam_slots);
    for (std::size_t k = 0; k < nbeams; ++k) {
        // Beam 12, the last, starts at 222 + 6 x 12 = 294 and ends at 300, just before the
        // directions at 302.
        const std::size_t at = beams_at + beam_size * k;
        kelvane::write_i16_le(b, at + 0, site.beams[k].direction);
        kelvane::write_i16_le(b, at + 2, site.beams[k].mode);
    }

    const std::size_t ndirs = std::min(site.directions.size(), direction_slots);
    for (std::size_t d = 0; d < ndirs; ++d) {
        const direction_desc& dir = site.directions[d];
        const std::size_t at = directions_at + direction_size * d;
        put_name(b, at, 12, dir.name);
        kelvane::write_i16_le(b, at + 12, dir.azimuth);
        kelvane::write_i16_le(b, at + 14, dir.elevation);
    }

    kelvane::write_i16_le(b, window1_start_at, site.window1_start);
    kelvane::write_i16_le(b, window1_points_at, site.window1_points);
    kelvane::write_i16_le(b, window2_start_at, site.window2_start);
    kelvane::write_i16_le(b, window2_points_at, site.window2_points);
    kelvane::write_i16_le(b, nrx_at, site.nrx);
    return block;
}

// The version decides the layout. Below 103 the site block starts at byte 4 and the result has 568
// bytes; from 103 on, six more words push it to byte 16, and the result has 580 bytes plus two for
// each instrument entry.
std::vector<std::uint8_t> encode_header_block(const header_block_desc& block) {
    std::vector<std::uint8_t> out;
    append_i16(out, block.version);
    append_i16(out, 0);
    if (block.version >= 103) {
        append_i16(out, block.met_count);
        for (int k = 0; k < 5; ++k) append_i16(out, 0);
    }
    const auto site = encode_site_config(block.site);
    out.insert(out.end(), site.begin(), site.end());
    append_i32(out, 0);
    // The list is written as given, so a test can announce more entries than
    // it supplies (or fewer).
    if (block.version >= 103) {
        for (std::int16_t entry : block.met_instruments) append_i16(out, entry);
    }
    return out;
}

// The returned offset is where the block starts, the value a test needs when a record is to refer
// to it.
std::int32_t header_file::add_block(const header_block_desc& block) {
    const auto offset = static_cast<std::int32_t>(bytes.size());
    place_block(offset, block);
    return offset;
}

// Writes at a chosen offset, so blocks may overlap or leave gaps. A negative offset does nothing.
// Bytes already there are overwritten only as far as the new block reaches, and a longer old tail
// remains.
void header_file::place_block(std::int32_t offset, const header_block_desc& block) {
    if (offset < 0) return;
    const auto encoded = encode_header_block(block);
    const auto at = static_cast<std::size_t>(offset);
    // The file must be grown before the copy; a gap before the offset is filled with zeros.
    if (bytes.size() < at + encoded.size()) bytes.resize(at + encoded.size(), 0);
    std::copy(encoded.begin(), encoded.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
}

// Appends type, length, flags for high types, header offset, time, radar, beam, two optional mode
// words, the data and a trailer repeating the length. With no data, a short record without mode
// words takes 18 bytes and a high-type one with long framing 28.
std::int32_t data_file::add_record(const record_desc& record) {
    const bool high_type = record.type_code >= 3000;
    // The flags outlive their record. After a type 3000 record with flags 1, a later low-type
    // record also gets four-byte lengths, until a high-type record with flags 0 resets them. Order
    // of calls therefore matters.
    if (high_type) flags_in_force = record.flags;
    const bool long_frame = record.long_framing.value_or(high_type || flags_in_force != 0);
    const std::size_t width = long_frame ? 4 : 2;
    // The two words come as a pair: setting either one writes both, with 0 for the one left out.
    const bool mode_words = high_type || record.coherent_integrations.has_value() || record.mode_count.has_value();

    const std::size_t start = bytes.size();
    std::vector<std::uint8_t> rec;
    append_i16(rec, record.type_code);
    const std::size_t length_at = rec.size();
    rec.resize(rec.size() + width);  // filled in once the size is known
    if (high_type) append_i16(rec, record.flags);
    append_i32(rec, record.header_offset);
    append_i32(rec, record.time);
    append_i16(rec, record.radar);
    append_i16(rec, record.beam);
    if (mode_words) {
        append_i16(rec, record.coherent_integrations.value_or(0));
        append_i16(rec, record.mode_count.value_or(0));
    }
    rec.insert(rec.end(), record.data_block.begin(), record.data_block.end());

    // The length counts the whole record, including itself and the trailer still to be appended,
    // hence the extra width.
    const auto natural = static_cast<std::int32_t>(rec.size() + width);
    const std::int32_t length = record.length.value_or(natural);
    // Without its own value the trailer copies the length actually written, even an overridden
    // one, so a mismatch has to be asked for.
    const std::int32_t trailer = record.trailer.value_or(length);
    if (width == 4) {
        kelvane::write_i32_le(rec, length_at, length);
        append_i32(rec, trailer);
    } else {
        // Short framing keeps the low 16 bits only: 40000 is stored as -25536.
        kelvane::write_i16_le(rec, length_at, static_cast<std::int16_t>(length));
        append_i16(rec, static_cast<std::int16_t>(trailer));
    }

    bytes.insert(bytes.end(), rec.begin(), rec.end());
    const auto offset = static_cast<std::int32_t>(start);
    // Keeps the start of every added record, in order, so a test can look up positions later.
    record_offsets.push_back(offset);
    return offset;
}

void put_i8(std::vector<std::uint8_t>& out, int value) {
    // Takes the low eight bits, so signed and unsigned values both fit: -1 is stored as 255, and
    // 300 as 44.
    out.push_back(static_cast<std::uint8_t>(value & 0xff));
}

void put_i16(std::vector<std::uint8_t>& out, std::int16_t value) { append_i16(out, value); }

void put_i32(std::vector<std::uint8_t>& out, std::int32_t value) { append_i32(out, value); }

void put_f32(std::vector<std::uint8_t>& out, float value) {
    // Stores the float's bit pattern and not its rounded value: 1.0 goes out as 0x3f800000.
    append_i32(out, std::bit_cast<std::int32_t>(value));
}

// Five bytes an item: a 16-bit velocity and three single bytes, with no padding between items.
void put_item(std::vector<std::uint8_t>& out, const compact_item& item) {
    put_i16(out, item.velocity);
    put_i8(out, item.width);
    put_i8(out, item.snr);
    put_i8(out, item.noise);
}

void put_item(std::vector<std::uint8_t>& out, const full_item& item) {
    put_i16(out, item.velocity);
    put_i16(out, static_cast<std::int16_t>(item.width));
    put_i16(out, item.snr);
    put_i16(out, item.noise);
    // The optional fifth word makes the item ten bytes instead of eight, so it shifts everything
    // after it.
    if (item.dc_power) put_i16(out, *item.dc_power);
}

// Six bytes an item, the last field being a full word here.
void put_item(std::vector<std::uint8_t>& out, const compact_item_2& item) {
    put_i16(out, item.velocity);
    put_i8(out, item.width);
    put_i8(out, item.snr);
    put_i16(out, item.aux);
}

void put_item(std::vector<std::uint8_t>& out, const full_item_2& item) {
    put_i16(out, item.velocity);
    put_i16(out, static_cast<std::int16_t>(item.width));
    put_i16(out, item.snr);
    put_i16(out, item.aux);
}

std::int32_t utc_seconds(int year, int month, int day, int hour, int minute, int second) {
    // Days since 1970-01-01 of a proleptic Gregorian date, counted in years
    // that begin on 1 March so that the leap day falls at a year's end.
    const int y = month <= 2 ? year - 1 : year;
    // Integer division cuts toward zero, so the shift by 399 makes negative years round down: year
    // -1 falls in era -1, which keeps yoe within 0 to 399.
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    // March becomes 0 and February 11, matching the year shift above.
    const int mp = (month + 9) % 12;
    // Gives the days before the month without a table: for April, mp is 1 and (153 + 2) / 5 = 31,
    // the length of March.
    const int doy = (153 * mp + 2) / 5 + day - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days, and 719468 is the count at 1970-01-01. That date gives
    // era 4, yoe 369, doy 306 and doe 135080, and 584388 + 135080 - 719468 = 0.
    const long long days = static_cast<long long>(era) * 146097 + doe - 719468;
    // The sum is formed in 64 bits, but the result fits 32 bits only up to 2038-01-19 03:14:07;
    // later times wrap.
    return static_cast<std::int32_t>(days * 86400 + hour * 3600LL + minute * 60LL + second);
}

bool write_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::error_code ec;
    const std::filesystem::path p = test_host::utf8_path(path);
    // A bare file name has no parent to create. The error code is not examined, since a missing
    // folder makes the open below fail.
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path(), ec);
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing before the check flushes the buffer, so a full disk shows up in the result.
    out.close();
    return static_cast<bool>(out);
}

namespace {

long long process_id() {
#ifdef _WIN32
    return ::_getpid();
#else
    return ::getpid();
#endif
}

// The scratch directories this process made, removed with everything in them
// when the process ends, so that test runs leave nothing behind in the
// temporary directory. KELVANE_KEEP_SCRATCH set keeps them for a look after
// a failure.
struct scratch_registry {
    // Guards the list when tests make directories from several threads.
    std::mutex lock;
    std::vector<std::filesystem::path> made;
    ~scratch_registry() {
        if (std::getenv("KELVANE_KEEP_SCRATCH") != nullptr) return;
        for (const auto& dir : made) {
            // The overload with an error code does not report file system errors by throwing,
            // which in a destructor would end the process. A directory that cannot be removed is
            // skipped.
            std::error_code ignored;
            std::filesystem::remove_all(dir, ignored);
        }
    }
};

void remember_scratch_dir(const std::filesystem::path& dir) {
    // Built at the first directory and destroyed at normal process exit, which is when the cleanup
    // runs; a process that crashes leaves its directories behind.
    static scratch_registry registry;
    const std::lock_guard<std::mutex> held(registry.lock);
    registry.made.push_back(dir);
}

}  // namespace

// Returns the new directory's path, or an empty string when none could be made, so callers have to
// check before building paths from it.
std::string make_scratch_dir(const std::string& label) {
    static std::atomic<unsigned> counter{0};
    std::error_code ec;
#ifdef _WIN32
    // TMP or TEMP, as every Windows program takes them.
    const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
#else
    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    const std::filesystem::path base = (tmp && *tmp) ? std::filesystem::path(tmp) : std::filesystem::path("/tmp");
#endif
    std::filesystem::create_directories(base, ec);
    const auto stamp = static_cast<unsigned long long>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    // Tests run in parallel processes, so the name carries the process id as
    // well as a per-process counter; create_directory fails on a name taken.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        // The counter moves on at every attempt, so a retry tries a new name although the stamp
        // stays the same.
        const std::string name = "kelvane-" + label + "-" + std::to_string(process_id()) + "-" +
                                 std::to_string(counter.fetch_add(1)) + "-" + std::to_string(stamp % 1000000);
        const auto dir = base / name;
        // True only when this call made the directory. One that already exists gives false and is
        // neither used nor registered for removal.
        if (std::filesystem::create_directory(dir, ec)) {
            remember_scratch_dir(dir);
            return test_host::utf8_text(dir);
        }
    }
    return {};
}

std::string read_file(const std::string& path) {
    std::ifstream in(test_host::utf8_path(path), std::ios::binary);
    // A file that cannot be opened reads the same as an empty one. Binary mode keeps line ends and
    // zero bytes as they are.
    if (!in) return {};
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace fixture

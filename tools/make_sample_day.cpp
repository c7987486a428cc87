// Writes one day of made-up but plausible 915 MHz wind profiler data with a
// RASS mode: OUTDIR/d03045a.mom (the moments data file) and OUTDIR/h03045a.mom
// (its header file), for 14 February 2003, day 45.
//
// Without options it always writes the same sample day, which tests compare
// against. The options (see usage_text) make larger or smaller days for
// benchmarks and archive trees: more records, more heights, other spectral
// point counts, another share of RASS records, spectra files, other dates,
// file letters and site names. Every combination is just as deterministic.
//
// The radar runs three modes:
//   mode 0  low wind mode:  short pulse, fine gates, 36 heights
//   mode 1  high wind mode: longer pulse and gates, 40 heights (48 from noon)
//   mode 2  RASS mode:      vertical only, 2048 spectral points, 24 heights
// and eleven beams: the two wind modes each pointing north, east, south and
// west at 66.50 degrees elevation and vertically, and one vertical RASS beam.
// A dwell lasts 30 s; the radar steps through the ten wind beams in turn all
// day, with a RASS dwell after every tenth (one record in eleven).
//
// At noon the high mode is switched to a longer pulse with more heights, so
// the afternoon records point at a second header block.
//
// The wind dwells' radial velocities are those of a known wind
// (tests/support/sample_wind_profile.h) varying with height and time, seen
// along each beam, with a small scatter and a share of outliers; where the
// echo is lost in the noise (high up, at night) they are random.
//
// Everything is computed from a fixed seed, so every run writes the same bytes.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fixture_builder.h"
#include "sample_wind_profile.h"

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr std::int32_t frequency_hundredths_mhz = 91500;
constexpr int dwell_seconds = 30;
constexpr std::int16_t oblique_elevation = 6650;   // 66.50 degrees, in hundredths
constexpr std::int16_t vertical_elevation = 9000;  // 90.00 degrees, in hundredths

// Type codes: hundreds digit 1 selects the full (8-byte) item encoding, and
// 16 as the last two digits adds the second moment set, which RASS records
// use for the acoustic echo found in the second spectral window.
constexpr std::int16_t wind_type_code = 1100;
constexpr std::int16_t rass_type_code = 1116;

// A small deterministic generator, so that the noise does not depend on the
// standard library's distributions (which differ between implementations).
struct noise_source {
    std::uint64_t state = 0x2545f4914f6cdd1dULL;

    double uniform() {  // in [-1, 1)
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<double>(state >> 11) / 4503599627370496.0 - 1.0;
    }
    // Roughly normal with standard deviation 1 (sum of three uniforms).
    double gauss() { return (uniform() + uniform() + uniform()); }
};

// The day's wind (sample_wind_profile.h, which the winds tests share).
using sample_wind::wind_at_height;
using sample_wind::wind_profile;

// Winter air: about 271 K at the ground in the early afternoon, cooling
// 6.5 K per kilometre.
double air_temperature_k(double height_km, double hour) {
    return 268.0 + 5.0 * std::sin(2.0 * pi * (hour - 9.0) / 24.0) - 6.5 * height_km;
}

// The same conversions the reader applies, run backwards: what the decoder
// calls velocity_scale, and the stored integers for a physical value.
double velocity_scale(const fixture::mode_desc& mode, int nrx) {
    return 149.9 / (frequency_hundredths_mhz * 0.01) * 5e8 / mode.pulse_period_ns /
           mode.coherent_integrations / nrx;
}

std::int16_t clamp_i16(double value) {
    return static_cast<std::int16_t>(std::clamp(std::lround(value), -32768L, 32767L));
}

std::int16_t stored_velocity(double metres_per_second, double vs) {
    return clamp_i16(metres_per_second / vs * 10000.0);
}

std::uint16_t stored_width(double metres_per_second, double vs) {
    return static_cast<std::uint16_t>(std::clamp(std::lround(metres_per_second / vs * 10000.0), 0L, 65535L));
}

std::int16_t hundredths(double db) { return clamp_i16(db * 100.0); }

// Vertical height of gate g in km, the way the converter works it out.
double gate_height_km(const fixture::mode_desc& mode, std::int16_t elevation, int g) {
    const double s = std::sin(elevation * 0.01 * pi / 180.0);
    const double slant_ns = mode.first_gate_delay_ns - mode.delay_correction_ns + g * mode.gate_spacing_ns;
    return slant_ns * 0.15 * s / 1000.0;
}

// What the command line chose; unset values keep the sample day's own.
struct day_options {
    int records = 86400 / dwell_seconds;
    std::optional<int> dwell_s;  // seconds between records
    std::optional<int> heights;  // of both wind modes
    std::optional<int> points;   // spectral points of both wind modes
    // One record in rass_denominator ... rass_numerator of them are RASS records.
    std::int64_t rass_numerator = 1;
    std::int64_t rass_denominator = 11;
    bool spectra = false;
    int year = 2003;
    int month = 2;
    int day = 14;
    char letter = 'a';
    std::string site_name = "Kestrel Ridge Test Site";
    bool help = false;     // --help: print the usage text and write nothing
    bool version = false;  // --version: print the version and write nothing
};

fixture::mode_desc low_mode(const day_options& options) {
    fixture::mode_desc m;
    m.pulse_period_ns = 40000;
    m.mode_parameter = 400;  // pulse width in ns
    m.first_gate_delay_ns = 1000;
    m.gate_spacing_ns = 400;
    m.nhts = static_cast<std::int16_t>(options.heights.value_or(36));
    m.coherent_integrations = 100;
    m.mode_count = 30;
    m.pts = static_cast<std::int16_t>(options.points.value_or(64));
    m.delay_correction_ns = 250;
    return m;
}

fixture::mode_desc high_mode(const day_options& options, bool afternoon) {
    fixture::mode_desc m;
    m.pulse_period_ns = 60000;
    m.mode_parameter = afternoon ? 1000 : 700;
    m.first_gate_delay_ns = 2100;
    m.gate_spacing_ns = afternoon ? 800 : 700;
    m.nhts = static_cast<std::int16_t>(options.heights.value_or(afternoon ? 48 : 40));
    m.coherent_integrations = 60;
    m.mode_count = 24;
    m.pts = static_cast<std::int16_t>(options.points.value_or(128));
    m.delay_correction_ns = 250;
    return m;
}

fixture::mode_desc rass_mode() {
    fixture::mode_desc m;
    m.pulse_period_ns = 10000;
    m.mode_parameter = 700;
    m.first_gate_delay_ns = 1000;
    m.gate_spacing_ns = 700;
    m.nhts = 24;
    m.coherent_integrations = 20;  // keeps the velocity scale above the speed of sound
    m.mode_count = 10;
    m.pts = 2048;
    m.delay_correction_ns = 250;
    return m;
}

fixture::header_block_desc make_block(const day_options& options, bool afternoon) {
    fixture::header_block_desc block;
    block.version = 103;
    block.met_count = 0;
    fixture::site_desc& site = block.site;
    site.site_name = options.site_name;
    site.site_value_a = 41;
    site.site_value_b = -104;
    site.site_value_c = 1580;
    site.radar_count = 1;
    site.radar_name = "profiler 1";
    site.radar_value = 1;
    site.radar_frequency = frequency_hundredths_mhz;
    site.modes = {low_mode(options), high_mode(options, afternoon), rass_mode()};
    site.directions = {{"North", 0, oblique_elevation},
                       {"East", 90, oblique_elevation},
                       {"South", 180, oblique_elevation},
                       {"West", 270, oblique_elevation},
                       {"Vertical", 0, vertical_elevation}};
    // Beams 0-4: low mode N E S W V; beams 5-9: high mode N E S W V; 10: RASS.
    for (std::int16_t mode = 0; mode < 2; ++mode)
        for (std::int16_t dir = 0; dir < 5; ++dir) site.beams.push_back({dir, mode});
    site.beams.push_back({4, 2});
    site.beam_count = static_cast<std::int16_t>(site.beams.size());
    // Window 1 holds the clear-air echo, window 2 the acoustic echo of the
    // RASS mode; a second window in use is what lets RASS records carry
    // their second moment set.
    site.window1_start = 1;
    site.window1_points = 64;
    site.window2_start = 1025;
    site.window2_points = 512;
    if (options.spectra) {
        // A spectra file keeps every record's whole spectrum: without a
        // second window the reader takes window 1 as the whole spectrum of
        // each record's mode, whatever its point count.
        site.window1_points = site.modes[0].pts;
        site.window2_start = 1;
        site.window2_points = 0;
    }
    site.nrx = 1;
    return block;
}

// One height's echo as the moments describe it, for drawing its spectrum.
struct echo {
    double velocity;  // m/s
    double width;     // m/s
    double snr_db;
    double noise_db;
};

// One spectrum per height, pts 32-bit floats: the noise floor with some
// scatter and a Gaussian echo at the velocity's Doppler point, as wide as the
// spectral width and as strong as the signal-to-noise ratio says.
void put_spectra(std::vector<std::uint8_t>& out, const std::vector<echo>& echoes, const fixture::mode_desc& mode,
                 double vs, noise_source& scatter) {
    const int pts = mode.pts;
    for (const echo& e : echoes) {
        const double floor_per_point = std::pow(10.0, e.noise_db / 10.0) / pts;
        const double signal = floor_per_point * pts * std::pow(10.0, e.snr_db / 10.0);
        const double centre = pts / 2.0 * (1.0 + e.velocity / vs);
        const double sigma = std::max(0.5, e.width / vs * pts / 2.0);
        const double peak = signal / (sigma * std::sqrt(2.0 * pi));
        for (int k = 0; k < pts; ++k) {
            const double d = (k - centre) / sigma;
            // Far from the peak the echo is below a float's resolution of
            // the floor; skipping exp there keeps large days quick to make.
            const double echo_part = d * d < 100.0 ? peak * std::exp(-0.5 * d * d) : 0.0;
            fixture::put_f32(out, static_cast<float>(floor_per_point * (1.0 + 0.3 * scatter.uniform()) + echo_part));
        }
    }
}

// The data block of one wind dwell; echoes, when given, receives each
// height's echo. The outliers are drawn from a source of their own, two
// draws for every gate, so that every other value of the day is what it was
// without them.
std::vector<std::uint8_t> wind_data_block(const fixture::mode_desc& mode, const fixture::direction_desc& dir,
                                          double hour, noise_source& noise, noise_source& outliers,
                                          std::vector<echo>* echoes) {
    const double vs = velocity_scale(mode, 1);
    const double az = dir.azimuth * pi / 180.0;
    const double el = dir.elevation * 0.01 * pi / 180.0;
    std::vector<std::uint8_t> out;
    for (int g = 0; g < mode.nhts; ++g) {
        const double z = gate_height_km(mode, dir.elevation, g);
        const wind_at_height w = wind_profile(z, hour);
        const double radial = (w.east * std::sin(az) + w.north * std::cos(az)) * std::cos(el) + w.up * std::sin(el);
        // The signal fades with height, faster at night when the boundary
        // layer is shallow.
        const double daytime = std::max(0.0, std::sin(pi * (hour - 7.0) / 11.0));
        const double snr_db = 22.0 - (7.0 - 2.0 * daytime) * z + 1.5 * noise.gauss();
        // Where the echo is lost in the noise the velocity is random.
        double velocity = snr_db > -12.0 ? radial + sample_wind::radial_scatter * noise.gauss()
                                         : 0.9 * vs * noise.uniform();
        const double hit = outliers.uniform();
        const double off = outliers.uniform();
        if (hit < -1.0 + 2.0 * sample_wind::outlier_share) velocity += (off < 0 ? -1.0 : 1.0) * (4.0 + 6.0 * std::abs(off));
        const double width = 0.6 + 0.1 * z + 0.1 * std::abs(noise.gauss());
        const double noise_db = 42.0 - 0.02 * g + 0.2 * noise.gauss();
        fixture::put_item(out, fixture::full_item{stored_velocity(velocity, vs), stored_width(width, vs),
                                                  hundredths(snr_db), hundredths(noise_db), std::nullopt});
        if (echoes != nullptr) echoes->push_back({velocity, width, snr_db, noise_db});
    }
    return out;
}

// The data block of one RASS dwell: the clear-air echo first, then, when the
// site has the second window that finds it, the acoustic echo whose velocity
// is the speed of sound, with the temperature it stands for (tenths of a
// degree Celsius) as the auxiliary value. echoes, when given, receives the
// clear-air echo of each height.
std::vector<std::uint8_t> rass_data_block(const fixture::mode_desc& mode, bool second_window, double hour,
                                          noise_source& noise, std::vector<echo>* echoes) {
    const double vs = velocity_scale(mode, 1);
    std::vector<std::uint8_t> out;
    for (int g = 0; g < mode.nhts; ++g) {
        const double z = gate_height_km(mode, vertical_elevation, g);
        const double snr_db = 18.0 - 8.0 * z + 1.5 * noise.gauss();
        const double noise_db = 47.0 + 0.2 * noise.gauss();
        const double velocity = wind_profile(z, hour).up + 0.1 * noise.gauss();
        const double width = 0.4 + 0.1 * std::abs(noise.gauss());
        fixture::put_item(out, fixture::full_item{stored_velocity(velocity, vs), stored_width(width, vs),
                                                  hundredths(snr_db), hundredths(noise_db), std::nullopt});
        if (echoes != nullptr) echoes->push_back({velocity, width, snr_db, noise_db});
    }
    // Without a second window the acoustic echo is drawn all the same, so
    // that the records after this one get the same noise either way.
    std::vector<std::uint8_t> acoustic;
    for (int g = 0; g < mode.nhts; ++g) {
        const double z = gate_height_km(mode, vertical_elevation, g);
        const double t_k = air_temperature_k(z, hour) + 0.3 * noise.gauss();
        const double sound_speed = 20.047 * std::sqrt(t_k);
        const double snr_db = 25.0 - 14.0 * z + 1.5 * noise.gauss();
        fixture::put_item(acoustic, fixture::full_item_2{stored_velocity(sound_speed, vs),
                                                         stored_width(1.5 + 0.2 * std::abs(noise.gauss()), vs),
                                                         hundredths(snr_db), clamp_i16((t_k - 273.15) * 10.0)});
    }
    if (second_window) out.insert(out.end(), acoustic.begin(), acoustic.end());
    return out;
}

// Record k of the day is a RASS record when the running count of RASS
// records, k * share rounded down, steps up at k + 1: the RASS records are
// spread evenly, and a share of 1/11 puts one after every ten wind records.
bool is_rass_record(const day_options& options, std::int64_t k) {
    const std::int64_t n = options.rass_numerator;
    const std::int64_t d = options.rass_denominator;
    return (k + 1) * n / d > k * n / d;
}

// Wind records step through the ten wind beams in turn, whatever the RASS
// records between them.
std::int16_t wind_beam_of_record(const day_options& options, std::int64_t k) {
    const std::int64_t wind_before = k - k * options.rass_numerator / options.rass_denominator;
    return static_cast<std::int16_t>(wind_before % 10);
}

constexpr std::int16_t rass_beam = 10;

const char* const usage_text =
    "usage: make_sample_day [OPTION]... OUTDIR\n"
    "Writes one day of profiler data, dYYJJJx.mom (or .spc) and its header file hYYJJJx.mom (or .spc), into OUTDIR.\n"
    "Without options it writes the sample day d03045a.mom, always the same bytes.\n"
    "  --records N      records in the file (default 2880)\n"
    "  --dwell S        seconds from one record to the next (default 86400 / N, at least 1)\n"
    "  --heights N      heights of both wind modes, 1 to 256 (default 36, and 40 or 48)\n"
    "  --points N       spectral points of both wind modes, 1 to 2047 (default 64 and 128)\n"
    "  --rass-share A/B A in every B records are RASS records, spread evenly (default 1/11; 0 for none)\n"
    "  --spectra        write a spectra file dYYJJJx.spc whose records carry every height's spectrum\n"
    "  --date YYYY-MM-DD  the day the records start on (default 2003-02-14)\n"
    "  --letter C       the file letter after the day of the year, a to z (default a)\n"
    "  --site NAME      the site name; output files are named from its first three letters\n"
    "  --help           print this text and write nothing\n"
    "  --version        print the version and write nothing\n";

bool parse_int(std::string_view text, int low, int high, int& value) {
    int parsed = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (error != std::errc() || end != text.data() + text.size() || parsed < low || parsed > high) return false;
    value = parsed;
    return true;
}

bool parse_share(std::string_view text, day_options& options) {
    if (text == "0") {
        options.rass_numerator = 0;
        options.rass_denominator = 1;
        return true;
    }
    const std::size_t slash = text.find('/');
    if (slash == std::string_view::npos) return false;
    int numerator = 0;
    int denominator = 0;
    if (!parse_int(text.substr(0, slash), 0, 1000000, numerator) ||
        !parse_int(text.substr(slash + 1), 1, 1000000, denominator) || numerator > denominator) {
        return false;
    }
    options.rass_numerator = numerator;
    options.rass_denominator = denominator;
    return true;
}

bool parse_date(std::string_view text, day_options& options) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
    int year = 0;
    int month = 0;
    int day = 0;
    if (!parse_int(text.substr(0, 4), 1970, 2037, year) || !parse_int(text.substr(5, 2), 1, 12, month) ||
        !parse_int(text.substr(8, 2), 1, 31, day)) {
        return false;
    }
    // A day past the month's end would silently move into the next month.
    const std::int32_t start = fixture::utc_seconds(year, month, day);
    const std::int32_t first_of_next = month == 12 ? fixture::utc_seconds(year + 1, 1, 1)
                                                   : fixture::utc_seconds(year, month + 1, 1);
    if (start >= first_of_next) return false;
    options.year = year;
    options.month = month;
    options.day = day;
    return true;
}

// Reads the options into options and the folder into outdir; false, with a
// message on stderr, when the command line is not understood.
bool parse_command_line(int argc, char** argv, day_options& options, std::string& outdir) {
    std::vector<std::string_view> rest;
    for (int i = 1; i < argc; ++i) rest.emplace_back(argv[i]);
    std::size_t i = 0;
    const auto fail = [](std::string_view option, std::string_view value, const char* expected) {
        std::fprintf(stderr, "make_sample_day: %.*s: expected %s, got '%.*s'\n", static_cast<int>(option.size()),
                     option.data(), expected, static_cast<int>(value.size()), value.data());
        return false;
    };
    std::optional<std::string_view> folder;
    for (; i < rest.size(); ++i) {
        const std::string_view option = rest[i];
        if (option == "--help") {
            options.help = true;
            return true;
        }
        if (option == "--version") {
            options.version = true;
            return true;
        }
        if (option == "--spectra") {
            options.spectra = true;
            continue;
        }
        if (option.substr(0, 2) != "--") {
            if (folder) {
                std::fprintf(stderr, "make_sample_day: one output folder only, got '%.*s' as well\n%s",
                             static_cast<int>(option.size()), option.data(), usage_text);
                return false;
            }
            folder = option;
            continue;
        }
        if (i + 1 >= rest.size()) {
            std::fprintf(stderr, "make_sample_day: %.*s needs a value\n%s", static_cast<int>(option.size()),
                         option.data(), usage_text);
            return false;
        }
        const std::string_view value = rest[++i];
        int number = 0;
        if (option == "--records") {
            if (!parse_int(value, 1, 1000000, number)) return fail(option, value, "a whole number from 1 to 1000000");
            options.records = number;
        } else if (option == "--dwell") {
            if (!parse_int(value, 1, 86400, number)) return fail(option, value, "seconds from 1 to 86400");
            options.dwell_s = number;
        } else if (option == "--heights") {
            if (!parse_int(value, 1, 256, number)) return fail(option, value, "a whole number from 1 to 256");
            options.heights = number;
        } else if (option == "--points") {
            if (!parse_int(value, 1, 2047, number)) return fail(option, value, "a whole number from 1 to 2047");
            options.points = number;
        } else if (option == "--rass-share") {
            if (!parse_share(value, options)) return fail(option, value, "A/B with 0 <= A <= B, or 0");
        } else if (option == "--date") {
            if (!parse_date(value, options)) return fail(option, value, "a date YYYY-MM-DD from 1970 to 2037");
        } else if (option == "--letter") {
            if (value.size() != 1 || value[0] < 'a' || value[0] > 'z') return fail(option, value, "one letter a to z");
            options.letter = value[0];
        } else if (option == "--site") {
            if (value.empty() || value.size() > 31) return fail(option, value, "a name of 1 to 31 characters");
            options.site_name = std::string(value);
        } else {
            std::fprintf(stderr, "make_sample_day: unknown option %.*s\n%s", static_cast<int>(option.size()),
                         option.data(), usage_text);
            return false;
        }
    }
    if (!folder) {
        std::fputs(usage_text, stderr);
        return false;
    }
    // The reader holds at most 131072 spectrum values of one record.
    const int heights = options.heights.value_or(48);
    const int points = options.points.value_or(128);
    if (options.spectra && heights * points > 131072) {
        std::fprintf(stderr, "make_sample_day: %d heights of %d points exceed the reader's 131072 spectrum values\n",
                     heights, points);
        return false;
    }
    outdir = std::string(*folder);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    day_options options;
    std::string outdir;
    if (!parse_command_line(argc, argv, options, outdir)) return 2;
    if (options.help) {
        std::fputs(usage_text, stdout);
        return 0;
    }
    if (options.version) {
        // The project's version, which the build gives every source.
        std::fputs("make_sample_day " KELVANE_VERSION "\n", stdout);
        return 0;
    }

    fixture::header_file header;
    const fixture::header_block_desc morning = make_block(options, false);
    const fixture::header_block_desc afternoon = make_block(options, true);
    const std::int32_t morning_offset = header.add_block(morning);
    const std::int32_t afternoon_offset = header.add_block(afternoon);
    const bool second_window = morning.site.window2_points > 1;

    // A moments file has short framing throughout; the spectral flag of a
    // spectra file gives every record long framing and spectra.
    fixture::data_file data(options.spectra ? 1 : 0);
    noise_source noise;
    // The spectra draw their scatter from a source of their own, so that a
    // spectra file holds the same moments as the moments file of its options.
    noise_source scatter{0x9e3779b97f4a7c15ULL};
    noise_source outliers{0xd1b54a32d192ed03ULL};
    const std::int32_t day_start = fixture::utc_seconds(options.year, options.month, options.day);
    const std::int32_t noon = day_start + 12 * 3600;
    const int dwell = options.dwell_s.value_or(std::max(1, 86400 / options.records));

    std::vector<echo> echoes;
    for (int k = 0; k < options.records; ++k) {
        const std::int32_t time = day_start + k * dwell;
        const double hour = (time - day_start) / 3600.0;
        const bool is_afternoon = time >= noon;
        const fixture::site_desc& site = (is_afternoon ? afternoon : morning).site;
        const bool rass = is_rass_record(options, k);
        const std::int16_t beam = rass ? rass_beam : wind_beam_of_record(options, k);
        const fixture::beam_desc& b = site.beams[static_cast<std::size_t>(beam)];
        const fixture::mode_desc& mode = site.modes[static_cast<std::size_t>(b.mode)];

        fixture::record_desc rec;
        rec.header_offset = is_afternoon ? afternoon_offset : morning_offset;
        rec.time = time;
        rec.radar = 0;
        rec.beam = beam;
        rec.coherent_integrations = mode.coherent_integrations;
        rec.mode_count = mode.mode_count;
        echoes.clear();
        std::vector<echo>* wanted = options.spectra ? &echoes : nullptr;
        if (rass) {
            rec.type_code = rass_type_code;
            rec.data_block = rass_data_block(mode, second_window, hour, noise, wanted);
        } else {
            rec.type_code = wind_type_code;
            rec.data_block =
                wind_data_block(mode, site.directions[static_cast<std::size_t>(b.direction)], hour, noise, outliers,
                                wanted);
        }
        if (options.spectra) put_spectra(rec.data_block, echoes, mode, velocity_scale(mode, 1), scatter);
        data.add_record(rec);
    }

    char stem[16];
    const int day_of_year = (day_start - fixture::utc_seconds(options.year, 1, 1)) / 86400 + 1;
    std::snprintf(stem, sizeof stem, "%02d%03d%c.%s", options.year % 100, day_of_year, options.letter,
                  options.spectra ? "spc" : "mom");
    const std::string data_path = outdir + "/d" + stem;
    const std::string header_path = outdir + "/h" + stem;
    if (!fixture::write_file(header_path, header.bytes) || !fixture::write_file(data_path, data.bytes)) {
        std::fprintf(stderr, "make_sample_day: cannot write into %s\n", outdir.c_str());
        return 1;
    }
    std::printf("wrote %s (%zu records) and %s\n", data_path.c_str(), data.record_offsets.size(),
                header_path.c_str());
    return 0;
}

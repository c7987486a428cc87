// Writes one day of made-up but plausible 915 MHz wind profiler data with a
// RASS mode: OUTDIR/d03045a.mom (the moments data file) and OUTDIR/h03045a.mom
// (its header file), for 14 February 2003, day 45.
//
// The radar runs three modes:
//   mode 0  low wind mode:  short pulse, fine gates, 36 heights
//   mode 1  high wind mode: longer pulse and gates, 40 heights (48 from noon)
//   mode 2  RASS mode:      vertical only, 2048 spectral points, 24 heights
// and eleven beams: the two wind modes each pointing north, east, south and
// west at 66.50 degrees elevation and vertically, and one vertical RASS beam.
// A dwell lasts 30 s; the radar steps through the eleven beams in turn all day.
//
// At noon the high mode is switched to a longer pulse with more heights, so
// the afternoon records point at a second header block.
//
// Everything is computed from a fixed seed, so every run writes the same bytes.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fixture_builder.h"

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

struct wind_at_height {
    double east;   // m/s towards the east
    double north;  // m/s towards the north
    double up;     // m/s upwards
};

// The day's wind: a southerly near the ground veering to westerly aloft,
// strengthening with height, with a slow drift through the day.
wind_at_height wind_profile(double height_km, double hour) {
    const double speed = 3.0 + 4.0 * height_km + 1.5 * std::sin(2.0 * pi * hour / 24.0);
    const double from_deg = 180.0 + 22.5 * height_km + 10.0 * std::sin(2.0 * pi * (hour - 6.0) / 24.0);
    const double from_rad = from_deg * pi / 180.0;
    // A wind blowing from direction d moves towards d + 180 degrees.
    return {-speed * std::sin(from_rad), -speed * std::cos(from_rad),
            0.1 * std::sin(2.0 * pi * hour / 3.0)};
}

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

fixture::mode_desc low_mode() {
    fixture::mode_desc m;
    m.pulse_period_ns = 40000;
    m.mode_parameter = 400;  // pulse width in ns
    m.first_gate_delay_ns = 1000;
    m.gate_spacing_ns = 400;
    m.nhts = 36;
    m.coherent_integrations = 100;
    m.mode_count = 30;
    m.pts = 64;
    m.delay_correction_ns = 250;
    return m;
}

fixture::mode_desc high_mode(bool afternoon) {
    fixture::mode_desc m;
    m.pulse_period_ns = 60000;
    m.mode_parameter = afternoon ? 1000 : 700;
    m.first_gate_delay_ns = 2100;
    m.gate_spacing_ns = afternoon ? 800 : 700;
    m.nhts = afternoon ? 48 : 40;
    m.coherent_integrations = 60;
    m.mode_count = 24;
    m.pts = 128;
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

fixture::header_block_desc make_block(bool afternoon) {
    fixture::header_block_desc block;
    block.version = 103;
    block.met_count = 0;
    fixture::site_desc& site = block.site;
    site.site_name = "Kestrel Ridge Test Site";
    site.site_value_a = 41;
    site.site_value_b = -104;
    site.site_value_c = 1580;
    site.radar_count = 1;
    site.radar_name = "profiler 1";
    site.radar_value = 1;
    site.radar_frequency = frequency_hundredths_mhz;
    site.modes = {low_mode(), high_mode(afternoon), rass_mode()};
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
    site.nrx = 1;
    return block;
}

// The data block of one wind dwell.
std::vector<std::uint8_t> wind_data_block(const fixture::mode_desc& mode, const fixture::direction_desc& dir,
                                          double hour, noise_source& noise) {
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
        const double velocity = snr_db > -12.0 ? radial + 0.3 * noise.gauss() : 0.9 * vs * noise.uniform();
        const double width = 0.6 + 0.1 * z + 0.1 * std::abs(noise.gauss());
        const double noise_db = 42.0 - 0.02 * g + 0.2 * noise.gauss();
        fixture::put_item(out, fixture::full_item{stored_velocity(velocity, vs), stored_width(width, vs),
                                                  hundredths(snr_db), hundredths(noise_db), std::nullopt});
    }
    return out;
}

// The data block of one RASS dwell: the clear-air echo first, then the
// acoustic echo whose velocity is the speed of sound, with the temperature
// it stands for (tenths of a degree Celsius) as the auxiliary value.
std::vector<std::uint8_t> rass_data_block(const fixture::mode_desc& mode, double hour, noise_source& noise) {
    const double vs = velocity_scale(mode, 1);
    std::vector<std::uint8_t> out;
    std::vector<double> noise_db(static_cast<std::size_t>(mode.nhts));
    for (int g = 0; g < mode.nhts; ++g) {
        const double z = gate_height_km(mode, vertical_elevation, g);
        const double snr_db = 18.0 - 8.0 * z + 1.5 * noise.gauss();
        noise_db[static_cast<std::size_t>(g)] = 47.0 + 0.2 * noise.gauss();
        fixture::put_item(out, fixture::full_item{stored_velocity(wind_profile(z, hour).up + 0.1 * noise.gauss(), vs),
                                                  stored_width(0.4 + 0.1 * std::abs(noise.gauss()), vs),
                                                  hundredths(snr_db), hundredths(noise_db[static_cast<std::size_t>(g)]),
                                                  std::nullopt});
    }
    for (int g = 0; g < mode.nhts; ++g) {
        const double z = gate_height_km(mode, vertical_elevation, g);
        const double t_k = air_temperature_k(z, hour) + 0.3 * noise.gauss();
        const double sound_speed = 20.047 * std::sqrt(t_k);
        const double snr_db = 25.0 - 14.0 * z + 1.5 * noise.gauss();
        fixture::put_item(out, fixture::full_item_2{stored_velocity(sound_speed, vs),
                                                    stored_width(1.5 + 0.2 * std::abs(noise.gauss()), vs),
                                                    hundredths(snr_db), clamp_i16((t_k - 273.15) * 10.0)});
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_sample_day OUTDIR\n");
        return 2;
    }
    const std::string outdir = argv[1];

    fixture::header_file header;
    const fixture::header_block_desc morning = make_block(false);
    const fixture::header_block_desc afternoon = make_block(true);
    const std::int32_t morning_offset = header.add_block(morning);
    const std::int32_t afternoon_offset = header.add_block(afternoon);

    fixture::data_file data;  // a moments file: short framing throughout
    noise_source noise;
    const std::int32_t day_start = fixture::utc_seconds(2003, 2, 14);
    const std::int32_t noon = fixture::utc_seconds(2003, 2, 14, 12);
    const int dwells = 86400 / dwell_seconds;

    for (int k = 0; k < dwells; ++k) {
        const std::int32_t time = day_start + k * dwell_seconds;
        const double hour = (time - day_start) / 3600.0;
        const bool is_afternoon = time >= noon;
        const fixture::site_desc& site = (is_afternoon ? afternoon : morning).site;
        const auto beam = static_cast<std::int16_t>(k % site.beam_count);
        const fixture::beam_desc& b = site.beams[static_cast<std::size_t>(beam)];
        const fixture::mode_desc& mode = site.modes[static_cast<std::size_t>(b.mode)];

        fixture::record_desc rec;
        rec.header_offset = is_afternoon ? afternoon_offset : morning_offset;
        rec.time = time;
        rec.radar = 0;
        rec.beam = beam;
        rec.coherent_integrations = mode.coherent_integrations;
        rec.mode_count = mode.mode_count;
        if (mode.pts >= 2048) {
            rec.type_code = rass_type_code;
            rec.data_block = rass_data_block(mode, hour, noise);
        } else {
            rec.type_code = wind_type_code;
            rec.data_block = wind_data_block(mode, site.directions[static_cast<std::size_t>(b.direction)], hour, noise);
        }
        data.add_record(rec);
    }

    const std::string data_path = outdir + "/d03045a.mom";
    const std::string header_path = outdir + "/h03045a.mom";
    if (!fixture::write_file(header_path, header.bytes) || !fixture::write_file(data_path, data.bytes)) {
        std::fprintf(stderr, "make_sample_day: cannot write into %s\n", outdir.c_str());
        return 1;
    }
    std::printf("wrote %s (%zu records) and %s\n", data_path.c_str(), data.record_offsets.size(),
                header_path.c_str());
    return 0;
}

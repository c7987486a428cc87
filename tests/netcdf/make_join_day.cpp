// Writes a day of a small site of its own for the join test: whatever the
// options, the same site, modes and beams, so that days join; the options
// choose what the day's records carry, as days of one site differ in the
// field: the met instruments in the header block, dc power, the second
// moment set, spectra. Every value is computed from the record's time, so
// records of one time hold the same values in every file that has them.
//
// Usage: make_join_day [--date YYYY-MM-DD] [--letter C] [--first N]
//                      [--count N] [--met CODE,...] [--dc-power]
//                      [--second-set] [--spectra] OUTDIR
// Dwell k (from --first, default 0, --count dwells, default 24) is at
// 00:00 + k * 10 minutes; the beams take turns: low mode north, low mode
// vertical, high mode east.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fixture_builder.h"

namespace {

constexpr int dwell_seconds = 600;
constexpr std::int16_t pts = 16;

struct day_options {
    int year = 2004, month = 7, day = 1;
    char letter = 'a';
    int first = 0;
    int count = 24;
    std::vector<std::int16_t> met;
    bool dc_power = false;
    bool second_set = false;
    bool spectra = false;
    std::string outdir;
};

fixture::site_desc join_site() {
    fixture::site_desc site;
    site.site_name = "Join Test Site";
    site.site_value_a = 45;
    site.site_value_b = 7;
    site.site_value_c = 300;
    site.radar_frequency = 44900;
    fixture::mode_desc low;
    low.pulse_period_ns = 40000;
    low.mode_parameter = 400;
    low.first_gate_delay_ns = 1000;
    low.gate_spacing_ns = 400;
    low.nhts = 6;
    low.coherent_integrations = 40;
    low.mode_count = 30;
    low.pts = pts;
    low.delay_correction_ns = 250;
    fixture::mode_desc high = low;
    high.nhts = 4;
    high.pulse_period_ns = 60000;
    high.mode_parameter = 700;
    high.gate_spacing_ns = 700;
    site.modes = {low, high};
    site.directions = {{"north", 0, 7500}, {"vertical", 0, 9000}, {"east", 90, 7500}};
    site.beams = {{0, 0}, {1, 0}, {2, 1}};
    site.beam_count = 3;
    // One window of every point: a spectrum is stored whole.
    site.window1_start = 1;
    site.window1_points = pts;
    site.window2_start = 1;
    site.window2_points = 0;
    return site;
}

bool parse_options(int argc, char** argv, day_options& o) {
    for (int k = 1; k < argc; ++k) {
        const std::string arg = argv[k];
        const bool has_value = k + 1 < argc;
        if (arg == "--date" && has_value) {
            if (std::sscanf(argv[++k], "%d-%d-%d", &o.year, &o.month, &o.day) != 3) return false;
        } else if (arg == "--letter" && has_value) {
            o.letter = argv[++k][0];
        } else if (arg == "--first" && has_value) {
            o.first = std::atoi(argv[++k]);
        } else if (arg == "--count" && has_value) {
            o.count = std::atoi(argv[++k]);
        } else if (arg == "--met" && has_value) {
            const std::string list = argv[++k];
            std::size_t start = 0;
            while (start < list.size()) {
                const std::size_t comma = list.find(',', start);
                const std::size_t end = comma == std::string::npos ? list.size() : comma;
                o.met.push_back(static_cast<std::int16_t>(std::atoi(list.substr(start, end - start).c_str())));
                start = end + 1;
            }
        } else if (arg == "--dc-power") {
            o.dc_power = true;
        } else if (arg == "--second-set") {
            o.second_set = true;
        } else if (arg == "--spectra") {
            o.spectra = true;
        } else if (!arg.empty() && arg[0] != '-' && o.outdir.empty()) {
            o.outdir = arg;
        } else {
            return false;
        }
    }
    return !o.outdir.empty() && o.first >= 0 && o.count > 0 && o.first + o.count <= 86400 / dwell_seconds;
}

}  // namespace

int main(int argc, char** argv) {
    day_options o;
    if (!parse_options(argc, argv, o)) {
        std::fputs("usage: make_join_day [--date YYYY-MM-DD] [--letter C] [--first N] [--count N] "
                   "[--met CODE,...] [--dc-power] [--second-set] [--spectra] OUTDIR\n",
                   stderr);
        return 2;
    }
    const fixture::site_desc site = join_site();
    fixture::header_block_desc block;
    block.version = 103;
    block.site = site;
    block.met_count = static_cast<std::int16_t>(o.met.size());
    block.met_instruments = o.met;
    fixture::header_file header;
    const std::int32_t offset = header.add_block(block);

    // Hundreds digit 1: full items, 2: full items with dc power; 16 as the
    // last two digits adds the second moment set.
    const auto type_code = static_cast<std::int16_t>(3000 + (o.dc_power ? 200 : 100) + (o.second_set ? 16 : 0));
    const std::int32_t day_start = fixture::utc_seconds(o.year, o.month, o.day);
    fixture::data_file data(o.spectra ? 1 : 0);
    for (int k = o.first; k < o.first + o.count; ++k) {
        const auto beam = static_cast<std::int16_t>(k % 3);
        const fixture::mode_desc& mode = site.modes[static_cast<std::size_t>(site.beams[beam].mode)];
        fixture::record_desc rec;
        rec.type_code = type_code;
        rec.flags = o.spectra ? 1 : 0;
        rec.header_offset = offset;
        rec.time = day_start + k * dwell_seconds;
        rec.beam = beam;
        rec.coherent_integrations = mode.coherent_integrations;
        rec.mode_count = mode.mode_count;
        for (int g = 0; g < mode.nhts; ++g) {
            fixture::full_item item{static_cast<std::int16_t>((k * 37 + g * 13) % 2000 - 1000),
                                    static_cast<std::uint16_t>(100 + g * 10 + k),
                                    static_cast<std::int16_t>(-500 + 137 * g + k * 11),
                                    static_cast<std::int16_t>(3000 + 50 * g - k), std::nullopt};
            if (o.dc_power) item.dc_power = static_cast<std::int16_t>(2000 + 10 * g + k);
            fixture::put_item(rec.data_block, item);
        }
        if (o.second_set)
            for (int g = 0; g < mode.nhts; ++g)
                fixture::put_item(rec.data_block,
                                  fixture::full_item_2{static_cast<std::int16_t>(3000 + g + k),
                                                       static_cast<std::uint16_t>(50 + g),
                                                       static_cast<std::int16_t>(700 - 11 * g),
                                                       static_cast<std::int16_t>(-40 + k)});
        for (std::size_t m = 0; m < o.met.size(); ++m)
            fixture::put_f32(rec.data_block, static_cast<float>(k) + 0.25f * static_cast<float>(m + 1));
        if (o.spectra)
            for (int g = 0; g < mode.nhts; ++g)
                for (int p = 1; p <= pts; ++p) fixture::put_f32(rec.data_block, static_cast<float>(k * 1000 + g * 100 + p));
        data.add_record(rec);
    }

    char stem[16];
    const int day_of_year = (day_start - fixture::utc_seconds(o.year, 1, 1)) / 86400 + 1;
    std::snprintf(stem, sizeof stem, "%02d%03d%c.%s", o.year % 100, day_of_year, o.letter, o.spectra ? "spc" : "mom");
    const std::string data_path = o.outdir + "/d" + stem;
    const std::string header_path = o.outdir + "/h" + stem;
    if (!fixture::write_file(header_path, header.bytes) || !fixture::write_file(data_path, data.bytes)) {
        std::fprintf(stderr, "make_join_day: cannot write into %s\n", o.outdir.c_str());
        return 1;
    }
    std::printf("wrote %s (%zu records)\n", data_path.c_str(), data.record_offsets.size());
    return 0;
}

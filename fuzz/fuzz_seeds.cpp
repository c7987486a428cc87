#include "fuzz_seeds.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>

#include "fixture_builder.h"

extern char** environ;

namespace fuzz_seeds {

namespace {

fixture::site_desc two_mode_site(std::int16_t pts, std::int16_t w2_points) {
    fixture::site_desc site;
    site.beam_count = 3;
    site.modes = {{700000, 1, 3000, 700, 12, 2, 4, pts, 0}, {1400000, 2, 6000, 1400, 8, 1, 2, pts, 50}};
    site.beams = {{0, 0}, {1, 0}, {2, 1}};
    site.directions = {{"north", 0, 6650}, {"east", 90, 6650}, {"vertical", 0, 9000}};
    site.window1_start = 1;
    site.window1_points = pts;
    site.window2_start = 3;
    site.window2_points = w2_points;
    return site;
}

// Compact and full records in short framing, with the second moment set,
// and a switch from a version 103 block to a version 102 block.
profiler_files moments_two_blocks() {
    fixture::header_file header;
    fixture::header_block_desc block;
    block.site = two_mode_site(16, 4);
    const std::int32_t h0 = header.add_block(block);
    block.version = 102;
    block.site.modes[0].nhts = 20;
    const std::int32_t h1 = header.add_block(block);
    fixture::data_file data(0);
    for (int k = 0; k < 40; ++k) {
        fixture::record_desc r;
        r.type_code = static_cast<std::int16_t>(k % 2 ? 216 : 16);
        r.header_offset = k < 20 ? h0 : h1;
        r.time = fixture::utc_seconds(2003, 2, 14, 1, 0, k * 30);
        r.beam = static_cast<std::int16_t>(k % 3);
        const int nhts = r.beam == 2 ? 8 : (k < 20 ? 12 : 20);
        for (int i = 0; i < nhts; ++i) {
            if (r.type_code == 16)
                fixture::put_item(r.data_block, fixture::compact_item{static_cast<std::int16_t>(i * 100), 20, 5, -3});
            else
                fixture::put_item(r.data_block, fixture::full_item{static_cast<std::int16_t>(-i * 50), 300, 1200, -250,
                                                                   std::int16_t{40}});
        }
        for (int i = 0; i < nhts; ++i) {
            if (r.type_code == 16)
                fixture::put_item(r.data_block, fixture::compact_item_2{7, 3, 2, 15});
            else
                fixture::put_item(r.data_block, fixture::full_item_2{7, 3, 2, 15});
        }
        data.add_record(r);
    }
    return {"moments_two_blocks", header.bytes, data.bytes, false};
}

// A spectra file in long framing: met values, the two spectral windows, dc
// power and raw blocks, with type-3000 flags changing between records.
profiler_files spectra_met_raw() {
    fixture::header_file header;
    fixture::header_block_desc block;
    block.site = two_mode_site(16, 4);
    block.met_count = 3;
    block.met_instruments = {1, 2, 3};
    const std::int32_t h0 = header.add_block(block);
    fixture::data_file data(1);
    for (int k = 0; k < 20; ++k) {
        fixture::record_desc r;
        r.type_code = static_cast<std::int16_t>(k % 3 == 0 ? 3017 : (k % 3 == 1 ? 3216 : 1016));
        r.flags = static_cast<std::int16_t>(k % 2 ? 5 : 1);
        r.header_offset = h0;
        r.time = fixture::utc_seconds(2003, 2, 14, 2, 0, k * 30);
        r.beam = static_cast<std::int16_t>(k % 3);
        r.coherent_integrations = 2;
        r.mode_count = 4;
        const int nhts = r.beam == 2 ? 8 : 12;
        for (int i = 0; i < nhts * 5; ++i) fixture::put_i16(r.data_block, static_cast<std::int16_t>(i));
        for (int i = 0; i < 3; ++i) fixture::put_f32(r.data_block, 1.5f * i);
        for (int i = 0; i < nhts * 16 * 3; ++i) fixture::put_f32(r.data_block, static_cast<float>(i));
        data.add_record(r);
    }
    return {"spectra_met_raw", header.bytes, data.bytes, true};
}

// Records of type 3000 and above whose flags switch the framing of the
// records after them between long and short.
profiler_files framing_switches() {
    fixture::header_file header;
    fixture::header_block_desc block;
    block.site = two_mode_site(32, 0);
    block.site.modes[0].nhts = 4;
    block.site.modes[1].nhts = 4;
    const std::int32_t h0 = header.add_block(block);
    fixture::data_file data(0);
    for (int k = 0; k < 18; ++k) {
        fixture::record_desc r;
        const bool high = k % 3 == 0;
        r.type_code = static_cast<std::int16_t>(high ? 3000 : 1000);
        r.flags = static_cast<std::int16_t>(k % 2 ? 0 : 2);
        r.header_offset = h0;
        r.time = fixture::utc_seconds(2003, 2, 14, 3, 0, k * 30);
        r.beam = static_cast<std::int16_t>(k % 3);
        r.coherent_integrations = 1;
        r.mode_count = 1;
        for (int i = 0; i < 4; ++i)
            fixture::put_item(r.data_block, fixture::full_item{static_cast<std::int16_t>(i * 300), 200, 900, 100,
                                                               std::nullopt});
        data.add_record(r);
    }
    return {"framing_switches", header.bytes, data.bytes, false};
}

// Three header blocks, each with thirteen beams over ten directions and four
// modes, one of them RASS: more beam configurations than the index field
// has room for, in a run that crosses midnight and repeats a time.
profiler_files many_beams() {
    fixture::header_file header;
    std::vector<std::int32_t> offsets;
    for (int b = 0; b < 3; ++b) {
        fixture::header_block_desc block;
        block.version = static_cast<std::int16_t>(101 + b);
        block.site.site_name = "Many Beams Site";
        block.site.modes = {{40000, 400 + b, 1000, 400, 3, 10, 3, 64, 250},
                            {60000, 700, 2100, 700, 2, 6, 2, 128, 250},
                            {10000, 700, 1000, 700, 2, 20, 1, 2048, 250},
                            {80000, 1000, 3000, 1000, 1, 4, 1, 256, 0}};
        for (std::int16_t d = 0; d < 10; ++d)
            block.site.directions.push_back({"dir" + std::to_string(d), static_cast<std::int16_t>(d * 36 + b),
                                             static_cast<std::int16_t>(d == 9 ? 9000 : 6650 + 100 * b)});
        for (std::int16_t k = 0; k < 13; ++k)
            block.site.beams.push_back({static_cast<std::int16_t>(k % 10), static_cast<std::int16_t>(k % 4)});
        block.site.beam_count = 13;
        block.site.window1_points = 64;
        block.site.window2_start = 1025;
        block.site.window2_points = 512;
        offsets.push_back(header.add_block(block));
    }
    fixture::data_file data(0);
    const std::int32_t start = fixture::utc_seconds(2003, 2, 14, 23, 50);
    for (int k = 0; k < 60; ++k) {
        fixture::record_desc r;
        r.type_code = 1100;
        r.header_offset = offsets[static_cast<std::size_t>(k / 20)];
        r.time = start + (k == 31 ? 29 : k) * 20;
        r.beam = static_cast<std::int16_t>(k % 13);
        const int mode = r.beam % 4;
        const int nhts = mode == 0 ? 3 : (mode == 3 ? 1 : 2);
        // The mode words are written, as the reader's length rule would
        // otherwise take the first item of a short record for them.
        r.coherent_integrations = static_cast<std::int16_t>(4 + mode);
        r.mode_count = 1;
        for (int i = 0; i < nhts; ++i)
            fixture::put_item(r.data_block, fixture::full_item{static_cast<std::int16_t>(k * 10 + i), 150,
                                                               static_cast<std::int16_t>(500 - i * 100), 4000,
                                                               std::nullopt});
        data.add_record(r);
    }
    return {"many_beams", header.bytes, data.bytes, false};
}

// Days from the sample generator, each run with its own options: hourly
// records crossing noon, where the high mode switches to its second block,
// with RASS records among them; a small spectra file; records of 256
// heights whose text is larger than the room an output buffer keeps free;
// and records four hours apart that run into the next day.
struct sample_day_options {
    const char* name;
    std::vector<std::string> options;
};

const std::vector<sample_day_options>& sample_day_runs() {
    static const std::vector<sample_day_options> runs = {
        {"sample_day_hourly", {"--records", "24", "--dwell", "3600"}},
        {"sample_day_spectra", {"--records", "12", "--dwell", "7200", "--spectra", "--heights", "4", "--points", "16",
                                "--rass-share", "0"}},
        {"sample_day_256_heights", {"--records", "12", "--dwell", "300", "--heights", "256", "--rass-share", "1/3"}},
        {"sample_day_into_next_day", {"--records", "8", "--dwell", "14400"}},
    };
    return runs;
}

bool run_program(const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<std::string> text{program};
    text.insert(text.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : text) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The generator names the files it wrote on standard output; that line
    // is not wanted here.
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned = ::posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return false;
    int status = 0;
    return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<std::uint8_t> with_length_prefix(std::vector<std::uint8_t> prefix, const profiler_files& files) {
    const std::size_t h = std::min<std::size_t>(files.header.size(), 0xffff);
    prefix.push_back(static_cast<std::uint8_t>(h & 0xff));
    prefix.push_back(static_cast<std::uint8_t>(h >> 8));
    prefix.insert(prefix.end(), files.header.begin(), files.header.begin() + static_cast<std::ptrdiff_t>(h));
    prefix.insert(prefix.end(), files.data.begin(), files.data.end());
    return prefix;
}

}  // namespace

std::vector<profiler_files> seed_files() {
    return {moments_two_blocks(), spectra_met_raw(), framing_switches(), many_beams()};
}

std::vector<profiler_files> sample_day_files(const std::string& sample_tool, const std::string& scratch_dir) {
    std::vector<profiler_files> days;
    for (const sample_day_options& run : sample_day_runs()) {
        const std::string dir = scratch_dir + "/" + run.name;
        std::vector<std::string> arguments = run.options;
        arguments.push_back(dir);
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        if (!run_program(sample_tool, arguments)) return {};
        profiler_files day{run.name, {}, {}, false};
        for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
            const std::string name = entry.path().filename().string();
            const std::string text = fixture::read_file(entry.path().string());
            std::vector<std::uint8_t>& bytes = name[0] == 'h' ? day.header : day.data;
            bytes.assign(text.begin(), text.end());
            day.spectra = entry.path().extension() == ".spc";
        }
        if (day.header.empty() || day.data.empty()) return {};
        days.push_back(std::move(day));
    }
    return days;
}

std::vector<std::uint8_t> reader_input(const profiler_files& files) {
    // Header length, then the spectra flag byte.
    std::vector<std::uint8_t> bytes = with_length_prefix({}, files);
    bytes.insert(bytes.begin() + 2, files.spectra ? 1 : 0);
    return bytes;
}

std::vector<std::uint8_t> converter_input(const profiler_files& files, std::uint8_t first, std::uint8_t second) {
    if (files.spectra) first |= 0x04;
    return with_length_prefix({first, second}, files);
}

std::vector<named_input> reader_seeds(const std::vector<profiler_files>& all_files) {
    std::vector<named_input> seeds;
    for (const profiler_files& files : all_files) seeds.push_back({files.name, reader_input(files)});
    return seeds;
}

std::vector<named_input> converter_seeds(const std::vector<profiler_files>& all_files) {
    // Command lines: as typed by hand; upper case with an absolute folder
    // ending in a backslash and the quiet switch; a relative folder ending
    // in a slash, the log set, and the files of an earlier run kept; a
    // drive letter with the wind file found empty; folders where the output
    // files would go; and the name of a day whose file is missing.
    struct command { const char* name; std::uint8_t first; std::uint8_t second; };
    static constexpr command commands[] = {{"plain", 0x00, 0x00},
                                           {"upper_absolute_quiet", 0x29, 0x01},
                                           {"earlier_output_memtrack", 0x50, 0x28},
                                           {"drive_empty_wind_file", 0xa2, 0x46},
                                           {"folders_in_place", 0x00, 0x3c},
                                           {"missing_day", 0x00, 0x80}};
    std::vector<named_input> seeds;
    for (const profiler_files& files : all_files)
        for (const command& c : commands) seeds.push_back({files.name + "-" + c.name, converter_input(files, c.first, c.second)});
    return seeds;
}

std::vector<named_input> header_block_seeds(const std::vector<profiler_files>& all_files) {
    std::vector<named_input> seeds;
    for (const profiler_files& files : all_files) seeds.push_back({files.name, files.header});
    // Blocks of every version that reads differently, a met list and a
    // version out of range after them.
    fixture::header_file header;
    for (std::int16_t version : {100, 102, 103, 999}) {
        fixture::header_block_desc block;
        block.version = version;
        block.site = two_mode_site(16, 4);
        if (version >= 103) {
            block.met_count = 4;
            block.met_instruments = {5, 6, 7, 8};
        }
        header.add_block(block);
    }
    fixture::header_block_desc beyond;
    beyond.version = 1000;
    header.add_block(beyond);
    seeds.push_back({"versions_and_met_lists", header.bytes});
    return seeds;
}

}  // namespace fuzz_seeds

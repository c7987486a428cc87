// The seed inputs of the fuzz targets, built from descriptions by the fixture
// builder and the sample generator: both record framings, spectra files,
// header block switches, RASS records and many beams. The seed tool writes
// them into the targets' corpus folders at build time, and the replay tests
// run every one of them through its target.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fuzz_seeds {

// A header file and its data file, as the converter finds them.
struct profiler_files {
    std::string name;
    std::vector<std::uint8_t> header;
    std::vector<std::uint8_t> data;
    bool spectra = false;
};

struct named_input {
    std::string name;
    std::vector<std::uint8_t> bytes;
};

// The pairs of files described with the fixture builder.
std::vector<profiler_files> seed_files();

// Days the sample generator (the program at sample_tool) writes into
// scratch_dir with a few sets of options; empty when it fails.
std::vector<profiler_files> sample_day_files(const std::string& sample_tool, const std::string& scratch_dir);

// The input layouts of the three targets (see their headers).
std::vector<std::uint8_t> reader_input(const profiler_files& files);
std::vector<std::uint8_t> converter_input(const profiler_files& files, std::uint8_t first, std::uint8_t second);

// The seeds of each target made from the pairs of files (and, for the
// header block reader, a file of blocks of every version as well).
std::vector<named_input> reader_seeds(const std::vector<profiler_files>& files);
std::vector<named_input> converter_seeds(const std::vector<profiler_files>& files);
std::vector<named_input> header_block_seeds(const std::vector<profiler_files>& files);

}  // namespace fuzz_seeds

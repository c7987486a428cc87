// Writes the fuzz targets' seed corpora: OUTDIR/reader, OUTDIR/converter,
// OUTDIR/header_block and OUTDIR/text_parser, one file per seed, named after
// what it holds, from fixture descriptions and from days the sample
// generator writes (the text parser's: the text the converter writes of them).
#include <cstdio>
#include <string>
#include <vector>

#include "fixture_builder.h"
#include "fuzz_scratch.h"
#include "fuzz_seeds.h"
#include "text_parser_fuzz_target.h"

namespace {

bool write_all(const std::string& dir, const std::vector<fuzz_seeds::named_input>& seeds) {
    for (const fuzz_seeds::named_input& seed : seeds) {
        if (!fixture::write_file(dir + "/" + seed.name, seed.bytes)) {
            std::fprintf(stderr, "make_fuzz_seeds: cannot write %s/%s\n", dir.c_str(), seed.name.c_str());
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_fuzz_seeds OUTDIR SAMPLE_GENERATOR\n");
        return 2;
    }
    const std::string outdir = argv[1];
    std::vector<fuzz_seeds::profiler_files> files = fuzz_seeds::seed_files();
    const std::vector<fuzz_seeds::profiler_files> days = fuzz_seeds::sample_day_files(argv[2], outdir + "/sample-days");
    if (days.empty()) {
        std::fprintf(stderr, "make_fuzz_seeds: %s wrote no sample days into %s/sample-days\n", argv[2], outdir.c_str());
        return 1;
    }
    files.insert(files.end(), days.begin(), days.end());
    const bool written = write_all(outdir + "/reader", fuzz_seeds::reader_seeds(files)) &&
                         write_all(outdir + "/converter", fuzz_seeds::converter_seeds(files)) &&
                         write_all(outdir + "/header_block", fuzz_seeds::header_block_seeds(files));
    // The converter runs in this process for the text seeds: a header block
    // read error would wait for one character.
    if (std::freopen("/dev/null", "r", stdin) == nullptr) return 1;
    std::vector<std::vector<std::uint8_t>> inputs;
    std::vector<std::string> names;
    for (const fuzz_seeds::profiler_files& day : files) {
        inputs.push_back(fuzz_seeds::converter_input(day, 0, 1));
        names.push_back(day.name);
    }
    std::vector<fuzz_seeds::named_input> text;
    for (kelvane::text_seed& seed : kelvane::text_parser_seeds(inputs, names, kelvane::make_fuzz_scratch_dir("text-seeds")))
        text.push_back({seed.name, std::move(seed.bytes)});
    return written && write_all(outdir + "/text_parser", text) ? 0 : 1;
}

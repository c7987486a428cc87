// Writes the fuzz targets' seed corpora: OUTDIR/reader, OUTDIR/converter and
// OUTDIR/header_block, one file per seed, named after what it holds, from
// fixture descriptions and from days the sample generator writes.
#include <cstdio>
#include <string>
#include <vector>

#include "fixture_builder.h"
#include "fuzz_seeds.h"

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
    return written ? 0 : 1;
}

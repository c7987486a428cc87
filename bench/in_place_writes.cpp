// The floor of the beam index write-back: the same number of one-byte writes
// in place, spread evenly over a file laid down the way the converter lays
// down its wind files (appended in pieces of one buffer flush, the file
// opened and closed for each), made through the same update call, in offset
// order, with nothing else to do. Prints the milliseconds the writes took.
//
//   in_place_writes TEXTFILE COUNT SCRATCHFILE
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "platform/text_file_writer.h"

namespace {

// The converter writes a wind buffer out when it holds this much.
constexpr std::size_t flush_size = 57344;

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: in_place_writes TEXTFILE COUNT SCRATCHFILE\n", stderr);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const long count = std::strtol(argv[2], nullptr, 10);
    const std::string scratch = argv[3];
    if (!in.eof() && !in.good()) {
        std::fprintf(stderr, "in_place_writes: %s cannot be read\n", argv[1]);
        return 1;
    }
    if (text.empty() || count <= 0) {
        std::fprintf(stderr, "in_place_writes: %s is empty or the count %s is not positive\n", argv[1], argv[2]);
        return 1;
    }

    std::remove(scratch.c_str());
    for (std::size_t at = 0; at < text.size(); at += flush_size) {
        kelvane::text_append_file piece;
        if (!piece.open(scratch) ||
            !piece.append_as_stored(std::string_view(text).substr(at, flush_size)) || !piece.close()) {
            std::fprintf(stderr, "in_place_writes: %s cannot be written\n", scratch.c_str());
            return 1;
        }
    }

    const auto start = std::chrono::steady_clock::now();
    kelvane::update_file file;
    bool ok = file.open(scratch);
    const auto size = static_cast<std::int64_t>(text.size());
    for (long k = 0; k < count && ok; ++k) ok = file.write_at(size / count * k, "1");
    ok = file.close() && ok;
    const auto end = std::chrono::steady_clock::now();
    std::remove(scratch.c_str());
    if (!ok) {
        std::fprintf(stderr, "in_place_writes: %s: a write in place failed\n", scratch.c_str());
        return 1;
    }
    std::printf("%.3f\n", std::chrono::duration<double, std::milli>(end - start).count());
    return 0;
}

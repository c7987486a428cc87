// Formatting the height lines, the bulk of every output file: the writer's
// own formatting against snprintf of the same format, on the kind of values a
// record holds (32-bit floats widened to double, dB values from log10).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "driver/record_lines.h"

namespace {

// Times two formatters over one shared table of 4096 heights, which both benchmarks fetch before
// their timing loop, so building it is not timed and both format the same sequence. Each loop adds
// up the line lengths to report bytes per second beside lines per second. The noise_db field is
// prepared while the table is built, so that work stays out of the fast loop, whereas snprintf
// formats its plain value on every line.
struct height_values {
    float velocity, snr;
    double power;
    float width;
    kelvane::fixed3_field noise_db;
};

const std::vector<height_values>& sample_heights() {
    static const std::vector<height_values> heights = [] {
        std::mt19937 random(42);
        std::uniform_real_distribution<float> velocity(-30.0f, 30.0f);
        std::uniform_real_distribution<float> snr(-25.0f, 40.0f);
        // The lower bound above zero keeps log10 finite: 1e-4 gives about -40 dB.
        std::uniform_real_distribution<float> noise(1e-4f, 10.0f);
        std::uniform_real_distribution<float> width(0.0f, 5.0f);
        std::vector<height_values> out(4096);
        for (auto& h : out) {
            // The seed is fixed, so the order of these draws decides the values; reordering them
            // changes the table.
            const float n = noise(random);
            const float s = snr(random);
            h.velocity = velocity(random);
            h.snr = s;
            // With s = 10 and n = 1 this is 10 + 10 * log10(64), about 28.062.
            h.power = static_cast<double>(s) + 10.0 * std::log10(64.0 * static_cast<double>(n));
            h.width = width(random);
            h.noise_db = kelvane::prepared_fixed3_field(10.0 * std::log10(static_cast<double>(n)));
        }
        return out;
    }();
    return heights;
}

void height_line_fast_format(benchmark::State& state) {
    const auto& heights = sample_heights();
    char line[kelvane::line_buffer_size];
    std::size_t i = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        // The mask replaces a modulo and needs a power-of-two table size: with 4096 entries, i =
        // 4096 wraps to 0.
        const height_values& h = heights[i++ & (heights.size() - 1)];
        bytes += kelvane::format_height_line(line, h.velocity, h.snr, h.power, h.width, h.noise_db);
        benchmark::DoNotOptimize(line);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(height_line_fast_format);

void height_line_snprintf(benchmark::State& state) {
    const auto& heights = sample_heights();
    char line[kelvane::line_buffer_size];
    std::size_t i = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        const height_values& h = heights[i++ & (heights.size() - 1)];
        // With the sampled ranges no field outgrows its width, so each line counts 43 bytes,
        // without the terminating null.
        bytes += static_cast<std::size_t>(std::snprintf(line, sizeof line, "%8.3f %7.3f %7.3f %7.3f %7.3f %d\n",
                                                        static_cast<double>(h.velocity), static_cast<double>(h.snr),
                                                        h.power, static_cast<double>(h.width), h.noise_db.value, 0));
        benchmark::DoNotOptimize(line);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(height_line_snprintf);

}  // namespace

BENCHMARK_MAIN();

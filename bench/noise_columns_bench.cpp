// The two noise columns of a height line, as the writer gets them: looked up
// in the run's memo (taken once per record of 100 heights, as the writer's
// height loop takes it), against working them out for every line.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "driver/noise_decibels.h"

namespace {

constexpr std::int16_t pts = 64;
constexpr std::size_t heights_per_record = 100;

// A day's noise levels: a few hundred stored codes, 10^(code / 1000) each,
// drawn at random.
const std::vector<float>& sample_levels() {
    static const std::vector<float> levels = [] {
        std::mt19937 random(7);
        std::uniform_int_distribution<int> code(-2400, -2100);
        std::vector<float> out(4096);
        for (float& level : out) {
            level = static_cast<float>(std::pow(10.0, code(random) * 0.001));
        }
        return out;
    }();
    return levels;
}

void noise_columns_memo(benchmark::State& state) {
    const auto& levels = sample_levels();
    kelvane::noise_memo memo;
    std::size_t i = 0;
    for (auto _ : state) {
        const kelvane::noise_memo_slots slots = kelvane::slots_of(memo);
        for (std::size_t h = 0; h < heights_per_record; ++h) {
            const kelvane::noise_columns& columns =
                kelvane::noise_decibel_columns(slots, pts, levels[i++ & (levels.size() - 1)]);
            benchmark::DoNotOptimize(columns.summed_noise_db);
            benchmark::DoNotOptimize(columns.noise_db.text);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(heights_per_record));
}
BENCHMARK(noise_columns_memo);

void noise_columns_direct(benchmark::State& state) {
    const auto& levels = sample_levels();
    std::size_t i = 0;
    for (auto _ : state) {
        for (std::size_t h = 0; h < heights_per_record; ++h) {
            const double noise = static_cast<double>(levels[i++ & (levels.size() - 1)]);
            const kelvane::noise_columns columns{kelvane::prepared_fixed3_field(kelvane::noise_decibels_of(noise)),
                                                 kelvane::summed_noise_decibels_of(pts, noise)};
            benchmark::DoNotOptimize(columns.summed_noise_db);
            benchmark::DoNotOptimize(columns.noise_db.text);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(heights_per_record));
}
BENCHMARK(noise_columns_direct);

}  // namespace

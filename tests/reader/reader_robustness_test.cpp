// Damaged input must never make the reader fault, read or write outside its
// arrays, or loop for ever. Well-formed fixture files are damaged in
// deterministic ways (bytes flipped, lengths and counts rewritten, files cut)
// and run through the same reader walk the fuzz target uses.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "fixture_builder.h"
#include "fuzz_seeds.h"
#include "reader_fuzz_target.h"
#include "reader_test_files.h"

namespace {

using fuzz_input = fuzz_seeds::profiler_files;

// The reader target's seeds: a moments file of 40 records in short framing
// and a spectra file of 20 in long framing first, then the others.
std::vector<fuzz_input> seeds() { return fuzz_seeds::seed_files(); }

std::vector<std::uint8_t> pack(const fuzz_input& in) { return fuzz_seeds::reader_input(in); }

struct damage_source {
    std::uint32_t state;
    std::uint32_t next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
};

// One deterministic damage of the input: flipped bytes, a field rewritten
// with an extreme value, or a file cut short.
void damage(fuzz_input& in, damage_source& rng) {
    std::vector<std::uint8_t>& target = (rng.next() % 3 == 0 || in.data.empty()) ? in.header : in.data;
    if (target.empty()) return;
    const std::uint32_t kind = rng.next() % 4;
    const std::size_t at = rng.next() % target.size();
    if (kind == 0) {
        target[at] ^= static_cast<std::uint8_t>(1u << (rng.next() % 8));
    } else if (kind == 1) {
        static const std::int32_t extremes[] = {0, -1, 1, 0x7fff, -0x8000, 0x7fffffff, -0x7fffffff - 1, 211, 256, 300, 3000, 2048};
        const std::int32_t v = extremes[rng.next() % (sizeof extremes / sizeof extremes[0])];
        const std::size_t width = rng.next() % 2 ? 2 : 4;
        for (std::size_t k = 0; k < width && at + k < target.size(); ++k)
            target[at + k] = static_cast<std::uint8_t>((static_cast<std::uint32_t>(v) >> (8 * k)) & 0xff);
    } else if (kind == 2) {
        target.resize(at);
    } else {
        for (std::size_t k = 0; k < 8 && at + k < target.size(); ++k) target[at + k] = static_cast<std::uint8_t>(rng.next());
    }
}

class reader_robustness : public ::testing::Test {
protected:
    void SetUp() override {
        scratch = fixture::make_scratch_dir("robustness");
        // The header read error report waits for one character: never block.
        input.emplace(scratch, "");
        ASSERT_TRUE(input->redirected());
    }
    void TearDown() override { input.reset(); }
    std::string scratch;
    std::optional<reader_test::stdin_from_text> input;
};

TEST_F(reader_robustness, seeds_are_walked_to_their_last_record) {
    const std::vector<fuzz_input> inputs = seeds();
    testing::internal::CaptureStderr();
    const std::vector<std::uint8_t> moments = pack(inputs[0]);
    const std::vector<std::uint8_t> spectra = pack(inputs[1]);
    const int moments_records = kelvane::run_reader_on_bytes(moments.data(), moments.size(), scratch);
    const int spectra_records = kelvane::run_reader_on_bytes(spectra.data(), spectra.size(), scratch);
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(moments_records, 40);
    EXPECT_EQ(spectra_records, 20);
    EXPECT_EQ(errors, "");
}

TEST_F(reader_robustness, damaged_files_never_fault_or_loop) {
    const std::vector<fuzz_input> inputs = seeds();
    damage_source rng{0x9e3779b9u};
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    for (int round = 0; round < 600; ++round) {
        fuzz_input in = inputs[static_cast<std::size_t>(round) % inputs.size()];
        const int damages = 1 + static_cast<int>(rng.next() % 4);
        for (int k = 0; k < damages; ++k) damage(in, rng);
        const std::vector<std::uint8_t> bytes = pack(in);
        const int delivered = kelvane::run_reader_on_bytes(bytes.data(), bytes.size(), scratch);
        // Every delivered record moved the reader forward by at least the
        // smallest record there is, so a walk cannot deliver more.
        ASSERT_LE(delivered, static_cast<int>(in.data.size() / 18) + 1) << "round " << round;
    }
    testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
}

}  // namespace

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
#include "reader_fuzz_target.h"
#include "reader_test_files.h"

namespace {

struct fuzz_input {
    std::vector<std::uint8_t> header;
    std::vector<std::uint8_t> data;
    bool spectra = false;
};

std::vector<std::uint8_t> pack(const fuzz_input& in) {
    std::vector<std::uint8_t> bytes;
    const std::size_t h = std::min<std::size_t>(in.header.size(), 0xffff);
    bytes.push_back(static_cast<std::uint8_t>(h & 0xff));
    bytes.push_back(static_cast<std::uint8_t>(h >> 8));
    bytes.push_back(in.spectra ? 1 : 0);
    bytes.insert(bytes.end(), in.header.begin(), in.header.begin() + static_cast<std::ptrdiff_t>(h));
    bytes.insert(bytes.end(), in.data.begin(), in.data.end());
    return bytes;
}

fixture::site_desc sample_site(std::int16_t pts, std::int16_t w2_points) {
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

// A moments file with compact and full records and a spectra file with met
// values, windows, dc power and raw blocks: together they pass through every
// block of the decoder.
std::vector<fuzz_input> seeds() {
    std::vector<fuzz_input> out;
    {
        fixture::header_file header;
        fixture::header_block_desc block;
        block.site = sample_site(16, 4);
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
                if (r.type_code == 16) {
                    fixture::put_item(r.data_block, fixture::compact_item{static_cast<std::int16_t>(i * 100), 20, 5, -3});
                } else {
                    fixture::put_item(r.data_block, fixture::full_item{static_cast<std::int16_t>(-i * 50), 300, 1200, -250, std::int16_t{40}});
                }
            }
            for (int i = 0; i < nhts; ++i) {
                if (r.type_code == 16) {
                    fixture::put_item(r.data_block, fixture::compact_item_2{7, 3, 2, 15});
                } else {
                    fixture::put_item(r.data_block, fixture::full_item_2{7, 3, 2, 15});
                }
            }
            data.add_record(r);
        }
        out.push_back({header.bytes, data.bytes, false});
    }
    {
        fixture::header_file header;
        fixture::header_block_desc block;
        block.site = sample_site(16, 4);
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
        out.push_back({header.bytes, data.bytes, true});
    }
    return out;
}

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

// The sample day's output pinned by content. The generator writes the same
// bytes on every run, so the converter's wind and RASS files, and what it
// prints, must hash to the values taken from the converter as it stood before
// its walk was reshaped into a reader, a walk and writers. Any change to a
// single output byte shows up here, even where the line-by-line tests of the
// sample day would accept it (a value in a column they do not read).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "e2e_support.h"

namespace {

using e2e::run_kelvane;
using e2e::run_program;
using e2e::scratch_area;

// 64-bit FNV-1a: small, well known, and enough to tell two files apart.
std::uint64_t fnv1a(const std::string& bytes) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

struct pinned_file {
    const char* name;
    std::size_t size;
    std::uint64_t hash;
};

// The generator's two input files: a change here means the sample itself
// changed, not the converter. (The wind dwells' outliers changed the data
// file and, in those velocities only, the wind file; the RASS file and the
// messages kept their values.)
constexpr pinned_file sample_inputs[] = {
    {"input/d03045a.mom", 1001600, 0x344e9da81764721fULL},
    {"input/h03045a.mom", 1160, 0x56aefdcd7c5f219dULL},
};

constexpr pinned_file sample_outputs[] = {
    {"kes03045.raw", 4766284, 0xc2973c0b00979fd6ULL},
    {"kes03045.rat", 582608, 0x527380dc3ce86b35ULL},
};

constexpr std::size_t echo_output_size = 97978;
constexpr std::uint64_t echo_output_hash = 0xb9b836e31a8c2379ULL;

void expect_pinned(const scratch_area& area, const pinned_file& pin) {
    const std::string bytes = fixture::read_file(area.path(pin.name));
    EXPECT_EQ(bytes.size(), pin.size) << pin.name;
    EXPECT_EQ(fnv1a(bytes), pin.hash) << pin.name << " hashes to 0x" << std::hex << fnv1a(bytes);
}

TEST(sample_day, output_files_and_messages_hash_to_their_pinned_values) {
    scratch_area area("sample-hash");
    ASSERT_EQ(run_program(KELVANE_SAMPLE_TOOL, {"input"}, {area.root()}).status, 0);
    for (const pinned_file& pin : sample_inputs) expect_pinned(area, pin);

    const e2e::run_result r = run_kelvane({"d03045a.mom", "input"}, {area.root()});
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.size(), echo_output_size);
    EXPECT_EQ(fnv1a(r.out), echo_output_hash) << "standard output hashes to 0x" << std::hex << fnv1a(r.out);
    for (const pinned_file& pin : sample_outputs) expect_pinned(area, pin);
}

// A second run appends to the same files: every record again, after the
// first run's text, with the header line once and the indices written at the
// offsets counted from the files' earlier sizes.
TEST(sample_day, a_second_run_appends_the_same_records_after_the_first) {
    scratch_area area("sample-twice");
    ASSERT_EQ(run_program(KELVANE_SAMPLE_TOOL, {"input"}, {area.root()}).status, 0);
    ASSERT_EQ(run_kelvane({"d03045a.mom", "input", "/v"}, {area.root()}).status, 0);
    const std::string raw_once = fixture::read_file(area.path("kes03045.raw"));
    const std::string rat_once = fixture::read_file(area.path("kes03045.rat"));
    ASSERT_EQ(run_kelvane({"d03045a.mom", "input", "/v"}, {area.root()}).status, 0);

    const std::string header_end = "\r\n";
    const std::string raw_twice = fixture::read_file(area.path("kes03045.raw"));
    const std::string rat_twice = fixture::read_file(area.path("kes03045.rat"));
    const std::size_t raw_header = raw_once.find(header_end) + header_end.size();
    const std::size_t rat_header = rat_once.find(header_end) + header_end.size();
    EXPECT_TRUE(raw_twice == raw_once + raw_once.substr(raw_header));
    EXPECT_TRUE(rat_twice == rat_once + rat_once.substr(rat_header));
}

}  // namespace

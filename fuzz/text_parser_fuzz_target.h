// Runs the parser of the converter's text files over arbitrary bytes, as a
// wind file and as a RASS file, whole and in parts, and checks what it
// gives: every record's columns as many as its heights and its text inside
// the input, every problem's line inside the input, and the parts giving
// exactly the records and problems of the whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kelvane {

// Byte 0: bit 0 a RASS file (.rat) instead of a wind file (.raw); bits 1-3
// the number of parts less one (1 to 8 parts). The rest is the text.
inline constexpr std::size_t text_parser_input_prefix = 1;

struct text_parser_fuzz_result {
    std::string fault;            // the first check that failed; empty when all held
    std::int64_t records = 0;     // records read whole
    std::int64_t problems = 0;
};

text_parser_fuzz_result run_text_parser_on_bytes(const std::uint8_t* data, std::size_t size);

// The text seeds: the wind and RASS files the converter writes for each
// seed day (run in scratch_dir), each as a target input with its first byte.
struct text_seed {
    std::string name;
    std::vector<std::uint8_t> bytes;
};
std::vector<text_seed> text_parser_seeds(const std::vector<std::vector<std::uint8_t>>& converter_inputs,
                                         const std::vector<std::string>& names, const std::string& scratch_dir);

}  // namespace kelvane

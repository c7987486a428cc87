/*
 * Parses the same text twice, once whole and once header first and then part by part, and requires
 * the same records, problems and counts from both. The handlers made by collecting check each
 * record and store it as a fingerprint, so the two runs compare as plain lists of strings. A
 * broken check comes back as text in the result's fault, and the caller decides what to do with
 * it. The seeds come from running the converter and putting a prefix byte before each text file it
 * leaves.
 */
#include "text_parser_fuzz_target.h"

#include <cmath>
#include <cstring>
#include <string_view>

#include "converter_fuzz_target.h"
#include "fuzz_scratch.h"
#include "legacy/text_parser.h"

namespace kelvane {

namespace {

// A record as the checks compare it: every field, the columns bit for bit.
std::string fingerprint(const text_record& r) {
    // Line number and offsets are part of the comparison, so a part must count both from the start
    // of the whole text, not from its own start.
    std::string out = std::to_string(r.first_line) + ":" + std::to_string(r.offset) + "-" + std::to_string(r.end);
    for (const text_block* b : {&r.block1, &r.block2}) {
        for (const std::int32_t v : {b->beam_field, b->elevation, b->azimuth, b->year, b->day_of_year, b->hour,
                                     b->minute, b->second, b->pulse_period_us, b->mode_parameter, b->first_height_m,
                                     b->height_spacing_m, b->nhts, b->coherent_integrations, b->mode_count, b->pts})
            out += " " + std::to_string(v);
        for (const std::vector<double>* column : {&b->velocity, &b->snr, &b->power_db, &b->width, &b->column5}) {
            out += "|";
            out.append(reinterpret_cast<const char*>(column->data()), column->size() * sizeof(double));
        }
    }
    return out;
}

struct collected {
    std::vector<std::string> records;
    std::vector<std::string> problems;
    std::string fault;
};

// Returns an empty string when the record keeps the rules.
std::string check_record(const text_record& r, std::string_view text, text_kind kind) {
    if (r.offset >= r.end || r.end > text.size()) return "a record's text lies outside the input";
    for (const text_block* b : {&r.block1, &r.block2}) {
        // A wind record's second block is not checked here, though fingerprint still compares it.
        if (b == &r.block2 && kind == text_kind::wind) break;
        // Tested before the cast below, which would turn a negative count into a huge size.
        if (b->nhts < 0 || b->nhts > max_text_heights) return "a record's number of heights is out of range";
        const auto n = static_cast<std::size_t>(b->nhts);
        for (const std::vector<double>* column : {&b->velocity, &b->snr, &b->power_db, &b->width, &b->column5})
            if (column->size() != n) return "a record's columns are not as many as its heights";
    }
    if (kind == text_kind::rass && r.block2.nhts != r.block1.nhts) return "a RASS record's blocks differ in heights";
    return "";
}

// The handlers refer to out and view text, so both must outlive the parse. The first fault is
// kept, and a faulty record is still stored, so the count of records stays comparable.
text_parse_handlers collecting(collected& out, std::string_view text, text_kind kind) {
    text_parse_handlers handlers;
    handlers.record = [&out, text, kind](const text_record& r) {
        const std::string fault = check_record(r, text, kind);
        if (!fault.empty() && out.fault.empty()) out.fault = fault;
        out.records.push_back(fingerprint(r));
    };
    handlers.problem = [&out](const text_problem& p) {
        // The line number leads, because run_text_parser_on_bytes reads it back with std::stoll,
        // which stops at the colon.
        out.problems.push_back(std::to_string(p.line) + ": " + p.cause);
    };
    return handlers;
}

// A last line without a line break counts too: "a\nb" and "a\nb\n" both have two lines, and empty
// text has none.
std::int64_t line_count(std::string_view text) {
    std::int64_t lines = 0;
    for (const char c : text) lines += c == '\n' ? 1 : 0;
    return lines + (text.empty() || text.back() == '\n' ? 0 : 1);
}

}  // namespace

text_parser_fuzz_result run_text_parser_on_bytes(const std::uint8_t* data, std::size_t size) {
    text_parser_fuzz_result result;
    if (size < text_parser_input_prefix) return result;
    const text_kind kind = (data[0] & 1) != 0 ? text_kind::rass : text_kind::wind;
    // Bits 1 to 3 give one to eight parts. A first byte of 4 has bit 0 clear, so wind, and 1 + 2 =
    // 3 parts.
    const std::size_t parts = 1 + ((data[0] >> 1) & 7);
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

    collected whole;
    const text_parse_summary summary = parse_text(text, kind, collecting(whole, text, kind));
    result.records = summary.records;
    result.problems = static_cast<std::int64_t>(whole.problems.size());
    if (!whole.fault.empty()) return result.fault = whole.fault, result;
    if (static_cast<std::int64_t>(whole.records.size()) != summary.records) {
        result.fault = "the records counted are not the records handed over";
        return result;
    }
    const std::int64_t lines = line_count(text);
    for (const std::string& p : whole.problems)
        if (std::stoll(p) < 0 || std::stoll(p) > lines) return result.fault = "a problem's line lies outside the input: " + p, result;
    if (summary.records + summary.skipped == 0 && whole.problems.empty() && !text.empty() &&
        summary.header_found)
        return result.fault = "a file with a header line and nothing else is not reported", result;

    // The same in parts, as a large wind file is read.
    collected in_parts;
    text_parse_summary merged;
    const text_parse_handlers handlers = collecting(in_parts, text, kind);
    // The header is parsed once, ahead of the parts and through the same handlers, so its problems
    // come first in the list.
    const text_start from = parse_text_header(text, kind, handlers, merged);
    // RASS text is asked for as a single part, whatever the prefix says.
    const std::vector<text_start> starts =
        text_split_points(text, kind, from, kind == text_kind::wind ? parts : 1);
    for (std::size_t k = 0; k < starts.size(); ++k) {
        if (k > 0 && starts[k].offset <= starts[k - 1].offset) return result.fault = "the parts do not advance", result;
        // Each part stops where the next begins, and the last runs to the end: starts at 40, 200
        // and 360 give stops of 200, 360 and npos.
        const std::size_t stop = k + 1 < starts.size() ? starts[k + 1].offset : std::string_view::npos;
        const text_parse_summary part = parse_text_records(text, kind, starts[k], stop, handlers);
        merged.records += part.records;
        merged.skipped += part.skipped;
        // Replaced rather than added, so the value of the last part remains.
        merged.last_line = part.last_line;
    }
    // Called once on the sums, since one part without a record says nothing about the whole text.
    // It must come before the comparison of problems, so that anything it reports is in the list.
    report_no_record(merged, handlers);
    if (in_parts.records != whole.records) return result.fault = "the parts give other records than the whole", result;
    if (in_parts.problems != whole.problems) return result.fault = "the parts give other problems than the whole", result;
    // Skipped records leave no fingerprint, so their number is compared here.
    if (merged.records != summary.records || merged.skipped != summary.skipped)
        return result.fault = "the parts count other records than the whole", result;
    return result;
}

std::vector<text_seed> text_parser_seeds(const std::vector<std::vector<std::uint8_t>>& converter_inputs,
                                         const std::vector<std::string>& names, const std::string& scratch_dir) {
    std::vector<text_seed> seeds;
    for (std::size_t k = 0; k < converter_inputs.size() && k < names.size(); ++k) {
        const std::vector<std::uint8_t>& input = converter_inputs[k];
        // Only the files found in the work folder afterwards matter; what the run returns is not
        // looked at.
        run_converter_on_bytes(input.data(), input.size(), scratch_dir);
        for (const std::string& file : list_fuzz_dir(scratch_dir + "/work")) {
            const bool rass = file.ends_with(".rat");
            if (!rass && !file.ends_with(".raw")) continue;
            const std::string text = read_fuzz_file(scratch_dir + "/work/" + file);
            // Three parts for a wind file, so that the replay splits it.
            text_seed seed{names[k] + "_" + file, {static_cast<std::uint8_t>(rass ? 1 : 2 << 1)}};
            // The text follows the prefix byte already in place: 1 for a .rat file, meaning RASS
            // in one part, or 2 << 1 = 4 for a .raw file, meaning wind in three.
            seed.bytes.insert(seed.bytes.end(), text.begin(), text.end());
            seeds.push_back(std::move(seed));
        }
    }
    return seeds;
}

}  // namespace kelvane

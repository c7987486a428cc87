#include "legacy/text_parser.h"

#include <array>
#include <optional>
#include <utility>

#include "legacy/text_lines.h"
#include "legacy/text_number.h"

namespace kelvane {

namespace {

bool is_blank(std::string_view text) {
    for (const char c : text)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\f' && c != '\v') return false;
    return true;
}

// The whole numbers of the first count fields, or nothing when one is not.
template <std::size_t N>
std::optional<std::array<std::int32_t, N>> whole_numbers(const line_fields& fields, std::size_t from) {
    std::array<std::int32_t, N> out{};
    for (std::size_t k = 0; k < N; ++k) {
        const auto value = parse_whole_number(fields.field[from + k]);
        if (!value) return std::nullopt;
        out[k] = *value;
    }
    return out;
}

// A record's first line: a wind record's has seven fields (eight once the
// beam index is written over its three leading blanks), a RASS block's
// eight. The time fields must lie in their ranges, which also keeps a mode
// line from passing for a first line.
bool read_first_line(std::string_view text, text_kind kind, text_block& block) {
    const line_fields fields = split_fields(text);
    const bool indexed = fields.count == 8;
    if (!(indexed || (kind == text_kind::wind && fields.count == 7))) return false;
    const std::size_t from = indexed ? 1 : 0;
    const auto values = whole_numbers<7>(fields, from);
    if (!values) return false;
    std::int32_t beam = -1;
    if (indexed) {
        const auto first = parse_whole_number(fields.field[0]);
        if (!first || (kind == text_kind::wind && *first < 0)) return false;
        beam = *first;
    }
    const auto& v = *values;
    if (v[2] < 0 || v[2] > 99 || v[3] < 1 || v[3] > 366 || v[4] < 0 || v[4] > 23 || v[5] < 0 || v[5] > 59 ||
        v[6] < 0 || v[6] > 60)
        return false;
    block.beam_field = beam;
    block.elevation = v[0];
    block.azimuth = v[1];
    block.year = v[2];
    block.day_of_year = v[3];
    block.hour = v[4];
    block.minute = v[5];
    block.second = v[6];
    return true;
}

// A line of eight whole numbers, as a mode line is.
bool is_mode_line(std::string_view text) {
    const line_fields fields = split_fields(text);
    return fields.count == 8 && whole_numbers<8>(fields, 0).has_value();
}

// The mode line: eight whole numbers, the number of heights in its range.
// Gives the cause when it is not one.
std::optional<std::string> read_mode_line(std::string_view text, text_block& block) {
    const line_fields fields = split_fields(text);
    if (fields.count != 8)
        return "a mode line has 8 fields, this line has " + std::to_string(fields.count);
    const auto values = whole_numbers<8>(fields, 0);
    if (!values) return std::string("a field of the mode line is not a whole number");
    const auto& v = *values;
    if (v[4] < 0 || v[4] > max_text_heights)
        return "the mode line gives " + std::to_string(v[4]) + " heights (0 to " + std::to_string(max_text_heights) +
               " can be read)";
    block.pulse_period_us = v[0];
    block.mode_parameter = v[1];
    block.first_height_m = v[2];
    block.height_spacing_m = v[3];
    block.nhts = v[4];
    block.coherent_integrations = v[5];
    block.mode_count = v[6];
    block.pts = v[7];
    return std::nullopt;
}

bool separates(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The field at text[at], moving at past it; empty at the end of the line.
std::string_view next_field(std::string_view text, std::size_t& at) {
    while (at < text.size() && separates(text[at])) ++at;
    const std::size_t start = at;
    while (at < text.size() && !separates(text[at])) ++at;
    return text.substr(start, at - start);
}

// A height line: five columns and the closing whole number. Every height of
// every record passes here, so the fields are taken one by one as the line
// is scanned, and counted only to say what is wrong with a line.
std::optional<std::string> read_height_line(std::string_view text, text_block& block) {
    std::array<double, 5> columns{};
    std::size_t at = 0;
    for (std::size_t k = 0; k < 5; ++k) {
        const std::string_view field = next_field(text, at);
        const auto value = field.empty() ? std::nullopt : parse_column_number(field);
        if (!value) {
            const std::size_t count = split_fields(text).count;
            if (count != 6) return "a height line has 6 fields, this line has " + std::to_string(count);
            return "column " + std::to_string(k + 1) + " of the height line is not a number";
        }
        columns[k] = *value;
    }
    const std::string_view last = next_field(text, at);
    if (last.empty() || !next_field(text, at).empty()) {
        const std::size_t count = split_fields(text).count;
        return "a height line has 6 fields, this line has " + std::to_string(count);
    }
    if (!parse_whole_number(last)) return std::string("the last field of the height line is not a whole number");
    block.velocity.push_back(columns[0]);
    block.snr.push_back(columns[1]);
    block.power_db.push_back(columns[2]);
    block.width.push_back(columns[3]);
    block.column5.push_back(columns[4]);
    return std::nullopt;
}

// " %-30s %4d %5d %5d %5d": the site name is everything before the last
// four fields, without the blanks round it.
std::optional<text_file_header> read_header_line(std::string_view text) {
    const line_fields fields = split_fields(text);
    if (fields.count < 4) return std::nullopt;
    // The last four fields, found from the end: the name may hold blanks
    // and any number of fields.
    std::array<std::string_view, 4> last;
    std::size_t end = text.size();
    for (int k = 3; k >= 0; --k) {
        while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
        std::size_t start = end;
        while (start > 0 && text[start - 1] != ' ' && text[start - 1] != '\t') --start;
        last[static_cast<std::size_t>(k)] = text.substr(start, end - start);
        end = start;
    }
    text_file_header header;
    std::array<std::int32_t*, 4> values{&header.site_value_a, &header.site_value_b, &header.site_value_c,
                                        &header.radar_frequency};
    for (std::size_t k = 0; k < 4; ++k) {
        const auto value = parse_whole_number(last[k]);
        if (!value) return std::nullopt;
        *values[k] = *value;
    }
    std::string_view name = text.substr(0, end);
    while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.remove_prefix(1);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
    header.site_name = std::string(name);
    return header;
}

// Empties a block for the next record, keeping the room of its columns.
void clear_block(text_block& block) {
    text_block fresh;
    for (auto [from, to] : {std::pair{&block.velocity, &fresh.velocity}, std::pair{&block.snr, &fresh.snr},
                            std::pair{&block.power_db, &fresh.power_db}, std::pair{&block.width, &fresh.width},
                            std::pair{&block.column5, &fresh.column5}}) {
        from->clear();
        to->swap(*from);
    }
    block = std::move(fresh);
}

struct parser {
    line_cursor cursor;
    text_kind kind;
    const text_parse_handlers& handlers;
    text_parse_summary summary;
    text_record record;
    // A line read but not yet used: where parsing goes on.
    std::optional<text_line> held;
    // No record whose first line begins here or later is read.
    std::size_t stop = std::string_view::npos;

    bool next_line(text_line& line) {
        if (held) {
            line = *held;
            held.reset();
            return true;
        }
        return cursor.next(line);
    }

    void report(std::int64_t line, std::string cause) {
        if (handlers.problem) handlers.problem(text_problem{line, std::move(cause)});
    }

    // A recognisable record start: a first line followed by a line of eight
    // whole numbers (a mode line, whose number of heights may still be wrong).
    bool starts_record(const text_line& line) {
        text_block block;
        if (!read_first_line(line.text, kind, block)) return false;
        line_cursor ahead = cursor;
        text_line mode;
        return ahead.next(mode) && is_mode_line(mode.text);
    }

    // Passes over lines up to the next record start, which is held.
    void resync() {
        text_line line;
        while (cursor.next(line)) {
            if (starts_record(line)) {
                held = line;
                return;
            }
        }
    }

    // The problem of a record: it is skipped, and the line that showed it
    // may already begin the next record.
    void skip_record(const text_line& at, const std::string& cause, bool line_may_start_record) {
        report(at.number, cause + "; the record from line " + std::to_string(record.first_line) + " is skipped");
        ++summary.skipped;
        if (line_may_start_record && starts_record(at)) {
            held = at;
            return;
        }
        resync();
    }

    void cut_short() {
        report(cursor.number, "the file ends inside the record from line " + std::to_string(record.first_line) +
                                  ", which is skipped");
        ++summary.skipped;
    }

    // The mode line and the height lines of a block whose first line was
    // read; false when the record was given up.
    bool read_block_rest(text_block& block, const text_line& first) {
        text_line line;
        if (!next_line(line)) {
            cut_short();
            return false;
        }
        // A record cut after its first line, with the next record after it:
        // the next first line must not be taken for the mode line.
        if (starts_record(line)) {
            report(line.number, "the record from line " + std::to_string(record.first_line) +
                                    " has no mode line and is skipped");
            ++summary.skipped;
            held = line;
            return false;
        }
        if (const auto cause = read_mode_line(line.text, block)) {
            skip_record(line, *cause, true);
            return false;
        }
        for (std::int32_t k = 0; k < block.nhts; ++k) {
            if (!next_line(line)) {
                cut_short();
                return false;
            }
            if (const auto cause = read_height_line(line.text, block)) {
                skip_record(line, "height line " + std::to_string(k + 1) + " of " + std::to_string(block.nhts) +
                                      ": " + *cause,
                            true);
                return false;
            }
        }
        record.end = line.end;
        (void)first;
        return true;
    }

    bool same_time(const text_block& a, const text_block& b) {
        return a.year == b.year && a.day_of_year == b.day_of_year && a.hour == b.hour && a.minute == b.minute &&
               a.second == b.second;
    }

    void read_record(const text_line& first) {
        clear_block(record.block1);
        clear_block(record.block2);
        record.kind = kind;
        record.first_line = first.number;
        record.offset = first.offset;
        read_first_line(first.text, kind, record.block1);
        if (!read_block_rest(record.block1, first)) return;
        if (kind == text_kind::rass) {
            text_line second;
            if (!next_line(second)) {
                cut_short();
                return;
            }
            if (!read_first_line(second.text, kind, record.block2) ||
                record.block2.beam_field != record.block1.beam_field + 1 ||
                !same_time(record.block1, record.block2)) {
                skip_record(second, "block 2 of the RASS record (a first line with beam " +
                                        std::to_string(record.block1.beam_field + 1) + " and the same time) is missing",
                            true);
                return;
            }
            if (!read_block_rest(record.block2, second)) return;
            if (record.block2.nhts != record.block1.nhts) {
                report(second.number, "block 2 has " + std::to_string(record.block2.nhts) + " heights, block 1 " +
                                          std::to_string(record.block1.nhts) + "; the record from line " +
                                          std::to_string(record.first_line) + " is skipped");
                ++summary.skipped;
                return;
            }
        }
        ++summary.records;
        if (handlers.record) handlers.record(record);
    }

    // The file header line; records begin after it, or at the record start
    // held when there is none.
    void read_header() {
        text_line line;
        if (!cursor.next(line)) {
            report(0, "the file is empty");
            return;
        }
        if (starts_record(line)) {
            report(line.number, "the file has no file header line (site name, site values and radar frequency)");
            held = line;
        } else if (const auto header = read_header_line(line.text)) {
            summary.header_found = true;
            if (handlers.header) handlers.header(*header);
        } else {
            report(line.number, "not a file header line (site name, site values and radar frequency)");
            ++summary.skipped;
            resync();
        }
    }

    // Where parsing stands: the held line, or the cursor's next line.
    text_start where() const {
        if (held) return {held->offset, held->number - 1};
        return {cursor.at, cursor.number};
    }

    void read_records() {
        text_line line;
        while (next_line(line)) {
            if (line.offset >= stop) {
                held = line;
                break;
            }
            if (is_blank(line.text)) continue;
            if (!starts_record(line)) {
                report(line.number, "not the first line of a record; lines up to the next record are skipped");
                ++summary.skipped;
                resync();
                continue;
            }
            read_record(line);
        }
        summary.last_line = held ? held->number - 1 : cursor.number;
    }
};

}  // namespace

text_start parse_text_header(std::string_view bytes, text_kind kind, const text_parse_handlers& handlers,
                             text_parse_summary& summary) {
    parser p{line_cursor{bytes}, kind, handlers, {}, {}, std::nullopt};
    p.read_header();
    summary = p.summary;
    return p.where();
}

text_parse_summary parse_text_records(std::string_view bytes, text_kind kind, text_start from, std::size_t stop,
                                      const text_parse_handlers& handlers) {
    parser p{line_cursor{bytes, from.offset, from.lines_before}, kind, handlers, {}, {}, std::nullopt};
    p.stop = stop;
    p.read_records();
    return p.summary;
}

std::vector<text_start> text_split_points(std::string_view bytes, text_kind kind, text_start from,
                                          std::size_t parts) {
    std::vector<text_start> points{from};
    const text_parse_handlers none;
    std::size_t counted_to = from.offset;
    std::int64_t lines = from.lines_before;
    for (std::size_t k = 1; k < parts; ++k) {
        std::size_t target = bytes.size() / parts * k;
        if (target <= points.back().offset) continue;
        // The start of the line after the one target lies in.
        const std::size_t line_end = bytes.find('\n', target - 1);
        if (line_end == std::string_view::npos) break;
        parser p{line_cursor{bytes, line_end + 1, 0}, kind, none, {}, {}, std::nullopt};
        text_line line;
        bool found = false;
        while (p.cursor.next(line)) {
            if (p.starts_record(line)) {
                found = true;
                break;
            }
        }
        if (!found) break;
        for (std::size_t at = counted_to; at < line.offset; ++at) lines += bytes[at] == '\n' ? 1 : 0;
        counted_to = line.offset;
        points.push_back({line.offset, lines});
    }
    return points;
}

void report_no_record(const text_parse_summary& summary, const text_parse_handlers& handlers) {
    if (summary.header_found && summary.records == 0 && summary.skipped == 0 && handlers.problem)
        handlers.problem(text_problem{summary.last_line, "the file holds a file header line and no record"});
}

text_parse_summary parse_text(std::string_view bytes, text_kind kind, const text_parse_handlers& handlers) {
    text_parse_summary summary;
    const text_start from = parse_text_header(bytes, kind, handlers, summary);
    const text_parse_summary records = parse_text_records(bytes, kind, from, std::string_view::npos, handlers);
    summary.records = records.records;
    summary.skipped += records.skipped;
    summary.last_line = records.last_line;
    report_no_record(summary, handlers);
    return summary;
}

}  // namespace kelvane

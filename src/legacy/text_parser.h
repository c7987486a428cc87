// The parser of the converter's text files: the file header line, then one
// record after another. A line that does not fit where it stands (a wrong
// field count, a field that is not a number, a mode line with a negative or
// huge number of heights, a record cut short at the end of the text) is a
// problem: it is reported with its line number, the record it is in is
// skipped, and parsing goes on at the next line that is recognisably a
// record's first line (followed by a mode line). Every line is read once
// at most twice; nothing is read past a line or past the text.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "legacy/text_record.h"

namespace kelvane {

struct text_problem {
    std::int64_t line = 0;  // from 1; 0 for the text as a whole (an empty file)
    std::string cause;
};

// Each may be empty. The record handed over is reused for the next one.
struct text_parse_handlers {
    std::function<void(const text_file_header&)> header;
    std::function<void(const text_record&)> record;
    std::function<void(const text_problem&)> problem;
};

struct text_parse_summary {
    std::int64_t records = 0;  // handed over
    std::int64_t skipped = 0;  // records (or runs of lines that are none) passed over after a problem
    bool header_found = false;
    std::int64_t last_line = 0;  // the number of the last line read
};

// The whole text: the header line, every record, and at the end the report
// of a file that holds a header line and no record.
text_parse_summary parse_text(std::string_view bytes, text_kind kind, const text_parse_handlers& handlers);

// The same in parts, which may be parsed at the same time: the header line,
// then the records of each part. A part begins at a line that is
// recognisably a record start and takes the records whose first line
// begins before the next part. No line of a record is a record start (a
// height line has six fields, a first line seven or eight, and a record
// start where a mode line should be ends the record before it), and the
// search for the next record after a problem stops at the first record
// start, so the parts give exactly the records and problems of the whole.
// That does not hold for the RASS file, whose block 2 first line is a
// record start: it is parsed in one part.
struct text_start {
    std::size_t offset = 0;        // of the part's first line
    std::int64_t lines_before = 0; // lines before it
};

text_start parse_text_header(std::string_view bytes, text_kind kind, const text_parse_handlers& handlers,
                             text_parse_summary& summary);
text_parse_summary parse_text_records(std::string_view bytes, text_kind kind, text_start from, std::size_t stop,
                                      const text_parse_handlers& handlers);
// The starts of at most parts parts from the start given, the first that.
std::vector<text_start> text_split_points(std::string_view bytes, text_kind kind, text_start from, std::size_t parts);
// The report of a file that holds a header line and no record, on the summary of all its parts.
void report_no_record(const text_parse_summary& summary, const text_parse_handlers& handlers);

// The largest number of heights a mode line may give (the binary data's
// count is a 16-bit value).
inline constexpr std::int32_t max_text_heights = 32767;

}  // namespace kelvane

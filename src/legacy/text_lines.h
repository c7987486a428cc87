// The lines of a text file held in memory, and the blank-separated fields
// of one line. Lines end in LF or CR LF (the converter writes CR LF; files
// copied between systems may have lost the CR); the last line may have no
// line end. A field never reaches past its line.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kelvane {

struct text_line {
    std::string_view text;       // without its line end
    std::int64_t number = 0;     // from 1
    std::size_t offset = 0;      // of its first character in the file
    std::size_t end = 0;         // just past its line end
};

// Reads one line after another; next gives false at the end of the text.
struct line_cursor {
    std::string_view bytes;
    std::size_t at = 0;
    std::int64_t number = 0;

    bool next(text_line& line);
    bool at_end() const { return at >= bytes.size(); }
};

// At most max_fields fields of a line; count is the number the line has,
// counted on past max_fields, so that a line with too many fields is known.
inline constexpr std::size_t max_fields = 8;

struct line_fields {
    std::array<std::string_view, max_fields> field;
    std::size_t count = 0;
};

line_fields split_fields(std::string_view line);

}  // namespace kelvane

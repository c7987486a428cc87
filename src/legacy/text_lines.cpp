/*
 * Cuts text in memory into numbered lines, and a line into fields. Both come back as views into
 * the caller's bytes, which must therefore outlive them.
 */
#include "legacy/text_lines.h"

#include <cstring>

namespace kelvane {

bool line_cursor::next(text_line& line) {
    if (at >= bytes.size()) return false;
    const char* start = bytes.data() + at;
    const std::size_t left = bytes.size() - at;
    const void* found = std::memchr(start, '\n', left);
    std::size_t length = found != nullptr ? static_cast<std::size_t>(static_cast<const char*>(found) - start) : left;
    line.offset = at;
    line.end = at + length + (found != nullptr ? 1 : 0);
    // line.end is already set, so dropping the CR shortens only the text: "ab\r\n" at offset 0
    // gives "ab" with end 4, where the next call starts.
    if (length > 0 && start[length - 1] == '\r') --length;
    line.text = std::string_view(start, length);
    line.number = ++number;
    at = line.end;
    return true;
}

namespace {

// A blank between fields: space, tab, and the other white space a file
// passed through other systems may hold.
bool separates(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

line_fields split_fields(std::string_view line) {
    line_fields out;
    const char* at = line.data();
    const char* const end = at + line.size();
    while (at != end) {
        if (separates(*at)) {
            ++at;
            continue;
        }
        const char* const start = at;
        while (at != end && !separates(*at)) ++at;
        // The test keeps a ninth field from being stored past the array.
        if (out.count < max_fields) out.field[out.count] = std::string_view(start, static_cast<std::size_t>(at - start));
        ++out.count;
    }
    return out;
}

}  // namespace kelvane

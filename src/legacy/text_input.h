// One text file as an input of a batch program: read whole, parsed, each
// record whose whole text is not a repeat of an earlier record of the file
// handed over as a record value, in file order. What went wrong is kept as
// lines naming the file and the line.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "legacy/text_modes.h"
#include "legacy/text_record.h"
#include "walk/record_value.h"

namespace kelvane {

// The kind of a text file by its suffix, ".raw" or ".rat" in any letter
// case; nothing for any other name.
std::optional<text_kind> text_kind_of(const std::string& path);

struct text_input_end {
    // "FILE: line N: cause", one per problem, in the order met.
    std::vector<std::string> problems;
    std::int64_t records = 0;     // read whole, repeats included
    std::int64_t skipped = 0;     // given up after a problem
    std::int64_t duplicates = 0;  // repeats of an earlier record, dropped
    std::int64_t size = 0;        // of the file in bytes
};

// The record handler gets each record value, valid until it returns, and
// the file's size. An exception thrown by it reaches the caller.
using text_record_handler = std::function<void(const record_value&, std::int64_t size)>;

// parts: how many parts a wind file is parsed in at the same time; 0
// chooses by the file's size and the machine. The records and problems are
// the same whatever it is.
text_input_end walk_text_input(const std::string& path, text_kind kind, text_mode_numbering& numbering,
                               const text_record_handler& handler, std::size_t parts = 0);

}  // namespace kelvane

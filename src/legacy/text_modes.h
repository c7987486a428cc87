// The mode of a text record: the text keeps no mode table, so a mode is the
// mode line's pulse period, mode parameter, number of heights and spectral
// points, numbered per site, day and kind in the order the modes first
// appear (0, 1, ...). One numbering serves a whole run, so that the text
// files of one day that a run is given number their modes alike.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "legacy/text_record.h"

namespace kelvane {

struct text_mode_numbering {
    using day_key = std::tuple<std::string, int, int, text_kind>;  // site name, full year, day of year, kind
    using mode_signature = std::array<std::int32_t, 4>;
    std::map<day_key, std::vector<mode_signature>> days;
};

text_mode_numbering::mode_signature mode_signature_of(const text_block& block);

// The number of a mode on its site's day, given the next free number when
// it is new.
int text_mode_number(text_mode_numbering& numbering, const std::string& site_name, int full_year, int day_of_year,
                     text_kind kind, const text_mode_numbering::mode_signature& mode);

}  // namespace kelvane

// A text record as the record value the NetCDF writer takes: its time from
// the first line (two-digit years 70 to 99 are 19xx, 00 to 69 20xx), its
// beam and mode line fields, and the columns of its height lines as the
// decoded values (noise and power made linear again from their dB
// columns). What the text does not keep (the receiver count, the Nyquist
// velocity, the radar name) is 0, NaN or empty.
#pragma once

#include <memory>

#include "legacy/text_record.h"
#include "walk/owned_record.h"

namespace kelvane {

// The full year of a two-digit year.
int full_year_of(std::int32_t two_digit_year);

// The site values of a file header line.
std::shared_ptr<const site_values> text_site_values(const text_file_header& header);

owned_record text_owned_record(const text_record& record, const std::shared_ptr<const site_values>& site,
                               int mode_number);

}  // namespace kelvane

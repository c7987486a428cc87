// Where the text writer put each wind record of a beam catalogue entry: the
// wind file's name and the byte offset of the record's first line, which the
// pass after the walk needs to write the entry's index there. Entries are kept
// by their position in the catalogue, records by their slot: the k-th record
// the catalogue counts for an entry has the entry's k-th slot.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace kelvane {

// The wind file of the records of an entry from first_record on, up to the
// next run's first record. A run of slots never filled has an empty name.
struct wind_file_run {
    std::array<char, 13> file_name{};  // at most 12 characters and the terminator
    std::int32_t first_record = 0;
};

// Each record's offset in its wind file, and the files by runs of consecutive
// records: an entry's records change file only when the day changes, so a day
// of twenty thousand records keeps a handful of names.
struct entry_wind_locations {
    std::vector<wind_file_run> file_runs;
    std::vector<std::int64_t> offsets;
};

struct wind_record_locations {
    std::vector<entry_wind_locations> entries;  // by catalogue entry position
};

// Opens the slot of the record the catalogue has just counted for the entry:
// offset 0 and no file name until the writer fills it. An entry the table does
// not hold yet is added (with the entries before it); a negative position, or
// one the catalogue can never hold, is left alone.
void open_wind_record_slot(wind_record_locations& locations, int entry);

// Fills the slot just opened with the wind file's name (at most 12
// characters are kept, with the terminator) and the record offset. A position
// outside the table, or an entry without an open slot, is left alone.
void record_wind_location(wind_record_locations& locations, int entry, std::string_view file_name,
                          std::int64_t offset);

// The wind file name of an entry's record (a slot index), empty for a slot
// that was opened and never filled.
std::string_view record_file_name(const entry_wind_locations& entry, std::size_t record);

// Releases the lists of the first count entries.
void free_wind_record_locations(wind_record_locations& locations, int count);

}  // namespace kelvane

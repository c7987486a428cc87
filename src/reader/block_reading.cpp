#include "reader/internal/block_reading.h"

#include <algorithm>

namespace kelvane {

std::span<const std::uint8_t> read_block_bytes(qlm_reader& reader, std::size_t n, std::size_t& got) {
    binary_file& file = reader.data_file;
    // A block the file holds whole is decoded where it lies in the file's
    // buffer; only a block cut short by the end of the file (whose missing
    // bytes read as 0) or one larger than the buffer is copied.
    std::span<const std::uint8_t> view;
    if (n <= binary_file::view_limit) {
        view = file.read_view(n);
        got = view.size();
        if (got == n) return view;
    }
    std::vector<std::uint8_t>& scratch = reader.block_scratch;
    if (scratch.size() < n) scratch.resize(n);
    if (n <= binary_file::view_limit) {
        std::copy(view.begin(), view.end(), scratch.begin());
    } else {
        got = file.read(scratch.data(), n);
    }
    std::fill(scratch.begin() + static_cast<std::ptrdiff_t>(got), scratch.begin() + static_cast<std::ptrdiff_t>(n),
              std::uint8_t{0});
    return {scratch.data(), n};
}

bool claim_capacity_report(qlm_reader& reader) {
    if (reader.reports.capacity_reported) return false;
    reader.reports.capacity_reported = true;
    return true;
}

}  // namespace kelvane

#include "reader/block_reading.h"

#include <algorithm>

namespace kelvane {

std::span<const std::uint8_t> read_block_bytes(qlm_reader_state& state, std::size_t n, std::size_t& got) {
    binary_file& file = state.data_file;
    std::vector<std::uint8_t>& scratch = state.block_scratch;
    if (scratch.size() < n) scratch.resize(n);
    got = n == 0 ? 0 : file.read(scratch.data(), n);
    std::fill(scratch.begin() + static_cast<std::ptrdiff_t>(got), scratch.begin() + static_cast<std::ptrdiff_t>(n),
              std::uint8_t{0});
    return {scratch.data(), n};
}

bool claim_capacity_report(qlm_reader_state& state) {
    if (state.reports.capacity_reported) return false;
    state.reports.capacity_reported = true;
    return true;
}

}  // namespace kelvane

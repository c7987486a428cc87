#include "walk/beam_catalogue.h"

#include <cstddef>
#include <utility>

namespace kelvane {

namespace {

constexpr std::int16_t vertical_elevation = 90;

bool is_vertical(const beam_catalogue_entry& entry) { return entry.elevation == vertical_elevation; }

// Exchange sort over the whole table, here over the positions that stand for
// it. Equal keys are never exchanged, so the order of ties is whatever this
// exchange pattern leaves; the numbering of beams depends on it and it must
// not be replaced by another sort.
template <typename Key>
void exchange_sort_positions(std::span<const beam_catalogue_entry> entries, std::vector<int>& table, Key key) {
    const int n = static_cast<int>(table.size());
    const auto at = [&](int position) -> const beam_catalogue_entry& {
        return entries[static_cast<std::size_t>(table[static_cast<std::size_t>(position)])];
    };
    for (int i = n - 1; i >= 1; --i) {
        for (int j = 0; j <= i - 1; ++j) {
            if (key(at(j)) > key(at(i))) {
                std::swap(table[static_cast<std::size_t>(j)], table[static_cast<std::size_t>(i)]);
            }
        }
    }
}

// Closed-interval overlap, tested literally in four parts so that a span
// whose last tick lies before its first (records out of time order) is
// judged the same way as always.
bool spans_overlap(const beam_catalogue_entry& first_member, const beam_catalogue_entry& candidate) {
    const std::uint64_t k_first = first_member.first_seen;
    const std::uint64_t k_last = first_member.last_seen;
    const std::uint64_t m_first = candidate.first_seen;
    const std::uint64_t m_last = candidate.last_seen;
    return (m_first <= k_first && k_first <= m_last) || (m_first <= k_last && k_last <= m_last) ||
           (k_first <= m_first && m_first <= k_last) || (k_first <= m_last && m_last <= k_last);
}

// The group headed by the entry at table position k, as entry positions; empty
// when that entry already belongs to an earlier group.
std::vector<int> build_beam_group(std::span<const beam_catalogue_entry> entries, const std::vector<int>& table,
                                  std::vector<bool>& grouped, int k) {
    std::vector<int> group;
    const int first_position = table[static_cast<std::size_t>(k)];
    if (grouped[static_cast<std::size_t>(first_position)]) return group;
    const beam_catalogue_entry& first = entries[static_cast<std::size_t>(first_position)];
    for (int m = 0; m < static_cast<int>(table.size()); ++m) {
        const int position = table[static_cast<std::size_t>(m)];
        if (grouped[static_cast<std::size_t>(position)]) continue;
        const beam_catalogue_entry& candidate = entries[static_cast<std::size_t>(position)];
        // The entry always heads its own group, even when a backward span
        // would fail the overlap test against itself: otherwise it would be
        // left without an index.
        const bool joins = m == k || (candidate.mode_parameter == first.mode_parameter &&
                                      candidate.pulse_period_ns == first.pulse_period_ns &&
                                      spans_overlap(first, candidate));
        if (joins) {
            group.push_back(position);
            grouped[static_cast<std::size_t>(position)] = true;
        }
    }
    return group;
}

// Oblique beams by ascending azimuth, then vertical beams by ascending
// azimuth. The three passes fix the order of oblique beams that share an
// azimuth, so they are kept as they are.
void order_beam_group(std::span<const beam_catalogue_entry> entries, std::vector<int>& group) {
    const auto member = [&](int position) -> const beam_catalogue_entry& {
        return entries[static_cast<std::size_t>(group[static_cast<std::size_t>(position)])];
    };
    const auto exchange = [&](int a, int b) {
        std::swap(group[static_cast<std::size_t>(a)], group[static_cast<std::size_t>(b)]);
    };
    const int s = static_cast<int>(group.size());
    int v = 0;
    for (int i = 0; i < s; ++i) {
        if (is_vertical(member(i))) ++v;
    }

    for (int i = s - 1; i >= 1; --i) {
        for (int j = 0; j <= i - 1; ++j) {
            if (is_vertical(member(j))) exchange(j, i);
        }
    }
    if (v >= 1) {
        for (int i = s - v; i <= s - 1; ++i) {
            for (int j = i + 1; j <= s - 1; ++j) {
                if (member(i).azimuth > member(j).azimuth) exchange(i, j);
            }
        }
    }
    for (int i = 0; i <= s - 1; ++i) {
        for (int j = i + 1; j <= s - 1; ++j) {
            if (!is_vertical(member(j)) && member(i).azimuth > member(j).azimuth) exchange(i, j);
        }
    }
}

}  // namespace

int find_or_add_beam_entry(beam_catalogue& catalogue, std::int16_t azimuth, std::int16_t elevation,
                           std::int32_t mode_parameter, std::int32_t pulse_period_ns,
                           std::uint64_t record_ticks) {
    auto& entries = catalogue.entries;
    for (std::size_t position = 0; position < entries.size(); ++position) {
        beam_catalogue_entry& entry = entries[position];
        if (entry.azimuth == azimuth && entry.elevation == elevation && entry.pulse_period_ns == pulse_period_ns &&
            entry.mode_parameter == mode_parameter) {
            // Not a maximum: records out of time order can move it backwards.
            entry.last_seen = record_ticks;
            entry.record_count += 1;
            return static_cast<int>(position);
        }
    }
    if (entries.size() >= static_cast<std::size_t>(beam_catalogue_limit)) {
        return -1;
    }
    beam_catalogue_entry& entry = entries.emplace_back();
    entry.azimuth = azimuth;
    entry.elevation = elevation;
    entry.mode_parameter = mode_parameter;
    entry.pulse_period_ns = pulse_period_ns;
    entry.first_seen = record_ticks;
    entry.last_seen = record_ticks;
    entry.record_count = 1;
    entry.beam_index = 0;
    entry.grouped = 0;
    return static_cast<int>(entries.size() - 1);
}

beam_numbering number_beam_configurations(std::span<const beam_catalogue_entry> entries) {
    const int n = static_cast<int>(entries.size());
    beam_numbering numbering;
    numbering.beam_index.assign(entries.size(), 0);
    numbering.order.resize(entries.size());
    for (int k = 0; k < n; ++k) numbering.order[static_cast<std::size_t>(k)] = k;
    if (n == 0) return numbering;

    std::vector<int>& table = numbering.order;
    exchange_sort_positions(entries, table, [](const beam_catalogue_entry& e) { return e.pulse_period_ns; });
    exchange_sort_positions(entries, table, [](const beam_catalogue_entry& e) { return e.mode_parameter; });

    std::vector<bool> grouped(entries.size(), false);
    std::int32_t counter = 0;
    for (int k = 0; k < n; ++k) {
        std::vector<int> group = build_beam_group(entries, table, grouped, k);
        order_beam_group(entries, group);
        for (const int member : group) {
            numbering.beam_index[static_cast<std::size_t>(member)] = static_cast<std::int16_t>(counter);
            ++counter;
        }
    }
    return numbering;
}

}  // namespace kelvane

/*
 * Routing takes two steps: find_route only looks, and add_route records a new route. Until a new
 * route is added, another new grouping would be given the same output number.
 */
#include "batch/output_routing.h"

namespace kelvane {

namespace {

output_key group_of(const output_key& key) {
    output_key group = key;
    // Keys that differ only in part thus share one map entry.
    group.part = 0;
    return group;
}

}  // namespace

output_route find_route(const output_routes& routes, const output_key& key, std::int64_t grouping) {
    output_route route;
    route.key = key;
    route.grouping = grouping;
    const auto group = routes.parts.find(group_of(key));
    const std::size_t met = group == routes.parts.end() ? 0 : group->second.size();
    for (std::size_t k = 0; k < met; ++k) {
        if (group->second[k].first == grouping) {
            route.output = group->second[k].second;
            route.key.part = static_cast<int>(k) + 1;
            return route;
        }
    }
    route.output = routes.outputs;
    // With gate counts 40 and 60 met, 75 gets part 3; a later 40 returns to part 1.
    route.key.part = static_cast<int>(met) + 1;
    route.is_new = true;
    return route;
}

void add_route(output_routes& routes, const output_route& route) {
    if (!route.is_new) return;
    routes.parts[group_of(route.key)].emplace_back(route.grouping, route.output);
    ++routes.outputs;
}

}  // namespace kelvane

// Which output each record goes to: one per site, day, kind and mode while
// the grouping value stays, the next part for each new value, and back to
// its part for a value met before.
#include "batch/output_routing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kelvane::output_key;
using kelvane::record_kind;

output_key key_of(const std::string& site, int day, record_kind kind, int mode) {
    output_key key;
    key.site = site;
    key.year = 2003;
    key.month = 2;
    key.day = day;
    key.kind = kind;
    key.mode = mode;
    key.part = 7;  // whatever the caller leaves there is ignored
    return key;
}

// The steps run in order against one set of routes, so each expectation depends on the steps
// before it; moving or removing one changes the numbers that follow.
TEST(OutputRouting, EachNewGroupingValueOfAKeyGetsTheNextPart) {
    struct step {
        const char* label;
        output_key key;
        std::int64_t grouping;
        // Counts outputs across all keys from 0, in order of first use, while part counts from 1
        // within one key.
        std::size_t output;
        int part;
        bool is_new;
    };
    const auto wind = record_kind::wind;
    const auto rass = record_kind::rass;
    // Grouping values are compared within a key only: 48 is part 2 for wind mode 0 but part 1 for
    // mode 1. The third count, 40, gets part 3 of its key but output 6, since outputs 0 to 5 are
    // taken.
    const std::vector<step> steps = {
        {"first record", key_of("kes", 14, wind, 0), 36, 0, 1, true},
        {"same key and value", key_of("kes", 14, wind, 0), 36, 0, 1, false},
        {"new gate count", key_of("kes", 14, wind, 0), 48, 1, 2, true},
        {"other mode, the same count", key_of("kes", 14, wind, 1), 48, 2, 1, true},
        {"RASS of the same mode", key_of("kes", 14, rass, 0), 36, 3, 1, true},
        {"next day", key_of("kes", 15, wind, 0), 48, 4, 1, true},
        {"other site", key_of("abc", 14, wind, 0), 36, 5, 1, true},
        {"first count again", key_of("kes", 14, wind, 0), 36, 0, 1, false},
        {"third count", key_of("kes", 14, wind, 0), 40, 6, 3, true},
        {"second count again", key_of("kes", 14, wind, 0), 48, 1, 2, false},
    };
    kelvane::output_routes routes;
    for (const step& s : steps) {
        const kelvane::output_route route = kelvane::find_route(routes, s.key, s.grouping);
        EXPECT_EQ(route.output, s.output) << s.label;
        EXPECT_EQ(route.key.part, s.part) << s.label;
        EXPECT_EQ(route.is_new, s.is_new) << s.label;
        // Comparing the whole key shows that the part of 7 from key_of is replaced and the other
        // fields come back unchanged.
        output_key expected = s.key;
        expected.part = s.part;
        EXPECT_EQ(route.key, expected) << s.label;
        kelvane::add_route(routes, route);
    }
    // Three of the ten steps return to a known route, and adding those again must not raise the
    // count.
    EXPECT_EQ(routes.outputs, 7u);
}

TEST(OutputRouting, ARouteFoundButNotAddedLeavesTheRoutesAsTheyWere) {
    kelvane::output_routes routes;
    const output_key key = key_of("kes", 14, record_kind::wind, 0);
    const kelvane::output_route first = kelvane::find_route(routes, key, 36);
    const kelvane::output_route again = kelvane::find_route(routes, key, 36);
    EXPECT_TRUE(again.is_new);
    // Finding reserves nothing, so both calls offer the same output number until one route is
    // added.
    EXPECT_EQ(again.output, first.output);
    EXPECT_EQ(routes.outputs, 0u);
    EXPECT_TRUE(routes.parts.empty());
    kelvane::add_route(routes, first);
    kelvane::add_route(routes, kelvane::find_route(routes, key, 36));  // not new: adds nothing
    EXPECT_EQ(routes.outputs, 1u);
    // 36 was recorded once despite the two adds, so 40 is the key's second value.
    EXPECT_EQ(kelvane::find_route(routes, key, 40).key.part, 2);
}

}  // namespace

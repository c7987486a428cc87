// Which rows of a file are kept and in what order, and what the log of
// appended rows knows of them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "netcdf/dwell_order.h"

namespace {

using kelvane::dwell_row;

struct order_case {
    const char* what;
    std::vector<dwell_row> rows;
    std::vector<std::size_t> kept;
};

TEST(DwellOrder, OneRowPerTimeInIncreasingTimeTheFirstWithSpectraElseTheFirst) {
    const std::vector<order_case> cases = {
        {"nothing", {}, {}},
        {"increasing", {{10, false}, {20, false}, {30, true}}, {0, 1, 2}},
        {"out of order", {{30, false}, {10, false}, {20, false}}, {1, 2, 0}},
        {"equal times keep the first", {{10, false}, {10, false}, {20, false}}, {0, 2}},
        {"the same rows twice", {{10, false}, {20, false}, {10, false}, {20, false}}, {0, 1}},
        {"overlapping, the later file first",
         {{30, false}, {40, false}, {50, false}, {10, false}, {20, false}, {30, false}, {40, false}},
         {3, 4, 0, 1, 2}},
        {"spectra after moments", {{10, false}, {20, false}, {10, true}, {20, true}}, {2, 3}},
        {"spectra before moments", {{10, true}, {20, true}, {10, false}, {20, false}}, {0, 1}},
        {"the first of two with spectra", {{10, false}, {10, true}, {10, true}}, {1}},
        {"spectra on some times only", {{10, false}, {20, false}, {20, true}, {10, false}}, {0, 2}},
        {"all rows one time", {{5, false}, {5, false}, {5, false}, {5, false}}, {0}},
        {"negative stamps", {{-1, false}, {-86400, false}, {0, false}}, {1, 0, 2}},
    };
    for (const order_case& c : cases) {
        const kelvane::row_order order = kelvane::order_rows(c.rows);
        EXPECT_EQ(order.rows, c.kept) << c.what;
        EXPECT_EQ(order.dropped, c.rows.size() - c.kept.size()) << c.what;

        // The log of the same rows, appended one by one, counts the same
        // rows as repeats and says whether the rows were already in order.
        kelvane::row_log log;
        std::size_t repeated = 0;
        for (const dwell_row& row : c.rows) repeated += kelvane::log_row(log, row) ? 1 : 0;
        EXPECT_EQ(log.repeats, order.dropped) << c.what;
        EXPECT_EQ(repeated, order.dropped) << c.what;
        std::vector<std::size_t> identity(c.rows.size());
        for (std::size_t k = 0; k < identity.size(); ++k) identity[k] = k;
        EXPECT_EQ(log.increasing, order.rows == identity) << c.what;
        EXPECT_EQ(log.rows.size(), c.rows.size()) << c.what;
    }
}

// A repeat counts against every earlier row, also those from before the
// first row out of order.
TEST(DwellOrder, TheLogFindsARepeatOfARowFromBeforeTheFirstOneOutOfOrder) {
    kelvane::row_log log;
    for (const std::int64_t t : {10, 20, 30}) EXPECT_FALSE(kelvane::log_row(log, {t, false}));
    EXPECT_TRUE(log.increasing);
    EXPECT_FALSE(kelvane::log_row(log, {15, false}));
    EXPECT_FALSE(log.increasing);
    EXPECT_TRUE(kelvane::log_row(log, {10, true}));
    EXPECT_TRUE(kelvane::log_row(log, {30, false}));
    EXPECT_FALSE(kelvane::log_row(log, {40, false}));
    EXPECT_EQ(log.repeats, 2u);
}

}  // namespace

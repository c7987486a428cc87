/*
 * Checks how stored site names become the name parts used in file names, one part per distinct
 * stored name. A single site_file_names value collects the parts given out and the warnings, so
 * each result depends on the names before it.
 */
#include "netcdf/site_file_names.h"

#include <gtest/gtest.h>

namespace {

TEST(SiteFileNames, StoredNamesThatCleanAlikeGetSuffixesThatTakeNoOtherSitesPart) {
    kelvane::site_file_names names;
    struct step {
        std::string stored;
        std::string part;
    };
    // The order matters: 'Kestrel Ridge 2' cleans to kestrel_ridge_2, which 'kestrel-ridge'
    // already holds, so it gets a further _2.
    const std::vector<step> steps = {
        {"Kestrel Ridge", "kestrel_ridge"},
        {"kestrel-ridge", "kestrel_ridge_2"},
        {"Kestrel Ridge", "kestrel_ridge"},  // seen before: the same part, no new warning
        {"Kestrel Ridge 2", "kestrel_ridge_2_2"},  // its own cleaned name is taken by a suffixed one
        {"KESTREL RIDGE", "kestrel_ridge_3"},
        {"Harrow Flats", "harrow_flats"},
        {"kestrel-ridge", "kestrel_ridge_2"},
    };
    for (const step& s : steps) EXPECT_EQ(kelvane::file_site_name(names, s.stored), s.part) << s.stored;
    // Steps two, four and five each warn once.
    ASSERT_EQ(names.warnings.size(), 3u);
    EXPECT_EQ(names.warnings[0], "the site names 'Kestrel Ridge' and 'kestrel-ridge' both make 'kestrel_ridge' in file "
                                 "names; the files of 'kestrel-ridge' are named 'kestrel_ridge_2_...'");
    EXPECT_EQ(names.warnings[1].rfind("the site names 'kestrel-ridge' and 'Kestrel Ridge 2' both make "
                                      "'kestrel_ridge_2'", 0),
              0u)
        << names.warnings[1];
}

}  // namespace

// The winds panel, from a winds file in the layout kelvane-netcdf writes
// them: the speed as colours, barbs of the speeds' parts, the legend stating
// the barbs' steps; and without directions, a panel without barbs.
#include <gtest/gtest.h>

#include <cstdio>

#include "quicklook/colour_maps.h"
#include "quicklook_support.h"

namespace {

// The part of the page from the winds panel's title to the end of its figure.
std::string winds_figure(const std::string& html) {
    const std::size_t start = html.find("<title>Wind mode 0, winds: speed and barbs</title>");
    if (start == std::string::npos) return {};
    return html.substr(start, html.find("</figure>", start) - start);
}

// Three periods half an hour apart at four heights; the speeds are the
// barbs' cases: calm, a half barb, a full barb, a pennant and a half.
ql_test::winds_fixture winds_of_the_day() {
    ql_test::winds_fixture w;
    w.time = {0, 1800, 3600};
    w.height = {500, 1000, 1500, 2000};
    w.speed = {0.5f, 2.5f, 5.0f, 27.5f, 0.4f, 7.5f, 10.0f, 12.5f, 0.3f, 15.0f, 20.0f, 30.0f};
    w.from_direction = std::vector<float>(12, 270.0f);
    return w;
}

TEST(QuicklookWinds, TheWindsFileOfTheModeGivesSpeedColoursBarbsAndTheirLegend) {
    e2e::scratch_area area("ql-winds");
    ASSERT_FALSE(ql_test::export_ramp_day(area).empty());
    const ql_test::winds_fixture w = winds_of_the_day();
    ASSERT_TRUE(ql_test::write_winds_file(area.path("nc/kestrel_ridge_20030214_winds_m0.nc"), w));
    const e2e::run_result r = ql_test::run_quicklook(
        {"nc/" + ql_test::ramp_file_name, "nc/kestrel_ridge_20030214_winds_m0.nc"}, area.root());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string html = fixture::read_file(area.path(ql_test::ramp_page_name));
    EXPECT_TRUE(nc_runs::has(html, "kestrel_ridge_20030214_winds_m0.nc</td>")) << "the inputs name the winds file";
    const std::string figure = winds_figure(html);
    ASSERT_FALSE(figure.empty());
    EXPECT_TRUE(nc_runs::has(figure, "a half barb is 2.5 m/s, a full barb 5 m/s and a pennant 25 m/s"));
    EXPECT_TRUE(nc_runs::has(figure, ">wind speed (m/s)</text>"));
    // Barbs stand an hour apart: the periods at 00:00 and 01:00 have them.
    // Every barb is drawn twice, its light halo and then itself: two calm
    // circles, six barbs, and pennants at 27.5 and 30 m/s.
    EXPECT_EQ(ql_test::count_of(figure, "<circle"), 2u * 2);
    EXPECT_EQ(ql_test::count_of(figure, "Z\"/>"), 2u * 2);
    EXPECT_EQ(ql_test::count_of(figure, "<path d="), 2u * (6 + 2));

    // Wind from the west: every staff runs from its point 22 pixels west,
    // where its barbs are.
    for (std::size_t at = figure.find("<path d=\"M"); at != std::string::npos; at = figure.find("<path d=\"M", at + 1)) {
        double x = 0, y = 0, tx = 0, ty = 0;
        ASSERT_EQ(std::sscanf(figure.c_str() + at, "<path d=\"M%lf %lfL%lf %lf", &x, &y, &tx, &ty), 4);
        const std::string path = figure.substr(at, figure.find("/>", at) - at);
        if (path.find('Z') != std::string::npos) continue;  // a pennant's triangle
        EXPECT_NEAR(tx, x - 22, 0.01);
        EXPECT_NEAR(ty, y, 0.01);
    }

    // One picture, a column per period and a row per height, the speed on
    // the sequential map from 0 to the day's highest speed rounded up to 5.
    const std::vector<ql_test::picture> pictures = ql_test::panel_pictures(html, "Wind mode 0, winds: speed and barbs");
    ASSERT_EQ(pictures.size(), 1u);
    ASSERT_EQ(pictures[0].width, 3u);
    ASSERT_EQ(pictures[0].height, 4u);
    for (std::uint32_t t = 0; t < 3; ++t) {
        for (std::uint32_t h = 0; h < 4; ++h) {
            const kelvane::rgb want = kelvane::sequential_colour(w.speed[t * 4 + h], 0, 30);
            const std::uint8_t* px = pictures[0].at(t, 3 - h);
            EXPECT_EQ((std::vector<int>{px[0], px[1], px[2], px[3]}), (std::vector<int>{want.r, want.g, want.b, 255}))
                << t << " " << h;
        }
    }
    EXPECT_EQ(pictures[0].at(0, 3)[0], kelvane::viridis()[static_cast<std::size_t>(0.5 / 30 * 256)].r);
}

TEST(QuicklookWinds, WithoutDirectionsThePanelHasNoBarbsAndTheFileIsNamed) {
    e2e::scratch_area area("ql-winds-nodir");
    ql_test::winds_fixture w = winds_of_the_day();
    w.with_direction = false;
    ASSERT_TRUE(ql_test::write_winds_file(area.path("kestrel_ridge_20030214_winds_m0.nc"), w));
    // A winds file alone still makes the day's page.
    const e2e::run_result r = ql_test::run_quicklook({"kestrel_ridge_20030214_winds_m0.nc"}, area.root());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "kelvane-quicklook: kestrel_ridge_20030214_winds_m0.nc: has no variable wind_from_direction; the "
                     "wind panel has no barbs\n");
    const std::string figure = winds_figure(fixture::read_file(area.path(ql_test::ramp_page_name)));
    ASSERT_FALSE(figure.empty());
    EXPECT_EQ(ql_test::count_of(figure, "<path d="), 0u);
    EXPECT_EQ(ql_test::count_of(figure, "<circle"), 0u);
    EXPECT_EQ(ql_test::count_of(figure, "data:image/png;base64,"), 1u);
}

}  // namespace

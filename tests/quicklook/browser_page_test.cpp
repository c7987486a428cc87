// The sample day's page in a real browser: Debian's chromium, headless,
// takes a screenshot of the page's first 1400 x 2000 pixels, which must show
// every panel in it drawn (not blank) and the sequential map's colours in
// the first panel. The screenshot is kept in the build folder.
//
// The browser is found through KELVANE_CHROMIUM or on PATH as chromium; the
// test is skipped without it, except under CI (CI=true), which installs it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "quicklook/colour_maps.h"
#include "quicklook_support.h"

namespace {

std::string find_chromium() {
    if (const char* given = std::getenv("KELVANE_CHROMIUM"); given != nullptr && *given != '\0') return given;
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin";
    for (std::size_t start = 0; start <= dirs.size();) {
        const std::size_t colon = std::min(dirs.find(':', start), dirs.size());
        for (const char* name : {"chromium", "chromium-browser"}) {
            const std::string candidate = dirs.substr(start, colon - start) + "/" + name;
            if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        }
        start = colon + 1;
    }
    return {};
}

// A plot's frame: a dark line at least 1000 pixels long at its top and bottom.
struct frame {
    std::uint32_t left = 0, right = 0, top = 0, bottom = 0;
};

// A frame's line is grey to black (a line between two pixel rows is drawn
// grey in both); the map's dark colours are not grey.
bool dark(const std::uint8_t* px) {
    return px[0] < 170 && std::abs(px[0] - px[1]) < 16 && std::abs(px[1] - px[2]) < 16;
}

std::vector<frame> plot_frames(const ql_test::picture& shot) {
    struct row_line {
        std::uint32_t y, left, right;
    };
    std::vector<row_line> lines;
    for (std::uint32_t y = 0; y < shot.height; ++y) {
        std::uint32_t run = 0;
        for (std::uint32_t x = 0; x <= shot.width; ++x) {
            if (x < shot.width && dark(shot.at(x, y))) {
                ++run;
                continue;
            }
            if (run >= 1000) lines.push_back({y, x - run, x - 1});
            run = 0;
        }
    }
    std::vector<frame> frames;
    for (std::size_t a = 0; a < lines.size(); ++a)
        for (std::size_t b = a + 1; b < lines.size(); ++b)
            if (lines[b].y - lines[a].y >= 190 && lines[b].y - lines[a].y <= 210 && lines[b].left == lines[a].left) {
                frames.push_back({lines[a].left, lines[a].right, lines[a].y, lines[b].y});
                a = b;
                break;
            }
    return frames;
}

bool is_map_colour(const std::uint8_t* px) {
    for (const kelvane::rgb& c : kelvane::viridis())
        if (std::abs(c.r - px[0]) <= 2 && std::abs(c.g - px[1]) <= 2 && std::abs(c.b - px[2]) <= 2) return true;
    return false;
}

TEST(QuicklookBrowser, TheSampleDaysPageShowsEveryPanelInChromium) {
    const std::string chromium = find_chromium();
    if (chromium.empty()) {
        const char* ci = std::getenv("CI");
        if (ci != nullptr && std::string(ci) == "true") FAIL() << "chromium is not installed, and CI must run this test";
        GTEST_SKIP() << "chromium not found (set KELVANE_CHROMIUM or install Debian's chromium): the browser test is skipped";
    }
    e2e::scratch_area area("ql-browser");
    ASSERT_EQ(e2e::run_program(KELVANE_SAMPLE_TOOL, {"input"}, {area.root()}).status, 0);
    ASSERT_EQ(nc_runs::run_netcdf({"-q", "-o", "nc", "input/d03045a.mom"}, area.root()).status, 0);
    std::vector<std::string> inputs;
    for (const std::string& name : nc_runs::netcdf_names(area.path("nc"))) inputs.push_back("nc/" + name);
    inputs.insert(inputs.end(), {"-o", "page"});
    const e2e::run_result page = ql_test::run_quicklook(inputs, area.root());
    ASSERT_EQ(page.status, 0) << page.err;
    const std::string page_path = area.path("page/kestrel_ridge_test_site_20030214.html");
    ASSERT_TRUE(std::filesystem::is_regular_file(page_path));

    std::vector<std::string> args = {"--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                                     "--disable-component-update", "--disable-sync", "--hide-scrollbars",
                                     "--user-data-dir=" + area.path("profile"),
                                     "--screenshot=" + area.path("shot.png"), "--window-size=1400,2000",
                                     "file://" + page_path};
    // The sandbox cannot start as root; the project's users are not root.
    if (::geteuid() == 0) args.insert(args.begin(), "--no-sandbox");
    const e2e::run_result browser = e2e::run_program(chromium, args, {area.root(), "/dev/null", {{"HOME", area.root()}}});
    ASSERT_EQ(browser.status, 0) << browser.err;
    const std::string bytes = fixture::read_file(area.path("shot.png"));
    ASSERT_TRUE(fixture::write_file(KELVANE_QUICKLOOK_SCREENSHOT, std::vector<std::uint8_t>(bytes.begin(), bytes.end())));

    const ql_test::picture shot = ql_test::decode_png(bytes);
    ASSERT_EQ(shot.width, 1400u);
    ASSERT_EQ(shot.height, 2000u);
    const std::vector<frame> frames = plot_frames(shot);
    // The title block, then at 276 pixels a panel: six panels or more.
    ASSERT_GE(frames.size(), 6u);
    for (const frame& f : frames) {
        SCOPED_TRACE(testing::Message() << "panel at y " << f.top);
        std::set<std::uint32_t> colours;
        std::size_t coloured = 0;
        std::size_t all = 0;
        for (std::uint32_t y = f.top + 2; y + 2 <= f.bottom; ++y)
            for (std::uint32_t x = f.left + 2; x + 2 <= f.right; ++x, ++all) {
                const std::uint8_t* px = shot.at(x, y);
                colours.insert(std::uint32_t{px[0]} << 16 | std::uint32_t{px[1]} << 8 | px[2]);
                if (px[0] != 255 || px[1] != 255 || px[2] != 255) ++coloured;
            }
        EXPECT_GT(colours.size(), 20u) << "a panel drawn in a few colours only";
        EXPECT_GT(coloured * 2, all) << "less than half of the panel is drawn";
    }
    // The first panel is the low mode's north beam's SNR: its middle is a colour of the map.
    const frame& first = frames.front();
    EXPECT_TRUE(is_map_colour(shot.at((first.left + first.right) / 2, (first.top + first.bottom) / 2)));
}

}  // namespace

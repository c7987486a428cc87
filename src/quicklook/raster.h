// A panel's picture, one pixel per cell: the columns are dwells (or wind
// periods) left to right, the rows gates from the highest at the top. A cell
// without a value is transparent, so that the page's "no data" grey behind
// the picture shows through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "quicklook/colour_maps.h"

namespace kelvane {

struct rgba_raster {
    std::size_t width = 0;
    std::size_t height = 0;
    std::vector<std::uint8_t> pixels;  // RGBA, row by row from the top
};

// A run of dwells drawn as one picture: the dwells first to first + count - 1.
struct column_run {
    std::size_t first = 0;
    std::size_t count = 0;
    double start = 0;  // seconds of the day where the run's first column begins
    double end = 0;    // and where its last column ends
};

// The runs of a beam's dwells at the given times (seconds of the day,
// ascending). Each dwell's column reaches to the next dwell, unless that is
// more than the cap away (twice the beam's median time between dwells, at
// least 60 s): then its column is as wide as the median and the next dwell
// starts a new run, so that the gap shows. The last column is as wide as the
// median; a single dwell is given 300 s. Columns never reach past 86400 s.
std::vector<column_run> column_runs(std::span<const double> times);

// The picture of a run: values[d * gates + g] is dwell d's gate g (the run's
// dwells only); the colour of a value that is a number comes from colour.
rgba_raster rasterise(std::span<const float> values, std::size_t dwells, std::size_t gates,
                      const std::function<rgb(float)>& colour);

}  // namespace kelvane

// How a wind barb shows a speed: the speed rounded to the nearest 2.5 m/s,
// then as many pennants of 25 m/s, full barbs of 5 m/s and half barbs of
// 2.5 m/s as make it up; below 1.25 m/s the wind is calm (a circle).
#pragma once

namespace kelvane {

struct barb_parts {
    bool calm = false;
    int pennants = 0;
    int full = 0;
    int half = 0;
};

barb_parts barb_parts_of(double speed);

}  // namespace kelvane

// What a page shows, ready to be drawn: the title block, and per mode the
// panels with their pictures already encoded. day_page.cpp makes it from
// the files read; page_writer.cpp draws it as HTML with inline SVG.
#pragma once

#include <string>
#include <vector>

namespace kelvane {

// One picture of a panel, placed by time (seconds of the day) and height (m).
struct panel_picture {
    double start = 0;
    double end = 0;
    double bottom = 0;
    double top = 0;
    std::string png_base64;
};

struct wind_barb {
    double time = 0;    // seconds of the day
    double height = 0;  // m
    double speed = 0;   // m/s
    double from_direction = 0;  // degrees clockwise from north
};

enum class colour_scale { sequential, diverging };

struct panel {
    std::string title;
    std::string quantity;  // the colour bar's label, with units: "SNR (dB)"
    colour_scale scale = colour_scale::sequential;
    double low = 0;   // the colour bar's limits; for diverging, -limit and limit
    double high = 1;
    double height_top = 1000;  // m; the height axis runs from 0 to here
    std::vector<panel_picture> pictures;
    std::vector<wind_barb> barbs;
};

struct page_section {
    std::string heading;
    std::vector<panel> panels;
};

struct page_model {
    std::string site;
    std::string day;  // YYYY-MM-DD
    std::string modes;
    std::size_t dwells = 0;
    std::vector<std::string> inputs;
    std::string version;
    std::vector<page_section> sections;
};

}  // namespace kelvane

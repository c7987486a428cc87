/*
 * Turns a page model into one HTML string. page_html writes the head, the title table and the
 * legend, then has panel_svg append one figure per panel, with barb and colour_bar as its helpers.
 * The pieces append to the same string, so call order is output order, and inside an SVG also
 * paint order: what comes later covers what came before. x_of and y_of hold the mapping from
 * seconds and metres to pixels that pictures, barbs and axis ticks share.
 */
#include "quicklook/page_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "quicklook/axis_ticks.h"
#include "quicklook/colour_maps.h"
#include "quicklook/wind_barbs.h"

namespace kelvane {

namespace {

// A panel's geometry in SVG units (CSS pixels).
constexpr double svg_width = 1290;
constexpr double plot_left = 64;
constexpr double plot_top = 30;
constexpr double plot_width = 1100;
constexpr double plot_height = 200;
constexpr double bar_left = plot_left + plot_width + 26;
constexpr double bar_width = 16;
constexpr double svg_height = plot_top + plot_height + 46;
constexpr double seconds_per_day = 86400;
constexpr double barb_staff = 22;
constexpr const char* no_data_grey = "#d4d4d4";

// Two decimals with the trailing zeros cut: 12.50 gives 12.5 and 3.00 gives 3. Stripping stops at
// the decimal point, so 100.00 keeps the zeros of its whole part, and -0.001, printed as -0.00,
// comes out as 0.
std::string number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", v);
    std::string s = text;
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s == "-0" ? "0" : s;
}

std::string hex(const rgb& c) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", c.r, c.g, c.b);
    return text;
}

// Times outside the day land on the plot's left or right edge. Noon, 43200 s, gives 64 + 0.5 *
// 1100 = 614.
double x_of(double seconds) { return plot_left + std::clamp(seconds, 0.0, seconds_per_day) / seconds_per_day * plot_width; }

// SVG's y grows downward, hence the 1 - ratio: height 0 is at y 230 and top at y 30. top must be
// above 0, which panel_svg sees to before it calls.
double y_of(double metres, double top) {
    return plot_top + plot_height * (1 - std::clamp(metres, 0.0, top) / top);
}

// Only text is escaped. anchor and extra go into the tag as they are, so extra must begin with a
// space and hold well-formed attributes.
void text_at(std::string& out, double x, double y, const std::string& anchor, const std::string& text,
             const std::string& extra = "") {
    out += "<text x=\"" + number(x) + "\" y=\"" + number(y) + "\" text-anchor=\"" + anchor + "\"" + extra + ">" +
           html_escaped(text) + "</text>\n";
}

void line(std::string& out, double x1, double y1, double x2, double y2) {
    out += "<line x1=\"" + number(x1) + "\" y1=\"" + number(y1) + "\" x2=\"" + number(x2) + "\" y2=\"" + number(y2) +
           "\"/>\n";
}

// id must be unique in the whole page, not just in its SVG, because url(#id) is looked up across
// the HTML document.
void colour_bar(std::string& out, const panel& p, const std::string& id) {
    out += "<defs><linearGradient id=\"" + id + "\" x1=\"0\" y1=\"1\" x2=\"0\" y2=\"0\">\n";
    for (int k = 0; k <= 32; ++k) {
        // 33 stops over 256 colour steps: k = 31 takes step 248, and k = 32 would take 256, one
        // past the end, so it is held at 255.
        const std::size_t step = std::min<std::size_t>(255, static_cast<std::size_t>(k) * 8);
        const rgb c = p.scale == colour_scale::sequential ? viridis()[step] : diverging_step(step);
        out += "<stop offset=\"" + number(k / 32.0) + "\" stop-color=\"" + hex(c) + "\"/>\n";
    }
    out += "</linearGradient></defs>\n";
    out += "<rect x=\"" + number(bar_left) + "\" y=\"" + number(plot_top) + "\" width=\"" + number(bar_width) +
           "\" height=\"" + number(plot_height) + "\" fill=\"url(#" + id + ")\" stroke=\"#000\"/>\n";
    out += "<g stroke=\"#000\">\n";
    // Labels are gathered apart and written after the group closes; inside it they would inherit
    // the black stroke and look bold.
    std::string labels;
    for (const tick& t : round_ticks(p.low, p.high, 5)) {
        if (t.value < p.low - 1e-9 || t.value > p.high + 1e-9) continue;
        const double y = plot_top + plot_height * (1 - (t.value - p.low) / (p.high - p.low));
        line(out, bar_left + bar_width, y, bar_left + bar_width + 4, y);
        text_at(labels, bar_left + bar_width + 7, y + 4, "start", t.label);
    }
    out += "</g>\n" + labels;
    const double x = bar_left + bar_width + 58;
    const double y = plot_top + plot_height / 2;
    text_at(out, x, y, "middle", p.quantity,
            " transform=\"rotate(-90 " + number(x) + " " + number(y) + ")\"");
}

// A barb: the staff from the point toward the direction the wind comes
// from, barbs and pennants at its far end on the clockwise side.
void barb(std::string& out, const wind_barb& b, double top) {
    const double x = x_of(b.time);
    const double y = y_of(b.height, top);
    const barb_parts parts = barb_parts_of(b.speed);
    if (parts.calm) {
        out += "<circle cx=\"" + number(x) + "\" cy=\"" + number(y) + "\" r=\"3\" fill=\"none\"/>\n";
        return;
    }
    // A compass bearing runs clockwise from north, and north is up, which is negative y on the
    // screen. Wind from 90 degrees gives u = (1, 0), a staff to the right, and p = (0, 1), barbs
    // hanging below it.
    const double a = b.from_direction * 3.14159265358979323846 / 180;
    const double ux = std::sin(a);
    const double uy = -std::cos(a);
    // The clockwise perpendicular on the screen.
    const double px = -uy;
    const double py = ux;
    const double tx = x + ux * barb_staff;
    const double ty = y + uy * barb_staff;
    std::string d = "M" + number(x) + " " + number(y) + "L" + number(tx) + " " + number(ty);
    // Pennants need a path of their own: they take the group's fill, while the staff's path is
    // written with no fill.
    std::string pennants;
    double along = 0;  // from the tip toward the point
    const auto at = [&](double s, double& sx, double& sy) {
        sx = tx - ux * s;
        sy = ty - uy * s;
    };
    // Each pennant is a triangle with 5 pixels of staff as its base and its point 9 pixels out;
    // the step of 7 leaves a gap of 2.
    for (int k = 0; k < parts.pennants; ++k) {
        double x1, y1, x2, y2;
        at(along, x1, y1);
        at(along + 5, x2, y2);
        pennants += "M" + number(x1) + " " + number(y1) + "L" + number(x1 + px * 9) + " " + number(y1 + py * 9) + "L" +
                    number(x2) + " " + number(y2) + "Z";
        along += 7;
    }
    // The stroke goes 9 pixels out and 3 along the staff's direction, so it slants. The lower-case
    // l takes offsets from the current point, unlike the capital L above.
    for (int k = 0; k < parts.full; ++k) {
        double x1, y1;
        at(along, x1, y1);
        d += "M" + number(x1) + " " + number(y1) + "l" + number(px * 9 + ux * 3) + " " + number(py * 9 + uy * 3);
        along += 3.5;
    }
    // along carries over from the loops before: 32.5 m/s is one pennant, one full and one half
    // barb, placed at 0, 7 and 10.5 pixels from the tip.
    if (parts.half > 0) {
        // A half barb alone stands back from the tip, so that it is not read as a full one.
        if (along == 0) along = 3.5;
        double x1, y1;
        at(along, x1, y1);
        d += "M" + number(x1) + " " + number(y1) + "l" + number(px * 5 + ux * 1.7) + " " + number(py * 5 + uy * 1.7);
    }
    out += "<path d=\"" + d + "\" fill=\"none\"/>\n";
    if (!pennants.empty()) out += "<path d=\"" + pennants + "\"/>\n";
}

void panel_svg(std::string& out, const panel& p, int index) {
    const std::string id = "p" + std::to_string(index);
    // y_of divides by top, so a panel with no positive height gets 1000 m.
    const double top = p.height_top > 0 ? p.height_top : 1000;
    out += "<figure class=\"panel\"><svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + number(svg_width) +
           "\" height=\"" + number(svg_height) + "\" viewBox=\"0 0 " + number(svg_width) + " " + number(svg_height) +
           "\" font-family=\"DejaVu Sans, Arial, sans-serif\" font-size=\"12\">\n";
    out += "<title>" + html_escaped(p.title) + "</title>\n";
    out += "<clipPath id=\"" + id + "c\"><rect x=\"" + number(plot_left) + "\" y=\"" + number(plot_top) +
           "\" width=\"" + number(plot_width) + "\" height=\"" + number(plot_height) + "\"/></clipPath>\n";
    text_at(out, plot_left, 18, "start", p.title, " font-size=\"14\" font-weight=\"bold\"");
    out += "<g clip-path=\"url(#" + id + "c)\">\n";
    for (const panel_picture& pic : p.pictures) {
        const double x = x_of(pic.start);
        // Half a pixel is the least width, about 39 s of the day, so a very short run does not
        // vanish.
        const double w = std::max(0.5, x_of(pic.end) - x);
        const double y = y_of(pic.top, top);
        const double h = std::max(0.5, y_of(pic.bottom, top) - y);
        const std::string place = "x=\"" + number(x) + "\" y=\"" + number(y) + "\" width=\"" + number(w) +
                                  "\" height=\"" + number(h) + "\"";
        // The grey shows through the picture's transparent cells. Where no picture lies the white
        // page shows, which the legend calls no dwell.
        out += "<rect " + place + " fill=\"" + no_data_grey + "\"/>\n";
        out += "<image " + place + " preserveAspectRatio=\"none\" style=\"image-rendering:pixelated\" href=\"data:image/png;base64," +
               pic.png_base64 + "\"/>\n";
    }
    if (!p.barbs.empty()) {
        // A light halo under each barb keeps it readable over dark and light colours.
        std::string barbs;
        for (const wind_barb& b : p.barbs) barb(barbs, b, top);
        // The same paths are drawn twice, white at 3 pixels and then black at 1.2, with the halos
        // all first so that none covers a neighbouring barb.
        out += "<g stroke=\"#fff\" fill=\"#fff\" stroke-width=\"3\" stroke-linecap=\"round\">\n" + barbs + "</g>\n";
        out += "<g stroke=\"#000\" fill=\"#000\" stroke-width=\"1.2\" stroke-linecap=\"round\">\n" + barbs + "</g>\n";
    }
    out += "</g>\n";
    out += "<rect x=\"" + number(plot_left) + "\" y=\"" + number(plot_top) + "\" width=\"" + number(plot_width) +
           "\" height=\"" + number(plot_height) + "\" fill=\"none\" stroke=\"#000\"/>\n";

    // The time axis: a tick every hour, labels every 3 hours.
    std::string labels;
    out += "<g stroke=\"#000\">\n";
    for (const tick& t : hour_ticks()) {
        const double x = x_of(t.value * 3600);
        const double length = t.label.empty() ? 3 : 6;
        line(out, x, plot_top + plot_height, x, plot_top + plot_height + length);
        if (!t.label.empty()) text_at(labels, x, plot_top + plot_height + 19, "middle", t.label);
    }
    // The height axis in km, round ticks.
    for (const tick& t : round_ticks(0, top / 1000, 5)) {
        // y_of would clamp a tick above the top onto the upper edge, with a wrong label beside it,
        // so such ticks are skipped.
        if (t.value * 1000 > top + 1e-6) continue;
        const double y = y_of(t.value * 1000, top);
        line(out, plot_left - 5, y, plot_left, y);
        text_at(labels, plot_left - 8, y + 4, "end", t.label);
    }
    out += "</g>\n" + labels;
    text_at(out, plot_left + plot_width / 2, svg_height - 6, "middle", "time (UTC, hours)");
    const double hx = 16;
    const double hy = plot_top + plot_height / 2;
    text_at(out, hx, hy, "middle", "height (km)", " transform=\"rotate(-90 " + number(hx) + " " + number(hy) + ")\"");
    colour_bar(out, p, id + "g");
    out += "</svg>";
    if (!p.barbs.empty())
        out += "<figcaption>Wind barbs, in m/s: the staff points to where the wind comes from; a half barb is "
               "2.5 m/s, a full barb 5 m/s and a pennant 25 m/s; a circle is calm (below 1.25 m/s). The colour "
               "is the wind speed.</figcaption>";
    out += "</figure>\n";
}

}  // namespace

// Works character by character, so the entities it writes are not escaped again within a call; a
// second call on the result would escape their ampersands. The apostrophe passes unchanged, so
// attribute values need double quotes.
std::string html_escaped(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string page_html(const page_model& page) {
    std::string out;
    out += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
    out += "<title>" + html_escaped(page.site + " " + page.day) + " quick look</title>\n";
    out += "<style>\n"
           "body{font-family:\"DejaVu Sans\",Arial,sans-serif;margin:16px;background:#fff;color:#111}\n"
           "h1{font-size:20px;margin:0 0 6px}h2{font-size:17px;margin:18px 0 4px}\n"
           "table.about{border-collapse:collapse;font-size:13px}table.about th{text-align:left;padding:1px 12px 1px 0}\n"
           "figure.panel{margin:4px 0}figcaption{font-size:12px;margin-left:64px}\n"
           ".legend{font-size:12px;margin:6px 0}.swatch{display:inline-block;width:14px;height:10px;"
           "border:1px solid #000;vertical-align:middle;margin:0 4px 0 12px}\n"
           "</style>\n</head>\n<body>\n";
    out += "<h1>" + html_escaped(page.site) + ", " + html_escaped(page.day) + "</h1>\n";
    out += "<table class=\"about\">\n";
    // value goes in as HTML, so that the input list can hold line breaks; the caller escapes what
    // it passes.
    const auto row = [&out](const std::string& name, const std::string& value) {
        out += "<tr><th>" + html_escaped(name) + "</th><td>" + value + "</td></tr>\n";
    };
    row("site", html_escaped(page.site));
    row("day (UTC)", html_escaped(page.day));
    row("modes", html_escaped(page.modes));
    row("dwells", std::to_string(page.dwells));
    std::string inputs;
    for (const std::string& input : page.inputs) inputs += (inputs.empty() ? "" : "<br>") + html_escaped(input);
    row("input files", inputs);
    row("made by", html_escaped(page.version));
    out += "</table>\n";
    out += std::string("<p class=\"legend\">Time-height panels, one column per dwell, one cell per gate."
                       "<span class=\"swatch\" style=\"background:") +
           no_data_grey + "\"></span>a dwell without a value<span class=\"swatch\" style=\"background:#fff\">"
           "</span>no dwell</p>\n";
    // Counts on across sections, so no two panels of the page share an id.
    int index = 0;
    for (const page_section& section : page.sections) {
        out += "<h2>" + html_escaped(section.heading) + "</h2>\n";
        for (const panel& p : section.panels) panel_svg(out, p, index++);
    }
    out += "</body>\n</html>\n";
    return out;
}

}  // namespace kelvane

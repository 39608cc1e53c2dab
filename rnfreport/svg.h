// A small writer of self-contained SVG pictures: elements one per line, coordinates in pixels with two
// decimals, text escaped, no external fonts, styles or scripts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rpt::svg {

// text with &, <, >, " and ' replaced by their entities.
std::string escape(std::string_view text);

// A linear axis from lo to hi (values) drawn from pixel p0 to pixel p1, with ticks every `step`.
struct Axis {
    double lo = 0.0, hi = 1.0, step = 0.2;
    int decimals = 1;  // of the tick labels
    double p0 = 0.0, p1 = 1.0;

    double at(double v) const { return p0 + (v - lo) / (hi - lo) * (p1 - p0); }
    std::vector<double> ticks() const;
    std::string label(double v) const;
};

// An axis over [lo, hi] widened to whole multiples of a round step (1, 2, 2.5 or 5 times a power of
// ten) that gives about `ticks` intervals. An empty range is widened around its value.
Axis nice_axis(double lo, double hi, double p0, double p1, int ticks = 5);

// Pixel coordinate text.
std::string px(double v);

class Doc {
public:
    Doc(int width, int height);
    void add(std::string element) { body_.push_back(std::move(element)); }
    // The picture, one element per line.
    std::vector<std::string> lines() const;

    void text(double x, double y, std::string_view s, std::string_view attrs = {});
    void line(double x1, double y1, double x2, double y2, std::string_view attrs);
    void rect(double x, double y, double w, double h, std::string_view attrs);
    void circle(double cx, double cy, double r, std::string_view attrs);
    void polyline(const std::vector<std::pair<double, double>>& pts, std::string_view attrs);
    void open_group(std::string_view attrs);
    void close_group();

    // The frame of a plot area: grid lines, the axis lines, ticks with their labels (class "tick-x"
    // labels centred on their tick, class "tick-y" labels centred on theirs), and the axis titles.
    void axes(const Axis& x, const Axis& y, std::string_view xtitle, std::string_view ytitle);

private:
    int width_, height_;
    std::vector<std::string> body_;
};

}  // namespace rpt::svg

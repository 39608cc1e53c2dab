// A small writer of self-contained SVG pictures: elements one per line, coordinates in pixels with two
// decimals, text escaped, no external fonts, styles or scripts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rpt::svg {

// An axis from lo to hi (values) drawn from pixel p0 to pixel p1: linear with ticks every `step`, or
// logarithmic (lo and hi powers of ten) with a tick at every power of ten.
struct Axis {
    double lo = 0.0, hi = 1.0, step = 0.2;
    int decimals = 1;  // of the tick labels (a log axis gives each label the decimals of its value)
    double p0 = 0.0, p1 = 1.0;
    bool log = false;

    double at(double v) const;
    std::vector<double> ticks() const;
    std::string label(double v) const;
};

// A logarithmic axis from the power of ten at or below lo (> 0) to the one at or above hi.
Axis log_axis(double lo, double hi, double p0, double p1);

// A width in pixels that a line of text in a font of this size does not exceed whatever the font:
// every character counted as wide as a broad capital of a sans-serif face.
double text_width(std::string_view text, double size, bool bold = false);

// The text cut at blanks into lines no wider (by text_width) than width; a word wider than a line
// stands alone on its line, cut to fit with an ellipsis.
std::vector<std::string> wrap(std::string_view text, double width, double size, bool bold = false);

// An axis over [lo, hi] widened to whole multiples of a round step (1, 2, 2.5 or 5 times a power of
// ten) that gives about `ticks` intervals. An empty range is widened around its value; a range that is
// not finite becomes 0 to 1.
Axis nice_axis(double lo, double hi, double p0, double p1, int ticks = 5);

// Pixel coordinate text.
std::string px(double v);

class Doc {
public:
    Doc(int width, int height);
    int width() const { return width_; }
    void set_height(int height) { height_ = height; }
    void add(std::string element) { body_.push_back(std::move(element)); }
    // The picture, one element per line.
    std::vector<std::string> lines() const;

    void text(double x, double y, std::string_view s, std::string_view attrs = {});
    // Text wrapped to lines within width (see wrap), the first baseline at y, lines `size` * 1.3
    // apart; returns the baseline of the next line.
    double text_block(double x, double y, double width, std::string_view s, double size, std::string_view attrs);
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

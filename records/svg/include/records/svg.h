// A writer of self-contained SVG pictures, for the files and pages of the toolkit: elements one to a
// line, text escaped (rec::markup::escape), no external fonts, styles or scripts.
//
// Each picture chooses how its numbers read (pixels with two decimals in a report's picture files, with
// one on a batch's index page): the writer takes that choice as a function, so that every picture keeps
// the text it has always had, and itself knows nothing above the record layer.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace rec::svg {

// How a picture writes a coordinate or a size in pixels.
using Number = std::string (*)(double);
// The usual number form: one decimal, enough for a picture, the same on every machine, and a page
// of many elements stays small.
std::string one_decimal(double v);
// How a picture writes a tick label of an axis with the given decimals.
using Label = std::string (*)(double v, int decimals);

// A coordinate or a size: a number, written in the picture's number form, or a text written as it
// stands (a legend marker drawn about the origin, a size a page has always written as a whole number).
class Coord {
public:
    constexpr Coord(double v) : value_(v) {}
    constexpr Coord(int v) : value_(v) {}
    constexpr Coord(const char* text) : text_(text) {}
    std::string in(Number number) const { return text_ != nullptr ? std::string(text_) : number(value_); }
    // The same, added to the end of out.
    void append_to(std::string& out, Number number) const {
        if (text_ != nullptr) out.append(text_);
        else out.append(number(value_));
    }

private:
    double value_ = 0.0;
    const char* text_ = nullptr;
};

// name="value" with the value escaped: an attribute whose value comes from data (an id, a data-* field).
std::string attr(std::string_view name, std::string_view value);

// The markup of single elements, each one string without a line end. `attrs` is attribute text
// (name="value" pairs) written after the coordinates; a title, when not empty, is the element's hover
// text.
class Pen {
public:
    constexpr explicit Pen(Number number) : number_(number) {}
    std::string num(Coord v) const { return v.in(number_); }

    // The opening tag of a picture that stands inside a page, its size in the number form (no viewBox);
    // end() closes it.
    std::string start(Coord width, Coord height, int font_size) const;
    static std::string end() { return "</svg>"; }

    std::string text(Coord x, Coord y, std::string_view s, std::string_view attrs = {}) const;
    // Text that reads upwards, turned about its anchor (the title of a y axis).
    std::string upright_text(Coord x, Coord y, std::string_view s, std::string_view attrs) const;
    std::string line(Coord x1, Coord y1, Coord x2, Coord y2, std::string_view attrs) const;
    std::string rect(Coord x, Coord y, Coord w, Coord h, std::string_view attrs, std::string_view title = {}) const;
    // The same, added to the end of out.
    void rect_to(std::string& out, Coord x, Coord y, Coord w, Coord h, std::string_view attrs, std::string_view title = {}) const;
    std::string circle(Coord cx, Coord cy, Coord r, std::string_view attrs, std::string_view title = {}) const;
    // An open line through the points (no fill); no points give no element (an empty string).
    std::string polyline(const std::vector<std::pair<double, double>>& pts, std::string_view attrs) const;
    static std::string open_group(std::string_view attrs) { return "<g " + std::string(attrs) + ">"; }
    static std::string close_group() { return "</g>"; }
    // Markup drawn about the origin (a legend marker), moved to (x, y), as one group on one line.
    std::string moved(Coord x, Coord y, std::string_view markup) const;

private:
    Number number_;
};

// An axis from lo to hi (values) drawn from pixel p0 to pixel p1: linear with ticks every `step`, or
// logarithmic (lo and hi powers of ten) with a tick at every power of ten.
struct Axis {
    double lo = 0.0, hi = 1.0, step = 0.2;
    int decimals = 1;  // of the tick labels (a log axis gives each label the decimals of its value)
    double p0 = 0.0, p1 = 1.0;
    bool log = false;

    double at(double v) const;
    std::vector<double> ticks() const;
    // The label of the tick at v in the picture's label form.
    std::string label(double v, Label form) const;
};

// A logarithmic axis from the power of ten at or below lo (> 0) to the one at or above hi.
Axis log_axis(double lo, double hi, double p0, double p1);

// An axis over [lo, hi] widened to whole multiples of a round step (1, 2, 2.5 or 5 times a power of
// ten) that gives about `ticks` intervals. An empty range is widened around its value; a range that is
// not finite becomes 0 to 1.
Axis nice_axis(double lo, double hi, double p0, double p1, int ticks = 5);

// A width in pixels that a line of text in a font of this size does not exceed whatever the font:
// every character counted as wide as a broad capital of a sans-serif face.
double text_width(std::string_view text, double size, bool bold = false);

// The text cut at blanks into lines no wider (by text_width) than width; a word wider than a line
// stands alone on its line, cut to fit with an ellipsis.
std::vector<std::string> wrap(std::string_view text, double width, double size, bool bold = false);

// A picture that is a file of its own: the XML declaration, the root with its size in whole pixels and
// a viewBox, a white ground, then the elements in the order they are added, one to a line. Text
// without a size of its own is 13 pixels high.
class Doc {
public:
    Doc(int width, int height, Number number, Label label);
    int width() const { return width_; }
    void set_height(int height) { height_ = height; }
    const Pen& pen() const { return pen_; }
    // An element, or several made at once, one to a line: each but the last followed by a line end
    // (a row of a calendar's days, made in one string rather than one string a day).
    void add(std::string element) { body_.push_back(std::move(element)); }
    // The picture, one element per line (its elements moved out when the picture is done with).
    std::vector<std::string> lines() const&;
    std::vector<std::string> lines() &&;

    void text(Coord x, Coord y, std::string_view s, std::string_view attrs = {}) { add(pen_.text(x, y, s, attrs)); }
    // Text wrapped to lines within width (see wrap), the first baseline at y, lines `size` * 1.3
    // apart; returns the baseline of the next line.
    double text_block(double x, double y, double width, std::string_view s, double size, std::string_view attrs);
    void line(Coord x1, Coord y1, Coord x2, Coord y2, std::string_view attrs) { add(pen_.line(x1, y1, x2, y2, attrs)); }
    void rect(Coord x, Coord y, Coord w, Coord h, std::string_view attrs, std::string_view title = {}) {
        add(pen_.rect(x, y, w, h, attrs, title));
    }
    void circle(Coord cx, Coord cy, Coord r, std::string_view attrs, std::string_view title = {}) {
        add(pen_.circle(cx, cy, r, attrs, title));
    }
    void polyline(const std::vector<std::pair<double, double>>& pts, std::string_view attrs) {
        if (!pts.empty()) add(pen_.polyline(pts, attrs));
    }
    void open_group(std::string_view attrs) { add(Pen::open_group(attrs)); }
    void close_group() { add(Pen::close_group()); }

    // The frame of a plot area: grid lines, the axis lines, ticks with their labels (class "tick-x"
    // labels centred on their tick, class "tick-y" labels centred on theirs), and the axis titles.
    void axes(const Axis& x, const Axis& y, std::string_view xtitle, std::string_view ytitle);

private:
    int width_, height_;
    Pen pen_;
    Label label_;
    std::vector<std::string> body_;
};

// The lines of a picture file (as Doc::lines gives them) to stand inside a page: without the XML
// declaration, the root given the id.
std::vector<std::string> inlined(std::vector<std::string> picture, std::string_view id);

}  // namespace rec::svg

/*
 * Turns shapes, text and axes into strings of SVG markup and gathers them into pictures. Pen makes
 * the markup of single elements and holds only the number form; Doc hands its drawing calls to its
 * Pen and keeps the results in body_ in call order, which is also the painting order. The XML
 * declaration, root and ground are written when lines() is called, so the height may change until
 * then. Axis maps values to pixels for Doc::axes, and inlined adapts a finished picture to a page.
 */
#include "records/svg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "records/markup.h"

namespace rec::svg {

std::string one_decimal(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.1f", v);
    return b;
}

std::string attr(std::string_view name, std::string_view value) {
    return std::string(name) + "=\"" + rec::markup::escape(value) + "\"";
}

std::string Pen::start(Coord width, Coord height, int font_size) const {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + num(width) + "\" height=\"" + num(height) +
           "\" font-family=\"sans-serif\" font-size=\"" + std::to_string(font_size) + "\">";
}

std::string Pen::text(Coord x, Coord y, std::string_view s, std::string_view attrs) const {
    std::string e = "<text x=\"" + num(x) + "\" y=\"" + num(y) + "\"";
    if (!attrs.empty()) e += " " + std::string(attrs);
    return e + ">" + rec::markup::escape(s) + "</text>";
}

// The rotation centre is written with the same num(x) and num(y) as the anchor, so the text turns
// in place.
std::string Pen::upright_text(Coord x, Coord y, std::string_view s, std::string_view attrs) const {
    const std::string turn = "transform=\"rotate(-90 " + num(x) + " " + num(y) + ")\"";
    return text(x, y, s, attrs.empty() ? turn : std::string(attrs) + " " + turn);
}

std::string Pen::line(Coord x1, Coord y1, Coord x2, Coord y2, std::string_view attrs) const {
    return "<line x1=\"" + num(x1) + "\" y1=\"" + num(y1) + "\" x2=\"" + num(x2) + "\" y2=\"" + num(y2) + "\" " +
           std::string(attrs) + "/>";
}

namespace {
// Appends the end of an element after its attributes: empty, or holding its hover text.
void close_to(std::string& e, std::string_view name, std::string_view title) {
    using namespace std::string_view_literals;
    // name is used only when there is hover text, and must then match the tag the caller opened.
    if (title.empty()) {
        e.append("/>"sv);
        return;
    }
    e.append("><title>"sv);
    rec::markup::escape_to(e, title);
    e.append("</title></"sv).append(name).append(">"sv);
}
}  // namespace

std::string Pen::rect(Coord x, Coord y, Coord w, Coord h, std::string_view attrs, std::string_view title) const {
    std::string e;
    // Only an estimate to spare reallocations; the title counts double because escaping can
    // lengthen it.
    e.reserve(128 + attrs.size() + 2 * title.size());
    rect_to(e, x, y, w, h, attrs, title);
    return e;
}

void Pen::rect_to(std::string& e, Coord x, Coord y, Coord w, Coord h, std::string_view attrs, std::string_view title) const {
    // Built in one string: a page may hold a rectangle for every day of decades.
    using namespace std::string_view_literals;
    e.append("<rect x=\""sv);
    x.append_to(e, number_);
    e.append("\" y=\""sv);
    y.append_to(e, number_);
    e.append("\" width=\""sv);
    w.append_to(e, number_);
    e.append("\" height=\""sv);
    h.append_to(e, number_);
    e.append("\" "sv).append(attrs);
    close_to(e, "rect", title);
}

std::string Pen::circle(Coord cx, Coord cy, Coord r, std::string_view attrs, std::string_view title) const {
    std::string e = "<circle cx=\"" + num(cx) + "\" cy=\"" + num(cy) + "\" r=\"" + num(r) + "\" " + std::string(attrs);
    close_to(e, "circle", title);
    return e;
}

std::string Pen::polyline(const std::vector<std::pair<double, double>>& pts, std::string_view attrs) const {
    if (pts.empty()) return {};
    std::string e = "<polyline points=\"";
    for (std::size_t i = 0; i < pts.size(); ++i) {
        if (i > 0) e += ' ';
        e += num(pts[i].first) + "," + num(pts[i].second);
    }
    return e + "\" fill=\"none\" " + std::string(attrs) + "/>";
}

std::string Pen::moved(Coord x, Coord y, std::string_view markup) const {
    return "<g transform=\"translate(" + num(x) + " " + num(y) + ")\">" + std::string(markup) + "</g>";
}

// Linear interpolation, on the logarithms for a log axis, which therefore needs lo, hi and v above
// zero. p0 may exceed p1, as on a y axis that grows upwards: with lo 0, hi 1, p0 250 and p1 50,
// the value 0.25 lands on 200.
double Axis::at(double v) const {
    if (log) return p0 + (std::log10(v) - std::log10(lo)) / (std::log10(hi) - std::log10(lo)) * (p1 - p0);
    return p0 + (v - lo) / (hi - lo) * (p1 - p0);
}

std::vector<double> Axis::ticks() const {
    std::vector<double> t;
    if (log) {
        // Counts whole exponents, rounded because log10 may land a hair off, so the last power of
        // ten is not lost.
        const long from = std::lround(std::log10(lo)), to = std::lround(std::log10(hi));
        for (long e = from; e <= to; ++e) t.push_back(std::pow(10.0, static_cast<double>(e)));
        return t;
    }
    const long n = std::lround((hi - lo) / step);
    for (long i = 0; i <= n; ++i) {
        // Multiplied out from lo rather than summed, so rounding errors do not pile up from tick
        // to tick.
        double v = lo + static_cast<double>(i) * step;
        if (std::fabs(v) < step * 1e-9) v = 0.0;
        t.push_back(v);
    }
    return t;
}

std::string Axis::label(double v, Label form) const {
    // A label needs as many decimals as its power of ten has places: 0.01 gives 2, 100 gives -2
    // and so 0. The 1e-9 keeps a logarithm just under a whole number from adding a place.
    if (log) return form(v, std::max(0, static_cast<int>(-std::floor(std::log10(v) + 1e-9))));
    return form(v, decimals);
}

// Widens to whole decades: 3 to 250 becomes 1 to 1000. When both ends are the same power of ten,
// hi moves up one decade, since Axis::at divides by the difference of the logarithms.
Axis log_axis(double lo, double hi, double p0, double p1) {
    Axis a;
    a.log = true;
    a.lo = std::pow(10.0, std::floor(std::log10(lo) + 1e-9));
    a.hi = std::pow(10.0, std::ceil(std::log10(hi) - 1e-9));
    if (a.hi <= a.lo) a.hi = a.lo * 10.0;
    a.p0 = p0;
    a.p1 = p1;
    return a;
}

double text_width(std::string_view text, double size, bool bold) {
    // 0.62 em a character holds the mixed text of the common sans-serif faces (their letters average
    // about 0.5 em, their digits 0.55 to 0.64 em); bold faces run wider.
    return static_cast<double>(rec::markup::characters(rec::markup::valid_utf8(text))) * size * (bold ? 0.7 : 0.62);
}

std::vector<std::string> wrap(std::string_view text, double width, double size, bool bold) {
    std::vector<std::string> lines;
    std::string line;
    auto fits = [&](const std::string& t) { return text_width(t, size, bold) <= width; };
    auto cut = [&](std::string word) {
        const std::string ellipsis = "\xE2\x80\xA6";
        // Ends even when the ellipsis alone is too wide: the word is then empty and the ellipsis
        // is returned by itself.
        while (!word.empty() && !fits(word + ellipsis)) {
            // One character off the end: its continuation bytes, then its first byte.
            while (!word.empty() && (static_cast<unsigned char>(word.back()) & 0xC0) == 0x80) word.pop_back();
            if (!word.empty()) word.pop_back();
        }
        return word + ellipsis;
    };
    std::size_t at = 0;
    // at may equal the size, where substr still gives an empty word; each pass moves at beyond the
    // blank it found, so the loop ends.
    while (at <= text.size()) {
        const std::size_t blank = std::min(text.find(' ', at), text.size());
        const std::string word(text.substr(at, blank - at));
        at = blank + 1;
        // Leading, trailing and repeated blanks give empty words, which are dropped.
        if (word.empty()) continue;
        const std::string joined = line.empty() ? word : line + " " + word;
        if (fits(joined)) {
            line = joined;
            continue;
        }
        if (!line.empty()) lines.push_back(line);
        // A cut word leaves less than one character of room, so the next word always starts a new
        // line.
        line = fits(word) ? word : cut(word);
    }
    // Text without any word still gives one empty line, so the result is never empty and
    // text_block moves down by a line.
    if (!line.empty() || lines.empty()) lines.push_back(line);
    return lines;
}

Axis nice_axis(double lo, double hi, double p0, double p1, int ticks) {
    // A range that is not finite (values beyond any scale) gets the unit range rather than no axis.
    if (!std::isfinite(lo) || !std::isfinite(hi) || !std::isfinite(hi - lo)) {
        // Two finite ends can still be too far apart: the difference of -1e308 and 1e308
        // overflows.
        lo = 0.0;
        hi = 1.0;
    }
    if (!(hi > lo)) {
        // Equal ends are spread by a tenth of their size, 1234 becoming 1110.6 to 1357.4; zero
        // becomes 0 to 1.
        const double w = lo == 0.0 ? 1.0 : std::fabs(lo) * 0.1;
        lo -= lo == 0.0 ? 0.0 : w;
        hi += w;
    }
    // Takes the first round step not below the ideal one. For 0 to 2.33 in 5 intervals, raw is
    // 0.466 and mag 0.1, so the step is 0.5 and the axis runs from 0 to 2.5.
    const double raw = (hi - lo) / ticks;
    const double mag = std::pow(10.0, std::floor(std::log10(raw)));
    double step = mag * 10.0;
    int extra = 0;
    for (double m : {1.0, 2.0, 2.5, 5.0, 10.0}) {
        if (raw <= m * mag * 1.000001) {
            step = m * mag;
            // A step of 2.5 times a power of ten needs one more decimal than its magnitude shows:
            // 0.25 needs 2, not 1.
            extra = m == 2.5 ? 1 : 0;
            break;
        }
    }
    Axis a;
    a.step = step;
    // The 1e-9 absorbs rounding in the division, so an end already on a multiple of the step does
    // not gain an extra interval.
    a.lo = std::floor(lo / step + 1e-9) * step;
    a.hi = std::ceil(hi / step - 1e-9) * step;
    if (a.hi <= a.lo) a.hi = a.lo + step;
    a.decimals = std::max(0, static_cast<int>(-std::floor(std::log10(step) + 1e-9)) + extra);
    if (a.decimals > 6) a.decimals = 6;
    a.p0 = p0;
    a.p1 = p1;
    return a;
}

Doc::Doc(int width, int height, Number number, Label label)
    : width_(width), height_(height), pen_(number), label_(label) {}

// The copy is a temporary, so this calls the rvalue overload below and leaves the picture itself
// intact.
std::vector<std::string> Doc::lines() const& { return Doc(*this).lines(); }

std::vector<std::string> Doc::lines() && {
    std::vector<std::string> out;
    out.reserve(body_.size() + 4);
    out.emplace_back("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    const std::string w = std::to_string(width_);
    const std::string h = std::to_string(height_);
    out.push_back("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + w + "\" height=\"" + h +
                  "\" viewBox=\"0 0 " + w + " " + h + "\" font-family=\"sans-serif\" font-size=\"13\">");
    // The ground comes before the body because SVG paints in order; placed later it would cover
    // the elements.
    out.push_back("<rect x=\"0\" y=\"0\" width=\"" + w + "\" height=\"" + h + "\" fill=\"white\"/>");
    out.insert(out.end(), std::make_move_iterator(body_.begin()), std::make_move_iterator(body_.end()));
    body_.clear();
    out.push_back(Pen::end());
    return out;
}

double Doc::text_block(double x, double y, double width, std::string_view s, double size, std::string_view attrs) {
    // The weight is read from the attribute text, so that wrap measures bold text with the wider
    // factor.
    const bool bold = attrs.find("bold") != std::string_view::npos;
    for (const std::string& l : wrap(s, width, size, bold)) {
        text(x, y, l, attrs);
        y += size * 1.3;
    }
    return y;
}

void Doc::axes(const Axis& x, const Axis& y, std::string_view xtitle, std::string_view ytitle) {
    // A pixel range may run either way, so the edges are sorted before the frame and labels are
    // placed.
    const double left = std::min(x.p0, x.p1), right = std::max(x.p0, x.p1);
    const double top = std::min(y.p0, y.p1), bottom = std::max(y.p0, y.p1);
    // Grid lines go in first, so that the frame and whatever is added later are painted over them.
    for (double v : x.ticks()) {
        const double p = x.at(v);
        line(p, top, p, bottom, "stroke=\"#e4e4e4\" stroke-width=\"1\"");
    }
    for (double v : y.ticks()) {
        const double p = y.at(v);
        line(left, p, right, p, "stroke=\"#e4e4e4\" stroke-width=\"1\"");
    }
    rect(left, top, right - left, bottom - top, "fill=\"none\" stroke=\"#444\" stroke-width=\"1\"");
    for (double v : x.ticks()) {
        const double p = x.at(v);
        line(p, bottom, p, bottom + 5, "stroke=\"#444\" stroke-width=\"1\"");
        text(p, bottom + 18, x.label(v, label_), "class=\"tick-x\" text-anchor=\"middle\" font-size=\"11\"");
    }
    for (double v : y.ticks()) {
        const double p = y.at(v);
        line(left - 5, p, left, p, "stroke=\"#444\" stroke-width=\"1\"");
        text(left - 8, p, y.label(v, label_),
             "class=\"tick-y\" text-anchor=\"end\" dominant-baseline=\"central\" font-size=\"11\"");
    }
    text((left + right) / 2, bottom + 38, xtitle, "class=\"axis-title\" text-anchor=\"middle\"");
    const double ym = (top + bottom) / 2;
    // Titles stand 46 pixels left of the frame and 38 below it, so the caller must leave margins
    // for them.
    const double xt = left - 46;
    add(pen_.upright_text(xt, ym, ytitle, "class=\"axis-title\" text-anchor=\"middle\""));
}

std::vector<std::string> inlined(std::vector<std::string> picture, std::string_view id) {
    std::vector<std::string> out;
    out.reserve(picture.size());
    for (std::string& l : picture) {
        if (l.rfind("<?xml", 0) == 0) continue;
        // The root is recognised by its first five characters, which substr(5) drops before the
        // rest is joined on behind the id. This relies on the root starting its own line, as
        // Doc::lines writes it.
        if (l.rfind("<svg ", 0) == 0) out.push_back("<svg " + attr("id", id) + " " + l.substr(5));
        else out.push_back(std::move(l));
    }
    return out;
}

}  // namespace rec::svg

/*
 * Draws the four SVG pictures from figures computed elsewhere. Each drawing function writes its
 * heading first and hangs everything below on the baseline it returns, because a long title or
 * note wraps to an unknown number of lines. It then finds the data's range, builds axes from it,
 * draws the marks and sets the picture's height. Pixel rows grow downwards, so vertical axes are
 * given their bottom end first. The functions share the marker styles, the legend and the label
 * placement in the unnamed namespace; pictures() prepares their data and calls them.
 */
#include "plots.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "records/svg.h"
#include "rnftest/folder/calibration.h"
#include "rnftest/model/coefficients.h"
#include "numbers.h"

namespace rpt {

namespace {

namespace svg = rec::svg;

// The pictures' pixels, with two decimals; their tick labels as the report writes its numbers.
std::string pixels(double v) { return fixed(v, 2); }
// Coordinates go through pixels and tick labels through number, so a tick at zero never shows as
// "-0.00", while coordinates keep a steady two decimals.
svg::Doc picture(int width, int height) { return svg::Doc(width, height, pixels, number); }
// Legend markers are drawn about the origin, their sizes written as they stand.
constexpr svg::Pen marker_pen(pixels);

// The notes and the legend of the slope picture and the note of the scan picture spell this value
// out as text, so a change here needs them changed too.
constexpr double curve_intercept = -0.3;  // ln of the runoff slope at Ks = 0, every month

std::string run_title(std::string_view runname) {
    return runname.empty() ? std::string("(run without a name)") : std::string(runname);
}

// Sizes and margin are in pixels. note_size is also the smallest size a title may shrink to.
constexpr double title_size = 16, note_size = 12, margin = 24;
// A white edge under a label, so that it reads where it crosses a grid line.
const std::string halo = "stroke=\"white\" stroke-width=\"3\" paint-order=\"stroke\"";
const char* const note_attrs = "class=\"note\" font-size=\"12\" fill=\"#555\"";
const char* const legend_attrs = "class=\"legend\" font-size=\"12\"";

// The title and the notes under it, wrapped to the picture's width; the baseline below them.
double heading(svg::Doc& doc, const std::string& title, const std::vector<std::string>& notes) {
    // In a 640-pixel picture 592 pixels are left. A title 700 wide at size 16 is set at 16 * 592 /
    // 700, about 13.5; one 800 wide would need 11.8, so it stays at 12 and wraps.
    const double width = doc.width() - 2 * margin;
    // A long title first gets a smaller font, down to the size of the notes, then wraps.
    const double size = std::max(note_size, std::min(title_size, title_size * width / svg::text_width(title, title_size, true)));
    const std::string attrs = "class=\"title\" font-size=\"" + number(size, 1) + "\" font-weight=\"bold\"";
    // text_block gives back the baseline for what follows, so y runs on through the title and the
    // notes however many lines each takes.
    double y = doc.text_block(margin, 32, width, title, size, attrs);
    for (const std::string& n : notes) y = doc.text_block(margin, y + 2, width, n, note_size, note_attrs);
    return y;
}

// A legend: rows of a marker and its text, in a box sized to its widest text.
struct LegendRow {
    // Drawn about the origin, so one marker string serves any row of any legend.
    std::string marker;  // element markup drawn at (0, 0), moved into place
    std::string text;
};
// The caller places the upper left corner; width and height follow from the rows.
void legend(svg::Doc& doc, double x, double y, const std::vector<LegendRow>& rows) {
    double w = 0;
    for (const LegendRow& r : rows) w = std::max(w, svg::text_width(r.text, note_size));
    // Text starts 32 pixels in, so the extra 44 leaves 12 free at its right. Three rows give a
    // height of 3 * 20 + 10 = 70.
    doc.rect(x, y, w + 44, 20.0 * static_cast<double>(rows.size()) + 10,
             "class=\"legend-box\" fill=\"white\" fill-opacity=\"0.9\" stroke=\"#bbb\"");
    double ly = y + 16;
    for (const LegendRow& r : rows) {
        // The marker's centre sits on the row's middle; the text baseline goes 4 pixels lower so
        // that the letters look centred beside it.
        doc.add(doc.pen().moved(x + 16, ly, r.marker));
        doc.text(x + 32, ly + 4, r.text, legend_attrs);
        ly += 20;
    }
}

const char* const plot1_style = "fill=\"#1f5fa8\" fill-opacity=\"0.7\" stroke=\"#12406f\" stroke-width=\"0.6\"";
const char* const plot2_style = "fill=\"none\" stroke=\"#c0392b\" stroke-width=\"1.3\"";
// The plot-2 legend marker repeats this size as text ("-3.5" and "7"), so the two must change
// together.
constexpr double half = 3.5;  // half the side of a plot-2 square
// The radius of 4 is the one the comparison and residual pictures give their plot-1 circles.
const std::string plot1_marker = marker_pen.circle("0", "0", "4", plot1_style);
const std::string plot2_marker = marker_pen.rect("-3.5", "-3.5", "7", "7", plot2_style);

// Consecutive runs of defined points, for curves with gaps.
std::vector<std::vector<std::pair<double, double>>> segments(
    const std::vector<std::optional<std::pair<double, double>>>& pts) {
    // The result starts with one open, empty run. A gap opens a new run only when the current one
    // has points, so gaps at the start or in a row leave no empty runs: point, point, gap, gap,
    // point gives runs of two and one.
    std::vector<std::vector<std::pair<double, double>>> out(1);
    for (const auto& p : pts) {
        if (p) out.back().push_back(*p);
        else if (!out.back().empty()) out.emplace_back();
    }
    // A gap at the end, or input without a defined point, leaves an open run that is empty and
    // must not reach the drawing.
    if (out.back().empty()) out.pop_back();
    return out;
}

// A rectangle of the picture, in pixels.
struct Box {
    // Needs x0 <= x1 and y0 <= y1, with y0 the upper edge because pixel rows grow downwards.
    double x0, y0, x1, y1;
    bool inside(double x, double y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
    bool within(const Box& o) const { return x0 >= o.x0 && x1 <= o.x1 && y0 >= o.y0 && y1 <= o.y1; }
};

// Whether a polyline passes through the box (tested every pixel along each segment).
bool crosses(const Box& b, const std::vector<std::pair<double, double>>& line) {
    // The last point is paired with itself, which makes a line of a single point count as well.
    for (std::size_t i = 0; i < line.size(); ++i) {
        const auto [xa, ya] = line[i];
        const auto [xb, yb] = i + 1 < line.size() ? line[i + 1] : line[i];
        const double len = std::hypot(xb - xa, yb - ya);
        // At least one step keeps the division below from being 0 / 0 for a segment of no length.
        // A length of 2.5 gives 3 steps, so samples are never more than a pixel apart.
        const int steps = std::max(1, static_cast<int>(std::ceil(len)));
        for (int k = 0; k <= steps; ++k) {
            const double t = static_cast<double>(k) / steps;
            if (b.inside(xa + t * (xb - xa), ya + t * (yb - ya))) return true;
        }
    }
    return false;
}

// A place for a one-line label near (x, y) that stays inside the area and off every line: the first
// candidate that does, or the last candidate. Returns the baseline and whether it is anchored at its end.
struct Placed {
    // x is the left end of the text, or its right end when end is set; y is the baseline.
    double x, y;
    bool end;
};
Placed place_label(double x, double y, double width, double size, const Box& area,
                   const std::vector<std::vector<std::pair<double, double>>>& lines, const std::vector<Box>& taken) {
    // The order is the preference: twelve places near the point, the closest heights first and the
    // right side before the left, then the four corners of the area.
    std::vector<Placed> tries;
    for (double dy : {-10.0, 22.0, -28.0, 40.0, -50.0, 60.0}) {
        tries.push_back({x + 8, y + dy, false});
        tries.push_back({x - 8, y + dy, true});
    }
    for (double fy : {area.y0 + size + 4, area.y1 - 6}) {
        tries.push_back({area.x1 - 6, fy, true});
        tries.push_back({area.x0 + 6, fy, false});
    }
    for (const Placed& p : tries) {
        // The box needs the text's left edge, which for a label anchored at its end lies a full
        // width before p.x.
        const double left = p.end ? p.x - width : p.x;
        // A few pixels of clearance around the glyphs, so that a label never touches a line.
        const Box b{left - 3, p.y - size - 3, left + width + 3, p.y + 6};
        // A point at the right border shows the effect: a label starting to its right would leave
        // the area, so the one ending to its left is tried next.
        if (!b.within(area)) continue;
        bool clear = true;
        for (const auto& l : lines) clear = clear && !crosses(b, l);
        // The comparisons are strict, so boxes that merely share an edge do not count as
        // overlapping.
        for (const Box& t : taken) clear = clear && !(b.x0 < t.x1 && t.x0 < b.x1 && b.y0 < t.y1 && t.y0 < b.y1);
        if (clear) return p;
    }
    // With every place blocked the label goes to the lower left corner, where it may cross a line;
    // the white halo keeps it readable. The list is never empty, so back() is valid.
    return tries.back();
}

}  // namespace

// Looks at positive finite values alone, predictions and observations together, and asks whether
// they spread over more than a factor of 100. For one plot the first observation is looked at
// twice, which changes neither end of the range.
bool wants_log_axes(const std::vector<ScatterPoint>& pts, bool twoplots) {
    double lo = std::numeric_limits<double>::infinity(), hi = 0.0;
    for (const ScatterPoint& p : pts) {
        for (float v : {p.predicted, p.observed1, twoplots ? p.observed2 : p.observed1}) {
            if (!std::isfinite(v) || v <= 0.0f) continue;
            lo = std::min(lo, static_cast<double>(v));
            hi = std::max(hi, static_cast<double>(v));
        }
    }
    // Values from 0.02 to 3 give 150 and log axes; from 0.05 to 3 they give 60 and linear ones.
    // Without a positive value hi is still 0 and the answer is no.
    return hi > 0.0 && hi / lo > 100.0;
}

std::vector<std::string> comparison_picture(std::string_view runname, const Stat& nse, std::size_t plots,
                                            std::optional<float> ks, const std::vector<ScatterPoint>& pts,
                                            bool twoplots, bool log_axes) {
    // The height of 700 is provisional; the real one is set at the end.
    svg::Doc doc = picture(640, 700);
    std::string title = run_title(runname) + ": NSE = ";
    title += nse.defined() ? number(nse.value, ratio_decimals) : "undefined (" + nse.undefined + ")";
    std::string sub = "Predicted against observed storm runoff, " + count_of(plots, "event-plot");
    if (ks) sub += ", Ks = " + ks_text(*ks) + " cm per day";
    if (log_axes) sub += "; log axes";
    const double top = heading(doc, title, {sub}) + 20;
    const double side = 520, left = 90;

    // On log axes every value sits at or above the floor.
    const double floor = log_offset_cm;
    // Moves a value onto the axis floor for log axes, as zero has no logarithm, and leaves it
    // alone otherwise. Within this function the name hides rpt::shown. Ranges and marks both use
    // it, so a mark cannot fall outside the range it was counted in.
    auto shown = [&](float v) { return log_axes ? std::max(static_cast<double>(v), floor) : static_cast<double>(v); };
    // Linear axes take in zero. Log axes start at the floor and span at least a factor of ten,
    // even when every value is small or there are no events.
    double lo = log_axes ? floor : 0.0, hi = log_axes ? floor * 10 : 0.0;
    std::size_t on_floor = 0;
    for (const ScatterPoint& p : pts) {
        for (float v : {p.predicted, p.observed1, twoplots ? p.observed2 : p.observed1}) {
            if (!std::isfinite(v)) continue;
            lo = std::min(lo, shown(v));
            hi = std::max(hi, shown(v));
        }
        if (log_axes) {
            // Counted per event-plot, not per event: with two plots, a prediction at or below the
            // floor counts twice, once for each mark drawn there.
            const bool low1 = p.observed1 <= floor || p.predicted <= floor;
            const bool low2 = twoplots && (p.observed2 <= floor || p.predicted <= floor);
            on_floor += (low1 ? 1 : 0) + (low2 ? 1 : 0);
        }
    }
    // One scale serves both directions, which makes the 1:1 line the exact diagonal of the square.
    // The y axis is a copy with new pixel ends, its low end at the bottom.
    const svg::Axis x = log_axes ? svg::log_axis(lo, hi, left, left + side) : svg::nice_axis(lo, hi, left, left + side);
    svg::Axis y = x;
    y.p0 = top + side;
    y.p1 = top;
    doc.axes(x, y, "observed runoff, cm", "predicted runoff, cm");
    doc.line(x.at(x.lo), y.at(x.lo), x.at(x.hi), y.at(x.hi),
             "class=\"one-to-one\" stroke=\"#888\" stroke-width=\"1.2\" stroke-dasharray=\"6 4\"");

    // Plot 2 is drawn first, so that the circles of plot 1 lie on top. A point with a non-finite
    // value is skipped, as it has no place on the axes.
    if (twoplots) {
        for (const ScatterPoint& p : pts) {
            if (!std::isfinite(p.predicted) || !std::isfinite(p.observed2)) continue;
            // A rectangle is given by its corner, so half a side is taken off to centre it on the
            // value.
            doc.rect(x.at(shown(p.observed2)) - half, y.at(shown(p.predicted)) - half, 2 * half, 2 * half,
                     std::string("class=\"plot2\" ") + plot2_style);
        }
    }
    for (const ScatterPoint& p : pts) {
        if (!std::isfinite(p.predicted) || !std::isfinite(p.observed1)) continue;
        doc.circle(x.at(shown(p.observed1)), y.at(shown(p.predicted)), 4, std::string("class=\"plot1\" ") + plot1_style);
    }
    if (pts.empty()) {
        doc.text(left + side / 2, top + side / 2, "no events", "class=\"note\" text-anchor=\"middle\" fill=\"#555\"");
    }

    std::vector<LegendRow> rows = {{plot1_marker, "plot 1"}};
    if (twoplots) rows.push_back({plot2_marker, "plot 2"});
    rows.push_back({marker_pen.line("-8", "0", "8", "0", "stroke=\"#888\" stroke-width=\"1.2\" stroke-dasharray=\"6 4\""),
                    "1:1 (above: over-predicted)"});
    legend(doc, left + 10, top + 10, rows);

    // The 48 pixels hold the tick labels and the title of the x axis.
    double bottom = top + side + 48;
    if (log_axes) {
        bottom = doc.text_block(margin, bottom + 14, doc.width() - 2 * margin,
                                count_of(on_floor, "event-plot") + " with runoff (observed or predicted) at or below " +
                                    number(floor, 2) + " cm, zero included, sit on the axis floor at " +
                                    number(floor, 2) + " cm.",
                                note_size, note_attrs);
    }
    // Set last, since the note about the floor may wrap to more than one line.
    doc.set_height(static_cast<int>(std::ceil(bottom + 10)));
    return std::move(doc).lines();
}

std::vector<std::string> residual_picture(std::string_view runname, const std::vector<ScatterPoint>& pts,
                                          bool twoplots) {
    svg::Doc doc = picture(960, 520);
    const double top = heading(doc, run_title(runname) + ": residuals",
                               {"Residual = predicted - observed runoff, cm (above zero: over-predicted), against "
                                "observed runoff and against rain."}) + 20;
    const double h = 360, w = 390;
    // Starting both ends at zero keeps the zero line inside the panels. The range is found once
    // for both, so residuals compare by height across them.
    double ylo = 0.0, yhi = 0.0;
    for (const ScatterPoint& p : pts) {
        for (float o : {p.observed1, twoplots ? p.observed2 : p.observed1}) {
            // A non-finite prediction or observation makes the difference non-finite too, so one
            // test covers both.
            const double r = static_cast<double>(p.predicted) - o;
            if (!std::isfinite(r)) continue;
            ylo = std::min(ylo, r);
            yhi = std::max(yhi, r);
        }
    }
    struct Panel {
        const char* id;
        const char* xtitle;
        bool rain;
    };
    const Panel panels[] = {{"residual-observed", "observed runoff, cm", false}, {"residual-rain", "rain, cm", true}};
    double x0 = 90;
    for (const Panel& pn : panels) {
        double xlo = 0.0, xhi = 0.0;
        for (const ScatterPoint& p : pts) {
            // Rain belongs to the event and not to a plot, so the rain panel simply looks at the
            // same value twice.
            for (float v : {pn.rain ? p.rain : p.observed1, pn.rain ? p.rain : (twoplots ? p.observed2 : p.observed1)}) {
                // The comma joins both updates into one statement, so the finite test governs the
                // two of them.
                if (std::isfinite(v)) xhi = std::max(xhi, static_cast<double>(v)), xlo = std::min(xlo, static_cast<double>(v));
            }
        }
        doc.open_group(svg::attr("id", pn.id));
        const svg::Axis x = svg::nice_axis(xlo, xhi, x0, x0 + w);
        const svg::Axis y = svg::nice_axis(ylo, yhi, top + h, top);
        doc.axes(x, y, pn.xtitle, pn.rain ? "" : "residual, cm");
        doc.line(x0, y.at(0.0), x0 + w, y.at(0.0), "class=\"zero\" stroke=\"#888\" stroke-width=\"1.2\"");
        for (const ScatterPoint& p : pts) {
            const float o[2] = {p.observed1, p.observed2};
            // Index 0 is plot 1 and index 1 plot 2. In the rain panel the two marks of an event
            // share their x and differ in height alone.
            for (int k = 0; k < (twoplots ? 2 : 1); ++k) {
                const double r = static_cast<double>(p.predicted) - o[k];
                const double xv = pn.rain ? p.rain : o[k];
                if (!std::isfinite(r) || !std::isfinite(xv)) continue;
                if (k == 0) doc.circle(x.at(xv), y.at(r), 4, std::string("class=\"residual1\" ") + plot1_style);
                else doc.rect(x.at(xv) - half, y.at(r) - half, 2 * half, 2 * half, std::string("class=\"residual2\" ") + plot2_style);
            }
        }
        doc.close_group();
        // The second panel starts at 90 + 390 + 80 = 560 and ends at 950, just inside the width of
        // 960.
        x0 += w + 80;
    }
    std::vector<LegendRow> rows = {{plot1_marker, "plot 1"}};
    if (twoplots) rows.push_back({plot2_marker, "plot 2"});
    legend(doc, 100, top + 10, rows);
    doc.set_height(static_cast<int>(top + h + 60));
    return std::move(doc).lines();
}

// Works in two passes over the months: the first finds each month's fitted line and the common
// y-range, the second draws. Drawing cannot start earlier, because the first panel already needs
// the range of the last.
std::vector<std::string> slope_picture(std::string_view runname, const SlopeTable& lnslope, const Coefficients& a) {
    svg::Doc doc = picture(960, 760);
    const double top = heading(doc, run_title(runname) + ": ln runoff slope against Ks, by month",
                               {"Points: ln of the runoff slope of each calibration pass (passes without a slope left "
                                "out). Red line: slope a through the passes a is fitted on. Dashed line: the curve the "
                                "predictions use, -0.3 + a Ks. All twelve panels share one y-scale."}) + 6;

    // One y-scale for all twelve panels: every point and both lines of every month.
    struct Month {
        // nfit counts the leading passes the coefficient is fitted on. The line runs from (kmin,
        // fy0) to (kmax, fy1) and has meaning only when nfit is above 0; any tells whether there
        // is a pass to draw at all.
        int nfit = 0;
        double kmin = 0, kmax = 0, fy0 = 0, fy1 = 0;
        bool any = false;
    };
    std::array<Month, n_months> months{};
    // The infinities start reversed, so hi < lo still marks that nothing was found.
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (std::size_t m = 0; m < n_months; ++m) {
        const auto& ln = lnslope[m];
        Month& mo = months[m];
        mo.nfit = rnf::model::passes_in_fit(ln);
        double kmin = std::numeric_limits<double>::infinity(), kmax = -kmin, sx = 0.0, sy = 0.0;
        for (int i = 0; i < n_passes; ++i) {
            const float v = ln[static_cast<std::size_t>(i)];
            // no_slope is a marker, not a measurement, and is compared exactly; let through, it
            // would stretch the scale of all twelve panels.
            if (v == rnf::model::no_slope) continue;
            const double k = rnf::folder::ks_of_passes[static_cast<std::size_t>(i)];
            lo = std::min(lo, static_cast<double>(v));
            hi = std::max(hi, static_cast<double>(v));
            kmin = std::min(kmin, k);
            kmax = std::max(kmax, k);
            mo.any = true;
            // The means take the fitted passes alone, while kmin and kmax take every pass with a
            // slope, so the red line also reaches over the passes that were not used.
            if (i < mo.nfit) {
                sx += k;
                sy += v;
            }
        }
        const double am = a[m];
        if (mo.nfit > 0) {
            // A straight line with slope a is laid through the mean point of the fitted passes,
            // where a least-squares line passes. With means of 10 and -1, a = -0.05 and passes
            // from 5 to 15, the ends are -0.75 and -1.25.
            const double cx = sx / mo.nfit, cy = sy / mo.nfit;
            mo.kmin = kmin;
            mo.kmax = kmax;
            mo.fy0 = cy + am * (kmin - cx);
            mo.fy1 = cy + am * (kmax - cx);
            if (std::isfinite(mo.fy0) && std::isfinite(mo.fy1)) {
                lo = std::min({lo, mo.fy0, mo.fy1});
                hi = std::max({hi, mo.fy0, mo.fy1});
            }
        }
        // The predicting line is straight, so its two ends are enough for the range: with a =
        // -0.05 it falls from -0.3 at Ks 0 to -2.8 at Ks 50.
        const double p50 = curve_intercept + am * scan_steps * scan_step;
        if (std::isfinite(p50)) {
            lo = std::min({lo, curve_intercept, p50});
            hi = std::max({hi, curve_intercept, p50});
        }
    }
    // Reached when no month has a slope or a finite coefficient; any range then serves to draw the
    // empty axes.
    if (!(hi >= lo)) {
        lo = -1.0;
        hi = 0.0;
    }

    // Four columns of 232 pixels and a left edge of 16 end at 944, within the width of 960.
    constexpr double pw = 232, ph = 200;
    for (int m = 0; m < n_months; ++m) {
        // Months fill the rows from the left: m = 5 is column 1 of row 1, at x0 = 16 + 232 = 248
        // and y0 = top + 200.
        const double x0 = 16 + (m % 4) * pw;
        const double y0 = top + (m / 4) * ph;
        const std::size_t mi = static_cast<std::size_t>(m);
        const auto& ln = lnslope[mi];
        const Month& mo = months[mi];
        const double am = a[mi];

        doc.open_group("class=\"panel\" id=\"month-" + std::to_string(m + 1) + "\"");
        const svg::Axis x = svg::nice_axis(0, 50, x0 + 58, x0 + pw - 12);
        // The same lo and hi go to each panel, which is what makes the slopes comparable by eye.
        const svg::Axis y = svg::nice_axis(lo, hi, y0 + ph - 48, y0 + 26, 4);
        doc.text(x0 + 58, y0 + 16, std::string(month_names[m]) + "   a = " + number(am, 4),
                 "class=\"panel-title\" font-size=\"13\" font-weight=\"bold\"");
        // Axis titles appear in the bottom row and the left column alone, as all panels share
        // them.
        doc.axes(x, y, m / 4 == 2 ? "Ks, cm per day" : "", m % 4 == 0 ? "ln runoff slope" : "");
        const double k50 = scan_steps * scan_step;
        // A line left out of the range for a non-finite end is left out here by the same test.
        if (std::isfinite(curve_intercept + am * k50)) {
            doc.line(x.at(0), y.at(curve_intercept), x.at(k50), y.at(curve_intercept + am * k50),
                     "class=\"predicting\" stroke=\"#333\" stroke-width=\"1.2\" stroke-dasharray=\"5 3\"");
        }
        if (mo.nfit > 0 && std::isfinite(mo.fy0) && std::isfinite(mo.fy1)) {
            doc.line(x.at(mo.kmin), y.at(mo.fy0), x.at(mo.kmax), y.at(mo.fy1),
                     "class=\"fit\" stroke=\"#c0392b\" stroke-width=\"1.5\"");
        }
        for (int i = 0; i < n_passes; ++i) {
            const float v = ln[static_cast<std::size_t>(i)];
            if (v == rnf::model::no_slope) continue;
            const double k = rnf::folder::ks_of_passes[static_cast<std::size_t>(i)];
            // Passes from nfit on come after the first one without a slope; they are drawn hollow
            // to show that they had no part in a.
            if (i < mo.nfit) {
                doc.circle(x.at(k), y.at(v), 3.5, "class=\"pass\" fill=\"#1f5fa8\" stroke=\"#12406f\" stroke-width=\"0.6\"");
            } else {
                doc.circle(x.at(k), y.at(v), 3.5, "class=\"pass-unused\" fill=\"white\" stroke=\"#1f5fa8\" stroke-width=\"1.2\"");
            }
        }
        if (!mo.any) {
            doc.text((x.p0 + x.p1) / 2, (y.p0 + y.p1) / 2 - 14, "no pass has a slope",
                     "class=\"note\" text-anchor=\"middle\" font-size=\"12\" fill=\"#555\" " + halo);
        }
        doc.close_group();
    }

    // Legend, one row per entry.
    const double ly = top + 3 * ph + 10;
    legend(doc, 16, ly,
           {{marker_pen.circle("0", "0", "3.5", "fill=\"#1f5fa8\" stroke=\"#12406f\" stroke-width=\"0.6\""),
             "pass used in the fit of a"},
            {marker_pen.circle("0", "0", "3.5", "fill=\"white\" stroke=\"#1f5fa8\" stroke-width=\"1.2\""),
             "pass after the first pass without a slope (not used)"},
            {marker_pen.line("-8", "0", "8", "0", "stroke=\"#c0392b\" stroke-width=\"1.5\""),
             "slope a through the fitted passes"},
            {marker_pen.line("-8", "0", "8", "0", "stroke=\"#333\" stroke-width=\"1.2\" stroke-dasharray=\"5 3\""),
             "the line that predicts: intercept -0.3, slope a"}});
    // The box of four rows is 90 pixels high, which leaves 10 below it.
    doc.set_height(static_cast<int>(ly + 4 * 20 + 20));
    return std::move(doc).lines();
}

std::vector<std::string> scan_picture(std::string_view runname, const Scan& s) {
    svg::Doc doc = picture(720, 720);
    const double top = heading(doc, run_title(runname) + ": fit against Ks",
                               {"RMSE and NSE of the runoff curve exp(a Ks - 0.3) (rain - ia) over the observed events, "
                                "Ks = 0 to 50 cm per day in steps of 0.5"}) + 20;

    const double left = 90, right = 690;
    // What differs between the two panels. get picks the figure out of a fit, and best is an index
    // into the scan's grid, unset when there is no best point.
    struct Panel {
        const char* id;
        const char* name;
        const char* ytitle;
        double top, bottom;
        const Stat& (*get)(const Fit&);
        std::optional<std::size_t> best;
        const char* colour;
    };
    // The lambdas capture nothing, so they convert to the function pointer. The written return
    // type is needed: without it they would return a copy and no longer match.
    const Panel panels[] = {
        {"rmse-panel", "RMSE", "RMSE, cm", top, top + 250, [](const Fit& f) -> const Stat& { return f.rmse; }, s.best_rmse, "#1f5fa8"},
        {"nse-panel", "NSE", "NSE", top + 320, top + 560, [](const Fit& f) -> const Stat& { return f.nse; }, s.best_nse, "#1e8449"},
    };
    // A run's Ks beyond the scan would fall off the x axis, so it gets no mark in the panels and a
    // note under the picture.
    const bool run_in_range = s.run && s.run->ks >= 0.0f && s.run->ks <= scan_steps * scan_step;
    for (const Panel& p : panels) {
        double lo = std::numeric_limits<double>::infinity(), hi = -lo;
        auto take = [&](const Fit& f) {
            const Stat& st = p.get(f);
            if (!st.defined()) return;
            lo = std::min(lo, st.value);
            hi = std::max(hi, st.value);
        };
        // The run's own point joins the range, as its Ks may lie between two grid points and its
        // figure outside theirs.
        for (const ScanPoint& g : s.grid) take(g.fit);
        if (run_in_range) take(s.run->fit);
        const bool any = hi >= lo;
        if (!any) {
            lo = 0.0;
            hi = 1.0;
        }
        doc.open_group(svg::attr("id", p.id));
        const svg::Axis x = svg::nice_axis(0, scan_steps * scan_step, left, right);
        const svg::Axis y = svg::nice_axis(lo, hi, p.bottom, p.top, 5);
        doc.axes(x, y, "Ks, cm per day", p.ytitle);
        if (!any) {
            // The reason is taken from the first grid point and stands for the whole curve; an
            // empty grid has none to give.
            const std::string why = s.grid.empty() ? std::string() : p.get(s.grid.front().fit).undefined;
            doc.text_block(left + 10, (p.top + p.bottom) / 2, right - left - 20, std::string(p.name) + " undefined: " + why,
                           note_size, note_attrs);
            // The group has to be closed here too, because continue skips the close at the end of
            // the loop.
            doc.close_group();
            continue;
        }
        std::vector<std::optional<std::pair<double, double>>> pts;
        for (const ScanPoint& g : s.grid) {
            const Stat& st = p.get(g.fit);
            // An undefined figure is kept as a gap, so the curve breaks there and does not join
            // its neighbours with a straight line.
            if (st.defined()) pts.emplace_back(std::make_pair(x.at(g.ks), y.at(st.value)));
            else pts.emplace_back(std::nullopt);
        }
        // The class follows from the first letter of the panel's id, so a third panel would need
        // its own case here.
        const std::string style = std::string("class=\"") + (p.id[0] == 'r' ? "rmse" : "nse") +
                                  "\" stroke=\"" + p.colour + "\" stroke-width=\"2\"";
        // Kept after drawing as the obstacles that labels must avoid.
        std::vector<std::vector<std::pair<double, double>>> lines = segments(pts);
        for (const auto& seg : lines) doc.polyline(seg, style);
        const Box area{left, p.top, right, p.bottom};
        std::vector<Box> taken;
        if (run_in_range) {
            const double rx = x.at(s.run->ks);
            doc.line(rx, p.top, rx, p.bottom,
                     "class=\"run-ks\" stroke=\"#555\" stroke-width=\"1.2\" stroke-dasharray=\"5 4\"");
            // Added after the curves are drawn, so it acts as an obstacle without being drawn a
            // second time.
            lines.push_back({{rx, p.top}, {rx, p.bottom}});
            const Stat& st = p.get(s.run->fit);
            if (st.defined()) doc.circle(rx, y.at(st.value), 4, "class=\"run\" fill=\"#555\"");
            const std::string label = "run: Ks = " + ks_text(s.run->ks);
            const double w = svg::text_width(label, note_size);
            // Placed before the best label and with no other label to avoid, so the run's label
            // has first choice.
            const Placed at = place_label(rx, p.top + 24, w, note_size, area, lines, {});
            doc.text(at.x, at.y, label,
                     std::string("class=\"run-label\" font-size=\"12\" fill=\"#555\" ") + halo +
                         (at.end ? " text-anchor=\"end\"" : ""));
            // The box is rebuilt from the anchor, so that the best label keeps clear of this one.
            const double l0 = at.end ? at.x - w : at.x;
            taken.push_back({l0, at.y - note_size, l0 + w, at.y + 4});
        }
        // The figure at the best index is read without a test, so the index must point to a grid
        // point where it is defined.
        if (p.best) {
            const ScanPoint& b = s.grid[*p.best];
            const double bx = x.at(b.ks), by = y.at(p.get(b.fit).value);
            doc.circle(bx, by, 6, "class=\"best\" fill=\"none\" stroke=\"#c0392b\" stroke-width=\"2\"");
            // The first or last grid point means the curve may still improve outside the scan,
            // which the label then says.
            const bool edge = *p.best == 0 || *p.best + 1 == s.grid.size();
            const std::string label = "best: Ks = " + ks_text(b.ks) + ", " + p.name + " = " +
                                      number(p.get(b.fit).value, 3) + (edge ? " (at the edge of the scan)" : "");
            const Placed at = place_label(bx, by, svg::text_width(label, note_size), note_size, area, lines, taken);
            doc.text(at.x, at.y, label,
                     std::string("class=\"best-label\" font-size=\"12\" fill=\"#c0392b\" ") + halo +
                         (at.end ? " text-anchor=\"end\"" : ""));
        }
        doc.close_group();
    }
    // The lower panel ends 560 pixels below top; 50 more hold its tick labels and axis title.
    double bottom = top + 560 + 50;
    if (s.run && !run_in_range) {
        bottom = doc.text_block(margin, bottom + 10, doc.width() - 2 * margin,
                                "The run's Ks of " + ks_text(s.run->ks) + " cm per day lies outside the scan.",
                                note_size, note_attrs);
    }
    doc.set_height(static_cast<int>(bottom + 10));
    return std::move(doc).lines();
}

// Turns the events into scatter points once for both pictures that use them. A choice of axes on
// the command line wins over the one made from the data.
Pictures pictures(const RunData& run, const Curve& c, const Figures& f, std::optional<bool> log_axes) {
    std::vector<ScatterPoint> pts;
    for (const EventRow& e : f.events) pts.push_back({e.predicted, e.observed1, e.observed2, e.rain});
    const bool log = log_axes.value_or(wants_log_axes(pts, run.twoplots));
    Pictures p;
    // The Ks goes into the subtitle only when the curve is marked as reproduced; otherwise the
    // picture names none.
    p.compare = comparison_picture(run.runname, f.all.nse, f.all.plots, c.reproduced ? c.ks : std::nullopt, pts,
                                   run.twoplots, log);
    p.residuals = residual_picture(run.runname, pts, run.twoplots);
    p.slopes = slope_picture(run.runname, run.lnslope, c.a);
    p.ks_scan = scan_picture(run.runname, f.scan);
    return p;
}

}  // namespace rpt

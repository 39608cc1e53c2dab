#include "rnfreport/plots.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "rnfreport/numbers.h"
#include "rnfreport/svg.h"
#include "rnftest/calibration.h"
#include "rnftest/run.h"

namespace rpt {

namespace {

constexpr float no_slope = -99.0f;
constexpr const char* month_names[n_months] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string run_title(std::string_view runname) {
    return runname.empty() ? std::string("(run without a name)") : std::string(runname);
}

const char* const title_attrs = "class=\"title\" font-size=\"16\" font-weight=\"bold\"";
// A white edge under a label, so that it reads where it crosses a curve.
const std::string halo = "stroke=\"white\" stroke-width=\"3\" paint-order=\"stroke\"";
const char* const note_attrs = "class=\"note\" font-size=\"12\" fill=\"#555\"";

// Consecutive runs of defined points, for curves with gaps.
std::vector<std::vector<std::pair<double, double>>> segments(
    const std::vector<std::optional<std::pair<double, double>>>& pts) {
    std::vector<std::vector<std::pair<double, double>>> out(1);
    for (const auto& p : pts) {
        if (p) out.back().push_back(*p);
        else if (!out.back().empty()) out.emplace_back();
    }
    if (out.back().empty()) out.pop_back();
    return out;
}

}  // namespace

std::vector<std::string> comparison_picture(std::string_view runname, const Stat& nse, std::size_t plots,
                                            std::optional<float> ks, const std::vector<ScatterPoint>& pts,
                                            bool twoplots) {
    svg::Doc doc(640, 680);
    std::string title = run_title(runname) + ": NSE = ";
    title += nse.defined() ? fixed(nse.value, ratio_decimals) : "undefined (" + nse.undefined + ")";
    doc.text(24, 32, title, title_attrs);
    std::string sub = "Predicted against observed storm runoff, " + std::to_string(plots) + " event-plots";
    if (ks) sub += ", Ks = " + ks_text(*ks) + " cm per day";
    doc.text(24, 54, sub, note_attrs);

    double lo = 0.0, hi = 0.0;
    for (const ScatterPoint& p : pts) {
        for (float v : {p.predicted, p.observed1, twoplots ? p.observed2 : p.observed1}) {
            if (!std::isfinite(v)) continue;
            lo = std::min(lo, static_cast<double>(v));
            hi = std::max(hi, static_cast<double>(v));
        }
    }
    const svg::Axis x = svg::nice_axis(lo, hi, 90, 610);
    svg::Axis y = svg::nice_axis(lo, hi, 620, 100);
    doc.axes(x, y, "observed runoff, cm", "predicted runoff, cm");
    doc.line(x.at(x.lo), y.at(x.lo), x.at(x.hi), y.at(x.hi),
             "class=\"one-to-one\" stroke=\"#888\" stroke-width=\"1.2\" stroke-dasharray=\"6 4\"");

    constexpr double half = 3.5;
    const char* const plot2_style = "class=\"plot2\" fill=\"none\" stroke=\"#c0392b\" stroke-width=\"1.3\"";
    const char* const plot1_style = "class=\"plot1\" fill=\"#1f5fa8\" fill-opacity=\"0.7\" stroke=\"#12406f\" stroke-width=\"0.6\"";
    if (twoplots) {
        for (const ScatterPoint& p : pts) {
            if (!std::isfinite(p.predicted) || !std::isfinite(p.observed2)) continue;
            doc.rect(x.at(p.observed2) - half, y.at(p.predicted) - half, 2 * half, 2 * half, plot2_style);
        }
    }
    for (const ScatterPoint& p : pts) {
        if (!std::isfinite(p.predicted) || !std::isfinite(p.observed1)) continue;
        doc.circle(x.at(p.observed1), y.at(p.predicted), 4, plot1_style);
    }
    if (pts.empty()) doc.text(350, 360, "no events", "class=\"note\" text-anchor=\"middle\" fill=\"#555\"");

    // Legend, in the upper left corner of the plot area.
    doc.rect(100, 110, 150, twoplots ? 70 : 50, "fill=\"white\" fill-opacity=\"0.9\" stroke=\"#bbb\"");
    doc.circle(116, 126, 4, "fill=\"#1f5fa8\" fill-opacity=\"0.7\" stroke=\"#12406f\" stroke-width=\"0.6\"");
    doc.text(130, 130, "plot 1", "font-size=\"12\"");
    double ly = 146;
    if (twoplots) {
        doc.rect(116 - half, ly - half, 2 * half, 2 * half, "fill=\"none\" stroke=\"#c0392b\" stroke-width=\"1.3\"");
        doc.text(130, ly + 4, "plot 2", "font-size=\"12\"");
        ly += 20;
    }
    doc.line(108, ly, 124, ly, "stroke=\"#888\" stroke-width=\"1.2\" stroke-dasharray=\"6 4\"");
    doc.text(130, ly + 4, "1:1 (above: over-predicted)", "font-size=\"12\"");
    return doc.lines();
}

std::vector<std::string> slope_picture(std::string_view runname, const SlopeTable& lnslope, const Coefficients& a) {
    svg::Doc doc(960, 730);
    doc.text(24, 32, run_title(runname) + ": ln runoff slope against Ks, by month", title_attrs);
    doc.text(24, 52,
             "Points: ln of the runoff slope of each calibration pass (passes without a slope left out). "
             "Line: slope a through the passes a is fitted on.",
             note_attrs);

    constexpr double pw = 232, ph = 200;
    for (int m = 0; m < n_months; ++m) {
        const double x0 = 16 + (m % 4) * pw;
        const double y0 = 66 + (m / 4) * ph;
        const auto& ln = lnslope[static_cast<std::size_t>(m)];
        const int nfit = rnf::passes_in_fit(ln);

        // The points, the fitted centroid and the value range.
        double lo = std::numeric_limits<double>::infinity(), hi = -lo;
        double kmin = lo, kmax = -lo;
        double sx = 0.0, sy = 0.0;
        for (int i = 0; i < n_passes; ++i) {
            const float v = ln[static_cast<std::size_t>(i)];
            if (v == no_slope) continue;
            const double k = rnf::pass_ks(i + 1);
            lo = std::min(lo, static_cast<double>(v));
            hi = std::max(hi, static_cast<double>(v));
            kmin = std::min(kmin, k);
            kmax = std::max(kmax, k);
            if (i < nfit) {
                sx += k;
                sy += v;
            }
        }
        const bool any = hi >= lo;
        const double am = a[static_cast<std::size_t>(m)];
        double fy0 = 0.0, fy1 = 0.0;
        if (nfit > 0) {
            const double cx = sx / nfit, cy = sy / nfit;
            fy0 = cy + am * (kmin - cx);
            fy1 = cy + am * (kmax - cx);
            lo = std::min({lo, fy0, fy1});
            hi = std::max({hi, fy0, fy1});
        }
        if (!any) {
            lo = -1.0;
            hi = 0.0;
        }

        doc.open_group("class=\"panel\" id=\"month-" + std::to_string(m + 1) + "\"");
        const svg::Axis x = svg::nice_axis(0, 50, x0 + 58, x0 + pw - 12);
        const svg::Axis y = svg::nice_axis(lo, hi, y0 + ph - 48, y0 + 26, 4);
        doc.text(x0 + 58, y0 + 16, std::string(month_names[m]) + "   a = " + fixed(am, 4),
                 "class=\"panel-title\" font-size=\"13\" font-weight=\"bold\"");
        doc.axes(x, y, m / 4 == 2 ? "Ks, cm per day" : "", m % 4 == 0 ? "ln runoff slope" : "");
        if (nfit > 0) {
            doc.line(x.at(kmin), y.at(fy0), x.at(kmax), y.at(fy1),
                     "class=\"fit\" stroke=\"#c0392b\" stroke-width=\"1.5\"");
        }
        for (int i = 0; i < n_passes; ++i) {
            const float v = ln[static_cast<std::size_t>(i)];
            if (v == no_slope) continue;
            const double k = rnf::pass_ks(i + 1);
            if (i < nfit) {
                doc.circle(x.at(k), y.at(v), 3.5, "class=\"pass\" fill=\"#1f5fa8\" stroke=\"#12406f\" stroke-width=\"0.6\"");
            } else {
                doc.circle(x.at(k), y.at(v), 3.5, "class=\"pass-unused\" fill=\"white\" stroke=\"#1f5fa8\" stroke-width=\"1.2\"");
            }
        }
        if (!any) {
            doc.text((x.p0 + x.p1) / 2, (y.p0 + y.p1) / 2, "no pass has a slope",
                     "class=\"note\" text-anchor=\"middle\" font-size=\"12\" fill=\"#555\"");
        }
        doc.close_group();
    }

    // Legend.
    const double ly = 66 + 3 * ph + 22;
    doc.circle(40, ly, 3.5, "fill=\"#1f5fa8\" stroke=\"#12406f\" stroke-width=\"0.6\"");
    doc.text(50, ly + 4, "pass used in the fit of a", "font-size=\"12\"");
    doc.circle(250, ly, 3.5, "fill=\"white\" stroke=\"#1f5fa8\" stroke-width=\"1.2\"");
    doc.text(260, ly + 4, "pass after the first pass without a slope (not used)", "font-size=\"12\"");
    doc.line(610, ly, 630, ly, "stroke=\"#c0392b\" stroke-width=\"1.5\"");
    doc.text(638, ly + 4, "slope a through the fitted passes", "font-size=\"12\"");
    return doc.lines();
}

std::vector<std::string> scan_picture(std::string_view runname, const Scan& s) {
    svg::Doc doc(720, 700);
    doc.text(24, 32, run_title(runname) + ": fit against Ks", title_attrs);
    doc.text(24, 52,
             "RMSE and NSE of the runoff curve exp(a Ks - 0.3) (rain - ia) over the observed events, "
             "Ks = 0 to 50 cm per day in steps of 0.5",
             note_attrs);

    const double left = 90, right = 690;
    struct Panel {
        const char* id;
        const char* name;
        const char* ytitle;
        double top, bottom;
        const Stat& (*get)(const Fit&);
        std::optional<std::size_t> best;
        const char* colour;
    };
    const Panel panels[] = {
        {"rmse-panel", "RMSE", "RMSE, cm", 80, 330, [](const Fit& f) -> const Stat& { return f.rmse; }, s.best_rmse, "#1f5fa8"},
        {"nse-panel", "NSE", "NSE", 400, 640, [](const Fit& f) -> const Stat& { return f.nse; }, s.best_nse, "#1e8449"},
    };
    auto low_best = [](const Panel& p) { return p.id[0] == 'r'; };
    for (const Panel& p : panels) {
        double lo = std::numeric_limits<double>::infinity(), hi = -lo;
        auto take = [&](const Fit& f) {
            const Stat& st = p.get(f);
            if (!st.defined()) return;
            lo = std::min(lo, st.value);
            hi = std::max(hi, st.value);
        };
        for (const ScanPoint& g : s.grid) take(g.fit);
        const bool run_in_range = s.run && s.run->ks >= 0.0f && s.run->ks <= scan_steps * scan_step;
        if (run_in_range) take(s.run->fit);
        const bool any = hi >= lo;
        if (!any) {
            lo = 0.0;
            hi = 1.0;
        }
        doc.open_group("id=\"" + std::string(p.id) + "\"");
        const svg::Axis x = svg::nice_axis(0, scan_steps * scan_step, left, right);
        const svg::Axis y = svg::nice_axis(lo, hi, p.bottom, p.top, 5);
        doc.axes(x, y, "Ks, cm per day", p.ytitle);
        if (!any) {
            const std::string why = s.grid.empty() ? std::string() : p.get(s.grid.front().fit).undefined;
            doc.text((left + right) / 2, (p.top + p.bottom) / 2, std::string(p.name) + " undefined: " + why,
                     "class=\"note\" text-anchor=\"middle\" fill=\"#555\"");
            doc.close_group();
            continue;
        }
        std::vector<std::optional<std::pair<double, double>>> pts;
        for (const ScanPoint& g : s.grid) {
            const Stat& st = p.get(g.fit);
            if (st.defined()) pts.emplace_back(std::make_pair(x.at(g.ks), y.at(st.value)));
            else pts.emplace_back(std::nullopt);
        }
        const std::string style = std::string("class=\"") + (p.id[0] == 'r' ? "rmse" : "nse") +
                                  "\" stroke=\"" + p.colour + "\" stroke-width=\"2\"";
        for (const auto& seg : segments(pts)) doc.polyline(seg, style);
        if (p.best) {
            const ScanPoint& b = s.grid[*p.best];
            const double bx = x.at(b.ks), by = y.at(p.get(b.fit).value);
            doc.circle(bx, by, 6, "class=\"best\" fill=\"none\" stroke=\"#c0392b\" stroke-width=\"2\"");
            const bool low = low_best(p);  // RMSE: the best is a low point, label above it
            // Near the right edge the label goes to the left of the marker, on the side of the curve
            // that is empty there (below a falling RMSE, above a rising NSE).
            const bool flip = bx > right - 220;
            const bool above = low != flip;
            doc.text(flip ? bx - 8 : bx + 8, above ? by - 10 : by + 22,
                     "best: Ks = " + ks_text(b.ks) + ", " + p.name + " = " +
                         fixed(p.get(b.fit).value, low ? 3 : ratio_decimals),
                     std::string("class=\"best-label\" font-size=\"12\" fill=\"#c0392b\" text-anchor=\"") +
                         (flip ? "end" : "start") + "\" " + halo);
        }
        if (run_in_range) {
            const double rx = x.at(s.run->ks);
            doc.line(rx, p.top, rx, p.bottom,
                     "class=\"run-ks\" stroke=\"#555\" stroke-width=\"1.2\" stroke-dasharray=\"5 4\"");
            const Stat& st = p.get(s.run->fit);
            if (st.defined()) {
                doc.circle(rx, y.at(st.value), 4, "class=\"run\" fill=\"#555\"");
            }
            // RMSE curves sag and NSE curves arch: the label goes where the curve is not.
            doc.text(rx + 4, low_best(p) ? p.top + 14 : p.bottom - 8, "run: Ks = " + ks_text(s.run->ks),
                     "class=\"run-label\" font-size=\"12\" fill=\"#555\" " + halo);
        }
        doc.close_group();
    }
    if (s.run && !(s.run->ks >= 0.0f && s.run->ks <= scan_steps * scan_step)) {
        doc.text(24, 690, "The run's Ks of " + ks_text(s.run->ks) + " cm per day lies outside the scan.", note_attrs);
    }
    return doc.lines();
}

}  // namespace rpt

/*
 * Builds the summary page as strings, piece by piece, for a caller that joins them in order.
 * page_begin leaves the body open, table_begin opens the scrolling box and the table, table_row
 * adds a line to it, and page_end closes all of these and adds the sorting script. The style
 * rules, the script and the rows depend on one another through the id "sites", the status used as
 * a row's class and the data-value attribute. Both plots share one frame and gather their state
 * first: the histogram its counts, the Ks plot the reach of its axes.
 */
#include "page.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "records/markup.h"
#include "records/svg.h"
#include "summary.h"

namespace batch {

namespace {

// Coordinates and labels with one decimal.
constexpr rec::svg::Number num = rec::svg::one_decimal;
constexpr rec::svg::Pen pen(num);

// The plot area runs from x 50 to 470 and from y 20 to 280, within a picture of 490 by 320; the
// margins hold the tick labels and the axis titles. SVG's y grows downwards, so heights are taken
// off top + plot_h.
constexpr double plot_w = 420, plot_h = 260, left = 50, top = 20, bottom = 40;

// The picture's opening tag and its two axis lines with their titles, each element on a line.
std::string picture_begin(const std::string& x_label, const std::string& y_label) {
    return pen.start(left + plot_w + 20, top + plot_h + bottom, 11) + "\n" +
           pen.line(left, top + plot_h, left + plot_w, top + plot_h, "stroke=\"black\"") + "\n" +
           pen.line(left, top, left, top + plot_h, "stroke=\"black\"") + "\n" +
           pen.text(left + plot_w / 2, top + plot_h + 34, x_label, "text-anchor=\"middle\"") + "\n" +
           pen.upright_text("12", top + plot_h / 2, y_label, "text-anchor=\"middle\"") + "\n";
}

std::string picture_end() { return pen.end() + "\n"; }

std::string tick(double x, double y, const std::string& label, bool on_x) {
    if (on_x) return pen.text(x, y + 14, label, "text-anchor=\"middle\"") + "\n";
    return pen.text(x - 4, y + 4, label, "text-anchor=\"end\"") + "\n";
}

// The decimals of the figures shown for reading; the CSV keeps them whole.
constexpr std::pair<std::string_view, int> column_decimals[] = {
    {"nse", 3},   {"nse_low", 3}, {"nse_high", 3}, {"kge", 3},     {"kge_low", 3},     {"kge_high", 3},
    {"rmse", 3},  {"rmse_low", 3}, {"rmse_high", 3}, {"pbias", 1}, {"a_min", 4},       {"a_max", 4},
    {"best_ks", 2}, {"best_ks_low", 2}, {"best_ks_high", 2},
};

}  // namespace

// The table above is the one place that decides which columns are rounded. table_row reads the -1
// as "show the text untouched and give it no data-value".
int shown_decimals(std::string_view column) {
    for (const auto& [c, d] : column_decimals)
        if (c == column) return d;
    return -1;
}

// Works on the decimal text and not on a double, so a tie is a true decimal tie: "0.0625" to 3
// decimals gives "0.063", where printf under the usual rounding mode gives 0.062. The digits are
// read, scaled by the exponent, cut with a carry, and given their point and sign again.
std::string rounded(std::string_view t, int decimals) {
    // The figure as digits m and an exponent e: its value is m times 10 to the e.
    std::size_t i = 0;
    const bool negative = i < t.size() && t[i] == '-';
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
    std::string m;
    long e = 0;
    bool point = false, digits = false;
    for (; i < t.size(); ++i) {
        const char c = t[i];
        if (c >= '0' && c <= '9') {
            digits = true;
            // Leading zeros are left out of m but still move the exponent once past the point:
            // "0.05" gives m = "5" and e = -2. An empty m therefore stands for zero.
            if (!(m.empty() && c == '0')) m += c;
            if (point) --e;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (!digits) return std::string(t);
    if (i < t.size()) {
        if (t[i] != 'e' && t[i] != 'E') return std::string(t);
        ++i;
        const bool down = i < t.size() && t[i] == '-';
        if (i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
        long x = 0;
        if (i == t.size()) return std::string(t);
        for (; i < t.size(); ++i) {
            // The bound on x is tested before each further digit, so an absurdly long exponent is
            // handed back as text before it can overflow.
            if (t[i] < '0' || t[i] > '9' || x > 100000) return std::string(t);
            x = x * 10 + (t[i] - '0');
        }
        e += down ? -x : x;
    }
    // Also bounds the zeros appended below, one for each power of ten.
    if (e + decimals > 400) return std::string(t);  // beyond any figure of a fit: shown as it is
    // q: the value times 10 to the decimals, rounded to a whole number, a tie away from zero.
    std::string q = m;
    const long shift = e + decimals;
    if (shift >= 0) {
        if (!q.empty()) q.append(static_cast<std::size_t>(shift), '0');
    } else {
        const auto drop = static_cast<std::size_t>(-shift);
        // The first dropped digit alone decides, since 5 or more there is at least half. When
        // every digit is dropped the first may still round up: "0.0006" to 3 decimals has q = "6"
        // and drop = 1, and becomes "0.001". With drop greater than the length, the value is below
        // a tenth of the last place and gives zero.
        const bool up = drop <= q.size() && q[q.size() - drop] >= '5';
        q = drop < q.size() ? q.substr(0, q.size() - drop) : std::string();
        if (up) {
            std::size_t k = q.size();
            while (k > 0 && q[k - 1] == '9') q[--k] = '0';
            // A carry past the front needs a new digit: "9.9996" to 3 decimals goes from "9999" to
            // "0000" and then "10000", shown as "10.000".
            if (k == 0) q.insert(q.begin(), '1');
            else ++q[k - 1];
        }
    }
    const bool zero = q.find_first_not_of('0') == std::string::npos;
    const auto width = static_cast<std::size_t>(decimals) + 1;
    // Padded to at least one digit before the point: "63" with 3 decimals becomes "0063", then
    // "0.063".
    if (q.size() < width) q.insert(0, width - q.size(), '0');
    if (decimals > 0) q.insert(q.size() - static_cast<std::size_t>(decimals), 1, '.');
    return (negative && !zero ? "-" : "") + q;
}

void NseHistogram::add(double nse) {
    // NaN and infinities have no bin, and converting them to int would be undefined.
    if (!std::isfinite(nse)) return;
    // Bin 0 takes what lies below -1, so the others start at 1: 0.55 gives floor(15.5) + 1 = 16,
    // the bar from 0.5 to 0.6. An NSE of exactly 1 would give 21 and is clamped into the last bar,
    // 20.
    int bin = nse < -1 ? 0 : 1 + static_cast<int>(std::floor((nse + 1.0) / 0.1));
    count_[static_cast<std::size_t>(std::clamp(bin, 0, bins - 1))]++;
}

std::string NseHistogram::svg() const {
    // At least 1, so that a histogram without sites draws flat bars instead of dividing by zero.
    const std::size_t most = std::max<std::size_t>(1, *std::max_element(count_.begin(), count_.end()));
    std::string s = picture_begin("NSE", "sites");
    const double w = plot_w / bins;
    for (int i = 0; i < bins; ++i) {
        const std::size_t n = count_[static_cast<std::size_t>(i)];
        const double h = plot_h * static_cast<double>(n) / static_cast<double>(most);
        const double x = left + w * i;
        const std::string label = i == 0 ? "below -1" : num(-1.0 + 0.1 * (i - 1)) + " to " + num(-0.9 + 0.1 * (i - 1));
        s += pen.rect(x + 1, top + plot_h - h, w - 2, h, i == 0 ? "fill=\"#b0b0b0\"" : "fill=\"#4a7fb5\"",
                      "NSE " + label + ": " + std::to_string(n) + " sites") +
             "\n";
    }
    // Every fifth bar edge is labelled: bars 1, 6, 11 and 16 start at -1.0, -0.5, 0.0 and 0.5. The
    // right end, which starts no bar, gets its label separately.
    for (int i = 1; i < bins; i += 5) s += tick(left + w * i, top + plot_h, num(-1.0 + 0.1 * (i - 1)), true);
    s += tick(left + plot_w, top + plot_h, "1.0", true);
    s += tick(left, top, std::to_string(most), false);
    s += tick(left, top + plot_h, "0", false);
    return s + picture_end();
}

// Call it for every site before begin() and dot(), which both use the final maxima. The axes only
// grow, to the next multiple of 10 for clay and of 5 for Ks: 34 and 12.3 give 40 and 15. Their
// starting values above zero keep dot() from dividing by zero.
void KsClayPlot::extend(double clay, double ks) {
    if (!std::isfinite(clay) || !std::isfinite(ks)) return;
    clay_max_ = std::max(clay_max_, std::ceil(clay / 10.0) * 10.0);
    ks_max_ = std::max(ks_max_, std::ceil(ks / 5.0) * 5.0);
    ++points_;
}

std::string KsClayPlot::begin() const {
    std::string s = picture_begin("clay (%)", "best Ks (cm per day)");
    s += tick(left, top + plot_h, "0", true) + tick(left + plot_w, top + plot_h, num(clay_max_), true);
    s += tick(left, top + plot_h, "0", false) + tick(left, top, num(ks_max_), false);
    return s;
}

// Skips the same pairs as extend(), so what was left out of the axes is not drawn either. With
// axes to 40 and 15, clay 20 and Ks 12 land at x 260, y 72.
std::string KsClayPlot::dot(double clay, double ks, const std::string& name) const {
    if (!std::isfinite(clay) || !std::isfinite(ks)) return {};
    const double x = left + plot_w * clay / clay_max_;
    const double y = top + plot_h - plot_h * ks / ks_max_;
    return pen.circle(x, y, "3", "fill=\"#c0504d\" fill-opacity=\"0.6\"", name) + "\n";
}

std::string KsClayPlot::end() const { return picture_end(); }

std::string page_begin(std::size_t sites, std::size_t ok, std::size_t failed, std::size_t missing) {
    std::string s =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>rnfbatch summary</title>\n"
        "<style>\nbody{font-family:sans-serif;margin:1.5em}table{border-collapse:collapse}"
        "th,td{border:1px solid #ccc;padding:2px 6px;text-align:right;white-space:nowrap}"
        "td:first-child,th:first-child{text-align:left}th{cursor:pointer;background:#eee}"
        // The table scrolls sideways inside the page, its names kept in view.
        ".wide{overflow-x:auto;max-width:100%}#sites td:first-child,#sites th:first-child{position:sticky;left:0;z-index:1}"
        "#sites td:first-child{background:#fff}#sites tr.failed td{background:#fde8e8}#sites tr.missing td{background:#f4f4f4}"
        ".plots{display:flex;flex-wrap:wrap;gap:2em}@media print{.wide{overflow:visible}th{cursor:auto}}"
        "\n</style>\n</head>\n<body>\n<h1>rnfbatch summary</h1>\n";
    s += "<p>" + std::to_string(sites) + (sites == 1 ? " site: " : " sites: ") + std::to_string(ok) + " ok, " + std::to_string(failed) +
         " failed" + (missing > 0 ? ", " + std::to_string(missing) + " not run yet" : std::string()) + ".</p>\n";
    return s;
}

std::string table_begin(const std::vector<std::string>& columns) {
    std::string s =
        "<p>Click a heading to sort by it (by the full figures); click again to reverse. The figures are rounded for "
        "reading; summary.csv holds them whole. rain_flags links an rnfprep site's rain check page.</p>\n"
        "<div class=\"wide\">\n<table id=\"sites\">\n<thead><tr>";
    for (const std::string& c : columns) s += "<th>" + rec::markup::escape(c) + "</th>";
    s += "</tr></thead>\n<tbody>\n";
    return s;
}

std::string table_row(const std::vector<std::string>& cells, const std::string& page, const std::string& problem,
                      const std::vector<std::string>& columns, const std::string& rain_page) {
    using rec::markup::escape;
    // The status is found by position, as the second cell. It becomes the row's class, which the
    // style rules for "failed" and "missing" colour.
    const std::string status = cells.size() > 1 ? cells[1] : std::string();
    std::string s = "<tr class=\"" + escape(status) + "\"" + (problem.empty() ? std::string() : " title=\"" + escape(problem) + "\"") + ">";
    for (std::size_t i = 0; i < cells.size(); ++i) {
        // Without column names the name is empty, which has no decimals, so the cells are shown as
        // given.
        const std::string_view column = i < columns.size() ? std::string_view(columns[i]) : std::string_view();
        const int decimals = shown_decimals(column);
        const std::string& v = cells[i];
        // A figure shown rounded keeps the summary's value for the sort.
        s += decimals >= 0 && !v.empty() ? "<td data-value=\"" + escape(v) + "\">" : std::string("<td>");
        const std::string shown = escape(decimals >= 0 ? rounded(v, decimals) : v);
        if (i == 0 && !page.empty()) s += "<a href=\"" + rec::markup::link(page) + "\">" + shown + "</a>";
        else if (column == flags_column && !rain_page.empty())
            s += "<a href=\"" + rec::markup::link(rain_page) + "\" title=\"the rain check page\">" + (v.empty() ? "page" : shown) + "</a>";
        else s += shown;
        s += "</td>";
    }
    return s + "</tr>\n";
}

// The script finds a cell by its heading's index, so a row needs a cell for each heading. It
// compares the data-value where there is one, otherwise the text, as numbers when both sides are
// numbers. Empty cells return before the direction is applied and so stay last both ways. The
// direction is kept on each heading, and appending a row already in the table moves it.
std::string page_end() {
    return "</tbody>\n</table>\n</div>\n<script>\n"
           "document.querySelectorAll('#sites th').forEach(function (th, col) {\n"
           "  th.addEventListener('click', function () {\n"
           "    var body = document.querySelector('#sites tbody');\n"
           "    var up = th.dataset.up !== '1'; th.dataset.up = up ? '1' : '0';\n"
           "    var rows = Array.prototype.slice.call(body.rows);\n"
           "    var key = function (r) { var c = r.cells[col], t = c.hasAttribute('data-value') ? c.dataset.value : c.textContent;\n"
           "      var v = Number(t);\n"
           "      return t === '' ? null : (isNaN(v) ? t : v); };\n"
           "    rows.sort(function (a, b) { var x = key(a), y = key(b);\n"
           "      if (x === null) return y === null ? 0 : 1; if (y === null) return -1;\n"
           "      var c = (typeof x === 'number' && typeof y === 'number') ? x - y : String(x).localeCompare(String(y));\n"
           "      return up ? c : -c; });\n"
           "    rows.forEach(function (r) { body.appendChild(r); });\n"
           "  });\n"
           "});\n"
           "</script>\n</body>\n</html>";
}

}  // namespace batch

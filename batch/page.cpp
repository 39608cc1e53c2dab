#include "page.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "records/markup.h"
#include "records/svg.h"

namespace batch {

namespace {

// Coordinates with one decimal: enough for a picture and the same on every machine.
std::string num(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.1f", v);
    return b;
}
constexpr rec::svg::Pen pen(num);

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

}  // namespace

void NseHistogram::add(double nse) {
    if (!std::isfinite(nse)) return;
    int bin = nse < -1 ? 0 : 1 + static_cast<int>(std::floor((nse + 1.0) / 0.1));
    count_[static_cast<std::size_t>(std::clamp(bin, 0, bins - 1))]++;
}

std::string NseHistogram::svg() const {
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
    for (int i = 1; i < bins; i += 5) s += tick(left + w * i, top + plot_h, num(-1.0 + 0.1 * (i - 1)), true);
    s += tick(left + plot_w, top + plot_h, "1.0", true);
    s += tick(left, top, std::to_string(most), false);
    s += tick(left, top + plot_h, "0", false);
    return s + picture_end();
}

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
        "th,td{border:1px solid #ccc;padding:2px 6px;text-align:right}td:first-child,th:first-child{text-align:left}"
        "th{cursor:pointer;background:#eee}tr.failed td{background:#fde8e8}tr.missing td{background:#f4f4f4}"
        ".plots{display:flex;flex-wrap:wrap;gap:2em}\n</style>\n</head>\n<body>\n<h1>rnfbatch summary</h1>\n";
    s += "<p>" + std::to_string(sites) + (sites == 1 ? " site: " : " sites: ") + std::to_string(ok) + " ok, " + std::to_string(failed) +
         " failed" + (missing > 0 ? ", " + std::to_string(missing) + " not run yet" : std::string()) + ".</p>\n";
    return s;
}

std::string table_begin(const std::vector<std::string>& columns) {
    std::string s = "<p>Click a heading to sort by it; click again to reverse.</p>\n<table id=\"sites\">\n<thead><tr>";
    for (const std::string& c : columns) s += "<th>" + rec::markup::escape(c) + "</th>";
    s += "</tr></thead>\n<tbody>\n";
    return s;
}

std::string table_row(const std::vector<std::string>& cells, const std::string& page, const std::string& problem) {
    const std::string status = cells.size() > 1 ? cells[1] : std::string();
    std::string s = "<tr class=\"" + rec::markup::escape(status) + "\"" +
                    (problem.empty() ? std::string() : " title=\"" + rec::markup::escape(problem) + "\"") + ">";
    for (std::size_t i = 0; i < cells.size(); ++i) {
        s += "<td>";
        if (i == 0 && !page.empty()) s += "<a href=\"" + rec::markup::link(page) + "\">" + rec::markup::escape(cells[i]) + "</a>";
        else s += rec::markup::escape(cells[i]);
        s += "</td>";
    }
    return s + "</tr>\n";
}

std::string page_end() {
    return "</tbody>\n</table>\n<script>\n"
           "document.querySelectorAll('#sites th').forEach(function (th, col) {\n"
           "  th.addEventListener('click', function () {\n"
           "    var body = document.querySelector('#sites tbody');\n"
           "    var up = th.dataset.up !== '1'; th.dataset.up = up ? '1' : '0';\n"
           "    var rows = Array.prototype.slice.call(body.rows);\n"
           "    var key = function (r) { var t = r.cells[col].textContent, v = Number(t);\n"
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

/*
 * Turns the markers of a batch into summary.csv and index.html, and builds every path under the
 * output folder. write_order records the site names, and each_site replays them in that order,
 * reading each site's marker afresh. write_summary makes three such passes, because the page's
 * head needs totals and plot limits before the first dot or table row can be written. Values stay
 * text from marker to table; only the histogram and the plot turn them into numbers.
 */
#include "summary.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "records/csv.h"
#include "records/io.h"
#include "records/layout.h"
#include "records/unit.h"
#include "csv.h"
#include "marker.h"
#include "page.h"

namespace batch {

namespace fs = std::filesystem;

namespace {

const rec::Layout& whole() {
    static const rec::Layout l("(A)");
    return l;
}

// The column order here must match the order in which summary_row pushes its fields, since nothing
// else ties a value to its name. It comes to 4 + 12 + 1 + 1 + 1 = 19 columns.
std::vector<std::string> summary_header() {
    std::vector<std::string> h = {"name", "status", "stage", "exit_status"};
    for (std::string_view c : fit_columns) h.emplace_back(c);
    h.emplace_back(prep_column);
    h.emplace_back("seconds");
    h.emplace_back(flags_column);
    return h;
}

std::vector<std::string> summary_row(const std::string& name, const std::optional<Marker>& m) {
    if (!m) {
        // Sized from the header, so a site without a marker still fills every column: its name,
        // "missing" and 17 empty cells.
        std::vector<std::string> row(summary_header().size());
        row[0] = name;
        row[1] = "missing";
        return row;
    }
    std::vector<std::string> row = {name, m->status, m->stage, m->exit_status};
    for (std::string_view c : fit_columns) row.push_back(m->figure(std::string(c)));
    row.push_back(m->figure(std::string(prep_column)));
    row.push_back(m->seconds);
    row.push_back(m->figure(std::string(flags_column)));
    return row;
}

// Gives NAN for empty text, text that does not start with a number and values out of a double's
// range. from_chars ignores the locale, so the decimal mark is a point everywhere.
double number(const std::string& s) {
    double v = NAN;
    if (s.empty() || std::from_chars(s.data(), s.data() + s.size(), v).ec != std::errc()) return NAN;
    return v;
}

// Calls f with each site's name and marker, in the site order. False when there is no site order.
bool each_site(const std::string& outdir, const std::function<void(const std::string&, const std::optional<Marker>&)>& f) {
    std::ifstream in(order_path(outdir), std::ios::binary);
    if (!in) return false;
    std::string name;
    while (std::getline(in, name))
        if (!name.empty()) f(name, read_marker(marker_path(outdir, name)));
    return true;
}

}  // namespace

// Here and in the paths below, name must be a plain file name: joining an absolute path would
// discard outdir.
std::string site_dir(const std::string& outdir, const std::string& name) {
    return (fs::path(outdir) / "sites" / name).string();
}
std::string marker_path(const std::string& outdir, const std::string& name) {
    return (fs::path(outdir) / "markers" / name).string();
}
std::string pending_path(const std::string& outdir, const std::string& name) {
    return (fs::path(outdir) / "pending" / name).string();
}
// For example loam, rnftest and out give logs/loam.rnftest.out. longest_site_name counts the two
// dots and both words, so a change of this pattern must be made there too: ".rnfreport.out" takes
// 14 bytes, leaving 241 of 255 for the name.
std::string log_path(const std::string& outdir, const std::string& name, std::string_view program,
                     std::string_view stream) {
    return (fs::path(outdir) / "logs" / (name + "." + std::string(program) + "." + std::string(stream))).string();
}
std::string order_path(const std::string& outdir) { return (fs::path(outdir) / "site-order.txt").string(); }

void write_order(const std::string& outdir, const std::vector<std::string>& names) {
    const int order = rec::free_unit();
    rec::open_atomic(order, order_path(outdir));
    // One name a record, without a line break of its own; each_site reads them back line by line.
    for (const std::string& n : names) rec::write(order, whole(), n);
    rec::commit(order);
    rec::close(order);
}

SummaryCounts write_summary(const std::string& outdir) {
    SummaryCounts counts;
    NseHistogram histogram;
    KsClayPlot plot;
    // First pass: the counts, the histogram and the extent of the plot.
    if (!each_site(outdir, [&](const std::string&, const std::optional<Marker>& m) {
            ++counts.sites;
            // Each site falls in exactly one class, so ok + failed + missing equals sites; any
            // status other than "ok" counts as failed.
            if (!m) ++counts.missing;
            else if (m->status == "ok") ++counts.ok;
            else ++counts.failed;
            if (m && m->status == "ok") {
                histogram.add(number(m->figure("nse")));
                plot.extend(number(m->clay), number(m->figure("best_ks")));
            }
        })) {
        // Returned before any file is opened, so an earlier summary stays as it was.
        counts.no_order = true;
        return counts;
    }
    const int page = rec::free_unit();
    rec::open_atomic(page, (fs::path(outdir) / "index.html").string());
    rec::write(page, whole(), page_begin(counts.sites, counts.ok, counts.failed, counts.missing) +
                                  "<div class=\"plots\">\n<figure>\n" + histogram.svg() +
                                  "<figcaption>NSE over the sites</figcaption>\n</figure>\n<figure>\n" +
                                  plot.begin());
    // Second pass: the dots of the plot.
    each_site(outdir, [&](const std::string& name, const std::optional<Marker>& m) {
        if (m && m->status == "ok") {
            // Takes the same two values that extended the plot in the first pass, so the limits
            // already cover them.
            const std::string d = plot.dot(number(m->clay), number(m->figure("best_ks")), name);
            // The record supplies the line's end, so the dot's own last character is dropped. An
            // empty dot is skipped, as it would leave a blank record.
            if (!d.empty()) rec::write(page, whole(), d.substr(0, d.size() - 1));
        }
    });
    const std::vector<std::string> header = summary_header();
    rec::write(page, whole(), plot.end() + "<figcaption>Best Ks against clay content</figcaption>\n"
                                           "</figure>\n</div>\n" + table_begin(header));
    // Third pass: the rows of the table and of the CSV file.
    const int summary = rec::free_unit();
    rec::open_atomic(summary, (fs::path(outdir) / "summary.csv").string());
    rec::write(summary, whole(), rec::csv::record(header));
    each_site(outdir, [&](const std::string& name, const std::optional<Marker>& m) {
        // One row feeds both outputs, so the CSV file and the page's table cannot disagree.
        const std::vector<std::string> row = summary_row(name, m);
        rec::write(summary, whole(), rec::csv::record(row));
        std::string r = table_row(row, m ? m->page : std::string(), m ? m->problem : std::string(), header,
                                  m ? m->prep_page : std::string());
        r.pop_back();
        rec::write(page, whole(), r);
    });
    rec::write(page, whole(), page_end());
    // Both files stay open through the third pass and are committed only after the page's end is
    // written, the CSV file first.
    rec::commit(summary);
    rec::close(summary);
    rec::commit(page);
    rec::close(page);
    return counts;
}

}  // namespace batch

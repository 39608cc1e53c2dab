/*
 * Turns a delimited sheet into a list of observed events. The lines are all read first, then the
 * header is located and each role (date, rain, plots) is tied to a column index, and last each row
 * below the header becomes an event, a warning or an error. Problems with the file or its header
 * end the run of the function with 1 or 2 and go straight to standard error. A bad row goes to
 * diag and is left out, and the function still returns 0, so refused rows show only in diag's
 * error count.
 */
#include "events.h"

#include <cstdio>
#include <iterator>
#include <utility>

#include "records/lines.h"
#include "records/report.h"
#include "rnftest/folder/observed.h"
#include "cells.h"
#include "delimited.h"

namespace prep {

namespace {

// %g drops trailing zeros and keeps six significant digits, so 12.5 gives "12.5 mm" and 3 gives "3
// mm".
std::string mm_text(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g mm", static_cast<double>(v));
    return buf;
}

}  // namespace

int read_events(const EventsSetup& setup, Diagnostics& diag, EventSheet& out) {
    rec::LineReader reader;
    if (!reader.open(setup.path)) {
        rec::warn(setup.path + ": cannot open the events file: " + reader.error());
        return 2;
    }
    std::vector<std::string> lines;
    std::string_view line;
    while (reader.next(line)) lines.emplace_back(line);
    // The loop above ends in the same way at the end of the file and at a failed read; only the
    // error text tells them apart.
    if (!reader.error().empty()) {
        rec::warn(setup.path + ": cannot read the events file: " + reader.error());
        return 2;
    }
    std::size_t h = 0;
    Separator sep = Separator::comma;
    if (!locate_header(lines, -1, h, sep)) {
        rec::warn(setup.path + ": no header line naming the columns was found");
        return 1;
    }
    if (const auto q = open_quote(lines[h], sep)) {
        rec::warn(where(Place{setup.path, static_cast<long>(h) + 1, static_cast<int>(q->cell) + 1, ""}) + ": " + open_quote_problem(lines[h], *q));
        return 1;
    }
    std::vector<std::string_view> cells;
    std::string scratch;
    split_cells(lines[h], sep, cells, scratch);
    // Copied into strings because cells and scratch are filled again for every row, while the
    // names are needed in messages to the end.
    const std::vector<std::string> names(cells.begin(), cells.end());

    // A column picked by its option, else found by its usual name; `needed` columns must be there.
    bool ok = true;
    // Gives a 0-based index, or -1 for no column. A failure clears ok instead of returning from
    // read_events, so that one run can report several missing columns. A column asked for by
    // option must be found even when it is not needed.
    auto column = [&](const std::optional<std::string>& wanted, std::string_view usual, bool needed) -> int {
        std::string why;
        if (wanted) {
            const auto c = pick_column(names, *wanted, why);
            if (!c) {
                rec::warn(setup.path + ": " + std::string(usual) + " column: " + why);
                ok = false;
                return -1;
            }
            return *c;
        }
        const auto c = pick_column(names, usual, why);
        if (c) return *c;
        if (needed) {
            rec::warn(setup.path + ": no " + std::string(usual) + " column (" + why + "); name it in the header or give --event-" +
                      std::string(usual));
            ok = false;
        }
        return -1;
    };
    int date = -1, year = -1, month = -1;
    // Giving either option turns the date column off, even if the header has one, and then both
    // year and month must be found. Otherwise a date column is preferred, and year and month are
    // looked for only when it is absent; the test of ok keeps a failed date option from bringing
    // on further messages.
    if (setup.year || setup.month) {
        year = column(setup.year, "year", true);
        month = column(setup.month, "month", true);
    } else {
        date = column(setup.date, "date", false);
        if (date < 0 && ok) {
            year = column(std::nullopt, "year", true);
            month = column(std::nullopt, "month", true);
        }
    }
    const int rain = column(setup.rain, "rain", true);
    const int plot1 = column(setup.plot1, "plot1", true);
    // The second plot is required only when its option was given; without it a sheet lacking the
    // column is read as having one plot.
    const int plot2 = column(setup.plot2, "plot2", setup.plot2.has_value());
    if (!ok) return 1;
    // One column in two roles would compare a plot with itself, or take a date for a depth.
    const std::pair<const char*, int> roles[] = {{"date", date}, {"year", year}, {"month", month}, {"rain", rain}, {"plot1", plot1}, {"plot2", plot2}};
    for (std::size_t i = 0; i < std::size(roles); ++i) {
        for (std::size_t j = i + 1; j < std::size(roles); ++j) {
            // Roles without a column hold -1 and would otherwise match one another. If rain and
            // plot1 are both index 3, the message names column 4.
            if (roles[i].second < 0 || roles[i].second != roles[j].second) continue;
            const int c = roles[i].second;
            rec::warn(setup.path + ": column " + std::to_string(c + 1) + " (" + rec::quoted(names[static_cast<std::size_t>(c)]) +
                      ") is picked both as the " + roles[i].first + " and as the " + roles[j].first + " column; give each its own column");
            return 1;
        }
    }
    out.two_plots = plot2 >= 0;

    // Where commas part the cells, a comma cannot also be a decimal mark.
    const bool decimal_comma = sep != Separator::comma;
    const MissingMarkers missing(setup.missing);
    for (std::size_t i = h + 1; i < lines.size(); ++i) {
        const std::string& l = lines[i];
        if (comment_line(l) || only_separators(l, sep)) continue;
        // Counted from the index in the whole file, so skipped rows and the lines above the header
        // do not shift the reported number.
        const long line_no = static_cast<long>(i) + 1;
        if (const auto q = open_quote(l, sep)) {
            const int c = static_cast<int>(q->cell);
            // The row may have more cells than the header, so the name is looked up only within
            // its range.
            diag.error("quoted cells that hold a line end",
                       Place{setup.path, line_no, c + 1, q->cell < names.size() ? names[q->cell] : ""}, open_quote_problem(l, *q));
            continue;
        }
        split_cells(l, sep, cells, scratch);
        // A row shorter than the header gives an empty cell for the columns it lacks.
        auto cell = [&](int c) -> std::string_view {
            return c >= 0 && static_cast<std::size_t>(c) < cells.size() ? cells[static_cast<std::size_t>(c)] : std::string_view();
        };
        auto at = [&](int c) {
            Place p{setup.path, line_no, c + 1, c >= 0 && static_cast<std::size_t>(c) < names.size() ? names[static_cast<std::size_t>(c)] : ""};
            return p;
        };
        ObservedEvent e;
        e.line = line_no;
        // A bad year does not end the row at once, so that an unreadable month in the same row is
        // reported too.
        bool good = true;
        if (date >= 0) {
            Stamp s;
            // ISO 8601 is tried first, and the given format only when that fails.
            if (!parse_iso(cell(date), s) && !(setup.format != nullptr && setup.format->parse(cell(date), s, true))) {
                diag.error("event dates that cannot be read", at(date),
                           "cannot read " + rec::quoted(cell(date)) + " as a date (ISO 8601 such as 2004-07-14" +
                               std::string(setup.format != nullptr ? ", or the --time-format form" : "") + ")");
                continue;
            }
            // Only the day number of the stamp is used; a time of day is dropped. In the other
            // branch e.day keeps its 0.
            civil_date(s.day, e.year, e.month, e.day);
        } else {
            const auto y = parse_number(cell(year), decimal_comma);
            const auto m = parse_number(cell(month), decimal_comma);
            // The cast drops any fraction, so 2004.5 becomes 2004, differs from the cell and is
            // refused. Two-digit years and 0 pass.
            if (!y || *y != static_cast<float>(static_cast<int>(*y)) || *y < 0) {
                diag.error("event years that cannot be read", at(year), "cannot read " + rec::quoted(cell(year)) + " as a year");
                good = false;
            }
            if (!m || *m != static_cast<float>(static_cast<int>(*m))) {
                diag.error("event months outside 1-12", at(month), "cannot read " + rec::quoted(cell(month)) + " as a month");
                continue;
            }
            if (!good) continue;
            e.year = static_cast<int>(*y);
            e.month = static_cast<int>(*m);
            if (e.month < 1 || e.month > 12) {
                diag.error("event months outside 1-12", at(month), "the month " + std::to_string(e.month) + " is outside 1-12");
                continue;
            }
        }
        // The depths: a number, or missing.
        auto depth = [&](int c, float& v, const char* what) -> int {  // 1 read, 0 missing, -1 refused
            const std::string_view t = cell(c);
            // Tested before the number is parsed, so that a marker such as -9 counts as missing
            // and not as a negative depth. v is set only when the result is 1.
            if (missing.is_missing(t, decimal_comma)) return 0;
            const auto x = parse_number(t, decimal_comma);
            if (!x) {
                diag.error("event depths that are not numbers", at(c), "cannot read " + rec::quoted(t) + " as the " + what + " in mm");
                return -1;
            }
            if (*x < 0.0f) {
                diag.error("negative event depths", at(c), std::string("a negative ") + what + ", " + mm_text(*x));
                return -1;
            }
            if (!rnf::folder::event_depth_fits(*x)) {
                diag.error("event depths too large for the observed-event file", at(c),
                           std::string("the ") + what + " of " + std::string(t) + " mm does not fit the observed-event file, which holds at most " +
                               rnf::folder::largest_event_depth() + " mm");
                return -1;
            }
            v = *x;
            return 1;
        };
        // All depths are read before the row is judged, so each bad one gets its own report.
        // Without a second plot p2 is 1, which lets the row through.
        const int r = depth(rain, e.rain_mm, "rain");
        const int p1 = depth(plot1, e.plot1_mm, "runoff of plot 1");
        const int p2 = plot2 >= 0 ? depth(plot2, e.plot2_mm, "runoff of plot 2") : 1;
        // A refused depth outweighs a missing one: such a row is an error and does not add to
        // passed_over.
        if (r < 0 || p1 < 0 || p2 < 0) continue;
        if (r == 0 || p1 == 0 || p2 == 0) {
            ++out.passed_over;
            // Points at the first missing depth in the order rain, plot 1, plot 2, even when
            // several are missing.
            diag.warning("events without a depth", at(r == 0 ? rain : p1 == 0 ? plot1 : plot2),
                         "the event has no " + std::string(r == 0 ? "rain" : "runoff") + " and is passed over");
            continue;
        }
        // Only a warning: with rain 10 and runoff 12 the event is still kept. If both plots exceed
        // the rain, the message names plot 1 alone.
        if (e.plot1_mm > e.rain_mm || (out.two_plots && e.plot2_mm > e.rain_mm)) {
            diag.warning("runoff above rain", at(e.plot1_mm > e.rain_mm ? plot1 : plot2),
                         "a runoff of " + mm_text(e.plot1_mm > e.rain_mm ? e.plot1_mm : e.plot2_mm) + " above the rain of " +
                             mm_text(e.rain_mm));
        }
        out.events.push_back(e);
    }
    return 0;
}

}  // namespace prep

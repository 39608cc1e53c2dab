/*
 * Turns a finished RainCheck and the run's PageInputs into the lines of one HTML page. page_lines
 * makes the page and passes it by reference through the section writers in reading order; they
 * read the check without changing it and append headings, tables and notes. Pictures are drawn
 * into an SVG document whose lines are then moved into the page. The small text helpers at the top
 * keep units and decimals alike in tables, captions and hover texts. summary_facts works the other
 * way: it cuts printed summary lines back into pairs of label and text.
 */
#include "rain_page.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "records/html.h"
#include "records/markup.h"
#include "records/svg.h"
#include "rounding.h"
#include "summary.h"

namespace prep {

namespace {

using rec::markup::escape;

// The page's only style: plain, readable on a screen and on paper.
const char* const style =
    "body{font-family:sans-serif;margin:2em auto;max-width:1060px;padding:0 1em;color:#222}"
    "h1{font-size:1.5em}h2{font-size:1.2em;margin-top:2em;border-bottom:1px solid #ccc}"
    "table{border-collapse:collapse;margin:0.5em 0}th,td{padding:0.15em 0.6em;text-align:right;vertical-align:top}"
    "th{background:#eee}td.text,th.text{text-align:left}td{white-space:nowrap}td.words{white-space:normal}"
    "td.nodata{color:#999}tbody tr:nth-child(even){background:#f6f6f6}"
    "p.note{color:#555;font-size:0.9em;max-width:62em}figure{margin:1em 0}svg{max-width:100%;height:auto}"
    "figcaption{color:#555;font-size:0.9em}dt{font-weight:bold;float:left;clear:left;width:11em}dd{margin-left:12em}"
    "code{white-space:pre-wrap}ul.flags li.raised{color:#a00;font-weight:bold}"
    "@media print{body{max-width:none;margin:0}h2{break-after:avoid}figure,table{break-inside:avoid}"
    "*{-webkit-print-color-adjust:exact;print-color-adjust:exact}}";

// Coordinates with one decimal.
constexpr rec::svg::Number px = rec::svg::one_decimal;

// "YYYY-MM-DD" made the day after (within its year).
void next_date(char* date) {
    // Works on the ten characters in place and needs valid digits. The four year digits are read
    // for the leap rule but not rewritten, so the caller must stop at 31 December: one step
    // further would give month 13.
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const int y = (date[0] - '0') * 1000 + (date[1] - '0') * 100 + (date[2] - '0') * 10 + (date[3] - '0');
    // d is already the next day's number. "2024-02-28" gives 29, which fits the leap February;
    // called again it gives 30, which is past 29, and the text becomes "2024-03-01".
    const int m = (date[5] - '0') * 10 + (date[6] - '0'), d = (date[8] - '0') * 10 + (date[9] - '0') + 1;
    // The full Gregorian rule: 2000 is a leap year, 1900 is not.
    const bool leap = y % 4 == 0 && (y % 100 != 0 || y % 400 == 0);
    const int n = days[m - 1] + (m == 2 && leap ? 1 : 0);
    const int mm = d > n ? m + 1 : m, dd = d > n ? 1 : d;
    date[5] = static_cast<char>('0' + mm / 10);
    date[6] = static_cast<char>('0' + mm % 10);
    date[8] = static_cast<char>('0' + dd / 10);
    date[9] = static_cast<char>('0' + dd % 10);
}

// Tick labels with their axis' decimals.
std::string tick_label(double v, int decimals) { return check_number(v, decimals); }

// Upright axis titles are made by this pen and added to a document as finished text, so it uses
// the same px as the documents do.
const rec::svg::Pen pen(px);

// The day is cast to Seconds before the multiplication, so that the product is formed in that
// type. The time is midnight, and the first ten characters of the ISO text are its date.
std::string date_text(std::int32_t day) { return iso_text(static_cast<Seconds>(day) * seconds_per_day, 0).substr(0, 10); }


// Hours are named 1 to 24 within their day, not 0 to 23. Hour 49 falls in day 2, and 49 - 48 + 1
// makes it hour 2 of that date.
std::string hour_text(std::int64_t h) {
    const std::int32_t d = day_of_hour(h);
    return date_text(d) + " hour " + std::to_string(h - static_cast<std::int64_t>(d) * 24 + 1);
}

// Rain is carried as whole hundredths of an inch and becomes text only here, so the inches shown
// are the written values without a rounding of their own.
std::string inches(long long hundredths) { return hundredths_text(hundredths); }
// Converted straight from hundredths to millimetres and rounded once, to one decimal, not from the
// inches already made into text.
std::string mm(double hundredths) { return check_number(hundredths * RainCheck::mm_per_hundredth, 1); }
// A whole of zero gives "-" in place of a division by zero. The 100.0 comes first, so the integers
// are divided as doubles: 3 of 24 gives 12.5 %.
std::string percent(long part, long whole) { return whole > 0 ? check_number(100.0 * part / whole, 1) + " %" : "-"; }
// Only exactly 1 takes the singular, so zero reads "0 years flagged". The verb can be part of the
// two forms, as in "hour holds" and "hours hold".
std::string plural(long n, const std::string& one, const std::string& many) { return std::to_string(n) + " " + (n == 1 ? one : many); }

// Indexed from 0, while calendar months run from 1: a caller with a month number subtracts 1.
const char* const month_names[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The colours of the days' states; a day of rain shaded by its total.
const char* const dry_colour = "#d9e6cf";
const char* const partial_colour = "#f4a340";
// Also fills the strip under the annual bars, so hours without data have one colour in both
// pictures.
const char* const missing_colour = "#c9302c";
const char* const outside_colour = "#f4f4f4";
// One step of the rain scale, used both for a day's cell and for the legend. The label repeats the
// bound in inches, so a changed bound needs its label changed with it.
struct Shade {
    std::int32_t up_to;  // hundredths; the last shade has no bound
    const char* colour;
    const char* label;
};
// Bounds must rise, because the first one that is not exceeded is taken, and the 0 entry must stay
// last, because it matches whatever reaches it.
const Shade rain_shades[] = {{10, "#c6dbef", "up to 0.10 in"},
                             {50, "#6baed6", "0.11 to 0.50 in"},
                             {100, "#3182bd", "0.51 to 1.00 in"},
                             {200, "#08519c", "1.01 to 2.00 in"},
                             {0, "#08306b", "above 2.00 in"}};

// Only a day of rain goes on to the shades. The other states have one colour each and leave from
// the switch, so a partial day with heavy rain is still orange.
const char* day_colour(const CheckDay& d) {
    switch (d.state) {
        case DayState::dry: return dry_colour;
        case DayState::partial: return partial_colour;
        case DayState::missing: return missing_colour;
        case DayState::outside: return outside_colour;
        case DayState::rain: break;
    }
    // Bounds are inclusive: 10 hundredths takes the first shade, 11 the second, and 250 passes all
    // four bounds and takes the last one.
    for (const Shade& s : rain_shades)
        if (s.up_to == 0 || d.hundredths <= s.up_to) return s.colour;
    return rain_shades[4].colour;
}

// A short text put together in place, without a string made for each piece: a calendar cell's
// attributes and hover text, thousands of them.
class Piece {
public:
    // Text that does not fit is cut at the end of the buffer without a sign, so the pieces given
    // must stay well below its size.
    Piece& operator<<(std::string_view s) {
        const std::size_t k = std::min(s.size(), sizeof b_ - n_);
        std::memcpy(b_ + n_, s.data(), k);
        n_ += k;
        return *this;
    }
    // The number is written only when at least 24 bytes are left, and is otherwise left out whole:
    // hundredths_to is given no end of the buffer to stop at.
    Piece& hundredths(long long k) {
        if (sizeof b_ - n_ >= 24) n_ = static_cast<std::size_t>(hundredths_to(b_ + n_, k) - b_);
        return *this;
    }
    // to_chars writes no terminating zero; its end pointer gives the new length.
    Piece& whole(long k) {
        n_ = static_cast<std::size_t>(std::to_chars(b_ + n_, b_ + sizeof b_, k).ptr - b_);
        return *this;
    }
    // Only the length is reset. The old bytes stay and are overwritten, which is what makes one
    // Piece cheap to use again for thousands of cells.
    void clear() { n_ = 0; }
    // Points into the buffer itself: use it before the next clear or append. It is not
    // zero-terminated.
    std::string_view view() const { return {b_, n_}; }

private:
    // Left uninitialised, since only the first n_ bytes are ever shown. A calendar cell's
    // attributes or hover text come to well under a hundred bytes.
    char b_[192];
    std::size_t n_ = 0;
};

// A day's hover text.
void day_title(Piece& t, std::string_view date, const CheckDay& d) {
    // Appends to t, so the caller clears it first. The date is common to the states; four of them
    // finish their sentence in the switch and return, and a day outside the record falls through
    // to the last line.
    t << date;
    switch (d.state) {
        case DayState::dry: t << ": dry, every hour with data"; return;
        case DayState::rain: t << ": "; t.hundredths(d.hundredths) << " in, every hour with data"; return;
        case DayState::partial:
            t << ": ";
            t.whole(d.missing_hours) << " of 24 hours missing; ";
            t.hundredths(d.hundredths) << " in in the others";
            return;
        case DayState::missing: t << ": every hour missing"; return;
        case DayState::outside: break;
    }
    t << ": outside the period of record";
}

// A period's kind as the page lists it: the file's flag, or a run of records without a value.
std::string period_name(const RainPeriod& p) { return p.flagged ? std::string(period_kind_name(p.kind)) : "missing values"; }

using Html = rec::html::Page;

// ---- The sections ----

void flags_summary(Html& pg, const RainCheck& c) {
    // The counts come ready from the check; nothing is counted again here, so this list and the
    // sections speak of the same figures.
    const CheckCounts& n = c.counts();
    pg.raw("<ul class=\"flags\" id=\"flags\">");
    // A count of zero keeps its line but not the "raised" class, so the reader sees that the check
    // was made and found nothing.
    auto item = [&](long k, const std::string& one, const std::string& many, const std::string& where) {
        pg.element("li", plural(k, one, many) + " (section " + where + ")", k > 0 ? "class=\"raised\"" : "");
    };
    // The section numbers are plain text and must agree with the numbers typed into the headings
    // of calendar, annual, largest and events.
    item(n.missing_periods, "missing or deleted period", "missing or deleted periods", "2");
    item(n.accumulation_periods, "accumulation period", "accumulation periods", "2");
    item(n.years_flagged, "year flagged", "years flagged", "3");
    item(n.stuck_runs, "stuck-gauge run", "stuck-gauge runs", "5");
    // Without an events sheet the line is left out: "0 events flagged" would read as a comparison
    // that was made and passed.
    if (n.events) item(n.events_flagged, "event flagged", "events flagged", "6");
    pg.raw("</ul>");
    // Hours with an intensity warning are named beside the flags but are not part of their sum, as
    // the "Flags raised" paragraph of section 7 explains.
    pg.element("p", "Flags raised in all: " + std::to_string(n.rain_flags()) + ". Days of the record: " + std::to_string(n.days_dry) +
                        " dry, " + std::to_string(n.days_rain) + " with rain, " + std::to_string(n.days_partial) +
                        " with some hours missing, " + std::to_string(n.days_missing) + " missing; " +
                        plural(n.intense_hours, "hour holds", "hours hold") + " an intensity warning.");
}

void what_was_read(Html& pg, const PageInputs& in) {
    pg.section("read", "1. What was read");
    pg.raw("<dl>");
    for (const auto& [label, text] : in.read) {
        pg.element("dt", label);
        pg.element("dd", text);
    }
    // The command is put together again from the arguments, quoted so that a shell would split it
    // into the same arguments.
    std::string command = "rnfprep";
    for (const std::string& a : in.arguments) {
        // An empty argument also needs quotes: printed bare it would vanish from the command, and
        // the option before it would take the next word.
        const bool plain = !a.empty() && a.find_first_of(" \t\"'\\$`*?[]#;&|<>(){}") == std::string::npos;
        if (plain) {
            command += " " + a;
        } else {
            std::string q = "'";
            // Inside single quotes a shell has no escape, so a quote in the text closes the
            // string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
            for (char ch : a) q += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
            command += " " + q + "'";
        }
    }
    pg.raw("<dt>Options given</dt>");
    // raw is used to put the code element inside the dd, so the command must be escaped here by
    // hand.
    pg.raw("<dd><code>" + escape(command) + "</code></dd>");
    pg.raw("</dl>");
    if (!in.codes.empty()) {
        // Ten codes to a row: the code, and the real year it holds (grey: a file without data).
        pg.note("The thirty years of the folder: each year code and the real year it holds (grey: the year holds no data).");
        pg.raw("<table id=\"codes\">");
        pg.raw("<tbody>");
        // Thirty codes make three rows. The min in the inner loop lets the last row be shorter
        // when the number is no multiple of ten.
        for (std::size_t i = 0; i < in.codes.size(); i += 10) {
            std::string l = "<tr>";
            for (std::size_t j = i; j < std::min(i + 10, in.codes.size()); ++j) {
                const PageInputs::Code& k = in.codes[j];
                l += std::string(k.data ? "<td>" : "<td class=\"nodata\">") + std::to_string(k.code) + ": " + std::to_string(k.year) + "</td>";
            }
            pg.raw(l + "</tr>");
        }
        pg.raw("</tbody>");
        pg.raw("</table>");
    }
    pg.end_section();
}

// Draws one SVG rectangle per day, then the legend, then lists the periods without measurement.
// Years outside the check's own list are not drawn.
void calendar(Html& pg, const RainCheck& c) {
    pg.section("calendar", "2. Coverage calendar");
    pg.note("One row per year of the record, one cell per day, judged from the hours as written: dry or rain when every "
            "hour has data (a partial hour counts as data), some hours missing, every hour missing, or outside the period "
            "of record. Point at a day for its figures.");
    // Needs at least one year, in rising order: the first and the last one set the number of rows,
    // and the years between are counted through.
    const int y0 = c.years().front().year, y1 = c.years().back().year;
    // Sizes in picture units. A leap year's 366 cells of 2.6 take 951.6; with the left margin and
    // 12 to the right the width comes to 1010.
    constexpr double left = 46, top = 24, cell_w = 2.6, cell_h = 11, row_h = 14;
    const double rows_end = top + (y1 - y0 + 1) * row_h;
    const int width = static_cast<int>(std::ceil(left + 366 * cell_w + 12));
    // The 48 under the rows holds the legend: its first row starts 14 down, its second 30 down,
    // and the boxes are 10 high.
    rec::svg::Doc doc(width, static_cast<int>(rows_end + 48), px, tick_label);
    // Month names are placed by a common year, so in a leap year the cells from March on stand one
    // cell to the right of them.
    const std::int32_t jan1 = *day_number(2001, 1, 1);
    for (int m = 1; m <= 12; ++m) {
        doc.text(left + (*day_number(2001, m, 1) - jan1) * cell_w, top - 8, month_names[m - 1], "font-size=\"10\"");
    }
    // A cell for every day: thousands of them, so each is put together in place from parts made
    // once, and a year's row of cells is made in one string, a cell to a line.
    const std::string w = px(cell_w), h = px(cell_h);
    // Positions are counted in whole tenths, so a row of cells gathers no rounding error: day 100
    // after 1 January is at 460 + 100 * 26 = 3060, written "306.0". The cell width must therefore
    // stay a multiple of 0.1, or the rounded step would drift away from the month names.
    const long left_tenths = std::lround(left * 10), cell_tenths = std::lround(cell_w * 10);
    Piece attrs, title;
    for (int y = y0; y <= y1; ++y) {
        const double ry = top + (y - y0) * row_h;
        doc.text(left - 6, ry + 9, std::to_string(y), "font-size=\"10\" text-anchor=\"end\"");
        const std::string row_y = px(ry);
        // The optional results are taken without a test, as both dates exist in any year that
        // day_number accepts.
        const std::int32_t first = *day_number(y, 1, 1), last = *day_number(y, 12, 31);
        std::string cells;
        // Room for about 200 bytes a cell, so the string seldom or never has to grow while a year
        // is written.
        cells.reserve(static_cast<std::size_t>(last - first + 1) * 200);
        char date[16];
        // The remainder keeps the year to four digits, so the date stays ten characters long,
        // which next_date and the view of it rely on.
        std::snprintf(date, sizeof date, "%04d-01-01", y % 10000);
        for (std::int32_t d = first; d <= last; ++d) {
            // The text date is stepped along with d rather than made anew. The first day is
            // skipped because the buffer already holds 1 January, and the loop ends on 31
            // December, as next_date needs.
            if (d > first) next_date(date);
            const std::string_view day(date, 10);
            // Asked for whole calendar years, so the days before the record's first and after its
            // last are drawn too, in the colour for outside.
            const CheckDay cd = c.day(d);
            const long xt = left_tenths + (d - first) * cell_tenths;
            char x[24];
            // Three bytes are held back for the point, the one decimal and the terminating zero.
            char* end = std::to_chars(x, x + sizeof x - 3, xt / 10).ptr;
            *end++ = '.';
            *end++ = static_cast<char>('0' + xt % 10);
            *end = '\0';
            // The same two buffers serve the whole calendar, so they are emptied before a cell's
            // text is put in.
            attrs.clear();
            attrs << "fill=\"" << day_colour(cd) << "\" data-day=\"" << day << "\" data-state=\"" << day_state_name(cd.state) << "\"";
            title.clear();
            day_title(title, day, cd);
            // The newline goes between cells and not after the last, so the string holds exactly
            // one line per day.
            if (d > first) cells += '\n';
            doc.pen().rect_to(cells, x, row_y.c_str(), w.c_str(), h.c_str(), attrs.view(), title.view());
        }
        doc.add(std::move(cells));
    }
    // The legend, in two rows.
    double x = left, ly = rows_end + 14;
    // Draws one box with its text and moves x on: 10 for the box, 4 before the text, its estimated
    // width, and 6 before the next box. It changes x, so calls run left to right.
    auto key = [&](const char* colour, const std::string& text) {
        doc.rect(x, ly, 10, 10, "fill=\"" + std::string(colour) + "\" stroke=\"#999\" stroke-width=\"0.5\"");
        doc.text(x + 14, ly + 9, text, "font-size=\"10\"");
        x += 20 + rec::svg::text_width(text, 10);
    };
    key(dry_colour, "dry");
    // Labels and colours come from the table that day_colour searches, so the legend cannot show a
    // shade that the cells do not use.
    for (const Shade& s : rain_shades) key(s.colour, std::string("rain ") + s.label);
    x = left;
    ly += 16;
    key(partial_colour, "some hours missing");
    key(missing_colour, "every hour missing");
    key(outside_colour, "outside the period of record");
    // The document gives up its lines here and must not be drawn on afterwards.
    pg.picture("calendar-picture", std::move(doc).lines(), "The days of the record, from " + date_text(c.first_day()) + " to " + date_text(c.last_day()) + ".");

    const CheckCounts& n = c.counts();
    pg.element("p", "Days: " + std::to_string(n.days_dry) + " dry, " + std::to_string(n.days_rain) + " with rain, " +
                        std::to_string(n.days_partial) + " with some hours missing, " + std::to_string(n.days_missing) + " missing.");
    if (c.periods().empty()) {
        pg.note("The reading found no missing, deleted or accumulation period in the rain file, and no run of records without a value.");
    } else {
        std::vector<std::vector<std::string>> rows;
        for (const RainPeriod& p : c.periods()) {
            // A period read from a single line shows that number, a longer one its range, such as
            // "120-134".
            const std::string lines = p.first_line == p.last_line ? std::to_string(p.first_line)
                                                                   : std::to_string(p.first_line) + "-" + std::to_string(p.last_line);
            // The last cell stays empty when the period has no total, which keeps "no total given"
            // apart from a total of 0.00.
            rows.push_back({period_name(p), hour_text(p.first_hour), hour_text(p.last_hour), std::to_string(p.hours), lines,
                            p.total_in ? check_number(*p.total_in, 2) : ""});
        }
        pg.note("The periods without measurement that the reading found in the rain file: those its flags mark (missing, "
                "deleted, accumulation) and runs of records without a value. Their hours are written as missing; an "
                "accumulation's total is put into no hour.");
        pg.table("periods", {"period", "from", "to", "hours", "lines", "rain not placed (in)"}, rows, {0, 1, 2});
    }
    pg.end_section();
}

// Compares the years with their mean: bars with the limits that raise a flag, a strip of missing
// hours below, and the same years as a table.
void annual(Html& pg, const RainCheck& c, const PageInputs& in) {
    pg.section("annual", "3. Annual totals");
    const std::vector<CheckYear>& ys = c.years();
    // Empty when no year is complete. Then the limits have no meaning, and the sentence, the scale
    // and the dashed lines below do without them.
    const auto mean = c.mean_complete_hundredths();
    if (mean) {
        // The mean is in hundredths, so the divisor makes both the inches and the factor: 3000
        // gives 30.00 with 100, half of it (15.00) with 200 and twice it (60.00) with 50.
        pg.element("p", "The mean of the complete years (every hour with data) is " + check_number(*mean / 100.0, 2) +
                            " in; a year wholly inside the record whose total is below half of it (" + check_number(*mean / 200.0, 2) +
                            " in) or above twice it (" + check_number(*mean / 50.0, 2) + " in) is flagged.");
    } else {
        pg.element("p", "No year of the record is complete (every hour with data): there is no mean, and no year is flagged.");
    }
    // The bars, and under them the share of each year's hours without data.
    long long most = 1;
    // The search starts from 1 hundredth, so a record of dry years still gives the axis a range
    // above zero.
    for (const CheckYear& y : ys) most = std::max(most, y.hundredths);
    // The line at twice the mean must fit in the plot even when no year comes near it.
    if (mean) most = std::max(most, static_cast<long long>(std::ceil(*mean * 2)));
    // The bars share 880 units but stay between 8 and 40 wide: 30 years get 29.3 each, 10 years
    // are held at 40, and 120 years are held at 8, so the picture grows wider instead.
    const double slot = std::clamp(880.0 / static_cast<double>(ys.size()), 8.0, 40.0);
    constexpr double left = 64, top = 16, plot_h = 220, strip_h = 30;
    const double plot_w = slot * static_cast<double>(ys.size());
    // The lower edge is given first because SVG's y grows downwards: zero rain lies at the bottom
    // of the plot.
    const rec::svg::Axis ya = rec::svg::nice_axis(0, static_cast<double>(most) / 100.0, top + plot_h, top);
    const double strip_top = top + plot_h + 30;
    // The 120 beyond the bars leaves room for the words "mean", "half" and "twice" at the ends of
    // their lines.
    rec::svg::Doc doc(static_cast<int>(left + plot_w + 120), static_cast<int>(strip_top + strip_h + 20), px, tick_label);
    for (double v : ya.ticks()) {
        doc.line(left, ya.at(v), left + plot_w, ya.at(v), "stroke=\"#e4e4e4\" stroke-width=\"1\"");
        doc.text(left - 6, ya.at(v) + 4, ya.label(v, tick_label), "font-size=\"10\" text-anchor=\"end\"");
    }
    doc.add(pen.upright_text(16, top + plot_h / 2, "rain (in)", "text-anchor=\"middle\" font-size=\"11\""));
    // A year needs about 28 units to be readable: at a slot of 8 every fourth year is named, at 28
    // or more every year.
    const std::size_t label_every = static_cast<std::size_t>(std::ceil(28.0 / slot));
    for (std::size_t i = 0; i < ys.size(); ++i) {
        const CheckYear& y = ys[i];
        const double x = left + slot * static_cast<double>(i);
        // The height is the distance between two axis positions, so it follows the scale that the
        // axis chose. The bar then hangs from that height down to zero.
        const double h = ya.at(0) - ya.at(static_cast<double>(y.hundredths) / 100.0);
        // A flag comes before completeness: a flagged year is orange even when it has data for
        // every hour.
        const char* fill = y.low || y.high ? "#d94801" : y.complete ? "#4a7fb5" : "#a6c4e0";
        const long without = y.hours - y.hours_data;
        doc.rect(x + slot * 0.12, ya.at(0) - h, slot * 0.76, h, "fill=\"" + std::string(fill) + "\"",
                 std::to_string(y.year) + ": " + inches(y.hundredths) + " in, " + percent(without, y.hours) + " of its hours without data" +
                     (y.low ? ", below half the mean" : y.high ? ", above twice the mean" : ""));
        // The share of the strip's height: 2190 of 8760 hours without data fill a quarter of it,
        // 7.5 of 30. The year must have hours to divide by.
        const double sh = strip_h * static_cast<double>(without) / static_cast<double>(y.hours);
        doc.rect(x + slot * 0.12, strip_top, slot * 0.76, strip_h, "fill=\"#f0f0f0\"");
        // Filled from the bottom up, over the grey background; a year without gaps gets no second
        // rectangle.
        if (sh > 0) doc.rect(x + slot * 0.12, strip_top + strip_h - sh, slot * 0.76, sh, "fill=\"" + std::string(missing_colour) + "\"");
        if (i % label_every == 0) doc.text(x + slot / 2, top + plot_h + 14, std::to_string(y.year), "font-size=\"10\" text-anchor=\"middle\"");
    }
    // Drawn after the bars so that it lies over their lower edges.
    doc.line(left, ya.at(0), left + plot_w, ya.at(0), "stroke=\"#444\" stroke-width=\"1\"");
    doc.text(left - 6, strip_top + strip_h / 2 + 4, "no data", "font-size=\"10\" text-anchor=\"end\"");
    if (mean) {
        const double m = *mean / 100.0;
        doc.line(left, ya.at(m), left + plot_w, ya.at(m), "stroke=\"#222\" stroke-width=\"1\" stroke-dasharray=\"6 3\"");
        doc.text(left + plot_w + 4, ya.at(m) + 4, "mean", "font-size=\"10\"");
        // The first pair names its type, which the list's type is deduced from; the second is
        // converted to it. The factors are the same limits as in the sentence at the top of the
        // section.
        for (const auto& [f, label] : {std::pair<double, const char*>{0.5, "half"}, {2.0, "twice"}}) {
            doc.line(left, ya.at(m * f), left + plot_w, ya.at(m * f), "stroke=\"#d94801\" stroke-width=\"1\" stroke-dasharray=\"2 3\"");
            doc.text(left + plot_w + 4, ya.at(m * f) + 4, label, "font-size=\"10\"");
        }
    }
    pg.picture("annual-picture", std::move(doc).lines(),
               "The rain of each year (dark: complete, light: some hours without data, orange: flagged), and below it the share of "
               "the year's hours without data (missing, or outside the record).");
    std::vector<std::vector<std::string>> rows;
    for (const CheckYear& y : ys) {
        std::string code;
        // A year that no code holds leaves the cell empty. The search does not stop at a match, so
        // if two codes held one year, the last would be shown.
        for (const PageInputs::Code& k : in.codes)
            if (k.year == y.year) code = std::to_string(k.code);
        // A year that is not complete is either judged, and then has gaps, or not judged, because
        // the record begins or ends inside it.
        rows.push_back({std::to_string(y.year), code, inches(y.hundredths), percent(y.hours - y.hours_data, y.hours),
                        y.complete ? "complete" : y.judged ? "some hours missing" : "the record begins or ends in it",
                        y.low ? "below half the mean" : y.high ? "above twice the mean" : ""});
    }
    pg.table("years", {"year", "year code", "rain (in)", "hours without data", "the year", "flag"}, rows, {4, 5});
    pg.end_section();
}

// Shows the twelve calendar months over the complete years only, so a gap in the record does not
// pull a month's total down.
void monthly(Html& pg, const RainCheck& c) {
    pg.section("monthly", "4. Monthly rain");
    const auto& ms = c.months();
    // January's number of years stands for the twelve months. This way out must close the section
    // itself, as the normal end does.
    if (ms[0].years == 0) {
        pg.element("p", "No year of the record is complete, so no month is shown.");
        pg.end_section();
        return;
    }
    pg.element("p", "The rain of each calendar month over the " + plural(ms[0].years, "complete year", "complete years") +
                        ": the bar is the mean, the line runs from the lowest total to the highest.");
    long long most = 1;
    // The highest totals set the scale, so the lines from lowest to highest fit, and the bars of
    // the means with them.
    for (const CheckMonth& m : ms) most = std::max(most, m.high);
    constexpr double left = 64, top = 16, plot_h = 180, slot = 40;
    const rec::svg::Axis ya = rec::svg::nice_axis(0, static_cast<double>(most) / 100.0, top + plot_h, top);
    rec::svg::Doc doc(static_cast<int>(left + 12 * slot + 20), static_cast<int>(top + plot_h + 30), px, tick_label);
    for (double v : ya.ticks()) {
        doc.line(left, ya.at(v), left + 12 * slot, ya.at(v), "stroke=\"#e4e4e4\" stroke-width=\"1\"");
        doc.text(left - 6, ya.at(v) + 4, ya.label(v, tick_label), "font-size=\"10\" text-anchor=\"end\"");
    }
    doc.add(pen.upright_text(16, top + plot_h / 2, "rain (in)", "text-anchor=\"middle\" font-size=\"11\""));
    std::vector<std::vector<std::string>> rows;
    for (std::size_t i = 0; i < 12; ++i) {
        const CheckMonth& m = ms[i];
        const double x = left + slot * static_cast<double>(i);
        const double mean = m.mean_hundredths / 100.0;
        // SVG places a rectangle by its upper edge, so the bar starts at the mean's position and
        // reaches down to zero. It is 24 wide in a slot of 40.
        doc.rect(x + 8, ya.at(mean), slot - 16, ya.at(0) - ya.at(mean), "fill=\"#4a7fb5\"",
                 std::string(month_names[i]) + ": mean " + check_number(mean, 2) + " in, lowest " + inches(m.low) + ", highest " + inches(m.high));
        // Drawn after the bar, so that the part from the lowest total up to the mean shows on top
        // of it.
        doc.line(x + slot / 2, ya.at(static_cast<double>(m.low) / 100.0), x + slot / 2, ya.at(static_cast<double>(m.high) / 100.0),
                 "stroke=\"#222\" stroke-width=\"1.5\"");
        doc.text(x + slot / 2, top + plot_h + 14, month_names[i], "font-size=\"10\" text-anchor=\"middle\"");
        rows.push_back({month_names[i], check_number(mean, 2), inches(m.low), inches(m.high)});
    }
    doc.line(left, ya.at(0), left + 12 * slot, ya.at(0), "stroke=\"#444\" stroke-width=\"1\"");
    pg.picture("monthly-picture", std::move(doc).lines(), "Monthly rain over the complete years.");
    pg.table("months", {"month", "mean (in)", "lowest (in)", "highest (in)"}, rows, {0});
    pg.end_section();
}

void largest(Html& pg, const RainCheck& c, const PageInputs& in) {
    pg.section("largest", "5. Largest hours and largest days");
    std::vector<std::vector<std::string>> rows;
    int rank = 0;
    for (const HourValue& h : c.largest_hours()) {
        // Needs the intense hours sorted by hour. Only the hour is compared, so an hour is found
        // whatever value the other list holds for it.
        const bool warned = std::binary_search(c.intense_hours().begin(), c.intense_hours().end(), h,
                                               [](const HourValue& a, const HourValue& b) { return a.hour < b.hour; });
        rows.push_back({std::to_string(++rank), hour_text(h.hour), inches(h.hundredths), mm(h.hundredths), warned ? "intensity warning" : ""});
    }
    pg.element("h3", "The ten largest hours");
    if (rows.empty()) pg.element("p", "No hour of the record holds rain.");
    else pg.table("largest-hours", {"", "hour", "rain (in)", "rain (mm)", ""}, rows, {1, 4});
    // The table has taken its rows by now; the same list and the rank start afresh for the days.
    rows.clear();
    rank = 0;
    for (const DayValue& d : c.largest_days())
        rows.push_back({std::to_string(++rank), date_text(d.day), inches(d.hundredths), mm(d.hundredths),
                        d.state == DayState::partial ? "some hours missing" : ""});
    pg.element("h3", "The ten largest days");
    if (rows.empty()) pg.element("p", "No day of the record holds rain.");
    else pg.table("largest-days", {"", "day", "rain (in)", "rain (mm)", ""}, rows, {1, 4});

    pg.element("h3", "Intensity warnings");
    const auto& warned = c.intense_hours();
    // Limits the list, not the count: the sentence gives the full number and says when only the
    // first 200 follow.
    constexpr std::size_t shown = 200;
    if (warned.empty()) {
        pg.element("p", "No record of the rain file comes above " + check_number(in.max_intensity_mm_h, 0) + " mm/h (--max-intensity).");
    } else {
        pg.element("p", plural(static_cast<long>(warned.size()), "hour holds", "hours hold") + " rain of a record above " +
                            check_number(in.max_intensity_mm_h, 0) + " mm/h (--max-intensity)" +
                            (warned.size() > shown ? "; the first " + std::to_string(shown) + " are listed." : "."));
        rows.clear();
        for (std::size_t i = 0; i < std::min(shown, warned.size()); ++i) rows.push_back({hour_text(warned[i].hour), inches(warned[i].hundredths)});
        pg.table("intense", {"hour", "written (in)"}, rows, {0});
    }

    pg.element("h3", "Stuck gauge");
    if (c.stuck_runs().empty()) {
        pg.element("p", "No run of six or more consecutive hours holds the same non-zero value.");
    } else {
        pg.element("p", plural(static_cast<long>(c.stuck_runs().size()), "run", "runs") + " of six or more consecutive hours with the same non-zero value, " +
                            plural(c.counts().stuck_hours, "hour", "hours") + " in all. A gauge that is stuck repeats its last value; "
                            "steady drizzle of one tip an hour looks the same and is flagged too.");
        rows.clear();
        // The last hour belongs to the run, hence the - 1: six hours from hour h end with h + 5.
        for (const StuckRun& r : c.stuck_runs())
            rows.push_back({hour_text(r.first_hour), hour_text(r.first_hour + r.hours - 1), std::to_string(r.hours), inches(r.hundredths)});
        pg.table("stuck", {"from", "to", "hours", "each hour (in)"}, rows, {0, 1});
    }
    pg.end_section();
}

// No ratio is shown as "-", never as 0. Three decimals are needed to recognise 1/25.4, which reads
// 0.039.
std::string ratio_text(const std::optional<double>& r) { return r ? check_number(*r, 3) : "-"; }

// Sets the sheet's events beside the gauge as medians, a scatter and a table. The indexes of the
// ratios and medians mean the same throughout: 0 the sheet's date, 1 the gauge a day earlier, 2 a
// day later.
void events(Html& pg, const RainCheck& c) {
    pg.section("events-check", "6. Events against the gauge");
    const CheckCounts& n = c.counts();
    if (!n.events) {
        pg.element("p", "No events sheet was given (--events), so no event is compared with the gauge.");
        pg.end_section();
        return;
    }
    pg.element("p", "Each observed event's rain (the sheet's, in mm) against the gauge on its date: the day's total, and the total of "
                    "the wet spells that hold rain on that date (hours with rain separated by fewer than six dry hours; a missing hour "
                    "ends a spell). The ratio is the sheet's rain over the spells' rain.");
    // Events without a day stay in the sheet's total but cannot be looked up in the gauge, so
    // their number is given apart at the end of the sentence.
    const long dated = static_cast<long>(std::count_if(c.events().begin(), c.events().end(), [](const EventCheck& e) { return e.day.has_value(); }));
    pg.element("p", plural(static_cast<long>(c.events().size()), "event", "events") + " in the sheet, " + std::to_string(n.events_matched) +
                        " matched (dated inside the record), " + std::to_string(n.events_flagged) + " of them flagged" +
                        (dated < static_cast<long>(c.events().size()) ? "; " + plural(static_cast<long>(c.events().size()) - dated, "event gives", "events give") +
                                                                         " no day and cannot be matched" : std::string()) + ".");
    pg.table("medians", {"median ratio", "the sheet's date", "the gauge a day earlier", "the gauge a day later"},
             {{"sheet over gauge", ratio_text(n.ratio_median[0]), ratio_text(n.ratio_median[1]), ratio_text(n.ratio_median[2])}}, {0});
    pg.note("A median near 1 says sheet and gauge agree. Near 25.4 or 1/25.4 (0.039) a unit is wrong: inches given as mm, or mm as "
            "inches. A median far from 1 on the sheet's date but near 1 a day earlier or later says the sheet's dates follow "
            "another convention (the day a storm began, or the morning it was read).");

    // The scatter: sheet rain against the spells' rain, with the 1:1 line.
    double most = 1.0;
    // The scale covers the larger of sheet and gauge, at least 1 mm, so it has a range even
    // without a single pair to plot.
    for (const EventCheck& e : c.events()) {
        // An event without a ratio on its own date gets no point, so it must not stretch the scale
        // either.
        if (!e.ratio(0)) continue;
        most = std::max({most, static_cast<double>(e.event.rain_mm), e.spell_hundredths[0] * RainCheck::mm_per_hundredth});
    }
    constexpr double left = 70, top = 20, side = 360;
    const rec::svg::Axis xa = rec::svg::nice_axis(0, most, left, left + side);
    // Copied so that both axes have the same range and ticks; only the positions are changed. With
    // the plot square, equal rain lies on the diagonal.
    rec::svg::Axis ya = xa;
    // Turned over for SVG, where y grows downwards: zero at the bottom edge, the highest value at
    // the top.
    ya.p0 = top + side;
    ya.p1 = top;
    rec::svg::Doc doc(static_cast<int>(left + side + 30), static_cast<int>(top + side + 56), px, tick_label);
    doc.axes(xa, ya, "gauge: rain of the wet spells on the date (mm)", "sheet: rain of the event (mm)");
    doc.line(xa.at(0), ya.at(0), xa.at(xa.hi), ya.at(ya.hi), "stroke=\"#222\" stroke-width=\"1\"");
    for (const EventCheck& e : c.events()) {
        const auto r = e.ratio(0);
        // Events that are not matched are passed over here; the hover text below takes the day
        // without testing for it again.
        if (!r || !e.matched()) continue;
        const double gx = e.spell_hundredths[0] * RainCheck::mm_per_hundredth;
        doc.circle(xa.at(gx), ya.at(static_cast<double>(e.event.rain_mm)), 3.5,
                   e.flagged() ? "fill=\"#d94801\" fill-opacity=\"0.8\"" : "fill=\"#4a7fb5\" fill-opacity=\"0.7\"",
                   date_text(*e.day) + ": sheet " + check_number(e.event.rain_mm, 1) + " mm, gauge " + check_number(gx, 1) + " mm");
    }
    pg.picture("events-picture", std::move(doc).lines(), "The events with gauge rain on their date (orange: flagged), and the 1:1 line.");

    std::vector<std::vector<std::string>> rows;
    for (const EventCheck& e : c.events()) {
        std::vector<std::string> flags;
        std::string date;
        // The sheet's year and month are all there is, so the date cell reads like "1998-07", and
        // the missing day is not touched.
        if (!e.day) {
            char b[16];
            std::snprintf(b, sizeof b, "%04d-%02d", e.event.year, e.event.month);
            date = b;
            flags.push_back("not matched: the sheet gives no day");
        } else {
            date = date_text(*e.day);
            if (!e.in_record) flags.push_back("not matched: outside the period of record");
        }
        // These tests are independent, so one event can carry several remarks; they are joined
        // below with "; " into one cell.
        if (e.no_rain) flags.push_back("no rain in the gauge");
        if (e.hours_missing) flags.push_back(plural(e.missing_hours[0], "hour", "hours") + " missing");
        if (e.low) flags.push_back("ratio below 0.5");
        if (e.high) flags.push_back("ratio above 2");
        std::string f;
        for (const std::string& t : flags) f += (f.empty() ? "" : "; ") + t;
        // An event that was not matched shows "-" for the gauge's rain, since a 0.0 would claim
        // that the gauge was read and stayed dry.
        const bool shown = e.matched();
        rows.push_back({std::to_string(e.event.line), date, check_number(e.event.rain_mm, 1), shown ? mm(e.day_hundredths[0]) : "-",
                        shown ? mm(e.spell_hundredths[0]) : "-", shown ? ratio_text(e.ratio(0)) : "-", ratio_text(e.ratio(1)),
                        ratio_text(e.ratio(2)), f});
    }
    // The lists after the rows give column numbers from 0: the date is column 1, and the flags,
    // the only long text of the table, are column 8.
    pg.table("events", {"line", "date", "sheet (mm)", "gauge day (mm)", "gauge spells (mm)", "ratio", "ratio, a day earlier",
                        "ratio, a day later", "flags"},
             rows, {1}, {8});
    pg.end_section();
}

// Puts the rules behind the flags into words. The limits named here (half and twice, six hours,
// five minutes) are typed text, so they must be changed together with the check; only the
// intensity limit is taken from the run.
void meaning(Html& pg, const PageInputs& in) {
    pg.section("meaning", "7. What the numbers mean");
    const std::pair<const char*, std::string> paragraphs[] = {
        {"Day states.", "A day is judged from its 24 hours as written: dry or rain when every hour has data (an hour the record covers "
                        "only in part counts as data), some hours missing, every hour missing (999.99 in the files; rnftest reads a "
                        "missing hour as no rain), or outside the period of record, which runs from the first record to the last."},
        {"Missing and deleted periods.", "The rain file itself marks these hours as having no measurement. Their hours are written as "
                                         "missing: storms in them are lost to the calibration."},
        {"Accumulation periods.", "The gauge was not read hour by hour: the rain of the whole period was reported at its end. That "
                                  "total is put into no hour (one hour of it would look like a cloudburst), so the period's hours are "
                                  "written as missing."},
        {"Years flagged.", "A year wholly inside the record whose total is below half or above twice the mean of the complete years. "
                           "Low years often hide gaps or a gauge that under-catches; high years an accumulation read as one hour, or "
                           "a wrong unit. The first and last years of a record that begins or ends inside them are shown but not judged."},
        {"Intensity warnings.", "A record whose rain, over the time it covers (five minutes at the least), comes above " +
                                    check_number(in.max_intensity_mm_h, 0) + " mm/h (--max-intensity): often a unit error, an "
                                    "accumulation or a typing error in the export."},
        {"Stuck gauge.", "Six or more consecutive hours with the same non-zero written value: a logger that repeats its last reading. "
                         "Steady drizzle of one tip an hour gives the same picture and is flagged too; look at the hours before "
                         "trusting them."},
        {"Events: no rain in the gauge.", "The gauge holds no rain on the event's date: the date is wrong (see the medians a day "
                                          "earlier and later), the event fell where the gauge is missing, or the gauge failed."},
        {"Events: hours missing.", "Some hours of the event's date are missing in the gauge, so its rain there is not known in full."},
        {"Events: ratio below 0.5 or above 2.", "The sheet's rain is less than half or more than twice the rain of the gauge's wet "
                                                "spells on that date: the sheet and the gauge do not tell the same storm."},
        {"Median ratios.", "The median of the sheet's rain over the gauge's, over the events with gauge rain, on the sheet's date and "
                           "with the gauge's date one day earlier and later. Near 25.4 or 1/25.4 a unit is wrong; a median near 1 on "
                           "a shifted date only says the dates follow another convention."},
        {"Flags raised.", "The sum of the missing or deleted periods, the accumulation periods, the years flagged, the stuck-gauge runs "
                          "and the events flagged: rain_flags in prep-summary.csv and on rnfbatch's index page."},
    };
    // Heading and text are escaped one by one because the paragraph is written raw, to keep the
    // bold tag around the heading.
    for (const auto& [head, text] : paragraphs) pg.raw("<p><b>" + escape(head) + "</b> " + escape(text) + "</p>");
    pg.end_section();
}

}  // namespace

// Relies on fixed columns, so the lines must come as the summary prints them, with a labelled line
// first: any other first line ends the reading with an empty result.
std::vector<std::pair<std::string, std::string>> summary_facts(const std::vector<std::string>& summary_lines) {
    // " Label            text": the label in columns 2-18, the text from column 19; a line indented
    // further lists what the line before counts (the periods, which the calendar's section lists
    // whole) and is passed over; the tables end it.
    std::vector<std::pair<std::string, std::string>> out;
    for (const std::string& l : summary_lines) {
        // An indented line counts as a continuation only once a label has been read. Before that
        // it goes on to the next test, which stops at its second blank.
        if (l.size() >= 3 && l.compare(0, 3, "   ") == 0 && !out.empty()) continue;
        // A blank line, a line too short to hold text after the label, or one that does not start
        // with exactly one space marks the end of the facts.
        if (l.size() < 19 || l[0] != ' ' || l[1] == ' ') break;
        std::string label = l.substr(1, 17);
        // Strips the padding from the label. The test above made sure that its first character is
        // not a space, so there is always one to find.
        label.erase(label.find_last_not_of(' ') + 1);
        out.emplace_back(label, l.substr(18));
    }
    return out;
}

// The order of the calls is the order on the page and must follow the numbers in the headings. The
// sections share nothing but the page, and its lines are moved out at the end, when nothing more
// is added.
std::vector<std::string> page_lines(const RainCheck& check, const PageInputs& in) {
    Html pg("Rain check of " + in.name, style);
    pg.note("The rain record under the calibration, as rnfprep read and wrote it. Look here before trusting a calibration on it: the "
            "flags below point at the sections that raise them.");
    flags_summary(pg, check);
    what_was_read(pg, in);
    calendar(pg, check);
    annual(pg, check, in);
    monthly(pg, check);
    largest(pg, check, in);
    events(pg, check);
    meaning(pg, in);
    return std::move(pg).lines();
}

}  // namespace prep

// The rain check page as rnfprep writes it: well-formed (read as XML), every section there, a calendar
// cell for every day of every year whose state is that of the hours written, the events table with a
// row per event, and the flags of the page those of prep-summary.csv; beside an hourly file, never
// over an input or an existing file, and left out with --no-page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures.h"
#include "rain_check_fixture.h"
#include "program.h"
#include "xml.h"

namespace {

namespace fs = std::filesystem;
using support::Result;
using support::ScratchFolder;

const std::vector<std::string> soil = {"--sand", "40", "--clay", "20", "--bd", "1.4", "--ia", "0.5"};

std::vector<std::string> with(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Result rnfprep(const ScratchFolder& dir, const std::vector<std::string>& args) {
    return support::run_program(RNFPREP_BIN, dir.path(), args);
}

// prep-summary.csv's one row by column name (its fields hold no comma in these cases but the name).
std::map<std::string, std::string> summary(const std::string& csv) {
    const auto lines = support::lines_of(csv);
    auto split = [](const std::string& l) {
        std::vector<std::string> f(1);
        bool quoted = false;
        for (char c : l) {
            if (c == '"') quoted = !quoted;
            else if (c == ',' && !quoted) f.emplace_back();
            else f.back() += c;
        }
        return f;
    };
    std::map<std::string, std::string> row;
    const auto head = split(lines.at(0)), values = split(lines.at(1));
    for (std::size_t i = 0; i < head.size(); ++i) row[head[i]] = values.at(i);
    return row;
}

// The hours of the written files by day: how many are missing, and the rain of the others in
// hundredths. A record's two-digit year is the file's year (`year_of_file` by its record's year).
struct WrittenDay {
    int missing = 0;
    long hundredths = 0;
};
using WrittenDays = std::map<std::string, WrittenDay>;  // YYYY-MM-DD

void read_hours(const std::string& text, int century_year, WrittenDays& days) {
    bool header = true;
    for (const std::string& l : support::lines_of(text)) {
        if (header) {
            header = false;
            continue;
        }
        ASSERT_GE(l.size(), 129u) << l;
        const int yy = std::stoi(l.substr(1, 2)), mo = std::stoi(l.substr(4, 2)), dd = std::stoi(l.substr(7, 2));
        int year = century_year - century_year % 100 + yy;
        if (year > century_year + 50) year -= 100;
        char date[40];
        std::snprintf(date, sizeof date, "%04d-%02d-%02d", year, mo, dd);
        const std::string v = l.substr(123, 6);
        WrittenDay& d = days[date];
        if (v == "999.99") ++d.missing;
        else d.hundredths += std::lround(std::stod(v) * 100);
    }
}

std::string state_of(const WrittenDay& d) {
    if (d.missing == 24) return "missing";
    if (d.missing > 0) return "partial";
    return d.hundredths > 0 ? "rain" : "dry";
}

int days_in(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0) ? 366 : 365; }

// What a page shows, read as XML.
struct Page {
    xmlcheck::Document doc;
    std::vector<const xmlcheck::Element*> cells;  // the calendar's days, in order
    explicit Page(const std::string& text) : doc(xmlcheck::parse(text)) {
        if (!doc.root) return;
        for (const xmlcheck::Element* r : doc.root->all("rect"))
            if (!r->attr("data-day").empty()) cells.push_back(r);
    }
    std::vector<const xmlcheck::Element*> rows(const std::string& table) const {
        const xmlcheck::Element* t = doc.root->by_id(table);
        if (!t) return {};
        std::vector<const xmlcheck::Element*> out;
        for (const xmlcheck::Element* body : t->all("tbody"))
            for (const auto& r : body->children) out.push_back(r.get());
        return out;
    }
};

// The checks every page passes: its sections, a cell per day of each year of the record in the
// order of the days, each cell's state judged from the written hours (outside the record:
// "outside"), and the counts of the states those of the summary.
void check_calendar(const Page& page, const WrittenDays& written, const std::map<std::string, std::string>& row) {
    ASSERT_TRUE(page.doc.root) << page.doc.error;
    for (const char* id : {"flags", "read", "calendar", "annual", "monthly", "largest", "events-check", "meaning"})
        EXPECT_TRUE(page.doc.root->by_id(id)) << id;
    const std::string first = row.at("first_time").substr(0, 10);
    // The record's last day is that of its last time, but an end at 0:00 closes the day before.
    std::string last = row.at("last_time").substr(0, 10);
    if (row.at("last_time").substr(11, 8) == "00:00:00") {
        const auto it = written.find(last);
        last = it != written.begin() ? std::prev(it)->first : last;
    }
    const int y0 = std::stoi(first.substr(0, 4)), y1 = std::stoi(last.substr(0, 4));
    std::size_t expected = 0;
    for (int y = y0; y <= y1; ++y) expected += static_cast<std::size_t>(days_in(y));
    ASSERT_EQ(page.cells.size(), expected);
    std::map<std::string, long> count;
    std::string before;
    long compared = 0;
    for (const xmlcheck::Element* c : page.cells) {
        const std::string day = c->attr("data-day"), state = c->attr("data-state");
        ASSERT_GT(day, before) << "the cells go in the order of the days";
        before = day;
        ++count[state];
        if (day < first || day > last) {
            EXPECT_EQ(state, "outside") << day;
        } else if (const auto w = written.find(day); w != written.end()) {
            EXPECT_EQ(state, state_of(w->second)) << day;
            ++compared;
        }
    }
    EXPECT_GT(compared, 0);
    for (const char* s : {"dry", "rain", "partial", "missing"}) EXPECT_EQ(std::to_string(count[s]), row.at(std::string("days_") + s)) << s;
}

// The bundled gauge example, as the worked example runs it.
TEST(RainPage, TheWorkedExample) {
    ScratchFolder dir("rnfprep-page");
    ASSERT_EQ(support::run_program(GAUGE_EXAMPLE_BIN, dir.path(), {"."}).status, 0);
    const Result r = rnfprep(dir, {"--rain", "WF03_gauge.csv", "--time-format", "%m/%d/%y %I:%M:%S %p", "--tip", "0.01", "in",
                                   "--events", "WF03_events.csv", "--name", "WF03 west field", "--sand", "42", "--clay", "19",
                                   "--om", "2.1", "--rock", "4", "--bd", "1.38", "--ia", "0.5", "--quiet", "wf03"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const auto row = summary(dir.file("wf03/prep-summary.csv"));
    WrittenDays written;
    for (int code = 61; code <= 90; ++code)
        read_hours(dir.file("wf03/events/WF03_west_field___" + std::to_string(code) + ".dat"), 1989 + code - 61, written);
    const Page page(dir.file("wf03/prep-report.html"));
    check_calendar(page, written, row);

    // The record runs from 1 June 2009, 10:00 to 3 January 2019: its first day is partial.
    const auto first = std::find_if(page.cells.begin(), page.cells.end(), [](auto* c) { return c->attr("data-day") == "2009-06-01"; });
    ASSERT_NE(first, page.cells.end());
    EXPECT_EQ((*first)->attr("data-state"), "partial");
    EXPECT_EQ((*(first - 1))->attr("data-state"), "outside");

    // Stuck gauge: every run of six or more equal non-zero hours of the written files (one tip an
    // hour here), and nothing else.
    long stuck = 0, runs = 0;
    std::string prev;
    int n = 0;
    for (int code = 61; code <= 90; ++code) {
        bool header = true;
        for (const std::string& l : support::lines_of(dir.file("wf03/events/WF03_west_field___" + std::to_string(code) + ".dat"))) {
            if (header) {
                header = false;
                continue;
            }
            const std::string v = l.substr(123, 6);
            const bool wet = v != "999.99" && v != "  0.00";
            n = wet && v == prev ? n + 1 : wet ? 1 : 0;
            if (n == 6) ++runs, stuck += 6;
            else if (n > 6) ++stuck;
            prev = v;
        }
    }
    EXPECT_EQ(row.at("stuck_hours"), std::to_string(stuck));
    EXPECT_EQ(page.rows("stuck").size(), static_cast<std::size_t>(runs));
    EXPECT_GT(runs, 0);
    EXPECT_EQ(row.at("intense_hours"), "0");
    EXPECT_EQ(row.at("missing_periods"), "0");
    EXPECT_EQ(row.at("accumulation_periods"), "0");
    EXPECT_EQ(row.at("years_flagged"), "0");  // 2010 to 2018 complete, 2009 and 2019 not judged

    // Every event of the sheet has its row; each gauge day is the rain of the hours written that day.
    const auto events = page.rows("events");
    ASSERT_EQ(events.size(), 44u);
    EXPECT_EQ(row.at("events_matched"), "44");
    long flagged = 0;
    for (const xmlcheck::Element* e : events) {
        ASSERT_EQ(e->children.size(), 9u);
        const std::string date = e->children[1]->text;
        char mm[40];
        std::snprintf(mm, sizeof mm, "%.1f", static_cast<double>(written.at(date).hundredths) * 0.254);
        EXPECT_EQ(e->children[3]->text, mm) << date;
        if (!e->children[8]->text.empty()) ++flagged;
    }
    EXPECT_EQ(row.at("events_flagged"), std::to_string(flagged));
    EXPECT_EQ(row.at("rain_flags"), std::to_string(runs + flagged));
    // The medians near 1 on the sheet's dates: sheet and gauge agree.
    EXPECT_EQ(row.at("events_ratio_median").substr(0, 3), "1.0");
}

// A station's export in the NOAA form holding a missing summer, an accumulation and a stuck gauge,
// with two events sheets: one in inches under a heading of mm, one whose dates are a day late. Every
// flag is raised where it should be and nowhere else.
TEST(RainPage, TheFlagsOfAnArchivesExport) {
    ScratchFolder dir("rnfprep-page");
    const auto storms = fixtures::noaa_storms();
    std::string units = "Date,Rain (mm),Plot1 runoff (mm)\n", late = units;
    const std::size_t picked[] = {10, 40, 80, 120, 180};
    for (std::size_t i : picked) {
        const fixtures::NoaaStorm& t = storms.at(i);
        char l[96];
        // The storm's inches written as if they were mm.
        std::snprintf(l, sizeof l, "%04d-%02d-%02d,%d.%02d,1.0\n", t.year, t.month, t.day, t.hundredths / 100, t.hundredths % 100);
        units += l;
        // Its mm, on the day after.
        int y = t.year, m = t.month, d = t.day + 1;
        const int md = (m == 2) ? ((y % 4 == 0 && (y % 100 != 0 || y % 400 == 0)) ? 29 : 28) : (m == 4 || m == 6 || m == 9 || m == 11) ? 30 : 31;
        if (d > md) {
            d = 1;
            if (++m > 12) m = 1, ++y;
        }
        std::snprintf(l, sizeof l, "%04d-%02d-%02d,%.2f,1.0\n", y, m, d, t.hundredths * 0.254);
        late += l;
    }
    units += "2011-07-15,20.0,1.0\n";  // in the missing summer
    dir.write({{"riverton.csv", fixtures::noaa_export()}, {"units.csv", units}, {"late.csv", late}});

    for (const char* sheet : {"units", "late"}) {
        const Result r = rnfprep(dir, with({"--rain", "riverton.csv", "--events", std::string(sheet) + ".csv", "--quiet", sheet}, soil));
        ASSERT_EQ(r.status, 0) << r.err;
        const auto row = summary(dir.file(std::string(sheet) + "/prep-summary.csv"));
        ASSERT_EQ(row.at("last_year"), "2013");
        WrittenDays written;
        for (int code = 61; code <= 90; ++code) {
            for (const auto& e : fs::directory_iterator(dir.path() / sheet / "events"))
                if (e.path().filename().string().ends_with("_" + std::to_string(code) + ".dat"))
                    read_hours(support::slurp(e.path()), 1984 + code - 61, written);
        }
        const Page page(dir.file(std::string(sheet) + "/prep-report.html"));
        check_calendar(page, written, row);

        // The missing summer (92 days) and the day inside the accumulation are missing; its first and
        // last days are partial; no other day.
        EXPECT_EQ(row.at("days_missing"), "93");
        EXPECT_EQ(row.at("days_partial"), "2");
        const auto periods = page.rows("periods");
        ASSERT_EQ(periods.size(), 2u);
        auto cells = [](const xmlcheck::Element* tr) {
            std::vector<std::string> v;
            for (const auto& td : tr->children) v.push_back(td->text);
            return v;
        };
        // Each with its hours and the lines of the rows that open and close it; the accumulation with
        // its total, placed in no hour.
        const auto& lines = support::lines_of(fixtures::noaa_export());
        auto line_of = [&](const std::string& stamp) {
            for (std::size_t i = 0; i < lines.size(); ++i)
                if (lines[i].find("," + stamp + ",") != std::string::npos) return std::to_string(i + 1);
            return std::string("?");
        };
        EXPECT_EQ(cells(periods[0]), (std::vector<std::string>{"missing", "2011-06-01 hour 1", "2011-08-31 hour 24", "2208",
                                                               line_of("20110601 01:00") + "-" + line_of("20110901 00:00"), ""}));
        EXPECT_EQ(cells(periods[1]), (std::vector<std::string>{"accumulation", "2012-03-10 hour 8", "2012-03-12 hour 7", "48",
                                                               line_of("20120310 08:00") + "-" + line_of("20120312 07:00"), "1.31"}));
        EXPECT_EQ(row.at("missing_periods"), "1");
        EXPECT_EQ(row.at("accumulation_periods"), "1");
        // The stuck gauge, and no other run; the accumulated total is in no hour, so no intensity warning.
        const auto stuck = page.rows("stuck");
        ASSERT_EQ(stuck.size(), 1u);
        EXPECT_EQ(cells(stuck[0]), (std::vector<std::string>{"2013-04-02 hour 3", "2013-04-02 hour 10", "8", "0.03"}));
        EXPECT_EQ(row.at("stuck_hours"), "8");
        EXPECT_EQ(row.at("intense_hours"), "0");
        EXPECT_EQ(cells(page.rows("largest-hours").at(0)).at(2), "0.24");
        // 2011 lost a summer and 2012 three days, but neither total is below half the mean of 2010 and
        // 2013: no year is flagged.
        EXPECT_EQ(row.at("years_flagged"), "0");
        for (const xmlcheck::Element* y : page.rows("years")) EXPECT_EQ(y->children.at(5)->text, "") << y->children.at(0)->text;

        const auto events = page.rows("events");
        if (std::string(sheet) == "units") {
            // Inches read as mm: every ratio is 1/25.4, below 0.5; the summer's event has no gauge.
            ASSERT_EQ(events.size(), 6u);
            for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(events[i]->children.at(8)->text, "ratio below 0.5") << i;
            EXPECT_EQ(events[5]->children.at(8)->text, "no rain in the gauge; 24 hours missing");
            EXPECT_EQ(row.at("events_matched"), "6");
            EXPECT_EQ(row.at("events_flagged"), "6");
            EXPECT_EQ(row.at("events_ratio_median"), "0.0394");
            EXPECT_EQ(row.at("events_ratio_median_day_before"), "");
            EXPECT_EQ(row.at("events_ratio_median_day_after"), "");
            EXPECT_EQ(row.at("rain_flags"), "9");  // 1 + 1 periods, 1 stuck run, 6 events
        } else {
            // A day late: no gauge rain on any sheet date, the ratio 1 with the gauge a day earlier.
            ASSERT_EQ(events.size(), 5u);
            for (const xmlcheck::Element* e : events) EXPECT_EQ(e->children.at(8)->text, "no rain in the gauge");
            EXPECT_EQ(row.at("events_flagged"), "5");
            EXPECT_EQ(row.at("events_ratio_median"), "");
            EXPECT_EQ(row.at("events_ratio_median_day_before"), "1.0000");
            EXPECT_EQ(row.at("events_ratio_median_day_after"), "");
            EXPECT_EQ(row.at("rain_flags"), "8");
        }
    }
}

// Text from the inputs is escaped: a name and a rain file's name with markup characters.
TEST(RainPage, TextFromTheInputsIsEscaped) {
    ScratchFolder dir("rnfprep-page");
    dir.write({{"a&b <c>.csv", fixtures::fifteen_minutes(2017, 2018)}});
    const Result r = rnfprep(dir, with({"--rain", "a&b <c>.csv", "--depth", "Rain", "--name", "Hill <b>&amp; \"x\" 'y'", "--quiet", "h"}, soil));
    ASSERT_EQ(r.status, 0) << r.err;
    const Page page(dir.file("h/prep-report.html"));
    ASSERT_TRUE(page.doc.root) << page.doc.error;
    EXPECT_EQ(page.doc.root->all("title").at(0)->text, "Rain check of Hill <b>&amp; \"x\" 'y'");
    const std::string text = dir.file("h/prep-report.html");
    EXPECT_EQ(text.find("<b>&amp;"), std::string::npos);
    EXPECT_NE(text.find("a&amp;b &lt;c&gt;.csv"), std::string::npos);
    // No network: nothing is fetched, and the only addresses are the namespaces.
    for (const char* fetch : {"<script", "<link", "<img", "src=", "url("}) EXPECT_EQ(text.find(fetch), std::string::npos) << fetch;
    std::size_t at = 0, addresses = 0;
    while ((at = text.find("http", at)) != std::string::npos) {
        EXPECT_TRUE(text.compare(at, 26, "http://www.w3.org/2000/svg") == 0 || text.compare(at, 28, "http://www.w3.org/1999/xhtml") == 0)
            << text.substr(at, 40);
        ++at;
        ++addresses;
    }
    EXPECT_GT(addresses, 0u);
    // Without events the section says so, and the events' columns are empty.
    const auto row = summary(dir.file("h/prep-summary.csv"));
    for (const char* c : {"events_matched", "events_flagged", "events_ratio_median", "events_ratio_median_day_before",
                          "events_ratio_median_day_after"})
        EXPECT_EQ(row.at(c), "") << c;
    EXPECT_FALSE(page.doc.root->by_id("events"));
}

// Beside an hourly file: OUTFILE.html, replaced only with --force, never an input, none beside a
// device; --no-page leaves it out, in a folder too, while the summary keeps its columns.
TEST(RainPage, BesideAnHourlyFileAndLeftOut) {
    ScratchFolder dir("rnfprep-page");
    dir.write({{"gauge.csv", fixtures::fifteen_minutes(2016, 2016)}});
    const std::vector<std::string> hourly = {"--rain", "gauge.csv", "--depth", "Rain", "--quiet", "--hourly", "rain.dat"};
    Result r = rnfprep(dir, hourly);
    ASSERT_EQ(r.status, 0) << r.err;
    const Page page(dir.file("rain.dat.html"));
    WrittenDays written;
    read_hours(dir.file("rain.dat"), 2016, written);
    // The hourly file has no summary: its counts come from the hours themselves.
    std::map<std::string, std::string> row = {{"first_time", "2016-01-01T00:15:00"}, {"last_time", "2017-01-01T00:00:00"}};
    std::map<std::string, long> states;
    for (const auto& [day, d] : written) ++states[state_of(d)];
    for (const char* s : {"dry", "rain", "partial", "missing"}) row[std::string("days_") + s] = std::to_string(states[s]);
    check_calendar(page, written, row);
    EXPECT_TRUE(page.rows("codes").empty());

    // The page exists: refused without --force (nothing written), replaced with it.
    dir.write({{"rain.dat.html", "old page\n"}});
    fs::remove(dir.path() / "rain.dat");
    r = rnfprep(dir, hourly);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("rain.dat.html: the file exists; give --force to replace it (nothing was written)"), std::string::npos) << r.err;
    EXPECT_FALSE(dir.has("rain.dat"));
    EXPECT_EQ(dir.file("rain.dat.html"), "old page\n");
    r = rnfprep(dir, with(hourly, {"--force"}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(dir.file("rain.dat.html"), "old page\n");

    // The page would be written over the rain file: refused, even with --force.
    dir.write({{"g.html", fixtures::fifteen_minutes(2016, 2016)}});
    r = rnfprep(dir, {"--rain", "g.html", "--depth", "Rain", "--quiet", "--force", "--hourly", "g"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("g.html: is an input of the run; nothing was written"), std::string::npos) << r.err;
    EXPECT_FALSE(dir.has("g"));

    // Beside a device (or a pipe) there is no page: the hourly file goes on being written to it.
    r = rnfprep(dir, {"--rain", "gauge.csv", "--depth", "Rain", "--quiet", "--force", "--hourly", "/dev/null"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(fs::exists("/dev/null.html"));
    fs::remove("/dev/null.html");

    // --no-page: no page beside the hourly file, none in a folder; the summary keeps its columns.
    r = rnfprep(dir, {"--rain", "gauge.csv", "--depth", "Rain", "--quiet", "--no-page", "--hourly", "plain.dat"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(dir.has("plain.dat"));
    EXPECT_FALSE(dir.has("plain.dat.html"));
    r = rnfprep(dir, {"--rain", "g.html", "--depth", "Rain", "--quiet", "--no-page", "--hourly", "g"});
    EXPECT_EQ(r.status, 0) << r.err;
    r = rnfprep(dir, with({"--rain", "gauge.csv", "--depth", "Rain", "--quiet", "--no-page", "hill"}, soil));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(dir.has("hill/prep-report.html"));
    EXPECT_EQ(summary(dir.file("hill/prep-summary.csv")).at("days_rain"), "36");
}

}  // namespace

// The pieces of rnfbatch that stand alone: delimited fields, the marker and its comparison with a
// site as it would run today, the tail of a program's standard error.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "records/csv.h"
#include "csv.h"
#include "marker.h"
#include "page.h"
#include "program.h"
#include "runner.h"
#include "sites.h"

namespace {

namespace fs = std::filesystem;

// Comma records are checked both ways, split and then joined again, so such a case must be written
// with quotes only where a field needs them. `"a",b` would split correctly but come back as `a,b`
// and fail.
TEST(Fields, SplitAndQuote) {
    struct Case {
        std::string record;
        char delim;
        std::vector<std::string> fields;
    };
    const Case cases[] = {
        {"a,b,,c", ',', {"a", "b", "", "c"}},
        {"\"x, y\",\"say \"\"hi\"\"\",z", ',', {"x, y", "say \"hi\"", "z"}},
        {"a;b,c;d", ';', {"a", "b,c", "d"}},
        {"a\tb c\t", '\t', {"a", "b c", ""}},
        {"", ',', {""}},
    };
    for (const Case& c : cases) {
        auto f = batch::split_record(c.record, c.delim);
        // An assertion and not an expectation, because the next line dereferences the optional.
        ASSERT_TRUE(f) << c.record;
        EXPECT_EQ(*f, c.fields) << c.record;
        // rec::csv::record() takes no delimiter and joins with commas, so the tab and semicolon
        // cases are only split.
        if (c.delim == ',') {
            EXPECT_EQ(rec::csv::record(*f), c.record);
        }
    }
    // A quote still open at the end of the record makes the whole split fail; no partial list of
    // fields comes back.
    EXPECT_FALSE(batch::split_record("a,\"b", ','));
    EXPECT_EQ(rec::csv::field("line\nend"), "\"line\nend\"");
    EXPECT_EQ(batch::header_delimiter("name\tfolder"), '\t');
    EXPECT_EQ(batch::header_delimiter("name;folder"), ';');
    // A delimiter inside quotes does not count: the semicolon belongs to the second column's name,
    // and the comma before it decides.
    EXPECT_EQ(batch::header_delimiter("name,\"a;b\""), ',');
}

// The name becomes one folder under sites/ and part of the page's links, and SiteRun::prepare()
// deletes the site's folder with all it holds before a run. A name must therefore stay a single
// path component.
TEST(SiteNames, OnlyPlainFolderNames) {
    // Dots are refused only when they are the whole name, "." or "..", so "..a" and "a.." pass.
    for (const char* ok : {"a", "hill-04_west.2", "..a", "a..", "A9"}) EXPECT_TRUE(batch::valid_site_name(ok)) << ok;
    for (const char* bad : {"", ".", "..", "../x", "/abs", "a b", "a/b", "é", "a\\b", "x*"})
        EXPECT_FALSE(batch::valid_site_name(bad)) << bad;
}

TEST(IndexPage, ARowEscapesItsTextAndEncodesItsLink) {
    // The tooltip holds a program's own words: markup characters, a line end, U+FFFF.
    const std::string row = batch::table_row({"s", "failed", "rnftest"}, "sites/s/c#1 \xC3\xA9.html",
                                             "exit status 2\nrnftest: <a> & \xEF\xBF\xBF");
    // The line end turns into &#10; so that the tooltip keeps its two lines, and U+FFFF, which is
    // no character for a page, is replaced by U+FFFD. In the link "#" must become %23, or the
    // browser would take the rest as a fragment; the slashes stay, and é is encoded byte by byte
    // as %C3%A9.
    EXPECT_EQ(row, "<tr class=\"failed\" title=\"exit status 2&#10;rnftest: &lt;a&gt; &amp; \xEF\xBF\xBD\">"
                   "<td><a href=\"sites/s/c%231%20%C3%A9.html\">s</a></td><td>failed</td><td>rnftest</td></tr>\n");
}

// The page rounds the summary's text on its exact decimal value, a tie away from zero.
TEST(IndexPage, FiguresAreRoundedOnTheirDecimalText) {
    struct Case {
        const char* figure;
        int decimals;
        const char* shown;
    };
    // Rounding happens once, on the first dropped digit: 0.45 to no decimals drops "45", and the 4
    // gives 0, where going by way of 0.5 would give 1. For 6e-05 to four decimals the exponent is
    // applied first, 0.00006, and the dropped 6 carries to 0.0001. An exponent as large as
    // 1e999999999 is handed back as text instead of being written out in full.
    const Case cases[] = {
        {"0.07345577218952615", 3, "0.073"}, {"0.8549908823556038", 3, "0.855"}, {"4.893299418652182", 1, "4.9"},
        {"10.479999542236328", 2, "10.48"},  {"-0.0591", 4, "-0.0591"},          {"12", 2, "12.00"},
        // Ties go away from zero, judged on the text: 0.0005 is a tie although no double holds it.
        {"0.0005", 3, "0.001"},  {"-0.0005", 3, "-0.001"}, {"0.00049999", 3, "0.000"}, {"0.45", 0, "0"}, {".5", 0, "1"},
        // A carry through every digit; a negative value shown as zero has no sign.
        {"9.9996", 3, "10.000"}, {"-99.96", 1, "-100.0"}, {"-0.0004", 3, "0.000"}, {"-0", 1, "0.0"},
        // Exponents as the shortest decimal writes them.
        {"1e-05", 4, "0.0000"}, {"6e-05", 4, "0.0001"}, {"2.5E+1", 1, "25.0"}, {"-1.25e2", 0, "-125"},
        // Text that is no number is shown as it is.
        {"", 3, ""}, {"NaN", 3, "NaN"}, {"inf", 3, "inf"}, {"1e", 3, "1e"}, {"1.2.3", 1, "1.2.3"}, {"12 cm", 1, "12 cm"},
        {"1e999999999", 2, "1e999999999"},
    };
    for (const Case& c : cases) EXPECT_EQ(batch::rounded(c.figure, c.decimals), c.shown) << c.figure << " to " << c.decimals;
}

// With the columns named, a figure is shown rounded with its full value kept for the sort, and the
// rain flags link the rain check page (a failed site's empty count as "page").
TEST(IndexPage, ARowShowsFiguresRoundedAndLinksTheRainPage) {
    // Columns and cells pair up by position, and the column's name picks the treatment: nse gets
    // three decimals and pbias one, events stays as it is, and rain_flags carries the link to the
    // rain check page.
    const std::vector<std::string> columns = {"name", "status", "nse", "events", "pbias", "rain_flags"};
    EXPECT_EQ(batch::table_row({"s", "ok", "0.85499", "44", "-0.04", "3"}, "sites/s/c.html", "", columns, "sites/s/prep-report.html"),
              "<tr class=\"ok\"><td><a href=\"sites/s/c.html\">s</a></td><td>ok</td><td data-value=\"0.85499\">0.855</td>"
              "<td>44</td><td data-value=\"-0.04\">0.0</td>"
              "<td><a href=\"sites/s/prep-report.html\" title=\"the rain check page\">3</a></td></tr>\n");
    // A site can fail and still have a rain check page, since SiteRun::stage_ended() records it as
    // soon as rnfprep succeeds, before the later stages yield figures. The empty first link leaves
    // the name as plain text, and empty figures get no data-value.
    EXPECT_EQ(batch::table_row({"t", "failed", "", "", "", ""}, "", "why", columns, "sites/t/prep-report.html"),
              "<tr class=\"failed\" title=\"why\"><td>t</td><td>failed</td><td></td><td></td><td></td>"
              "<td><a href=\"sites/t/prep-report.html\" title=\"the rain check page\">page</a></td></tr>\n");
    // No page (an rnfprep site run with no_page, a folder site, a marker written before the pages).
    EXPECT_EQ(batch::table_row({"u", "ok", "1", "2", "3", "0"}, "", "", columns, ""),
              "<tr class=\"ok\"><td>u</td><td>ok</td><td data-value=\"1\">1.000</td><td>2</td><td data-value=\"3\">3.0</td>"
              "<td>0</td></tr>\n");
}

// The two pictures of the page, whole: a histogram whose bars carry their counts as hover text (a
// bin below -1, a not-finite NSE left out), and the Ks-clay plot of the sites given to extend(), a dot
// that is not finite left out and a name escaped; without sites the plot keeps its least extent.
TEST(IndexPage, PicturesWhole) {
    // A bin holds its lower edge, so -1.0 counts in the first blue bar and 0.3 in "0.3 to 0.4";
    // the last bin holds its upper edge as well, which puts 1.0 beside 0.999.
    batch::NseHistogram h;
    for (double v : {-3.0, -1.0, -0.95, 0.05, 0.3, 0.31, 0.35, 0.999, 1.0, 0.5, std::nan("")}) h.add(v);
    // Bars are scaled to the fullest bin: 3 sites take the whole 260 of height, so 1 site takes
    // 260/3 = 86.7 and starts at 280 - 86.7 = 193.3. The 21 bars share a width of 420, 20 each,
    // less a gap of 1 on either side. The grey bar fills 50 to 70, which is why the label -1.0
    // stands at 70.
    EXPECT_EQ(h.svg(), R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="490.0" height="320.0" font-family="sans-serif" font-size="11">
<line x1="50.0" y1="280.0" x2="470.0" y2="280.0" stroke="black"/>
<line x1="50.0" y1="20.0" x2="50.0" y2="280.0" stroke="black"/>
<text x="260.0" y="314.0" text-anchor="middle">NSE</text>
<text x="12" y="150.0" text-anchor="middle" transform="rotate(-90 12 150.0)">sites</text>
<rect x="51.0" y="193.3" width="18.0" height="86.7" fill="#b0b0b0"><title>NSE below -1: 1 sites</title></rect>
<rect x="71.0" y="106.7" width="18.0" height="173.3" fill="#4a7fb5"><title>NSE -1.0 to -0.9: 2 sites</title></rect>
<rect x="91.0" y="280.0" width="18.0" height="0.0" fill="#4a7fb5"><title>NSE -0.9 to -0.8: 0 sites</title></rect>
<rect x="111.0" y="280.0" width="18.0" height="0.0" fill="#4a7fb5"><title>NSE -0.8 to -0.7: 0 sites</title></rect>
<rect x="131.0" y="280.0" width="18.0" height="0.0" fill="#4a7fb5"><title>NSE -0.7 to -0.6: 0 sites</title></rect>
<rect x="151.0" y="280.0" width="18.0" height="0.0" fill="#4a7fb5"><title>NSE -0.6 to -0.5: 0 sites</title></rect>
<rect x="171.0" y="280.0" width="18.0" height="0.0" fill="#4a7fb5"><title>NSE -0.5 to -0.4: 0 sites</title></rect>
<rect x="191.0" y="280.0" width="18.0" height="0.0" fill="#4a7fb5"><title>NSE -0.4 to -0.3: 0 sites</title></rect>
<rect x="211.0" y="280.0" width="18.0" height="0.0" fill="#4a7fb5"><title>NSE -0.3 to -0.2: 0 sites</title></rect>
<rect x="231.0" y="280.0" width="18.0" height="0.0" fill="#4a7fb5"><title>NSE -0.2 to -0.1: 0 sites</title></rect>
<rect x="251.0" y="280.0" width="18.0" height="0.0" fill="#4a7fb5"><title>NSE -0.1 to 0.0: 0 sites</title></rect>
<rect x="271.0" y="193.3" width="18.0" height="86.7" fill="#4a7fb5"><title>NSE 0.0 to 0.1: 1 sites</title></rect>
<rect x="291.0" y="280.0" width="18.0" height="0.0" fill="#4a7fb5"><title>NSE 0.1 to 0.2: 0 sites</title></rect>
<rect x="311.0" y="280.0" width="18.0" height="0.0" fill="#4a7fb5"><title>NSE 0.2 to 0.3: 0 sites</title></rect>
<rect x="331.0" y="20.0" width="18.0" height="260.0" fill="#4a7fb5"><title>NSE 0.3 to 0.4: 3 sites</title></rect>
<rect x="351.0" y="280.0" width="18.0" height="0.0" fill="#4a7fb5"><title>NSE 0.4 to 0.5: 0 sites</title></rect>
<rect x="371.0" y="193.3" width="18.0" height="86.7" fill="#4a7fb5"><title>NSE 0.5 to 0.6: 1 sites</title></rect>
<rect x="391.0" y="280.0" width="18.0" height="0.0" fill="#4a7fb5"><title>NSE 0.6 to 0.7: 0 sites</title></rect>
<rect x="411.0" y="280.0" width="18.0" height="0.0" fill="#4a7fb5"><title>NSE 0.7 to 0.8: 0 sites</title></rect>
<rect x="431.0" y="280.0" width="18.0" height="0.0" fill="#4a7fb5"><title>NSE 0.8 to 0.9: 0 sites</title></rect>
<rect x="451.0" y="106.7" width="18.0" height="173.3" fill="#4a7fb5"><title>NSE 0.9 to 1.0: 2 sites</title></rect>
<text x="70.0" y="294.0" text-anchor="middle">-1.0</text>
<text x="170.0" y="294.0" text-anchor="middle">-0.5</text>
<text x="270.0" y="294.0" text-anchor="middle">0.0</text>
<text x="370.0" y="294.0" text-anchor="middle">0.5</text>
<text x="470.0" y="294.0" text-anchor="middle">1.0</text>
<text x="46.0" y="24.0" text-anchor="end">3</text>
<text x="46.0" y="284.0" text-anchor="end">0</text>
</svg>
)svg");

    batch::KsClayPlot p;
    // The extent grows to cover the largest values and is rounded up, here 23.5 to 30 and 12.25 to
    // 15. The smaller point given last does not shrink it.
    p.extend(23.5, 12.25);
    p.extend(std::nan(""), 3);
    p.extend(4, 0.05);
    // Every extend() has to come before this, as the dots are placed on the final scale and the
    // operands of + have no set order of evaluation. The first dot lies at 50 + 420 * 23.5 / 30 =
    // 379.0 across and 280 - 260 * 12.25 / 15 = 67.7 down.
    EXPECT_EQ(p.begin() + p.dot(23.5, 12.25, "a&b") + p.dot(std::nan(""), 3, "x") + p.dot(4, 0.05, "c") + p.end(),
              R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="490.0" height="320.0" font-family="sans-serif" font-size="11">
<line x1="50.0" y1="280.0" x2="470.0" y2="280.0" stroke="black"/>
<line x1="50.0" y1="20.0" x2="50.0" y2="280.0" stroke="black"/>
<text x="260.0" y="314.0" text-anchor="middle">clay (%)</text>
<text x="12" y="150.0" text-anchor="middle" transform="rotate(-90 12 150.0)">best Ks (cm per day)</text>
<text x="50.0" y="294.0" text-anchor="middle">0</text>
<text x="470.0" y="294.0" text-anchor="middle">30.0</text>
<text x="46.0" y="284.0" text-anchor="end">0</text>
<text x="46.0" y="24.0" text-anchor="end">15.0</text>
<circle cx="379.0" cy="67.7" r="3" fill="#c0504d" fill-opacity="0.6"><title>a&amp;b</title></circle>
<circle cx="106.0" cy="279.1" r="3" fill="#c0504d" fill-opacity="0.6"><title>c</title></circle>
</svg>
)svg");
    // With no site given, the axes end at 10 and 5, so there is still a scale to draw on.
    const batch::KsClayPlot none;
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(none.begin() + none.end(), R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="490.0" height="320.0" font-family="sans-serif" font-size="11">
<line x1="50.0" y1="280.0" x2="470.0" y2="280.0" stroke="black"/>
<line x1="50.0" y1="20.0" x2="50.0" y2="280.0" stroke="black"/>
<text x="260.0" y="314.0" text-anchor="middle">clay (%)</text>
<text x="12" y="150.0" text-anchor="middle" transform="rotate(-90 12 150.0)">best Ks (cm per day)</text>
<text x="50.0" y="294.0" text-anchor="middle">0</text>
<text x="470.0" y="294.0" text-anchor="middle">10.0</text>
<text x="46.0" y="284.0" text-anchor="end">0</text>
<text x="46.0" y="24.0" text-anchor="end">5.0</text>
</svg>
)svg");
}

TEST(LastLines, TheTailOfAFile) {
    support::ScratchFolder dir("rnfbatch-tail");
    struct Case {
        std::string text;
        int lines;
        std::string tail;
    };
    // Line ends at the close of the text are dropped before lines are counted: "a\nb\n\n\n" with
    // one line gives "b", not an empty line. An empty line at the head of the tail goes too, so
    // "\nb\n" gives "b" even when five lines are asked for.
    const Case cases[] = {
        {"", 3, ""},           {"one\n", 3, "one"},          {"a\nb\nc\nd\n", 2, "c\nd"},
        {"a\nb\nc", 3, "a\nb\nc"}, {"\nb\n", 5, "b"},        {"a\nb\n\n\n", 1, "b"},
        {std::string(9000, 'x') + "\nlast\n", 1, "last"},
    };
    for (const Case& c : cases) {
        dir.write({{"err", c.text}});
        // The message shows only the start of the text, to keep the 9000-character case out of the
        // test's output.
        EXPECT_EQ(batch::last_lines((dir.path() / "err").string(), c.lines), c.tail) << c.text.substr(0, 20);
    }
    // A file that is not there gives an empty tail, the same as an empty file;
    // SiteRun::stage_ended() then adds nothing after its own sentence.
    EXPECT_EQ(batch::last_lines((dir.path() / "none").string(), 2), "");
}

// A time limit is a moment the clock can hold, or none at all: never one that wraps round.
TEST(Deadlines, ALimitBeyondTheClockIsNone) {
    using batch::Clock;
    // The clock is read once, so that the expected moments and the limits below are measured from
    // the same instant.
    const Clock::time_point now = Clock::now();
    EXPECT_EQ(batch::deadline_after(now, 1.5), now + std::chrono::milliseconds(1500));
    // The seconds left until the last moment the clock can hold; the cases one second to either
    // side of it pin the boundary.
    const double room = std::chrono::duration<double>(Clock::time_point::max() - now).count();
    struct Case {
        double seconds;
        bool limited;
    };
    // The large values matter because converting a double to an integer type that cannot hold it
    // is undefined, so the range has to be judged before the conversion. 0x1p63 is the first value
    // beyond a signed 64-bit integer, and HUGE_VAL is infinity.
    const Case cases[] = {{100 * 365.25 * 86400, true}, {room - 1, true},  {room + 1, false}, {1e10, false},
                          {1e300, false},               {HUGE_VAL, false}, {0x1p63, false}};
    for (const Case& c : cases) {
        const auto d = batch::deadline_after(now, c.seconds);
        EXPECT_EQ(d.has_value(), c.limited) << c.seconds;
        if (d) {
            // A sum that had wrapped round would lie before now.
            EXPECT_GT(*d, now) << c.seconds;
        }
    }
}

TEST(Marker, RoundTripAndMatch) {
    support::ScratchFolder dir("rnfbatch-marker");
    dir.write({{"rain.csv", "2020-01-01,0.1\n"}});
    const std::string rain = (dir.path() / "rain.csv").string();
    batch::Marker m;
    m.cells = {{"clay", "20"}, {"name", "a"}, {"rain", rain}};
    // The identity of a missing file is recorded as well, so that the file's later appearance
    // counts as a change.
    m.inputs = {batch::identify(rain), batch::identify((dir.path() / "absent").string())};
    m.programs = {{"rnftest", "rnftest 1.1.0"}};
    m.status = "failed";
    m.stage = "rnftest";
    m.exit_status = "2";
    // The text holds a real line end and also a backslash followed by the letter n. Both must come
    // back as they were, so the marker's escaping has to keep the two apart.
    m.problem = "exit status 2\nrnftest: hill.obs: record 13: month 13\\n is not 1 to 12";
    m.figures = {{"nse", "0.5"}, {"rmse", ""}};
    m.clay = "20";
    m.seconds = "0.125";
    const std::string path = (dir.path() / "marker").string();
    batch::write_marker(path, m);
    auto back = batch::read_marker(path);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->cells, m.cells);
    EXPECT_EQ(back->inputs, m.inputs);
    EXPECT_EQ(back->problem, m.problem);
    EXPECT_EQ(back->figure("nse"), "0.5");
    EXPECT_EQ(back->seconds, "0.125");
    EXPECT_TRUE(batch::still_matches(*back, m.cells, m.programs));

    // Another row, another program, an input touched or made: the marker no longer matches.
    EXPECT_FALSE(batch::still_matches(*back, {{"clay", "21"}, {"name", "a"}, {"rain", rain}}, m.programs));
    EXPECT_FALSE(batch::still_matches(*back, m.cells, {{"rnftest", "rnftest 1.2.0"}}));
    // Only the modification time is set, the access time being left alone by UTIME_OMIT. Content
    // and size stay the same, so the mismatch can come from nothing but the time.
    struct timespec times[2] = {{0, UTIME_OMIT}, {1700000000, 123456789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, rain.c_str(), times, 0), 0);
    EXPECT_FALSE(batch::still_matches(*back, m.cells, m.programs));
    // Taking the new identity of the rain file makes the marker match again, so that the next
    // mismatch is due to the "absent" file alone.
    back->inputs[0] = batch::identify(rain);
    EXPECT_TRUE(batch::still_matches(*back, m.cells, m.programs));
    // An empty file is not the same as none: its size is 0, while SiteRun::prepare() takes a size
    // below 0 to mean that the file is gone.
    dir.write({{"absent", ""}});
    EXPECT_FALSE(batch::still_matches(*back, m.cells, m.programs));

    // A marker cut short is no marker.
    const std::string whole = dir.file("marker");
    // Losing just the last four bytes is enough: the reader must notice a missing end, or a
    // half-written marker would pass for a finished site.
    dir.write({{"marker", whole.substr(0, whole.size() - 4)}});
    EXPECT_FALSE(batch::read_marker(path));
    dir.write({{"marker", ""}});
    EXPECT_FALSE(batch::read_marker(path));
}

}  // namespace

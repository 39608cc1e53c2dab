// The pieces of rnfbatch that stand alone: delimited fields, the marker and its comparison with a
// site as it would run today, the tail of a program's standard error.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "records/markup.h"
#include "csv.h"
#include "marker.h"
#include "page.h"
#include "program.h"
#include "runner.h"
#include "sites.h"

namespace {

namespace fs = std::filesystem;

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
        ASSERT_TRUE(f) << c.record;
        EXPECT_EQ(*f, c.fields) << c.record;
        if (c.delim == ',') {
            EXPECT_EQ(batch::csv_record(*f), c.record);
        }
    }
    EXPECT_FALSE(batch::split_record("a,\"b", ','));
    EXPECT_EQ(rec::markup::csv_field("line\nend"), "\"line\nend\"");
    EXPECT_EQ(batch::header_delimiter("name\tfolder"), '\t');
    EXPECT_EQ(batch::header_delimiter("name;folder"), ';');
    EXPECT_EQ(batch::header_delimiter("name,\"a;b\""), ',');
}

TEST(SiteNames, OnlyPlainFolderNames) {
    for (const char* ok : {"a", "hill-04_west.2", "..a", "a..", "A9"}) EXPECT_TRUE(batch::valid_site_name(ok)) << ok;
    for (const char* bad : {"", ".", "..", "../x", "/abs", "a b", "a/b", "é", "a\\b", "x*"})
        EXPECT_FALSE(batch::valid_site_name(bad)) << bad;
}

TEST(IndexPage, ARowEscapesItsTextAndEncodesItsLink) {
    // The tooltip holds a program's own words: markup characters, a line end, U+FFFF.
    const std::string row = batch::table_row({"s", "failed", "rnftest"}, "sites/s/c#1 \xC3\xA9.html",
                                             "exit status 2\nrnftest: <a> & \xEF\xBF\xBF");
    EXPECT_EQ(row, "<tr class=\"failed\" title=\"exit status 2&#10;rnftest: &lt;a&gt; &amp; \xEF\xBF\xBD\">"
                   "<td><a href=\"sites/s/c%231%20%C3%A9.html\">s</a></td><td>failed</td><td>rnftest</td></tr>\n");
}

TEST(LastLines, TheTailOfAFile) {
    support::ScratchFolder dir("rnfbatch-tail");
    struct Case {
        std::string text;
        int lines;
        std::string tail;
    };
    const Case cases[] = {
        {"", 3, ""},           {"one\n", 3, "one"},          {"a\nb\nc\nd\n", 2, "c\nd"},
        {"a\nb\nc", 3, "a\nb\nc"}, {"\nb\n", 5, "b"},        {"a\nb\n\n\n", 1, "b"},
        {std::string(9000, 'x') + "\nlast\n", 1, "last"},
    };
    for (const Case& c : cases) {
        dir.write({{"err", c.text}});
        EXPECT_EQ(batch::last_lines((dir.path() / "err").string(), c.lines), c.tail) << c.text.substr(0, 20);
    }
    EXPECT_EQ(batch::last_lines((dir.path() / "none").string(), 2), "");
}

TEST(Marker, RoundTripAndMatch) {
    support::ScratchFolder dir("rnfbatch-marker");
    dir.write({{"rain.csv", "2020-01-01,0.1\n"}});
    const std::string rain = (dir.path() / "rain.csv").string();
    batch::Marker m;
    m.cells = {{"clay", "20"}, {"name", "a"}, {"rain", rain}};
    m.inputs = {batch::identify(rain), batch::identify((dir.path() / "absent").string())};
    m.programs = {{"rnftest", "rnftest 1.1.0"}};
    m.status = "failed";
    m.stage = "rnftest";
    m.exit_status = "2";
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
    struct timespec times[2] = {{0, UTIME_OMIT}, {1700000000, 123456789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, rain.c_str(), times, 0), 0);
    EXPECT_FALSE(batch::still_matches(*back, m.cells, m.programs));
    back->inputs[0] = batch::identify(rain);
    EXPECT_TRUE(batch::still_matches(*back, m.cells, m.programs));
    dir.write({{"absent", ""}});
    EXPECT_FALSE(batch::still_matches(*back, m.cells, m.programs));

    // A marker cut short is no marker.
    const std::string whole = dir.file("marker");
    dir.write({{"marker", whole.substr(0, whole.size() - 4)}});
    EXPECT_FALSE(batch::read_marker(path));
    dir.write({{"marker", ""}});
    EXPECT_FALSE(batch::read_marker(path));
}

}  // namespace

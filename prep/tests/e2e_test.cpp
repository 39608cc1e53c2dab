// End-to-end cases: rnfprep runs in a scratch folder on a fixture, and then rnftest runs in the folder
// it wrote, or pluvsum on the hourly file it wrote.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures.h"
#include "program.h"

namespace {

using support::Result;
using support::ScratchFolder;

// The program runs inside the scratch folder, so file names in args are relative to it and its
// output stays there.
Result rnfprep(const ScratchFolder& dir, const std::vector<std::string>& args) {
    return support::run_program(RNFPREP_BIN, dir.path(), args);
}

// Both --ia and --bd come back in the infile the test compares, as 0.500 and 1.400, so a change
// here needs a change there.
const std::vector<std::string> soil = {"--sand", "40", "--clay", "20", "--bd", "1.4", "--ia", "0.5", "--om", "1.78"};

// The first list is taken by value and extended as a copy, so the shared soil options stay as they
// are.
std::vector<std::string> with(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(EndToEnd, FolderFromFifteenMinuteExportRunsInRnftest) {
    ScratchFolder dir("rnfprep-e2e");
    dir.write({{"gauge.csv", fixtures::fifteen_minutes(2015, 2018)}, {"events.csv", fixtures::events_sheet}});
    // The last plain argument, "hill", is the folder written; --name gives the start of the file
    // names inside it.
    const Result prep = rnfprep(dir, with({"--rain", "gauge.csv", "--depth", "Rain", "--events", "events.csv", "--name", "hill04",
                                           "hill"}, soil));
    ASSERT_EQ(prep.status, 0) << prep.err;
    EXPECT_NE(prep.out.find("fixed intervals of 15 min"), std::string::npos) << prep.out;
    // The 30 years end with 2018, the last in the fixture, and so begin with 1989. Code 61 is
    // 1989, which makes 2015 code 87; only codes 87 to 90 hold data.
    EXPECT_NE(prep.out.find("1989-2018 as year codes 61-90; 4 of 30 years hold data"), std::string::npos) << prep.out;
    EXPECT_EQ(dir.file("hill/infile"),
              "soil file    hill04.sol\n"
              "event file   hill04.obs\n"
              "slope table  rnfslope.tab\n"
              "comparison   compare.tab\n"
              "a table      coef_a.tab\n"
              "hourly base  events/hill04___________\n"
              "ia (cm)      0.500\n"
              "bd (g/cm3)   1.400\n"
              "dul (-1 est) -1.00\n"
              "(end of the control values)\n");
    // Each wet day: 4 mm in hours 7 and 8, 2 mm each, 0.0787 in, written 0.08 and 0.08 (0.1575 in kept
    // as 0.16).
    const std::string y87 = dir.file("hill/events/hill04____________87.dat");
    ASSERT_FALSE(y87.empty());
    const std::size_t jan3 = y87.find(" 15  1  3  7");
    ASSERT_NE(jan3, std::string::npos);
    // Columns have a fixed width, so the value is read by position: six characters, starting 123
    // after the start of the match. A change in the row layout has to be followed here.
    EXPECT_EQ(y87.substr(jan3 + 123, 6), "  0.08");
    // A year without data: its header alone.
    const std::string y61 = dir.file("hill/events/hill04____________61.dat");
    EXPECT_EQ(y61.find('\n'), y61.size() - 1) << y61.substr(0, 200);

    // rnftest is started in the folder just written, because the names in infile are relative to
    // it.
    const Result run = support::run_program(RNFTEST_BIN, dir.path() / "hill", {"prep run", "12.5"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find(" There is second plot"), std::string::npos);
    EXPECT_NE(run.out.find("based on     6 event-plots"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(" Program ended normally "), std::string::npos);
}

// A hillslope named after a rain file whose name holds a line end and another control character:
// each of them is written as "_", with a warning, so that every record of the folder stays one record
// and rnftest reads the folder.
TEST(EndToEnd, ANameTakenFromTheRainFilesNameHoldsNoControlCharacter) {
    ScratchFolder dir("rnfprep-e2e");
    dir.write({{"West\nfield\x01.csv", fixtures::fifteen_minutes(2016, 2018)}, {"events.csv", fixtures::events_sheet}});
    const Result prep = rnfprep(dir, with({"--rain", "West\nfield\x01.csv", "--depth", "Rain", "--events", "events.csv", "--quiet", "hill"}, soil));
    ASSERT_EQ(prep.status, 0) << prep.err;
    EXPECT_NE(prep.err.find("rnfprep: warning: the rain file's name \"West\\x0afield\\x01\" holds control characters, each written "
                            "as \"_\": the hillslope is named \"West_field_\" (give --name to name it)\n"),
              std::string::npos)
        << prep.err;
    EXPECT_EQ(dir.file("hill/West_fie.sol").substr(0, 24), "West_field_: surface soi");
    EXPECT_EQ(dir.file("hill/West_fie.obs").substr(0, 40), "West_field_: observed runoff events\nRain");
    const Result run = support::run_program(RNFTEST_BIN, dir.path() / "hill", {"prep run", "12.5"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find(" Program ended normally "), std::string::npos);
}

TEST(EndToEnd, HourlyFileRunsInPluvsum) {
    ScratchFolder dir("rnfprep-e2e");
    dir.write({{"gauge.csv", fixtures::fifteen_minutes(2016, 2016)}});
    // Here the depth column is picked by number, counted from 1, where the test above picks it by
    // name. With --quiet nothing may be printed, which is checked next.
    const Result prep = rnfprep(dir, {"--rain", "gauge.csv", "--depth", "2", "--hourly", "gauge.hr", "--quiet"});
    ASSERT_EQ(prep.status, 0) << prep.err;
    EXPECT_EQ(prep.out, "");
    // pluvsum gets no arguments; the input and output names are passed as text, one per line.
    const Result sum = support::run_program(PLUVSUM_BIN, dir.path(), {}, std::string("gauge.hr\ngauge.day\n"));
    ASSERT_EQ(sum.status, 0) << sum.err;
    const std::string daily = dir.file("gauge.day");
    // 366 days; the 3rd of January holds 0.16 in = 4.1 mm (pluvsum converts the inches written).
    EXPECT_NE(daily.find(" 16  1  3 16003   4.1\n"), std::string::npos) << daily.substr(0, 300);
    // A dry day is printed as .0 without a leading zero. 16002 joins the year 16 and day 002 of
    // the year; the last day, 16366, shows that the leap day was counted.
    EXPECT_NE(daily.find(" 16  1  2 16002    .0\n"), std::string::npos);
    EXPECT_NE(daily.find(" 16 12 31 16366"), std::string::npos);
}

}  // namespace

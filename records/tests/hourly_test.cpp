// The hourly rain file reader.
#include "scratch.h"

#include "records/records.h"

namespace {

using Hourly = Scratch;

std::string hour(int y, int m, int d, int h, const std::string& rain) {
    char buf[16];
    std::snprintf(buf, sizeof buf, " %2d %2d %2d %2d", y, m, d, h);
    std::string r = buf + std::string(111, '7');
    return r + std::string(6 - rain.size(), ' ') + rain + "  tail";
}

TEST_F(Hourly, HeaderAndHourRecords) {
    put("h.dat", "1234567Station title text here X ab rest\n" + hour(61, 1, 2, 3, "12") + "\r\n" +
                     hour(61, 1, 2, 4, "1.5") + "\n" + hour(61, 1, 2, 24, "") + "\n" + hour(61, 1, 2, 25, "999.99") +
                     "\n 61  1\n 61  1  3 2x\n");
    rec::open(10, "h.dat", "OLD");
    rec::Text<22> title;
    rec::Text<2> suffix;
    rec::read_hourly_header(10, title, suffix);
    EXPECT_EQ(title, "Station title text her");
    EXPECT_EQ(suffix, " X");
    struct Want { int hour; float rain; } want[] = {{3, 0.12f}, {4, 1.5f}, {24, 0.0f}, {25, 999.99f}, {0, 0.0f}};
    for (const auto& w : want) {
        rec::HourRecord r;
        ASSERT_EQ(rec::read_hour(10, r), 0);
        EXPECT_EQ(r.hour, w.hour);
        EXPECT_EQ(r.rain, w.rain);
    }
    rec::HourRecord r;
    EXPECT_GT(rec::read_hour(10, r), 0);
    EXPECT_EQ(rec::describe(rec::last_error()), "h.dat: record 7, columns 11-12: cannot read \"2x\" as a number");
    EXPECT_LT(rec::read_hour(10, r), 0);
}

TEST_F(Hourly, MissingHeaderIsTheEndOfFileReport) {
    put("empty.dat", "");
    rec::set_program("pluvsum", rec::Flavour::library);
    EXPECT_EXIT(
        {
            rec::open(10, "empty.dat", "OLD");
            rec::Text<22> t;
            rec::Text<2> s;
            rec::read_hourly_header(10, t, s);
        },
        ::testing::ExitedWithCode(2), "^pluvsum: empty.dat: record 1: end of file: the record is missing\n$");
}

}  // namespace

// The Date module's console records: the forbidden dates of the reforms, the fatal day-number
// reports, the warnings of DATE_DIFF and YRDOY_TO_DATE, and the date text.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "capture.h"
#include "crop/Date.h"
#include "crop/Error.h"

namespace crop {
namespace {

using testing::run_captured;

// The child reports a result on standard error, where the library writes nothing of its own here.
void tell(std::int32_t v) { std::fprintf(stderr, "%d", v); }

// Checks what the date routines write on the console together with what they return. Console cases
// run in a forked child through run_captured: the library's records arrive in `out`, while the
// result is printed on standard error and arrives in `err`, so each can be compared exactly. An
// empty `err` therefore means that the routine did not come back. Cases that list a call stack
// start with INIT_TRACE, because a child inherits the trace its parent holds at the fork.
TEST(MJDayReports, ForbiddenDatesOfTheReformsAreWrittenAndCountedUnderJulianRules) {
    struct Case {
        Date date;
        char calendar;
        std::int32_t n;
        std::string out;
    };
    const std::string catholic = " Forbidden date of the Catholic calendar (5 to 14 October 1582)\n";
    const std::string british = " Forbidden date of the British calendar (3 to 13 September 1752)\n";
    // Julian rules run up to the reform, so the forbidden dates number on from the last valid day:
    // 4 October 1582 is -100841 and 5 October is -100840, the same number as the valid 15 October.
    // Under 'G' that 5 October lies 10 days lower, at -100850. By 1752 the gap is 11 days: 3
    // September is -38779 under 'B' and -38790 under 'C'.
    const Case cases[] = {
        {{1582, 10, 5}, 'C', -100840, catholic},
        {{1582, 10, 14}, 'C', -100831, catholic},
        {{1582, 10, 5}, 'G', -100850, ""},
        {{1582, 10, 5}, 'J', -100840, ""},
        {{1582, 10, 4}, 'C', -100841, ""},
        {{1582, 10, 15}, 'C', -100840, ""},
        {{1752, 9, 3}, 'B', -38779, british},
        {{1752, 9, 13}, 'B', -38769, british},
        {{1752, 9, 2}, 'B', -38780, ""},
        {{1752, 9, 14}, 'B', -38779, ""},
        {{1752, 9, 3}, 'C', -38790, ""},
        {{1582, 10, 5}, 'B', -100840, ""},
    };
    for (const auto& c : cases) {
        const auto run = run_captured([&] { tell(MJDay(c.date, c.calendar)); });
        EXPECT_EQ(run.exit_status, 0);
        EXPECT_EQ(run.err, std::to_string(c.n)) << c.date.year << "-" << c.date.month << "-" << c.date.day << " " << c.calendar;
        EXPECT_EQ(run.out, c.out) << c.date.year << "-" << c.date.month << "-" << c.date.day << " " << c.calendar;
    }
    // Without a calendar code the Catholic calendar applies.
    const auto run = run_captured([] { tell(MJDay({1582, 10, 10})); });
    // The 10th lies five days after the 5th, so the Julian rules give -100840 + 5 = -100835.
    EXPECT_EQ(run.err, "-100835");
    EXPECT_EQ(run.out, catholic);
}

TEST(MJDayReports, BadDatesAndCalendarCodesStopWithStatus1) {
    struct Case {
        Date date;
        std::optional<char> calendar;
        std::string message;
    };
    // An absent code selects the default calendar, but a blank or a zero character counts as a
    // given code and is refused, as is a lower-case 'c'.
    const Case cases[] = {
        {{1998, -1, 1}, std::nullopt, "Fatal MJDay Error:  negative month - undefined date"},
        {unset_date, 'G', "Fatal MJDay Error:  negative month - undefined date"},
        {{1998, 1, 1}, 'c', "Fatal MJDay Error:  Unknown calendar type"},
        {{1998, 1, 1}, ' ', "Fatal MJDay Error:  Unknown calendar type"},
        {{1998, 1, 1}, '\0', "Fatal MJDay Error:  Unknown calendar type"},
        {{0, 1, 1}, std::nullopt, "Fatal MJDay Error:  year 0 is undefined"},
        {{0, 1, 1}, 'J', "Fatal MJDay Error:  year 0 is undefined"},
        // The month is checked before the calendar code, the code before the year.
        {{0, -1, 1}, 'x', "Fatal MJDay Error:  negative month - undefined date"},
        {{0, 1, 1}, 'x', "Fatal MJDay Error:  Unknown calendar type"},
    };
    for (const auto& c : cases) {
        const auto run = run_captured([&] {
            INIT_TRACE();
            TRACE_IN("GET_WTH");
            tell(MJDay(c.date, c.calendar));
        });
        EXPECT_EQ(run.exit_status, 1) << c.message;
        EXPECT_EQ(run.out, " * FATAL ERROR: " + c.message + "\n * Stack: \n *   GET_WTH        \n\nStop - Program terminated.\n");
        EXPECT_EQ(run.err, "") << "returned after a fatal report";
    }
}

TEST(DateDiffReports, UnsetDateWarnsAndGivesZero) {
    for (const auto& [a, b] : {std::pair{unset_date, Date{1998, 1, 1}}, std::pair{Date{1998, 1, 1}, Date{1998, -1, 5}}}) {
        const auto run = run_captured([&] {
            INIT_TRACE();
            tell(DATE_DIFF(a, b));
        });
        EXPECT_EQ(run.exit_status, 0);
        EXPECT_EQ(run.err, "0");
        EXPECT_EQ(run.out, " * WARNING: Trying to difference uninitalized date(s)\n * Stack: \n\n");
    }
}

TEST(YrdoyToDateReports, DayOutsideItsYearWarnsAndGivesTheNeighbouringDate) {
    struct Case {
        std::int32_t code;
        Date date;
        std::string out;
    };
    // The last three digits are the day of the year and the rest is the year, where 98 means 1998
    // and 0 means 2000. 98366 asks for day 366 of a 365-day year and runs on to 1 January 1999;
    // 98000 asks for day 0 and steps back to 31 December 1997. The record before the warning holds
    // the code's year and the year reached. -1 gives the unset date without a warning.
    const Case cases[] = {
        {98366, {1999, 1, 1},
         "        1998        1999\n * WARNING: Invalid value for yrdoy:    98366\n * Stack: \n\n"},
        {98000, {1997, 12, 31},
         "        1998        1997\n * WARNING: Invalid value for yrdoy:    98000\n * Stack: \n\n"},
        {0, {1999, 12, 31}, "        2000        1999\n * WARNING: Invalid value for yrdoy:        0\n * Stack: \n\n"},
        {2000367, {2001, 1, 1},
         "        2000        2001\n * WARNING: Invalid value for yrdoy:  2000367\n * Stack: \n\n"},
        {2000366, {2000, 12, 31}, ""},
        {1900001, {1900, 1, 1}, ""},
        {-1, unset_date, ""},
    };
    for (const auto& c : cases) {
        const auto run = run_captured([&] {
            INIT_TRACE();
            const Date d = YRDOY_TO_DATE(c.code);
            std::fprintf(stderr, "%d-%d-%d", d.year, d.month, d.day);
        });
        EXPECT_EQ(run.exit_status, 0) << c.code;
        EXPECT_EQ(run.err, std::to_string(c.date.year) + "-" + std::to_string(c.date.month) + "-" +
                               std::to_string(c.date.day))
            << c.code;
        EXPECT_EQ(run.out, c.out) << c.code;
    }
}

TEST(DateText, DayMonthAndTwoDigitYear) {
    struct Case {
        Date date;
        const char* text;
    };
    // A part that cannot be shown is filled with stars at its own width, so the text keeps its
    // nine characters: month 13 gives *** and day 100 gives **. The year keeps its last two digits
    // (1905 gives 05), but a negative year gives stars.
    const Case cases[] = {
        {{1998, 1, 5}, "05-JAN-98"},  {{2000, 10, 15}, "15-OCT-00"}, {{2000, 1, 1}, "01-JAN-00"},
        {{1999, 12, 31}, "31-DEC-99"}, {{1905, 6, 9}, "09-JUN-05"},   {{98, 2, 28}, "28-FEB-98"},
        {{1998, 13, 1}, "01-***-98"}, {{1998, 1, 100}, "**-JAN-98"},  {{-5, 3, 1}, "01-MAR-**"},
    };
    for (const auto& c : cases) EXPECT_EQ(DATE_TEXT(c.date).view(), c.text) << c.text;
}

}  // namespace
}  // namespace crop

// Day numbers, date arithmetic and year-and-day codes: the worked dates and the calendar sweeps.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "crop/Date.h"

namespace crop {
namespace {

// Checks the date routines in two ways: small tables of worked dates with their known results, and
// sweeps that compare long runs of days with a second source. For Gregorian days that source is
// the standard library's calendar, for Julian days a closed formula with its own month-length
// table. The later year-and-day sweeps rest on MJDay and MJDAY_TO_DATE instead, so they prove
// agreement between routines and lean on the calendar sweeps for the true dates. The sweeps count
// their failures and give up after about ten, so one broken routine does not flood the output. The
// tests share no state and can run in any order.
std::string show(const Date& d) {
    return std::to_string(d.year) + "-" + std::to_string(d.month) + "-" + std::to_string(d.day);
}

// Proleptic Gregorian day number (0 on 17 November 1858), from the standard library's calendar.
std::int32_t gregorian_day_number(int year, unsigned month, unsigned day) {
    using namespace std::chrono;
    // The conversion to sys_days applies Gregorian rules to whatever year it gets and knows a year
    // 0, unlike the date records, so the year passed here should be positive.
    const sys_days d{year_month_day{std::chrono::year{year}, std::chrono::month{month}, std::chrono::day{day}}};
    const sys_days origin{1858y / November / 17};
    return static_cast<std::int32_t>((d - origin).count());
}

// Julian-calendar day number from the chronological Julian day formula (astronomical years, which
// count a year 0: year -1 of the date records is astronomical year 0).
std::int32_t julian_day_number(int year, int month, int day) {
    // Closes the gap at the missing year 0: -1 becomes 0 and -4714 becomes -4713, which makes the
    // years evenly spaced for the arithmetic below.
    const int astro = year < 0 ? year + 1 : year;
    // 1 for January and February, 0 from March on. Those two months are counted with the previous
    // year, so that a leap day falls at the end of the counting year.
    const int a = (14 - month) / 12;
    // The 4800 keeps y positive over the range tested (year -4714 gives 87), so the integer
    // division y / 4 below rounds down as the formula needs.
    const int y = astro + 4800 - a;
    const int m = month + 12 * a - 3;
    // (153 * m + 2) / 5 is the number of days before month m counted from March: 0, 31, 61, 92 and
    // so on. For 31 December of year -1, y is 4800 and m is 9, giving 31 + 275 + 1752000 + 1200 -
    // 32083 = 1721423, which the next step turns into -678578.
    const int jdn = day + (153 * m + 2) / 5 + 365 * y + y / 4 - 32083;
    return jdn - 2400001;
}

int julian_month_length(int year, int month) {
    static constexpr int len[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const int astro = year < 0 ? year + 1 : year;
    // The Julian rule has no exception for centuries, so 1500 is a leap year. Before year 1 the
    // leap years are -1, -5, -9 and so on, because the test runs on the shifted year.
    const bool leap = astro % 4 == 0;
    return month == 2 && leap ? 29 : len[month - 1];
}

struct DayNumberCase {
    Date date;
    char calendar;  // '-' for none
    std::int32_t n;
};

TEST(MJDay, WorkedDatesUnderEachCalendar) {
    const DayNumberCase cases[] = {
        {{1858, 11, 17}, 'G', 0},
        {{1858, 11, 17}, 'C', 0},
        {{1858, 11, 17}, 'B', 0},
        {{1858, 11, 17}, '-', 0},
        {{2000, 1, 1}, '-', 51544},
        {{1999, 12, 31}, '-', 51543},
        {{1900, 3, 1}, '-', 15079},
        {{2024, 2, 29}, '-', 60369},
        // The Catholic reform: 4 October 1582 (Julian) is followed by 15 October 1582 (Gregorian).
        {{1582, 10, 15}, 'C', -100840},
        {{1582, 10, 4}, 'C', -100841},
        {{1582, 10, 15}, 'G', -100840},
        {{1582, 10, 5}, 'G', -100850},
        {{1582, 10, 4}, 'J', -100841},
        // The British reform: 2 September 1752 (Julian) is followed by 14 September 1752.
        {{1752, 9, 14}, 'B', -38779},
        {{1752, 9, 2}, 'B', -38780},
        {{1752, 9, 2}, 'J', -38780},
        {{1752, 9, 14}, 'C', -38779},
        // Years around the missing year 0: 31 December of year -1 is the day before 1 January of 1.
        {{-1, 12, 31}, 'J', -678578},
        {{1, 1, 1}, 'J', -678577},
        {{1, 1, 1}, 'G', -678575},
        {{-4713, 1, 1}, 'J', -2400001},
        {{-4714, 3, 1}, 'J', -2400307},
        // Months 13 and 14 count on into the next year.
        {{1998, 13, 1}, '-', 51179},
        {{1998, 14, 1}, '-', 51210},
    };
    for (const auto& c : cases) {
        // The '-' marker must not reach MJDay, where an unknown calendar code is a fatal report
        // that ends the whole test program. These cases leave the argument out and so exercise the
        // default calendar.
        const std::int32_t got = c.calendar == '-' ? MJDay(c.date) : MJDay(c.date, c.calendar);
        EXPECT_EQ(got, c.n) << show(c.date) << " calendar " << c.calendar;
    }
}

struct DateOfDayCase {
    std::int32_t n;
    Date date;
};

// The pairs on either side of a boundary matter most: -100841 and -100840 straddle the Catholic
// reform, 15078 and 15079 show that 1900 has no 29 February, and -2400307 is the first day number
// the routine supports.
TEST(MJDayToDate, WorkedDayNumbers) {
    const DateOfDayCase cases[] = {
        {0, {1858, 11, 17}},      {51544, {2000, 1, 1}},     {-100841, {1582, 10, 4}},
        {-100840, {1582, 10, 15}}, {-678578, {-1, 12, 31}},   {-678577, {1, 1, 1}},
        {-678575, {1, 1, 3}},      // the Gregorian number of 1 January 1 read back as a Julian date
        {-2400307, {-4714, 3, 1}}, {-2400001, {-4713, 1, 1}}, {60369, {2024, 2, 29}},
        {60370, {2024, 3, 1}},     {15078, {1900, 2, 28}},    {15079, {1900, 3, 1}},
    };
    for (const auto& c : cases) EXPECT_EQ(MJDAY_TO_DATE(c.n), c.date) << c.n;
}

// Every day from 1 January 1583 to 31 December 2400: the Gregorian and Catholic day numbers are the
// proleptic Gregorian count, MJDAY_TO_DATE reads them back, NEXT_DAY steps to the next calendar day,
// and DATE_TO_YRDOY gives the day of the year. The British calendar joins from 14 September 1752.
TEST(CalendarSweep, GregorianDaysFrom1583To2400) {
    using namespace std::chrono;
    const sys_days first{std::chrono::year{1583} / January / 1};
    const sys_days last{std::chrono::year{2400} / December / 31};
    // The sweep starts in 1583, when the British calendar was still Julian, so its day numbers can
    // be compared with the Gregorian count only from this day on.
    const sys_days british_start{std::chrono::year{1752} / September / 14};
    int failures = 0;
    // The limit on failures matters here: the range holds nearly 300,000 days, and a fault in one
    // routine could fail on each of them.
    for (sys_days d = first; d <= last && failures < 10; d += days{1}) {
        const year_month_day ymd{d};
        const Date date{int(ymd.year()), static_cast<std::int32_t>(unsigned(ymd.month())),
                        static_cast<std::int32_t>(unsigned(ymd.day()))};
        const std::int32_t expected = gregorian_day_number(date.year, ymd.month().operator unsigned(), ymd.day().operator unsigned());
        const year_month_day next{d + days{1}};
        const Date tomorrow{int(next.year()), static_cast<std::int32_t>(unsigned(next.month())),
                            static_cast<std::int32_t>(unsigned(next.day()))};
        // The 1 makes 1 January day 1 rather than day 0; 1 February gives 31 + 1 = 32.
        const int doy = (d - sys_days{ymd.year() / January / 1}).count() + 1;

        bool ok = MJDay(date, 'G') == expected && MJDay(date, 'C') == expected && MJDay(date) == expected;
        if (d >= british_start) ok = ok && MJDay(date, 'B') == expected;
        ok = ok && MJDAY_TO_DATE(expected) == date;
        // NEXT_DAY changes its argument, so it works on a copy; the original date is still needed
        // for the checks and the message that follow.
        Date stepped = date;
        NEXT_DAY(stepped);
        ok = ok && stepped == tomorrow && ADD_DAYS(date, 1) == tomorrow && DATE_DIFF(tomorrow, date) == 1;
        ok = ok && DATE_TO_YRDOY(date) == (date.year % 100) * 1000 + doy;
        if (!ok) {
            ++failures;
            ADD_FAILURE() << "date " << show(date) << ": expected day number " << expected << ", G "
                          << MJDay(date, 'G') << ", C " << MJDay(date) << ", back " << show(MJDAY_TO_DATE(expected))
                          << ", next " << show(stepped) << ", yrdoy " << DATE_TO_YRDOY(date) << " (day " << doy << ")";
        }
    }
}

// Every Julian day from 1 March of year -4714 to 4 October 1582: the Julian and Catholic day numbers
// follow the chronological Julian day formula, and MJDAY_TO_DATE reads them back.
TEST(CalendarSweep, JulianDaysFromMinus4714To1582) {
    int failures = 0;
    // Starts one day before the first date, at -2400308, so that the check for consecutive numbers
    // holds on the first pass too.
    std::int32_t previous = julian_day_number(-4714, 3, 1) - 1;
    bool done = false;
    for (int year = -4714; year <= 1582 && !done && failures < 10; ++year) {
        // Skipping year 0 leaves no hole in the count, since the formula gives 1 January of year 1
        // the number right after 31 December of year -1.
        if (year == 0) continue;
        // The first year begins in March because MJDAY_TO_DATE is defined from 1 March of year
        // -4714 on.
        for (int month = year == -4714 ? 3 : 1; month <= 12 && !done; ++month) {
            for (int day = 1; day <= julian_month_length(year, month); ++day) {
                const Date date{year, month, day};
                const std::int32_t expected = julian_day_number(year, month, day);
                // The first condition tests the helpers against each other: a wrong month length
                // or leap year would make the formula's numbers jump or repeat. The remaining ones
                // test the library.
                const bool ok = expected == previous + 1 && MJDay(date, 'J') == expected &&
                                MJDay(date) == expected && MJDAY_TO_DATE(expected) == date;
                // The year loop looks at the failure count only between years, so the cap is
                // repeated here to silence the rest of a year that fails throughout.
                if (!ok && ++failures <= 10) {
                    ADD_FAILURE() << "date " << show(date) << ": expected " << expected << ", J "
                                  << MJDay(date, 'J') << ", C " << MJDay(date) << ", back "
                                  << show(MJDAY_TO_DATE(expected));
                }
                previous = expected;
                // The Catholic calendar leaves the Julian rule after this day, so the comparison
                // has to end here. The break leaves only the day loop; the flag ends the month and
                // year loops.
                if (year == 1582 && month == 10 && day == 4) {
                    done = true;
                    break;
                }
            }
        }
    }
    // Fails when the sweep stopped before 4 October 1582, so a shortened run cannot pass
    // unnoticed.
    EXPECT_TRUE(done);
}

TEST(CalendarSweep, BritishCalendarIsJulianUpTo2September1752) {
    int failures = 0;
    for (int year = 1583; year <= 1752 && failures < 10; ++year) {
        for (int month = 1; month <= 12; ++month) {
            if (year == 1752 && month > 9) break;
            for (int day = 1; day <= julian_month_length(year, month); ++day) {
                // 2 September 1752 is the last Julian day under 'B', with number -38780. The days
                // 3 to 13 do not exist in that calendar and 14 September follows the Gregorian
                // rule.
                if (year == 1752 && month == 9 && day > 2) break;
                const Date date{year, month, day};
                if (MJDay(date, 'B') != julian_day_number(year, month, day) && ++failures <= 10) {
                    ADD_FAILURE() << show(date) << ": B " << MJDay(date, 'B');
                }
            }
        }
    }
}

// Several pairs have a lower field pointing the other way, such as 31 December 1997 against 1
// January 1998, so a comparison in the wrong field order fails. The unset date takes part with its
// plain numbers and sorts before 1998 because its year is -1.
TEST(DateCompare, OrdersByYearThenMonthThenDay) {
    struct Case {
        Date a, b;
        int result;
    };
    const Case cases[] = {
        {{1998, 5, 3}, {1998, 5, 3}, 0},   {{1997, 12, 31}, {1998, 1, 1}, -1}, {{1998, 1, 1}, {1997, 12, 31}, 1},
        {{1998, 2, 1}, {1998, 3, 1}, -1},  {{1998, 3, 2}, {1998, 3, 1}, 1},    {{-1, 12, 31}, {1, 1, 1}, -1},
        {unset_date, {1998, 1, 1}, -1},
    };
    for (const auto& c : cases) EXPECT_EQ(DATE_COMPARE(c.a, c.b), c.result) << show(c.a) << " vs " << show(c.b);
}

// 28 February leads to 1 March in 1900 but to the 29th in 1500, which is still Julian. A day
// beyond the month's end goes to the first of the next month without carrying the excess: 35
// January gives 1 February, not 5 February.
TEST(NextDay, MonthEndsLeapDaysAndReforms) {
    struct Case {
        Date from, to;
    };
    const Case cases[] = {
        {{2000, 2, 28}, {2000, 2, 29}}, {{1900, 2, 28}, {1900, 3, 1}},   {{1500, 2, 28}, {1500, 2, 29}},
        {{2000, 2, 29}, {2000, 3, 1}},  {{-1, 12, 31}, {1, 1, 1}},       {{1998, 1, 35}, {1998, 2, 1}},
        {{1998, 12, 31}, {1999, 1, 1}}, {{1582, 10, 4}, {1582, 10, 15}}, {{1582, 10, 15}, {1582, 10, 16}},
        {{1998, 4, 30}, {1998, 5, 1}},  {{1998, 6, 7}, {1998, 6, 8}},
    };
    for (const auto& c : cases) {
        Date d = c.from;
        NEXT_DAY(d);
        EXPECT_EQ(d, c.to) << show(c.from);
    }
}

// From 3 March 1998, -2 stays in the month and -3 is the first step that leaves it, so both paths
// are covered at their border. The last two cases fix a difference to preserve: 30 September 1582
// plus 5 lands on 15 October, while 3 October plus 3 gives 6 October, a day the reform skipped.
TEST(AddDays, ShortcutWithinTheMonthAndDayNumbersAcrossIt) {
    struct Case {
        Date from;
        std::int32_t n;
        Date to;
    };
    const Case cases[] = {
        {{1998, 1, 30}, 5, {1998, 2, 4}},
        {{1998, 3, 3}, -5, {1998, 2, 26}},
        {{2000, 3, 3}, -5, {2000, 2, 27}},
        {{1998, 3, 3}, -2, {1998, 3, 1}},
        {{1998, 3, 3}, -3, {1998, 2, 28}},
        {{1998, 1, 1}, 365, {1999, 1, 1}},
        {{1998, 1, 1}, 0, {1998, 1, 1}},
        // Across the Catholic reform through day numbers, but within October 1582 by the shortcut.
        {{1582, 9, 30}, 5, {1582, 10, 15}},
        {{1582, 10, 3}, 3, {1582, 10, 6}},
    };
    for (const auto& c : cases) EXPECT_EQ(ADD_DAYS(c.from, c.n), c.to) << show(c.from) << " + " << c.n;
}

TEST(DateDiff, DifferenceOfDayNumbers) {
    EXPECT_EQ(DATE_DIFF({2000, 3, 1}, {2000, 2, 1}), 29);
    EXPECT_EQ(DATE_DIFF({1900, 3, 1}, {1900, 2, 1}), 28);
    EXPECT_EQ(DATE_DIFF({1582, 10, 15}, {1582, 10, 4}), 1);
    EXPECT_EQ(DATE_DIFF({1998, 1, 1}, {1999, 1, 1}), -365);
}

TEST(DaysFromMarch, CycleOfTwelveMonthsBothWays) {
    const std::int32_t table[12] = {0, 31, 61, 92, 122, 153, 184, 214, 245, 275, 306, 337};
    // The remainder of a negative k is negative in C++, so 12 is added before the second
    // remainder: k = -1 gives 11 and the entry 337. The result repeats with the cycle and holds no
    // whole years, hence 0 and not 365 for k = 12.
    for (int k = -36; k <= 36; ++k) EXPECT_EQ(DAYS_FROM_MARCH(k), table[((k % 12) + 12) % 12]) << k;
    EXPECT_EQ(DAYS_FROM_MARCH(-1), 337);
    EXPECT_EQ(DAYS_FROM_MARCH(12), 0);
}

// Years 1900 and 0 share the year part 0 but differ in the leap test, so 1 March is 60 in one and
// 61 in the other. Overrunning days and months simply count on: 32 January equals 1 February, and
// month 14 of 1996 gives 366 + 31 + 1 = 398. A negative year keeps its sign in the remainder: -98
// * 1000 + 60 = -97940.
TEST(DateToYrdoy, WorkedDatesAndTwoDigitYears) {
    struct Case {
        Date date;
        std::int32_t code;
    };
    const Case cases[] = {
        {{1998, 1, 15}, 98015}, {{1996, 12, 31}, 96366}, {{1998, 1, 1}, 98001}, {{1998, 3, 1}, 98060},
        {{1996, 3, 1}, 96061},  {{2000, 3, 1}, 61},      {{1900, 3, 1}, 60},    {{0, 3, 1}, 61},
        {{98, 3, 1}, 98060},    {{1998, 2, 28}, 98059},  {{4, 3, 1}, 4061},     {{2004, 3, 1}, 4061},
        {{1998, 1, 32}, 98032}, {{1998, 2, 1}, 98032},   {{1998, 13, 1}, 98366}, {{1996, 14, 1}, 96398},
        {{1998, 1, 40}, 98040}, {{-1998, 3, 1}, -97940},
    };
    for (const auto& c : cases) EXPECT_EQ(DATE_TO_YRDOY(c.date), c.code) << show(c.date);
}

// The two-digit year is not expanded to a century first: year 0 accepts 29 February, while 1900
// rejects it.
TEST(IsCalendarDate, MonthsAndTheirLengthsWithTheLeapTestOnTheYearAsGiven) {
    struct Case {
        Date date;
        bool calendar;
    };
    const Case cases[] = {
        {{98, 1, 31}, true},  {{98, 2, 28}, true},   {{98, 2, 29}, false}, {{96, 2, 29}, true},
        {{0, 2, 29}, true},   {{1900, 2, 29}, false}, {{2000, 2, 29}, true}, {{98, 4, 30}, true},
        {{98, 4, 31}, false}, {{98, 12, 31}, true},  {{98, 13, 1}, false}, {{98, 0, 1}, false},
        {{98, 1, 0}, false},  {{98, 1, -3}, false},  {{98, -1, -1}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(IS_CALENDAR_DATE(c.date), c.calendar) << show(c.date);
}

TEST(DateToYrdoy, MonthsOutsideTheTableStayInTheTwelveMonthCycle) {
    // No caller passes them; they must give a number without reading outside the table.
    EXPECT_EQ(DATE_TO_YRDOY({1998, 0, 1}), DATE_TO_YRDOY({1998, 12, 1}) - 365);
    // Month 15 wraps to March of the same year, code 98060, and does not count on past month 14.
    // Month 0 instead falls before 1 January: 98335 - 365 = 97970.
    EXPECT_EQ(DATE_TO_YRDOY({1998, 15, 1}), DATE_TO_YRDOY({1998, 3, 1}));
}

// The century rule turns between 19 and 20: 19001 is in 2019 and 20001 in 1920. Code 1 has year
// part 0 and so means 1 January 2000.
TEST(YrdoyCodes, DecodeWithTheCenturyRule) {
    struct Case {
        std::int32_t code;
        Date date;
    };
    const Case cases[] = {
        {98015, {1998, 1, 15}},    {5032, {2005, 2, 1}},       {96366, {1996, 12, 31}}, {1998060, {1998, 3, 1}},
        {19001, {2019, 1, 1}},     {20001, {1920, 1, 1}},      {99365, {1999, 12, 31}}, {1900001, {1900, 1, 1}},
        {2000366, {2000, 12, 31}}, {1, {2000, 1, 1}},          {1583001, {1583, 1, 1}},   {-1, unset_date},
        {-98015, unset_date},
    };
    for (const auto& c : cases) EXPECT_EQ(YRDOY_TO_DATE(c.code), c.date) << c.code;
}

TEST(YrdoyCodes, DayNumbers) {
    // Year part 0 is 2000 and day 0 is the day before 1 January, so the unchecked count gives 31
    // December 1999.
    EXPECT_EQ(YRDOY_TO_MJDAY(0), 51543);
    EXPECT_EQ(YRDOY_TO_MJDAY(98001), 50814);
    EXPECT_EQ(YRDOY_TO_MJDAY(98365), 51178);
    EXPECT_EQ(YRDOY_TO_MJDAY(2000366), 51909);
    EXPECT_EQ(YRDOY_TO_MJDAY(19001), MJDay({2019, 1, 1}));
    EXPECT_EQ(YRDOY_TO_MJDAY(20001), MJDay({1920, 1, 1}));
}

// Every day from 1583 to 2400 in its full-year code, and from 1920 to 2019 in its two-digit code:
// YRDOY_TO_DATE and YRDOY_TO_MJDAY agree through MJDAY_TO_DATE, and MJDAY_TO_YRDOY gives the
// full-year code back.
TEST(YrdoyCodes, SweepAgreesWithDayNumbers) {
    int failures = 0;
    const std::int32_t first = MJDay({1583, 1, 1});
    const std::int32_t last = MJDay({2400, 12, 31});
    for (std::int32_t n = first; n <= last && failures < 10; ++n) {
        const Date date = MJDAY_TO_DATE(n);
        // Counted from day numbers and not taken from DATE_TO_YRDOY, so that routine's short code
        // can be checked against it below.
        const std::int32_t doy = n - MJDay({date.year, 1, 1}) + 1;
        const std::int32_t full_code = date.year * 1000 + doy;
        bool ok = YRDOY_TO_DATE(full_code) == date && YRDOY_TO_MJDAY(full_code) == n &&
                  MJDAY_TO_YRDOY(n) == full_code;
        // The two-digit codes name exactly these hundred years. A date in 1919 would get year part
        // 19 and be read back as 2019.
        if (date.year >= 1920 && date.year <= 2019) {
            const std::int32_t short_code = DATE_TO_YRDOY(date);
            ok = ok && short_code == (date.year % 100) * 1000 + doy && YRDOY_TO_DATE(short_code) == date &&
                 YRDOY_TO_MJDAY(short_code) == n;
        }
        if (!ok && ++failures <= 10) {
            ADD_FAILURE() << "day " << n << " (" << show(date) << "), code " << full_code << ": decoded "
                          << show(YRDOY_TO_DATE(full_code)) << ", day number " << YRDOY_TO_MJDAY(full_code)
                          << ", MJDAY_TO_YRDOY " << MJDAY_TO_YRDOY(n);
        }
    }
}

TEST(MJDayToYrdoy, FullYearCodeAcrossTheReformYear) {
    // In 1582 the days skipped by the reform keep their places: 4 October is day 277, 15 October 288.
    struct Case {
        Date date;
        std::int32_t code;
    };
    // Code 100001 is the first that counts as a full year, and 2147482365 still fits below the
    // 32-bit limit of 2147483647. The year 1500 has 366 days by the Julian rule.
    const Case cases[] = {
        {{1582, 10, 4}, 1582277}, {{1582, 10, 15}, 1582288}, {{1582, 12, 31}, 1582365},
        {{1858, 11, 17}, 1858321}, {{2000, 1, 1}, 2000001},  {{1500, 12, 31}, 1500366},
        {{100, 1, 1}, 100001},     {{2147482, 12, 31}, 2147482365},
    };
    for (const auto& c : cases) {
        const std::int32_t n = MJDay(c.date);
        EXPECT_EQ(MJDAY_TO_YRDOY(n), c.code) << show(c.date);
        // Around the reform the codes 1582277 and 1582288 differ by 11 while their day numbers,
        // -100841 and -100840, differ by 1. A single unbroken count from 1 January cannot satisfy
        // both cases.
        EXPECT_EQ(YRDOY_TO_MJDAY(c.code), n) << c.code;
    }
}

// From year 100 to 1583, where decoding to a date no longer holds (the Gregorian count read back in
// the Catholic calendar), YRDOY_TO_MJDAY still reads every MJDAY_TO_YRDOY code back to its day.
TEST(MJDayToYrdoy, ReadBackFromYear100) {
    int failures = 0;
    // Starts at year 100 because a code from year 99 would be read as 1999. The end overlaps the
    // previous sweep by the year 1583, so the two ranges join without a hole.
    for (std::int32_t n = MJDay({100, 1, 1}); n <= MJDay({1583, 12, 31}) && failures < 10; ++n) {
        const std::int32_t code = MJDAY_TO_YRDOY(n);
        if (YRDOY_TO_MJDAY(code) != n && ++failures <= 10) {
            ADD_FAILURE() << "day " << n << " (" << show(MJDAY_TO_DATE(n)) << "): code " << code << " reads back as "
                          << YRDOY_TO_MJDAY(code);
        }
    }
}

}  // namespace
}  // namespace crop

// Date module: date records, calendar day numbers, year-and-day codes and date text.
#pragma once

#include <cstdint>
#include <optional>

#include "records/text.h"

namespace crop {

// A calendar date; there is no year 0 (the year before 1 is -1). Month -1 marks the unset date.
struct Date {
    std::int32_t year = -1;
    std::int32_t month = -1;
    std::int32_t day = -1;
    bool operator==(const Date&) const = default;
};
inline constexpr Date unset_date{-1, -1, -1};

// Year-and-day code: (year mod 100) * 1000 + day of the year. The leap test is made on the year as
// given (a two-digit year 00 is a leap year). Months 13 and 14 count on into January and February of
// the next year; the day is not checked against the month's length.
std::int32_t DATE_TO_YRDOY(const Date& date);
// True when the month is 1 to 12 and the day lies within it, with the leap test of DATE_TO_YRDOY (on
// the year as given): a date whose code DATE_TO_YRDOY gives is one that its numbers name.
bool IS_CALENDAR_DATE(const Date& date);

// Day number (0 is 17 November 1858) of a date under the calendar 'J' (Julian), 'G' (Gregorian),
// 'C' (Catholic: Julian up to 4 October 1582, Gregorian from 15 October 1582; the default) or 'B'
// (British: Julian up to 2 September 1752, Gregorian from 14 September 1752). A negative month, year 0
// or any other calendar code is a fatal report. A date in the gap of the Catholic or British reform
// writes a console record and gets its Julian-rule number.
std::int32_t MJDay(const Date& date, std::optional<char> calendar = std::nullopt);
// The date of a day number in the Catholic calendar (from 1 March of year -4714 on).
Date MJDAY_TO_DATE(std::int32_t n);
// -1 when a is earlier, 0 when equal, +1 when a is later (year, then month, then day).
int DATE_COMPARE(const Date& a, const Date& b);
// The next day, in place (4 October 1582 is followed by 15 October 1582).
void NEXT_DAY(Date& date);
// The date n days later (n may be negative). Within the month the day is simply moved on, also
// inside October 1582.
Date ADD_DAYS(const Date& date, std::int32_t n);
// Day number of a minus day number of b; with an unset date, a warning and 0.
std::int32_t DATE_DIFF(const Date& a, const Date& b);
// Days from 1 March to the first day of the month k months later (k of any sign).
std::int32_t DAYS_FROM_MARCH(std::int32_t k);

// The date as the 9-character text DD-MON-YY (15-OCT-00). A month outside 1 to 12 shows as "***".
rec::Text<9> DATE_TEXT(const Date& date);
// The date of a year-and-day code. Year parts 0 to 19 are 2000 to 2019, 20 to 99 are 1920 to 1999,
// 100 and above full years. A negative code gives the unset date. A day of the year outside its year
// gives the date in the neighbouring year, after a console record of the two years and a warning.
Date YRDOY_TO_DATE(std::int32_t code);
// The day number (Catholic calendar) of a year-and-day code, with the same century rule; the day of
// the year simply counts on from 1 January. No check and no message.
std::int32_t YRDOY_TO_MJDAY(std::int32_t code);
// The year-and-day code of a day number in its full-year form: year * 1000 + the day's place in its
// year (Catholic calendar; in 1582 the skipped days 5 to 14 October keep their places, so 15 October
// 1582 is day 288 and 31 December 1582 day 365). So 0 gives 1858321 and 51544 gives 2000001.
// YRDOY_TO_MJDAY reads the code back to the same day number for every date from year 100 to year
// 2147482; earlier years do not survive the century rule and later ones do not fit the code.
std::int32_t MJDAY_TO_YRDOY(std::int32_t n);

}  // namespace crop

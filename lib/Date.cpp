// Date module: date records, calendar day numbers, year-and-day codes and date text.
//
// Every division below truncates toward zero and every remainder has the sign of the dividend (C++
// `/` and `%` on integers), except where a comment says otherwise. Intermediate sums are carried in
// 64 bits so that no date, however far out, overflows on the way; results are 32-bit as stored.
#include "crop/Date.h"

#include <cstdint>
#include <string_view>

#include "crop/Error.h"
#include "records/io.h"
#include "records/layout.h"

namespace crop {

namespace {

// Days from 1 March to the first day of each month 1 to 14; months 13 and 14 are January and
// February of the following year.
constexpr std::int32_t month_start_table[14] = {306, 337, 0, 31, 61, 92, 122, 153, 184, 214, 245, 275, 306, 337};

// Days in each month 1 to 12, February always 28: leap days are found through day numbers.
constexpr std::int32_t days_in_month_table[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// The calendar reforms. The Catholic reform went from Thursday 4 October 1582 (Julian) straight to
// Friday 15 October 1582 (Gregorian), the British one from 2 September 1752 to 14 September 1752.
// Each is given by the Julian-rule day number of the first Gregorian day and of the first skipped day.
struct Reform {
    std::int64_t first_gregorian;  // Julian-rule number of the first day counted under Gregorian rules
    std::int64_t first_skipped;    // Julian-rule number of the first day the reform skipped
    std::string_view forbidden;    // the console record for a date in the gap
};
constexpr Reform catholic_reform{-100830, -100840,
                                 "Forbidden date of the Catholic calendar (5 to 14 October 1582)"};
constexpr Reform british_reform{-38768, -38779,
                                "Forbidden date of the British calendar (3 to 13 September 1752)"};

// Day number of 15 October 1582, the first Gregorian day of the Catholic calendar.
constexpr std::int64_t catholic_first_gregorian_day = -100840;

// The month-start value of a month. Months outside 1 to 14 (no caller passes them) take the value of
// the month in the same place of the twelve-month cycle, so that they never read outside the table.
std::int64_t month_start(std::int32_t month) {
    if (month >= 1 && month <= 14) return month_start_table[month - 1];
    return DAYS_FROM_MARCH(static_cast<std::int32_t>((static_cast<std::int64_t>(month) - 3) % 12));
}

bool is_leap_year(std::int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

bool in_month_table(std::int32_t month) { return month >= 1 && month <= 12; }

// The century rule of the year part of a year-and-day code: 0 to 19 are 2000 to 2019, 20 to 99 are
// 1920 to 1999, 100 and above are full years. (Negative year parts are left as they are.)
std::int32_t century_year(std::int32_t yr) {
    if (yr >= 0 && yr <= 19) return yr + 2000;
    if (yr >= 20 && yr <= 99) return yr + 1900;
    return yr;
}

constexpr std::string_view month_names = "JANFEBMARAPRMAYJUNJULAUGSEPOCTNOVDEC";

}  // namespace

std::int32_t DATE_TO_YRDOY(const Date& date) {
    std::int64_t code = (date.year % 100) * 1000;
    if (date.month > 2) {
        code += 365;
        if (is_leap_year(date.year)) code += 1;
    }
    code += month_start(date.month) + date.day - 306;
    return static_cast<std::int32_t>(code);
}

bool IS_CALENDAR_DATE(const Date& date) {
    if (!in_month_table(date.month) || date.day < 1) return false;
    const bool leap_day = date.month == 2 && is_leap_year(date.year);
    return date.day <= days_in_month_table[date.month - 1] + (leap_day ? 1 : 0);
}

std::int32_t MJDay(const Date& date, std::optional<char> calendar) {
    if (date.month < 0) {
        REPORT_ERROR(true, "Fatal MJDay Error:  negative month - undefined date");
        return 0;
    }

    // Position in "JGCB": Julian 1, Gregorian 2, Catholic 3, British 4.
    constexpr std::string_view calendar_codes = "JGCB";
    std::size_t kind = 3;
    if (calendar) {
        const std::size_t pos = calendar_codes.find(*calendar);
        if (pos == std::string_view::npos) {
            REPORT_ERROR(true, "Fatal MJDay Error:  Unknown calendar type");
            return 0;
        }
        kind = pos + 1;
    }

    if (date.year == 0) {
        REPORT_ERROR(true, "Fatal MJDay Error:  year 0 is undefined");
        return 0;
    }

    std::int64_t y;
    std::int64_t base;
    if (date.year < 0) {
        y = static_cast<std::int64_t>(date.year) + 4717;
        base = -2401403;
    } else {
        y = date.year;
        base = -678884;
    }
    y = y + (static_cast<std::int64_t>(date.month) - 14) / 12;  // one year less for January and February
    const std::int64_t n = base + (1461 * y) / 4 + month_start(date.month) + date.day;  // Julian rules
    const std::int64_t g = y / 400 - y / 100 + 2;                                      // Gregorian correction

    std::int64_t result = n;
    switch (kind) {
        case 1:  // Julian
            break;
        case 2:  // Gregorian
            result = n + g;
            break;
        default: {  // Catholic or British
            const Reform& reform = kind == 3 ? catholic_reform : british_reform;
            if (n >= reform.first_gregorian) {
                result = n + g;
            } else if (n >= reform.first_skipped) {
                rec::list_write(6, reform.forbidden);
            }
            break;
        }
    }
    return static_cast<std::int32_t>(result);
}

Date MJDAY_TO_DATE(std::int32_t n) {
    // The Gregorian day number turned into the one Julian rules give the same calendar date.
    std::int64_t q = n;
    if (n >= catholic_first_gregorian_day) {
        q = n + (4 * q + 524072) / 146097 - (q + 240590) / 146097 + 10;
    }
    // Day within the four-year cycle (1 to 1461), then within the year that starts on 1 March.
    std::int64_t r = ((q + 2401402) % 1461) + 1;
    const auto t = static_cast<std::int64_t>(static_cast<float>(r) / 365.251f);
    r = r - 365 * t;
    const std::int64_t k = (22 * r - 12) / 673;  // months from March

    Date date;
    date.day = static_cast<std::int32_t>(r - DAYS_FROM_MARCH(static_cast<std::int32_t>(k)));
    date.year = static_cast<std::int32_t>((4 * (q - r) + 9601692) / 1461 - 4713 + r / 307);
    date.month = static_cast<std::int32_t>(k - 12 * (r / 307) + 3);
    if (date.year <= 0) date.year -= 1;  // there is no year 0
    return date;
}

int DATE_COMPARE(const Date& a, const Date& b) {
    auto sign = [](std::int32_t x, std::int32_t y) { return x < y ? -1 : 1; };
    if (a.year != b.year) return sign(a.year, b.year);
    if (a.month != b.month) return sign(a.month, b.month);
    if (a.day != b.day) return sign(a.day, b.day);
    return 0;
}

void NEXT_DAY(Date& date) {
    // A month outside the table (no caller passes one) is stepped through day numbers.
    if (!in_month_table(date.month)) {
        date = MJDAY_TO_DATE(MJDay(date) + 1);
        return;
    }
    if (date.day < days_in_month_table[date.month - 1]) {
        if (date.year == 1582 && date.month == 10) {
            date = MJDAY_TO_DATE(MJDay(date) + 1);  // 4 October 1582 is followed by 15 October
        } else {
            date.day += 1;
        }
    } else if (date.month == 2) {
        date = MJDAY_TO_DATE(MJDay(date) + 1);  // 29 February or 1 March
    } else {
        date.day = 1;
        date.month += 1;
        if (date.month > 12) {
            date.month = 1;
            date.year = date.year == -1 ? 1 : date.year + 1;
        }
    }
}

Date ADD_DAYS(const Date& date, std::int32_t n) {
    const std::int64_t day = static_cast<std::int64_t>(date.day) + n;
    if (!in_month_table(date.month) || day > days_in_month_table[date.month - 1] || day <= 0) {
        return MJDAY_TO_DATE(static_cast<std::int32_t>(static_cast<std::int64_t>(MJDay(date)) + n));
    }
    return Date{date.year, date.month, static_cast<std::int32_t>(day)};
}

std::int32_t DATE_DIFF(const Date& a, const Date& b) {
    if (a.month == -1 || b.month == -1) {
        REPORT_ERROR(false, "Trying to difference uninitalized date(s)");
        return 0;
    }
    return static_cast<std::int32_t>(static_cast<std::int64_t>(MJDay(a)) - MJDay(b));
}

std::int32_t DAYS_FROM_MARCH(std::int32_t k) {
    std::int32_t m = k % 12;
    if (m < 0) m += 12;  // floor-based: 0 to 11 for negative k too
    return ((673 * m) / 11 + 1) / 2;
}

rec::Text<9> DATE_TEXT(const Date& date) {
    // A month outside 1 to 12 has no name; it shows as asterisks, as a value too wide for its field.
    const std::string_view name =
        in_month_table(date.month) ? month_names.substr(3 * (date.month - 1), 3) : std::string_view("***");
    const std::int32_t two_digit_year = date.year % 100;
    static const rec::Layout text_layout("(i2.2,a,a3,a,i2.2)");
    rec::Text<9> text;
    rec::write_internal(text, text_layout, date.day, "-", name, "-", two_digit_year);
    return text;
}

Date YRDOY_TO_DATE(std::int32_t code) {
    if (code < 0) return unset_date;
    std::int32_t yr = code / 1000;
    const std::int32_t doy = code - 1000 * yr;
    yr = century_year(yr);

    const std::int32_t n = MJDay(Date{yr, 1, 1}, 'G') + doy - 1;
    const Date date = MJDAY_TO_DATE(n);

    if (date.year != yr) {
        rec::list_write(6, yr, date.year);
        static const rec::Layout message_layout("(a,I8)");
        rec::Text<40> message;
        rec::write_internal(message, message_layout, "Invalid value for yrdoy: ", code);
        REPORT_ERROR(false, message.view());
    }
    return date;
}

std::int32_t YRDOY_TO_MJDAY(std::int32_t code) {
    const std::int32_t yr = century_year(code / 1000);
    return MJDay(Date{yr, 1, code % 1000});
}

std::int32_t MJDAY_TO_YRDOY(std::int32_t n) {
    const Date date = MJDAY_TO_DATE(n);
    // The day's place in its year's calendar: the days from 1 January, where in 1582 the ten days
    // the Catholic reform skipped keep their places (15 October 1582 is day 288, as YRDOY_TO_MJDAY
    // counts it).
    std::int64_t doy = static_cast<std::int64_t>(n) - MJDay(Date{date.year, 1, 1}) + 1;
    if (date.year == 1582 && n >= catholic_first_gregorian_day) doy += 10;
    return static_cast<std::int32_t>(static_cast<std::int64_t>(date.year) * 1000 + doy);
}

}  // namespace crop

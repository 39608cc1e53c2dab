// Date module: date records, calendar day numbers, year-and-day codes and date text.
#include "crop/Date.h"

#include <cstdint>

namespace crop {

namespace {

// Days from 1 March to the first day of each month 1 to 14; months 13 and 14 are January and
// February of the following year.
constexpr std::int32_t month_start_table[14] = {306, 337, 0, 31, 61, 92, 122, 153, 184, 214, 245, 275, 306, 337};

// The month-start value of a month. Months outside 1 to 14 (no caller passes them) take the value of
// the month in the same place of the twelve-month cycle, so that they never read outside the table.
std::int64_t month_start(std::int32_t month) {
    if (month >= 1 && month <= 14) return month_start_table[month - 1];
    return DAYS_FROM_MARCH(static_cast<std::int32_t>((static_cast<std::int64_t>(month) - 3) % 12));
}

bool is_leap_year(std::int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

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

std::int32_t DAYS_FROM_MARCH(std::int32_t k) {
    std::int32_t m = k % 12;
    if (m < 0) m += 12;
    return ((673 * m) / 11 + 1) / 2;
}

}  // namespace crop

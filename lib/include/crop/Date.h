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

// Year-and-day code: (year mod 100) * 1000 + day of the year.
std::int32_t DATE_TO_YRDOY(const Date& date);

// Day numbers (0 is 17 November 1858) under the calendars "J", "G", "C" (default) and "B".
std::int32_t MJDay(const Date& date, std::optional<char> calendar = std::nullopt);
Date MJDAY_TO_DATE(std::int32_t n);
int DATE_COMPARE(const Date& a, const Date& b);
void NEXT_DAY(Date& date);
Date ADD_DAYS(const Date& date, std::int32_t n);
std::int32_t DATE_DIFF(const Date& a, const Date& b);
std::int32_t DAYS_FROM_MARCH(std::int32_t k);

// Date text DD-MON-YY and decoding of year-and-day codes.
rec::Text<9> DATE_TEXT(const Date& date);
Date YRDOY_TO_DATE(std::int32_t code);
std::int32_t YRDOY_TO_MJDAY(std::int32_t code);
std::int32_t MJDAY_TO_YRDOY(std::int32_t n);

}  // namespace crop

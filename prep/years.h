// The thirty years that fill rnftest's year codes 61 to 90, and the hours written for each year.
//
// The user picks the years (exactly thirty), else they are the thirty that end with the last year
// whose record reaches 31 December. They fill the codes in order; a year without data is written as
// a file of its header alone, which gives no storms. Nothing is invented: no year is repeated.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "rnftest/folder/calibration.h"
#include "hours.h"
#include "rounding.h"

namespace prep {

// The year codes of rnftest's year files.
inline constexpr int first_code = rnf::folder::first_year;
inline constexpr int year_count = rnf::folder::n_years;

// "1989-2018" (or one year, "2004", for an hourly file).
bool parse_year_range(std::string_view text, int& first, int& last);

// The last year whose record reaches 31 December, given the record's last time on the hours' clock;
// the year of that time when the record never reaches a 31 December after `first_year`.
int last_full_year(Seconds last_time, int first_year);

// The hours of days first_day to last_day (day numbers) as written: 24 per day, in hundredths of an
// inch or missing_hundredths, with what the rounding moved and the counts the summary gives.
struct WrittenHours {
    int year = 0;                           // the calendar year (0 for a span of several years)
    int code = 0;                           // its year code, 0 outside the thirty
    std::int32_t first_day = 0;             // day number of the first day written
    std::vector<std::int32_t> hundredths;   // empty for a year without data
    long with_data = 0, missing = 0, partial = 0;
    long too_large = 0;                     // hours above 999.98 in, which the field cannot hold
    double moved_in = 0.0;
    long long total_hundredths = 0;
};

WrittenHours write_days(const HourStore& hours, std::int32_t first_day, std::int32_t last_day);
// Adds days first_day to last_day, the days after those `w` holds, as write_days would have counted
// them: written in pieces, a span holds what one call for all its days gives.
void add_days(WrittenHours& w, const HourStore& hours, std::int32_t first_day, std::int32_t last_day);
// A whole calendar year; its hours empty when none has data.
WrittenHours write_year(const HourStore& hours, int year, int code);

// The storms rnftest cuts from one file of hours: runs of wet hours that end at hour 24 or at a dry or
// missing hour, kept when their rain (cm, summed in single precision as rnftest sums it) reaches ia.
long storms_kept(const std::vector<std::int32_t>& hundredths, float ia_cm);

}  // namespace prep

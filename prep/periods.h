// The periods without rain data that the reading of a rain file found, as the summary lists them.
//
// A period is a run of clock hours that the records themselves mark as having no measurement:
// - a missing, deleted or accumulation period flagged by the file (NOAA's [ ... ], { ... } and
//   a ... A): its hours, from that of the opening row to that of the closing one, are missing; an
//   accumulation's total (the value on its closing row) is put into no hour;
// - a run of records whose value is missing (a missing-value marker, or a value that is not a number
//   where the form says so): the intervals (or spans since the record before) they stand for.
// Hours that no record covers at all (an interval not listed where unlisted intervals are missing)
// are not periods of the reading: the hours written show them as 999.99.
//
// Hours are numbered as the hour store numbers them, on the hours' clock: hour n runs from n * 3600
// to (n + 1) * 3600 seconds after 0:00 of day number 0, so it is hour n % 24 + 1 (1 to 24) of day
// number n / 24 (for n >= 0).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace prep {

enum class PeriodKind : std::uint8_t { missing, deleted, accumulation };

struct RainPeriod {
    PeriodKind kind = PeriodKind::missing;
    bool flagged = false;                   // marked by the file's flags; else a run of missing values
    std::int64_t first_hour = 0, last_hour = 0;  // the first and last hour it touches, both included
    long hours = 0;                         // last_hour - first_hour + 1
    long first_line = 0, last_line = 0;     // the lines of the rain file that open and close it
    std::optional<float> total_in;          // an accumulation's total, in inches, put into no hour
};

// "missing", "deleted", "accumulation".
std::string_view period_kind_name(PeriodKind k);

}  // namespace prep

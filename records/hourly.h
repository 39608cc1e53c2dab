// The hourly rain file: one header record (title and suffix), then one record per hour.
//
//   columns  2-3 year, 5-6 month, 8-9 day, 11-12 hour, 124-129 rain in inches (F6.2)
//
// Both programs read it through the two read calls on a connected unit; a program that makes such a file
// writes it through the two write calls, under the same layouts.
#pragma once

#include <cstdint>
#include <string_view>

#include "records/text.h"

namespace rec {

// 999.99 in the rain field marks an hour without a measurement.
constexpr float hourly_missing = 999.99f;

struct HourRecord {
    std::int32_t year = 0;
    std::int32_t month = 0;
    std::int32_t day = 0;
    std::int32_t hour = 0;
    float rain = 0.0f;
};

// Reads the header record with "(7X,A22,1X,A2)". No status: a missing header ends the program with
// the end-of-file report.
void read_hourly_header(int unit, Text<22>& title, Text<2>& suffix);

// Reads one hour record with "(4(1X,I2),111X,F6.2)" and returns the read status (0, negative at end of
// file, positive for a malformed record; then last_error() and record_number(unit) name the record).
// Fields before a malformed one are stored, as the read assigns its items in order.
[[nodiscard]] int read_hour(int unit, HourRecord& r);

// Writes the header record: blanks in columns 1-7, the title and the suffix where the reader takes
// them, then a free note from column 35 on (not read).
void write_hourly_header(int unit, const Text<22>& title, const Text<2>& suffix, std::string_view note);

// Writes one hour record under the reading layout: the columns that are not read are blanks.
void write_hour(int unit, const HourRecord& r);

}  // namespace rec

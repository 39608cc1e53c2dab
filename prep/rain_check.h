// The rain check: the figures that tell whether a rain record can carry a calibration, worked out in
// one pass over the hours as rnfprep writes them (hundredths of an inch, 999.99 for a missing hour),
// day after day through the period of record.
//
// - Each day's state: dry or rain (every hour with data; a partial hour counts as data), partial (some
//   hours missing), missing (all of them), outside (no hour of the period of record).
// - Annual totals of the calendar years of the record, the mean of the complete years (no hour
//   without data), and each year wholly inside the record whose total is below half or above twice
//   that mean flagged; monthly totals over the complete years.
// - The ten largest hours and days; runs of six or more consecutive hours with the same non-zero
//   written value (a stuck gauge, or steady drizzle of one tip an hour); the hours that hold an
//   intensity warning of the reading.
// - Each observed event against the gauge on its date (and the day before and after): the day's
//   total, and the total of the wet spells that hold rain on that date. A wet spell is a run of hours
//   with rain separated by fewer than six dry hours; a missing hour ends it.
//
// Memory is bounded by the period of record (a few bytes a day) and the events, never by the length
// of the rain file.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "events.h"
#include "hours.h"
#include "periods.h"
#include "years.h"

namespace prep {

enum class DayState : std::uint8_t { outside, dry, rain, partial, missing };
const char* day_state_name(DayState s);  // "dry", "rain", "partial", "missing", "outside"

struct CheckDay {
    DayState state = DayState::outside;
    std::uint8_t missing_hours = 0;
    std::int32_t hundredths = 0;  // the rain of its hours with data
};

struct CheckYear {
    int year = 0;
    long long hundredths = 0;
    long hours = 0;               // in the calendar year
    long hours_data = 0;          // the rest are missing or outside the record
    bool complete = false;        // every hour with data
    bool judged = false;          // wholly inside the period of record, so its total is judged
    bool low = false, high = false;  // below half, above twice the mean of the complete years
    std::array<long long, 12> month_hundredths{};
};

struct CheckMonth {
    int years = 0;  // complete years
    double mean_hundredths = 0.0;
    long long low = 0, high = 0;
};

struct HourValue {
    std::int64_t hour = 0;  // hour 0 is 0:00 to 1:00 of day number 0
    std::int32_t hundredths = 0;
};

struct DayValue {
    std::int32_t day = 0;
    std::int32_t hundredths = 0;
    DayState state = DayState::dry;
};

struct StuckRun {
    std::int64_t first_hour = 0;
    long hours = 0;
    std::int32_t hundredths = 0;
};

// One observed event against the gauge; shift 0 is the sheet's date, 1 the day before, 2 the day after.
struct EventCheck {
    ObservedEvent event;
    std::optional<std::int32_t> day;  // its date, when the sheet gives one that exists
    bool in_record = false;           // its date holds an hour of the period of record
    std::array<std::int32_t, 3> day_hundredths{}, spell_hundredths{};
    std::array<int, 3> missing_hours{};
    std::array<bool, 3> shifted_in_record{};
    bool no_rain = false, hours_missing = false, low = false, high = false;
    bool matched() const { return day.has_value() && in_record; }
    bool flagged() const { return no_rain || hours_missing || low || high; }
    // The sheet's rain over the gauge's wet-spell rain for a shift; nothing without gauge rain.
    std::optional<double> ratio(int shift) const;
};

// The figures behind the page, as prep-summary.csv gives them.
struct CheckCounts {
    long days_dry = 0, days_rain = 0, days_partial = 0, days_missing = 0;
    long missing_periods = 0, accumulation_periods = 0;
    long stuck_hours = 0, stuck_runs = 0;
    long intense_hours = 0;
    long years_flagged = 0;
    bool events = false;  // an events sheet was given
    long events_matched = 0, events_flagged = 0;
    std::array<std::optional<double>, 3> ratio_median{};  // the sheet's date, the day before, the day after
    long rain_flags() const { return years_flagged + stuck_runs + events_flagged + missing_periods + accumulation_periods; }
};

class RainCheck {
public:
    static constexpr int largest_kept = 10;
    static constexpr long stuck_run_hours = 6;
    static constexpr int spell_dry_hours = 6;     // dry hours that end a wet spell
    static constexpr double ratio_low = 0.5, ratio_high = 2.0;
    static constexpr double mm_per_hundredth = 0.254;

    // The period of record runs over days first_day to last_day. `events` (may be null) is the
    // sheet; `intense` the distinct hours that hold an intensity warning, in order; `periods` the
    // periods without measurement the reading found.
    RainCheck(std::int32_t first_day, std::int32_t last_day, const EventSheet* events, std::vector<std::int64_t> intense,
              std::vector<RainPeriod> periods);

    // The next day of the period of record, from first_day on: its 24 hours as written.
    void add_day(std::span<const std::int32_t, 24> hundredths);
    // After the last day: the years judged, the events matched and the medians.
    void finish();

    std::int32_t first_day() const { return first_day_; }
    std::int32_t last_day() const { return last_day_; }
    // A day of the calendar years of the record (outside for a day beyond the period).
    CheckDay day(std::int32_t day) const;
    const std::vector<CheckYear>& years() const { return years_; }
    std::optional<double> mean_complete_hundredths() const { return mean_; }
    const std::array<CheckMonth, 12>& months() const { return months_; }
    const std::vector<HourValue>& largest_hours() const { return largest_hours_; }
    const std::vector<DayValue>& largest_days() const { return largest_days_; }
    const std::vector<StuckRun>& stuck_runs() const { return stuck_; }
    const std::vector<HourValue>& intense_hours() const { return intense_values_; }
    const std::vector<RainPeriod>& periods() const { return periods_; }
    const std::vector<EventCheck>& events() const { return events_; }
    const CheckCounts& counts() const { return counts_; }

private:
    void hour(std::int64_t h, std::int32_t k);
    void close_spell();
    void close_stuck();
    void keep_largest_day(const DayValue& d);

    std::int32_t first_day_, last_day_, next_day_;
    std::vector<CheckDay> days_;
    std::vector<CheckYear> years_;
    std::optional<double> mean_;
    std::array<CheckMonth, 12> months_{};
    std::vector<HourValue> largest_hours_;
    std::vector<DayValue> largest_days_;
    std::vector<StuckRun> stuck_;
    StuckRun run_;                        // the run of equal values going on
    std::vector<std::int64_t> intense_;
    std::size_t intense_at_ = 0;
    std::vector<HourValue> intense_values_;
    std::vector<RainPeriod> periods_;
    std::vector<EventCheck> events_;
    // The wet spell going on, and the spell rain of the days the events ask about.
    bool spell_open_ = false;
    std::int64_t spell_first_ = 0, spell_last_wet_ = 0;
    long long spell_hundredths_ = 0;
    int spell_dry_ = 0;
    std::vector<std::pair<std::int32_t, long long>> wanted_;  // day, the rain of the spells on it
    CheckCounts counts_;
};

// Feeds the check every day of its period of record, each as written: from the written spans that
// hold it, the other days rounded from the store as rnfprep writes a day; then finishes it.
void check_days(RainCheck& check, const HourStore& hours, const std::vector<WrittenHours>& written);

// A figure of the check for prep-summary.csv or the page: `decimals` decimals (none: a whole number
// without a point), rounded on the exact value, a tie away from zero.
std::string check_number(double v, int decimals);

// The columns the check adds to prep-summary.csv, by name, in order; the events' columns empty
// without an events sheet, a median empty without a ratio.
std::vector<std::pair<std::string, std::string>> check_columns(const CheckCounts& c);

}  // namespace prep

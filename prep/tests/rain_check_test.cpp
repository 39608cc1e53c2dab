// The rain check's figures against hours worked by hand: the days' states, the wet spells and the
// events on them, stuck gauges, the largest hours and days, the annual and monthly totals, and the
// days fed from the written files and the store.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "rain_check.h"
#include "rounding.h"

namespace prep {
namespace {

constexpr std::int32_t M = missing_hundredths;
using Day = std::array<std::int32_t, 24>;

// A day of the given hours (index 0 is hour 1, 0:00 to 1:00), the others dry.
Day day(std::initializer_list<std::pair<int, std::int32_t>> hours, std::int32_t rest = 0) {
    Day d;
    d.fill(rest);
    for (const auto& [i, k] : hours) d[static_cast<std::size_t>(i)] = k;
    return d;
}

std::int32_t date(int y, int m, int d) { return *day_number(y, m, d); }

ObservedEvent event(int y, int m, int d, float rain_mm) {
    ObservedEvent e;
    e.year = y;
    e.month = m;
    e.day = d;
    e.rain_mm = rain_mm;
    return e;
}

void feed(RainCheck& c, const std::vector<Day>& days) {
    for (const Day& d : days) c.add_day(std::span<const std::int32_t, 24>(d));
    c.finish();
}

// Seven days from 1 June 2010, with an events sheet against them:
//   06-01  hours 11, 12: 0.50, 0.30 in           spell A = 0.80 in            rain
//   06-02  dry                                                                  dry
//   06-03  hours 21, 23: 0.40, 0.10 in   \  spell B = 0.70 in (four dry hours     rain
//   06-04  hour 4: 0.20 in               /  between 06-03 23:00 and 06-04 3:00)   rain
//          hour 13: 1.00 in                 spell C (eight dry hours before it)
//   06-05  hour 6 missing                                                       partial
//   06-06  hours 2 and 4: 0.10 in each, hour 3 missing: spells D and E          partial
//   06-07  every hour missing                                                   missing
TEST(RainCheck, EventsAgainstTheWetSpellsOnTheirDates) {
    EventSheet sheet;
    sheet.events = {
        event(2010, 6, 1, 20.32f),  // A, 20.32 mm: ratio 1
        event(2010, 6, 4, 10.0f),   // B + C = 1.70 in = 43.18 mm: ratio 0.2316, below 0.5
        event(2010, 6, 2, 5.0f),    // no rain in the gauge
        event(2010, 6, 5, 12.7f),   // no rain, an hour missing
        event(2010, 6, 6, 5.08f),   // D + E = 5.08 mm: ratio 1, but an hour missing
        event(2010, 6, 0, 9.0f),    // a month alone: not matched
        event(2011, 1, 1, 9.0f),    // beyond the record: not matched
    };
    RainCheck c(date(2010, 6, 1), date(2010, 6, 7), &sheet, {}, {});
    feed(c, {day({{10, 50}, {11, 30}}), day({}), day({{20, 40}, {22, 10}}), day({{3, 20}, {12, 100}}), day({{5, M}}),
             day({{1, 10}, {2, M}, {3, 10}}), day({}, M)});

    const CheckCounts& n = c.counts();
    EXPECT_EQ(n.days_dry, 1);
    EXPECT_EQ(n.days_rain, 3);
    EXPECT_EQ(n.days_partial, 2);
    EXPECT_EQ(n.days_missing, 1);
    EXPECT_EQ(c.day(date(2010, 6, 4)).hundredths, 120);
    EXPECT_EQ(c.day(date(2010, 6, 6)).missing_hours, 1);
    EXPECT_EQ(c.day(date(2010, 5, 31)).state, DayState::outside);
    EXPECT_EQ(c.day(date(2010, 6, 8)).state, DayState::outside);

    struct Expected {
        std::int32_t day_total, spell;
        bool matched, no_rain, missing, low;
    };
    const Expected expected[] = {
        {80, 80, true, false, false, false},   {120, 170, true, false, false, true}, {0, 0, true, true, false, false},
        {0, 0, true, true, true, false},       {20, 20, true, false, true, false},   {0, 0, false, false, false, false},
        {0, 0, false, false, false, false},
    };
    ASSERT_EQ(c.events().size(), 7u);
    for (std::size_t i = 0; i < 7; ++i) {
        const EventCheck& e = c.events()[i];
        EXPECT_EQ(e.day_hundredths[0], expected[i].day_total) << i;
        EXPECT_EQ(e.spell_hundredths[0], expected[i].spell) << i;
        EXPECT_EQ(e.matched(), expected[i].matched) << i;
        EXPECT_EQ(e.no_rain, expected[i].no_rain) << i;
        EXPECT_EQ(e.hours_missing, expected[i].missing) << i;
        EXPECT_EQ(e.low, expected[i].low) << i;
        EXPECT_FALSE(e.high) << i;
    }
    EXPECT_EQ(n.events_matched, 5);
    EXPECT_EQ(n.events_flagged, 4);
    // The sheet's dates: 1 (06-01), 0.2316 (06-04), 1 (06-06): the median 1.
    // The day before: 06-03 holds B alone, 10 / 17.78 = 0.5624; 06-01, 5 / 20.32 = 0.2461; 06-04,
    // 12.7 / 43.18 = 0.2941 (06-05 has no rain): the median 0.2941.
    // The day after: 06-03, 5 / 17.78 = 0.2812; 06-06, 12.7 / 5.08 = 2.5: the median 1.3906.
    const auto columns = check_columns(n);
    const std::vector<std::pair<std::string, std::string>> want = {
        {"days_dry", "1"},       {"days_rain", "3"},         {"days_partial", "2"},
        {"days_missing", "1"},   {"missing_periods", "0"},   {"accumulation_periods", "0"},
        {"stuck_hours", "0"},    {"intense_hours", "0"},     {"years_flagged", "0"},
        {"events_matched", "5"}, {"events_flagged", "4"},    {"events_ratio_median", "1.0000"},
        {"events_ratio_median_day_before", "0.2941"},        {"events_ratio_median_day_after", "1.3906"},
        {"rain_flags", "4"},
    };
    EXPECT_EQ(columns, want);
}

// Runs of six or more equal non-zero hours, across midnight too; a missing hour, a change of value
// or a dry hour ends a run; equal dry hours are no run.
TEST(RainCheck, StuckGaugesAndTheLargestHoursAndDays) {
    RainCheck c(date(2012, 3, 1), date(2012, 3, 3), nullptr, {date(2012, 3, 2) * 24LL + 12}, {});
    feed(c, {
                // six of 0.03 (a run); five of 0.02 (none); 0.01 broken by a missing hour (none);
                // 0.05 from hour 19 on into the next day
                day({{0, 3}, {1, 3}, {2, 3}, {3, 3}, {4, 3}, {5, 3}, {7, 2}, {8, 2}, {9, 2}, {10, 2}, {11, 2},
                     {12, 1}, {13, 1}, {14, 1}, {15, M}, {16, 1}, {17, 1},
                     {18, 5}, {19, 5}, {20, 5}, {21, 5}, {22, 5}, {23, 5}}),
                // two more of 0.05 (a run of eight); seven of one tip (steady drizzle); a wet hour of 0.40
                day({{0, 5}, {1, 5}, {10, 1}, {11, 1}, {12, 1}, {13, 1}, {14, 1}, {15, 1}, {16, 1}, {20, 40}}),
                day({{0, 40}, {1, 7}}),
            });
    ASSERT_EQ(c.stuck_runs().size(), 3u);
    const std::int64_t h0 = date(2012, 3, 1) * 24LL;
    EXPECT_EQ(c.stuck_runs()[0].first_hour, h0);
    EXPECT_EQ(c.stuck_runs()[0].hours, 6);
    EXPECT_EQ(c.stuck_runs()[1].first_hour, h0 + 18);
    EXPECT_EQ(c.stuck_runs()[1].hours, 8);
    EXPECT_EQ(c.stuck_runs()[1].hundredths, 5);
    EXPECT_EQ(c.stuck_runs()[2].first_hour, h0 + 34);
    EXPECT_EQ(c.stuck_runs()[2].hundredths, 1);
    EXPECT_EQ(c.counts().stuck_hours, 21);
    EXPECT_EQ(c.counts().stuck_runs, 3);
    EXPECT_EQ(c.counts().rain_flags(), 3);
    // The intensity warning's hour, with its value as written.
    ASSERT_EQ(c.intense_hours().size(), 1u);
    EXPECT_EQ(c.intense_hours()[0].hour, h0 + 36);
    EXPECT_EQ(c.intense_hours()[0].hundredths, 1);

    // The ten largest hours, equal ones the earlier first: 0.40 (03-02 hour 21), 0.40 (03-03 hour
    // 1), 0.07, then the first seven of the eight 0.05.
    ASSERT_EQ(c.largest_hours().size(), 10u);
    EXPECT_EQ(c.largest_hours()[0].hour, h0 + 44);
    EXPECT_EQ(c.largest_hours()[1].hour, h0 + 48);
    EXPECT_EQ(c.largest_hours()[2].hundredths, 7);
    for (int i = 3; i < 10; ++i) EXPECT_EQ(c.largest_hours()[static_cast<std::size_t>(i)].hundredths, 5) << i;
    EXPECT_EQ(c.largest_hours()[3].hour, h0 + 18);
    // Days: 03-01 0.18 + 0.10 + 0.05 + 0.30 = 0.63 (with a missing hour: partial), 03-02 0.10 + 0.07
    // + 0.40 = 0.57, 03-03 0.47.
    ASSERT_EQ(c.largest_days().size(), 3u);
    EXPECT_EQ(c.largest_days()[0].hundredths, 63);
    EXPECT_EQ(c.largest_days()[0].state, DayState::partial);
    EXPECT_EQ(c.largest_days()[1].hundredths, 57);
    EXPECT_EQ(c.largest_days()[2].hundredths, 47);
}

// Years: the mean of the complete years; a year wholly inside the record is flagged below half or
// above twice it; the first year, which the record enters in June, is shown but not judged. Months
// over the complete years.
TEST(RainCheck, AnnualAndMonthlyTotals) {
    // 2000-06-01 to 2004-12-31. Rain on the 10th of each month at hour 12: 2001 and 2002 0.10 in a
    // month (1.20 in a year), 2003 0.03 in (0.36 in: below half of the mean 0.92); 2004 0.20 in with
    // 3 July missing (2.40 in: above twice); 2000 0.01 in (0.07 in).
    const std::int32_t first = date(2000, 6, 1), last = date(2004, 12, 31);
    RainCheck c(first, last, nullptr, {}, {});
    for (std::int32_t d = first; d <= last; ++d) {
        int y = 0, m = 0, dd = 0;
        civil_date(d, y, m, dd);
        const std::int32_t k = y == 2000 ? 1 : y == 2003 ? 3 : y == 2004 ? 20 : 10;
        const Day h = y == 2004 && m == 7 && dd == 3 ? day({}, M) : dd == 10 ? day({{11, k}}) : day({});
        c.add_day(std::span<const std::int32_t, 24>(h));
    }
    c.finish();
    ASSERT_EQ(c.years().size(), 5u);
    const auto& ys = c.years();
    EXPECT_EQ(ys[0].hundredths, 7);
    EXPECT_FALSE(ys[0].complete);
    EXPECT_FALSE(ys[0].judged);
    EXPECT_FALSE(ys[0].low);
    EXPECT_TRUE(ys[1].complete && ys[2].complete && ys[3].complete);
    EXPECT_FALSE(ys[4].complete);
    EXPECT_EQ(ys[4].hours - ys[4].hours_data, 24);
    ASSERT_TRUE(c.mean_complete_hundredths());
    EXPECT_DOUBLE_EQ(*c.mean_complete_hundredths(), 92.0);
    EXPECT_FALSE(ys[1].low || ys[1].high || ys[2].low || ys[2].high);
    EXPECT_TRUE(ys[3].low);
    EXPECT_TRUE(ys[4].high);
    EXPECT_EQ(c.counts().years_flagged, 2);
    // Months: 0.10, 0.10 and 0.03 in over the three complete years.
    for (const CheckMonth& m : c.months()) {
        EXPECT_EQ(m.years, 3);
        EXPECT_EQ(m.low, 3);
        EXPECT_EQ(m.high, 10);
        EXPECT_DOUBLE_EQ(m.mean_hundredths, 23.0 / 3.0);
    }
}

// A record with no complete year gives no mean and flags no year; exactly half or twice the mean is
// not flagged.
TEST(RainCheck, NoCompleteYearNoMeanAndTheBoundsThemselves) {
    RainCheck partial(date(2001, 1, 2), date(2002, 12, 31), nullptr, {}, {});
    for (std::int32_t d = date(2001, 1, 2); d <= date(2002, 12, 31); ++d) {
        const Day h = d == date(2002, 5, 5) ? day({{3, M}}) : day({{3, 1}});
        partial.add_day(std::span<const std::int32_t, 24>(h));
    }
    partial.finish();
    EXPECT_FALSE(partial.mean_complete_hundredths());
    EXPECT_EQ(partial.counts().years_flagged, 0);
    EXPECT_EQ(partial.months()[0].years, 0);

    // 2001 and 2002 hold 0.30 in each, 2003 0.20 in and 2004 0.80 in: the mean is 0.40 in, and 2003
    // and 2004 hold exactly half and twice it: neither flagged.
    RainCheck bounds(date(2001, 1, 1), date(2004, 12, 31), nullptr, {}, {});
    for (std::int32_t d = date(2001, 1, 1); d <= date(2004, 12, 31); ++d) {
        int y = 0, m = 0, dd = 0;
        civil_date(d, y, m, dd);
        const std::int32_t k = y == 2003 ? 20 : y == 2004 ? 80 : 30;
        const Day h = m == 1 && dd == 1 ? day({{0, k}}) : day({});
        bounds.add_day(std::span<const std::int32_t, 24>(h));
    }
    bounds.finish();
    ASSERT_TRUE(bounds.mean_complete_hundredths());
    EXPECT_DOUBLE_EQ(*bounds.mean_complete_hundredths(), 40.0);  // (30 + 30 + 20 + 80) / 4
    EXPECT_EQ(bounds.counts().years_flagged, 0);
}

// The days of the record come from the written files where they hold them, the rest rounded from the
// store as a day is written; a year written without data is all missing.
TEST(RainCheck, DaysFedFromTheWrittenFilesAndTheStore) {
    HourStore hours;
    // 0.004 in in each of hours 1 to 3 of 2001-12-30 (written 0.00, 0.01, 0.00: the carry), and
    // 0.25 in on 2002-01-02 hour 5; the store covers 2001-12-30 to 2002-01-03.
    const Seconds t0 = static_cast<Seconds>(date(2001, 12, 30)) * seconds_per_day;
    const Seconds t1 = static_cast<Seconds>(date(2002, 1, 4)) * seconds_per_day;
    hours.cover(t0, t1);
    for (int h = 0; h < 3; ++h) hours.add(t0 + h * 3600, t0 + h * 3600 + 1800, 0.004f);
    const Seconds t2 = static_cast<Seconds>(date(2002, 1, 2)) * seconds_per_day + 4 * 3600;
    hours.add(t2, t2 + 600, 0.25f);
    // Written: 2002 alone (as with --years), and 2003 without data.
    std::vector<WrittenHours> written = {write_year(hours, 2002, 61), write_year(hours, 2003, 62)};
    RainCheck c(date(2001, 12, 30), date(2003, 1, 2), nullptr, {}, {});
    check_days(c, hours, written);
    EXPECT_EQ(c.day(date(2001, 12, 30)).hundredths, 1);
    EXPECT_EQ(c.day(date(2001, 12, 30)).state, DayState::rain);
    EXPECT_EQ(c.day(date(2001, 12, 31)).state, DayState::dry);
    EXPECT_EQ(c.day(date(2002, 1, 2)).hundredths, 25);
    EXPECT_EQ(c.day(date(2002, 1, 4)).state, DayState::missing);
    EXPECT_EQ(c.day(date(2003, 1, 2)).state, DayState::missing);
    EXPECT_EQ(c.counts().days_dry + c.counts().days_rain, 5);
    EXPECT_EQ(c.counts().days_missing, 365 - 3 + 2);
    ASSERT_EQ(c.years().size(), 3u);
    EXPECT_EQ(c.years()[1].hundredths, 25);
}

// Without an events sheet the events' columns are empty; the periods found count by their kind (a run
// of missing values as a missing period).
TEST(RainCheck, ColumnsWithoutEventsAndWithPeriods) {
    const std::int32_t d0 = date(2010, 6, 1);
    auto period = [&](PeriodKind k, bool flagged, int first, int last) {
        RainPeriod p;
        p.kind = k;
        p.flagged = flagged;
        p.first_hour = d0 * 24LL + first;
        p.last_hour = d0 * 24LL + last;
        p.hours = last - first + 1;
        return p;
    };
    // A flagged missing period, a deleted one, a run of missing values and an accumulation.
    const std::vector<RainPeriod> periods = {period(PeriodKind::missing, true, 0, 4), period(PeriodKind::deleted, true, 5, 5),
                                             period(PeriodKind::missing, false, 7, 7), period(PeriodKind::accumulation, true, 9, 20)};
    RainCheck c(d0, d0, nullptr, {}, periods);
    feed(c, {day({{0, M}, {1, M}, {2, M}, {3, M}, {4, M}, {5, M}, {7, M}, {9, M}, {10, M}, {11, M}, {12, M},
                  {13, M}, {14, M}, {15, M}, {16, M}, {17, M}, {18, M}, {19, M}, {20, M}})});
    EXPECT_EQ(c.periods().size(), 4u);
    const auto columns = check_columns(c.counts());
    const std::vector<std::pair<std::string, std::string>> want = {
        {"days_dry", "0"},      {"days_rain", "0"},       {"days_partial", "1"},
        {"days_missing", "0"},  {"missing_periods", "3"}, {"accumulation_periods", "1"},
        {"stuck_hours", "0"},   {"intense_hours", "0"},   {"years_flagged", "0"},
        {"events_matched", ""}, {"events_flagged", ""},   {"events_ratio_median", ""},
        {"events_ratio_median_day_before", ""},           {"events_ratio_median_day_after", ""},
        {"rain_flags", "4"},
    };
    EXPECT_EQ(columns, want);
    // A tie at the fourth decimal goes away from zero, on the exact value.
    EXPECT_EQ(check_number(0.03125, 4), "0.0313");
    EXPECT_EQ(check_number(25.4, 4), "25.4000");
}

}  // namespace
}  // namespace prep

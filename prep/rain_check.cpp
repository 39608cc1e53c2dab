/*
 * Judges a rain record day by day, then as a whole, and sets the observed events against it.
 * check_days() passes the days in order to add_day(), which totals days and years and sends each
 * hour to hour(), where wet spells, runs of equal values and the largest hours are followed.
 * finish() then closes what is still open and works out the yearly, monthly and event results, so
 * it must run once, after the last day. Rain is summed in whole hundredths throughout; ratios and
 * means are the places where it becomes floating point.
 */
#include "rain_check.h"

#include <algorithm>

#include "records/edit.h"
#include "rounding.h"

namespace prep {

namespace {

int year_of_day(std::int32_t day) {
    int y = 0, m = 0, d = 0;
    civil_date(day, y, m, d);
    return y;
}

// Takes its own copy because it sorts. The middle value is returned, or the mean of the two middle
// ones: 0.8, 1.0, 1.2 and 1.4 give 1.1. An empty list gives no median rather than 0.
std::optional<double> median(std::vector<double> v) {
    if (v.empty()) return std::nullopt;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

}  // namespace

const char* day_state_name(DayState s) {
    switch (s) {
        case DayState::dry: return "dry";
        case DayState::rain: return "rain";
        case DayState::partial: return "partial";
        case DayState::missing: return "missing";
        case DayState::outside: break;
    }
    return "outside";
}

// `shift` is an index and not an offset in days: 0 is the event's date, 1 the day before, 2 the
// day after. The divisor is the total of the wet spells touching that day, not the day's own rain,
// so a storm that runs past midnight is compared whole. There is no ratio without a date, outside
// the record or where the spells hold no rain, which also keeps the division from a zero.
std::optional<double> EventCheck::ratio(int shift) const {
    const auto s = static_cast<std::size_t>(shift);
    if (!day || !shifted_in_record[s] || spell_hundredths[s] <= 0) return std::nullopt;
    return static_cast<double>(event.rain_mm) / (static_cast<double>(spell_hundredths[s]) * RainCheck::mm_per_hundredth);
}

// Expects `intense` in ascending order, since hour() walks it once from front to back. `events`
// may be null, which is remembered in counts_.events and later leaves the event columns blank.
RainCheck::RainCheck(std::int32_t first_day, std::int32_t last_day, const EventSheet* events, std::vector<std::int64_t> intense,
                     std::vector<RainPeriod> periods)
    : first_day_(first_day), last_day_(last_day), next_day_(first_day), intense_(std::move(intense)), periods_(std::move(periods)) {
    days_.resize(static_cast<std::size_t>(last_day - first_day + 1));
    const int y0 = year_of_day(first_day), y1 = year_of_day(last_day);
    for (int y = y0; y <= y1; ++y) {
        CheckYear cy;
        cy.year = y;
        const std::int32_t jan1 = *day_number(y, 1, 1), dec31 = *day_number(y, 12, 31);
        cy.hours = static_cast<long>(dec31 - jan1 + 1) * 24;
        // A year is judged when the record spans it from 1 January to 31 December, even if hours
        // are missing. A record from March 2001 to December 2003 has 2002 and 2003 judged, not
        // 2001.
        cy.judged = first_day <= jan1 && last_day >= dec31;
        years_.push_back(cy);
    }
    counts_.events = events != nullptr;
    if (events) {
        for (const ObservedEvent& e : events->events) {
            EventCheck c;
            c.event = e;
            // An event without a day of the month, or with a date that does not exist, gets no day
            // number. It is still kept in events_, but finish() passes over it.
            if (e.day > 0) c.day = day_number(e.year, e.month, e.day);
            if (c.day) {
                c.in_record = *c.day >= first_day && *c.day <= last_day;
                // The three days that finish() will look up; close_spell() adds rain to these days
                // alone.
                for (std::int32_t d = *c.day - 1; d <= *c.day + 1; ++d) wanted_.emplace_back(d, 0);
            }
            events_.push_back(c);
        }
    }
    // Neighbouring events ask for the same days: events on days 100 and 101 leave 99 to 102 once
    // each. Sorting must precede unique(), and both must be done before the first spell is added,
    // while the totals are still zero and equal days make equal pairs. The searches later rely on
    // this order.
    std::sort(wanted_.begin(), wanted_.end());
    wanted_.erase(std::unique(wanted_.begin(), wanted_.end()), wanted_.end());
}

void RainCheck::close_spell() {
    if (!spell_open_) return;
    spell_open_ = false;
    // Every day from the spell's first wet hour to its last holds rain of it: a day inside a spell
    // cannot be dry, as fewer than six dry hours part its wet ones.
    const std::int32_t d0 = day_of_hour(spell_first_), d1 = day_of_hour(spell_last_wet_);
    auto it = std::lower_bound(wanted_.begin(), wanted_.end(), std::pair<std::int32_t, long long>(d0, 0));
    // The whole spell goes to each wanted day it touches: 40 hundredths falling from 22:00 to 3:00
    // count as 40 on both dates. A day touched by two spells gets the sum of both.
    for (; it != wanted_.end() && it->first <= d1; ++it) it->second += spell_hundredths_;
}

// Keeps the run if it is long enough and clears it in either case, so a short run leaves no trace
// in the counts.
void RainCheck::close_stuck() {
    if (run_.hours >= stuck_run_hours) {
        stuck_.push_back(run_);
        counts_.stuck_hours += run_.hours;
    }
    run_ = StuckRun{};
}

// Hours must come in ascending order without gaps, because the dry count of a spell goes by calls
// and not by hour numbers. The missing marker is tested before the sign of the value, so it can
// count neither as rain nor as a dry hour.
void RainCheck::hour(std::int64_t h, std::int32_t k) {
    const bool missing = k == missing_hundredths;
    const bool wet = !missing && k > 0;
    if (wet && (static_cast<int>(largest_hours_.size()) < largest_kept || k > largest_hours_.back().hundredths)) {
        // Equal hours keep the earlier first.
        const HourValue v{h, k};
        largest_hours_.insert(std::upper_bound(largest_hours_.begin(), largest_hours_.end(), v,
                                               [](const HourValue& a, const HourValue& b) { return a.hundredths > b.hundredths; }),
                              v);
        if (static_cast<int>(largest_hours_.size()) > largest_kept) largest_hours_.pop_back();
    }
    // Equal non-zero written values, hour after hour.
    if (wet && run_.hours > 0 && run_.hundredths == k && run_.first_hour + run_.hours == h) {
        ++run_.hours;
    } else {
        // A dry or missing hour, another value or a jump in the hours ends the run. The wet hour
        // that ends one run is also the first hour of the next.
        close_stuck();
        if (wet) run_ = StuckRun{h, 1, k};
    }
    while (intense_at_ < intense_.size() && intense_[intense_at_] < h) ++intense_at_;
    // The cursor only moves forward. An hour listed twice is recorded once, as its second entry is
    // passed over at the next call, and a listed hour outside the record is not recorded.
    if (intense_at_ < intense_.size() && intense_[intense_at_] == h) {
        intense_values_.push_back(HourValue{h, k});
        ++intense_at_;
    }
    // Wet spells: rain separated by fewer than six dry hours; a missing hour ends one.
    if (missing) {
        close_spell();
    } else if (wet) {
        // With six hours as the limit, rain in hours 10 and 16 is one spell (five dry hours
        // between), while rain in hours 10 and 17 makes two.
        if (!spell_open_ || spell_dry_ >= spell_dry_hours) {
            close_spell();
            spell_open_ = true;
            spell_first_ = h;
            spell_hundredths_ = 0;
        }
        spell_last_wet_ = h;
        spell_hundredths_ += k;
        spell_dry_ = 0;
    } else if (spell_open_ && ++spell_dry_ >= spell_dry_hours) {
        close_spell();
    }
}

void RainCheck::keep_largest_day(const DayValue& v) {
    // Once the list is full, a day must exceed its smallest entry to get in, so of equal days the
    // earlier ones stay.
    if (static_cast<int>(largest_days_.size()) == largest_kept && v.hundredths <= largest_days_.back().hundredths) return;
    largest_days_.insert(std::upper_bound(largest_days_.begin(), largest_days_.end(), v,
                                          [](const DayValue& a, const DayValue& b) { return a.hundredths > b.hundredths; }),
                         v);
    if (static_cast<int>(largest_days_.size()) > largest_kept) largest_days_.pop_back();
}

// The caller does not say which day it passes: the first call is first_day_ and each later one the
// day after. A skipped or repeated call would therefore shift the rest of the record. Calls past
// last_day_ are ignored.
void RainCheck::add_day(std::span<const std::int32_t, 24> hundredths) {
    if (next_day_ > last_day_) return;
    const std::int32_t day = next_day_++;
    CheckDay& cd = days_[static_cast<std::size_t>(day - first_day_)];
    const std::int64_t h0 = static_cast<std::int64_t>(day) * 24;
    for (int h = 0; h < 24; ++h) {
        const std::int32_t k = hundredths[static_cast<std::size_t>(h)];
        if (k == missing_hundredths) ++cd.missing_hours;
        else if (k > 0) cd.hundredths += k;
        hour(h0 + h, k);
    }
    // A missing hour outweighs rain: a day with 5 hundredths and one missing hour is partial, not
    // rain, though its 5 hundredths still count in the totals.
    cd.state = cd.missing_hours == 24 ? DayState::missing
               : cd.missing_hours > 0 ? DayState::partial
               : cd.hundredths > 0    ? DayState::rain
                                      : DayState::dry;
    int y = 0, m = 0, d = 0;
    civil_date(day, y, m, d);
    // years_ holds consecutive years, so the distance from the first one is the index.
    CheckYear& cy = years_[static_cast<std::size_t>(y - years_.front().year)];
    cy.hundredths += cd.hundredths;
    cy.hours_data += 24 - cd.missing_hours;
    cy.month_hundredths[static_cast<std::size_t>(m - 1)] += cd.hundredths;
    if (cd.hundredths > 0) keep_largest_day(DayValue{day, cd.hundredths, cd.state});
    switch (cd.state) {
        case DayState::dry: ++counts_.days_dry; break;
        case DayState::rain: ++counts_.days_rain; break;
        case DayState::partial: ++counts_.days_partial; break;
        case DayState::missing: ++counts_.days_missing; break;
        case DayState::outside: break;
    }
}

// The spell and the run still open at the record's end are closed first: the event ratios read the
// spell totals, and the number of stuck runs is taken from the list that close_stuck() adds to.
// The counters are added to and not reset, so a second call would count twice.
void RainCheck::finish() {
    close_spell();
    close_stuck();
    counts_.stuck_runs = static_cast<long>(stuck_.size());
    counts_.intense_hours = static_cast<long>(intense_values_.size());
    for (const RainPeriod& p : periods_) {
        // Deleted periods are counted together with the missing ones.
        if (p.kind == PeriodKind::accumulation) ++counts_.accumulation_periods;
        else ++counts_.missing_periods;
    }

    // The mean of the complete years; a year judged is flagged below half or above twice it, compared
    // in whole hundredths so that no rounding decides a flag.
    long long sum = 0, n = 0;
    for (CheckYear& y : years_) {
        y.complete = y.hours_data == y.hours;
        if (y.complete) {
            sum += y.hundredths;
            ++n;
        }
    }
    if (n > 0) {
        mean_ = static_cast<double>(sum) / static_cast<double>(n);
        for (CheckYear& y : years_) {
            if (!y.judged) continue;
            // Both sides are multiplied out to avoid dividing. Complete years of 4000, 3000 and
            // 1000 give a sum of 8000 and n = 3: for the last, 2 * 3 * 1000 = 6000 is below 8000,
            // so it is low; for the first, 12000 is not above 16000, so it is not high. A judged
            // year with missing hours is compared too, though it has no part in the mean.
            y.low = 2 * n * y.hundredths < sum;
            y.high = n * y.hundredths > 2 * sum;
            if (y.low || y.high) ++counts_.years_flagged;
        }
    }
    for (std::size_t m = 0; m < 12; ++m) {
        CheckMonth& cm = months_[m];
        long long total = 0;
        for (const CheckYear& y : years_) {
            if (!y.complete) continue;
            const long long v = y.month_hundredths[m];
            // cm.years is still 0 at the first complete year, which sets both bounds; a starting
            // low of 0 would otherwise remain the minimum.
            cm.low = cm.years == 0 ? v : std::min(cm.low, v);
            cm.high = cm.years == 0 ? v : std::max(cm.high, v);
            total += v;
            ++cm.years;
        }
        if (cm.years > 0) cm.mean_hundredths = static_cast<double>(total) / cm.years;
    }

    // The events against the gauge on their date, the day before and the day after.
    std::array<std::vector<double>, 3> ratios;
    for (EventCheck& e : events_) {
        if (!e.day) continue;
        const std::int32_t shifted[3] = {*e.day, *e.day - 1, *e.day + 1};
        for (std::size_t s = 0; s < 3; ++s) {
            const std::int32_t d = shifted[s];
            e.shifted_in_record[s] = d >= first_day_ && d <= last_day_;
            if (!e.shifted_in_record[s]) continue;
            const CheckDay& cd = days_[static_cast<std::size_t>(d - first_day_)];
            e.day_hundredths[s] = cd.hundredths;
            e.missing_hours[s] = cd.missing_hours;
            const auto w = std::lower_bound(wanted_.begin(), wanted_.end(), std::pair<std::int32_t, long long>(d, 0));
            // The search finds its day because the constructor entered these three days for each
            // dated event, so the result is used without a test. The sum is wider than the field
            // and is capped to fit.
            e.spell_hundredths[s] = static_cast<std::int32_t>(std::min<long long>(w->second, INT32_MAX));
            if (const auto r = e.ratio(static_cast<int>(s))) ratios[s].push_back(*r);
        }
        // An event just outside the record has by now given its neighbour's ratio to the medians:
        // one dated the day after the last day still counts under the day before. It is not
        // matched or flagged.
        if (!e.in_record) continue;
        ++counts_.events_matched;
        // This looks at the date's own rain and not at the spells. A date whose hours are all
        // missing also totals 0, so it is marked both here and as having hours missing.
        e.no_rain = e.day_hundredths[0] == 0;
        e.hours_missing = e.missing_hours[0] > 0;
        if (const auto r = e.ratio(0)) {
            e.low = *r < ratio_low;
            e.high = *r > ratio_high;
        }
        if (e.flagged()) ++counts_.events_flagged;
    }
    for (std::size_t s = 0; s < 3; ++s) counts_.ratio_median[s] = median(ratios[s]);
}

CheckDay RainCheck::day(std::int32_t day) const {
    if (day < first_day_ || day > last_day_) return CheckDay{};
    return days_[static_cast<std::size_t>(day - first_day_)];
}

// Gives the check one add_day() call for each day from its first to its last, then finishes it.
// Days held by a written file are taken from there, so the check sees the values as written; the
// days between files are rounded from the hour store.
void check_days(RainCheck& check, const HourStore& hours, const std::vector<WrittenHours>& written) {
    static const std::array<std::int32_t, 24> none = [] {
        std::array<std::int32_t, 24> a{};
        a.fill(missing_hundredths);
        return a;
    }();
    // The written spans in the order of their days, with the days each holds (a year without data
    // holds its header alone: every hour missing).
    std::vector<std::pair<std::int32_t, const WrittenHours*>> spans;
    for (const WrittenHours& w : written) spans.emplace_back(w.first_day, &w);
    std::sort(spans.begin(), spans.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    auto days_of = [](const WrittenHours& w) {
        // A span without values still has a length, found from its hour counts: 8760 missing hours
        // and none with data make 365 days.
        return static_cast<std::int32_t>(w.hundredths.empty() ? (w.missing + w.with_data) / 24 : static_cast<long>(w.hundredths.size() / 24));
    };
    std::size_t at = 0;
    for (std::int32_t d = check.first_day(); d <= check.last_day();) {
        while (at < spans.size() && spans[at].first + days_of(*spans[at].second) <= d) ++at;
        if (at < spans.size() && spans[at].first <= d) {
            const WrittenHours& w = *spans[at].second;
            // A span may start before d or end after the record, so its end is cut here and its
            // values are indexed from its own first day: two days into the span, reading starts at
            // value 48.
            const std::int32_t end = std::min(check.last_day(), w.first_day + days_of(w) - 1);
            for (; d <= end; ++d) {
                if (w.hundredths.empty()) {
                    check.add_day(std::span<const std::int32_t, 24>(none));
                } else {
                    const auto i = static_cast<std::size_t>(d - w.first_day) * 24;
                    check.add_day(std::span<const std::int32_t, 24>(w.hundredths.data() + i, 24));
                }
            }
            continue;
        }
        // Days of the record that no file holds: rounded as they would be written, a year at most at a time.
        const std::int32_t next = at < spans.size() ? spans[at].first - 1 : check.last_day();
        // Stops before the next written span, so that its days are not passed twice. Both ends are
        // included, so d + 365 allows 366 days, a leap year.
        const std::int32_t end = std::min({check.last_day(), next, d + 365});
        const WrittenHours w = write_days(hours, d, end);
        for (std::size_t i = 0; i + 24 <= w.hundredths.size(); i += 24) check.add_day(std::span<const std::int32_t, 24>(w.hundredths.data() + i, 24));
        d = end + 1;
    }
    check.finish();
}

// Writes into a field 40 wide and strips the leading blanks, so the text is as long as the number
// needs. The flavour is named here and not taken from rec::flavour(), so that setting does not
// change the result.
std::string check_number(double v, int decimals) {
    std::string s;
    rec::edit::put_real(s, v, false, 40, decimals, rec::Flavour::leading_zero);
    s.erase(0, s.find_first_not_of(' '));
    if (decimals == 0 && !s.empty() && s.back() == '.') s.pop_back();  // a whole number, without the point
    return s;
}

std::vector<std::pair<std::string, std::string>> check_columns(const CheckCounts& c) {
    auto count = [](long v) { return std::to_string(v); };
    // Without an events sheet the event columns stay blank, which tells "no sheet" from a sheet
    // with 0 events matched. The names are still listed, so the columns are the same in both
    // cases.
    auto event_count = [&](long v) { return c.events ? count(v) : std::string(); };
    auto ratio = [&](std::size_t s) { return c.events && c.ratio_median[s] ? check_number(*c.ratio_median[s], 4) : std::string(); };
    return {
        {"days_dry", count(c.days_dry)},
        {"days_rain", count(c.days_rain)},
        {"days_partial", count(c.days_partial)},
        {"days_missing", count(c.days_missing)},
        {"missing_periods", count(c.missing_periods)},
        {"accumulation_periods", count(c.accumulation_periods)},
        {"stuck_hours", count(c.stuck_hours)},
        {"intense_hours", count(c.intense_hours)},
        {"years_flagged", count(c.years_flagged)},
        {"events_matched", event_count(c.events_matched)},
        {"events_flagged", event_count(c.events_flagged)},
        {"events_ratio_median", ratio(0)},
        {"events_ratio_median_day_before", ratio(1)},
        {"events_ratio_median_day_after", ratio(2)},
        {"rain_flags", count(c.rain_flags())},
    };
}

}  // namespace prep

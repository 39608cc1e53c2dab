/*
 * Turns a year range and the store's hours into the hundredths written for each year, and counts
 * the storms in them. Both write_days and write_year go through add_days, which rounds one day at
 * a time and adds to the counts already in the WrittenHours it is given. Pieces must therefore be
 * added in day order, because the values are appended without their dates. storms_kept relies on
 * the same layout of 24 values per day, starting at a day's first hour.
 */
#include "years.h"

#include <charconv>

namespace prep {

bool parse_year_range(std::string_view t, int& first, int& last) {
    auto number = [](std::string_view s, int& v) {
        // The number must fill the whole piece, so blanks or trailing characters fail. On failure
        // the caller's first or last may already be overwritten.
        const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
        return ec == std::errc() && end == s.data() + s.size() && v >= 1600 && v <= 9999;
    };
    const std::size_t dash = t.find('-');
    if (dash == std::string_view::npos) {
        if (!number(t, first)) return false;
        last = first;
        return true;
    }
    return number(t.substr(0, dash), first) && number(t.substr(dash + 1), last) && first <= last;
}

int last_full_year(Seconds last_time, int first_year) {
    // A record that ends at 0:00 of 1 January closes the day before.
    const Seconds t = last_time - 1;
    // Rounds down for times before day 0 too: t = -1 gives day -1, where plain division would give
    // 0.
    const std::int32_t day = static_cast<std::int32_t>(t >= 0 ? t / seconds_per_day : -((-t + seconds_per_day - 1) / seconds_per_day));
    int y = 0, m = 0, d = 0;
    civil_date(day, y, m, d);
    if (m == 12 && d == 31) return y;
    // A record ending in June 2018 gives 2017, or 2018 if first_year is 2018.
    return y - 1 >= first_year ? y - 1 : y;
}

WrittenHours write_days(const HourStore& hours, std::int32_t first_day, std::int32_t last_day) {
    WrittenHours w;
    w.first_day = first_day;
    w.hundredths.reserve(static_cast<std::size_t>(last_day - first_day + 1) * 24);
    add_days(w, hours, first_day, last_day);
    return w;
}

void add_days(WrittenHours& w, const HourStore& hours, std::int32_t first_day, std::int32_t last_day) {
    float depth[24];
    HourState state[24];
    for (std::int32_t day = first_day; day <= last_day; ++day) {
        const std::int64_t h0 = static_cast<std::int64_t>(day) * 24;
        for (int h = 0; h < 24; ++h) {
            depth[h] = hours.depth(h0 + h);
            state[h] = hours.state(h0 + h);
            // A partial hour counts in with_data as well, so with_data + missing is the number of
            // hours.
            if (state[h] == HourState::missing) ++w.missing;
            else ++w.with_data;
            if (state[h] == HourState::partial) ++w.partial;
        }
        const DayRounding r = round_day(std::span<const float, 24>(depth), std::span<const HourState, 24>(state));
        w.moved_in += r.moved;
        w.too_large += r.too_large;
        for (int h = 0; h < 24; ++h) {
            w.hundredths.push_back(r.hundredths[h]);
            if (r.hundredths[h] != missing_hundredths) w.total_hundredths += r.hundredths[h];
        }
    }
}

WrittenHours write_year(const HourStore& hours, int year, int code) {
    const std::int32_t first = *day_number(year, 1, 1), last = *day_number(year, 12, 31);
    WrittenHours w;
    // The empty test comes first, so the bounds are only asked of a store that has hours.
    if (hours.empty() || static_cast<std::int64_t>(last + 1) * 24 <= hours.first() || static_cast<std::int64_t>(first) * 24 > hours.last()) {
        // No hour of the year is in the store: every one is missing.
        w.first_day = first;
        w.missing = static_cast<long>(last - first + 1) * 24;
    } else {
        w = write_days(hours, first, last);
    }
    w.year = year;
    w.code = code;
    // The counts stay, so a year without data still reports its missing hours.
    if (w.with_data == 0) w.hundredths.clear();
    return w;
}

long storms_kept(const std::vector<std::int32_t>& hundredths, float ia_cm) {
    // The rain of an hour as rnftest reads it: the field's hundredths over 100, the missing marker as
    // 0, then inches to cm.
    auto rain_cm = [](std::int32_t k) {
        if (k == missing_hundredths || k <= 0) return 0.0f;
        return (static_cast<float>(k) / 100.0f) * 2.54f;
    };
    long kept = 0;
    const std::size_t n = hundredths.size();
    std::size_t i = 0;
    while (i < n) {
        if (!(rain_cm(hundredths[i]) > 0.0f)) {
            ++i;
            continue;
        }
        float storm = 0.0f;
        for (;;) {
            storm += rain_cm(hundredths[i]);
            // Index 23 is a day's hour 24: rain at indices 23 and 24 makes two storms, each
            // measured against ia_cm alone.
            const bool day_ends = i % 24 == 23;
            ++i;
            if (day_ends || i >= n) break;
            if (!(rain_cm(hundredths[i]) > 0.0f)) {
                ++i;  // the dry record that ends the storm is read by it
                break;
            }
        }
        if (storm >= ia_cm) ++kept;
    }
    return kept;
}

}  // namespace prep

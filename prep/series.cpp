/*
 * Turns rain records in time order into hourly depths and covered time in the HourStore, along
 * with counts, periods without measurement and diagnostics. add() takes one record through every
 * check, while add_plain() and sum_ahead() are shortcuts for rain that add() would take without a
 * report. Both shortcuts judge a record by plain_rain(), which therefore has to agree with add()
 * and fall(). sum_ahead() leaves the series unchanged and collects stretches of hours that the
 * second add_run() later puts in whole or replays record by record. The paths share prev_, counts_
 * and the open period, so records go in file order and finish() comes after the last one.
 */
#include "series.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace prep {

namespace {

// One tip of 0.01 in within two seconds would be 457 mm/h by its own span; judged over these 300 s
// it is about 3 mm/h.
constexpr Seconds min_intensity_span = 5 * 60;
// The LL matters: the product is about 6.3 billion seconds, more than 32 bits hold.
constexpr Seconds max_record_span = 200LL * 366 * seconds_per_day;

constexpr const char* local_time_hint =
    "a file kept in local time with daylight saving repeats an hour in autumn: export it in standard time or UTC";

// %g gives six significant digits and drops trailing zeros, so 0.250 reads as 0.25 and 1234567 as
// 1.23457e+06.
std::string number_text(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
    return buf;
}

// mm/h of a depth in inches fallen over a span.
float intensity(float depth_in, Seconds span) {
    // A depth over less than a few minutes is too coarse to judge an intensity by (one tip in two
    // seconds), so the shortest span judged is min_intensity_span.
    return depth_in * 25.4f * (3600.0f / static_cast<float>(std::max(span, min_intensity_span)));
}

}  // namespace

// Steps of zero or backwards are left out of both the count and the share. Times 0, 300, 600, 600,
// 1200 give 300 twice and 600 once: step 300, steps 3, share 2/3. With fewer than two usable times
// the share is 0 and the step keeps its default.
StepCount most_common_step(const std::vector<RainRecord>& sample) {
    std::map<Seconds, long> steps;
    long n = 0;
    for (std::size_t i = 1; i < sample.size(); ++i) {
        const Seconds d = sample[i].time - sample[i - 1].time;
        if (d <= 0) continue;
        ++steps[d];
        ++n;
    }
    StepCount best;
    best.steps = n;
    long most = 0;
    // The map runs from short to long steps and the test below is strict, so the shorter step wins
    // a tie.
    for (const auto& [d, k] : steps) {
        if (k > most) {
            most = k;
            best.step = d;
        }
    }
    best.share = n > 0 ? static_cast<double>(most) / static_cast<double>(n) : 0.0;
    return best;
}

Series::Series(const ReadingSetup& setup, HourStore& hours, Diagnostics& diag, Place depth_place, Place time_place)
    : setup_(setup), hours_(hours), diag_(diag), depth_place_(std::move(depth_place)), time_place_(std::move(time_place)) {}

Place Series::at(const Place& base, long line, long other_line) const {
    Place p = base;
    p.line = line;
    p.other_line = other_line;
    return p;
}

// The stored line has its base already added, so later messages and the check in put_stretch()
// compare lines of the whole file and not of one run.
void Series::keep(const RainRecord& r, long line) {
    prev_ = r;
    prev_.line = line;
    have_prev_ = true;
}

// True when the record is rain that add() would take without a report or a special case. On false,
// from and depth_in may already be written, so callers must not use them. Any new check in add()
// or fall() that reports on a record needs its counterpart here, or the shortcuts will pass over
// it.
[[gnu::always_inline]] inline bool Series::plain_rain(const RainRecord& r, Seconds prev, Seconds& from, float& depth_in) const {
    if (r.logger_event || r.flag != RowFlag::none || r.depth.missing || r.time <= prev || (!setup_.tip_in && r.depth.value < 0.0f)) {
        return false;
    }
    const bool breaks = setup_.reading == Reading::breakpoints;
    // An interval that reaches back past the previous record is cut there, so no time is covered
    // twice: with an interval of 3600, a record at 7200 after one at 5400 starts at 5400.
    from = breaks ? prev : std::max(r.time - setup_.interval, prev);
    if (setup_.unlisted_dry && from > prev) return false;  // a dry gap before it, which add() covers
    depth_in = setup_.tip_in ? *setup_.tip_in : r.depth.value * setup_.inches_per_unit;
    if (depth_in > 0.0f) {
        Seconds start = from;
        // The same shortening as in fall(), so that both judge the intensity over the same span.
        if (breaks && r.time - start > setup_.max_spread) start = r.time - setup_.max_spread;
        if (intense(depth_in, r.time - start)) return false;
    }
    return true;
}

[[gnu::always_inline]] inline bool Series::plain_step(const RainRecord& r, Seconds prev, Seconds& from, float& depth_in) const {
    // A span may end exactly on the hour: 10:50 to 11:00 lies in hour 10, while 10:50 to 11:05
    // goes to add(). Within a single hour it makes no difference how max_spread places the rain,
    // so the callers can add the whole depth to that hour.
    return plain_rain(r, prev, from, depth_in) && r.time <= (hour_of(from) + 1) * seconds_per_hour;  // else shared between hours
}

bool Series::intense(float depth_in, Seconds span) const { return intensity(depth_in, span) > setup_.max_intensity_mm_h; }

// Records one span that ends at the record, with its depth if there is one. A depth of zero still
// covers its time, which is what tells a dry hour from an unmeasured one.
void Series::fall(const RainRecord& r, long line, Seconds from, float depth_in) {
    // Fixed intervals: the interval that ends at the record. Breakpoints: the time since the previous
    // record, the rain falling in its last minutes when it is longer than the longest spread.
    Seconds start = from;
    if (setup_.reading == Reading::breakpoints && r.time - start > setup_.max_spread) start = r.time - setup_.max_spread;
    // The whole span counts as measured, even where the rain is put into its last part.
    hours_.cover(from, r.time);
    if (depth_in > 0.0f) {
        hours_.add(start, r.time, depth_in);
        const Seconds span = r.time - start;
        if (intense(depth_in, span)) {
            ++counts_.intense;
            // Ends are exclusive: a record at 11:00 has its last second in hour 10, hence r.time -
            // 1. An empty span, as for a second tip in the same second, has no start before its
            // end and takes that last second's hour for both bounds.
            for (std::int64_t h = hour_of(span > 0 ? start : r.time - 1); h <= hour_of(r.time - 1); ++h) {
                // Comparing with the last entry keeps the list ascending and without repeats when
                // several intense records share an hour.
                if (counts_.intense_hours.empty() || counts_.intense_hours.back() < h) counts_.intense_hours.push_back(h);
            }
            diag_.warning("intensity above the plausible bound", at(depth_place_, line),
                          "an intensity of " + number_text(intensity(depth_in, span)) + " mm/h, above " +
                              number_text(setup_.max_intensity_mm_h) + " mm/h");
        }
    }
    if (!counts_.first || from < *counts_.first) counts_.first = from;
    counts_.last = r.time;
}

// Takes one record through all checks. A record that is dropped for its time returns before
// keep(), so the next one is still compared with the last record accepted: after 10:00, both 09:00
// and 09:30 are reported as going back.
void Series::add(const RainRecord& r, long line_base) {
    const long line = r.line + line_base;
    if (r.logger_event) {
        // A logger event matters for breakpoints that are not cumulative: it shows the time since
        // the record before as covered without rain, and the next span starts from it. It is not
        // counted among the records.
        if (setup_.reading != Reading::breakpoints || setup_.cumulative || (have_prev_ && r.time <= prev_.time)) return;
        if (have_prev_) hours_.cover(prev_.time, r.time);
        if (!counts_.first) counts_.first = r.time;
        counts_.last = r.time;
        keep(r, line);
        return;
    }
    if (have_prev_) {
        if (r.time < prev_.time) {
            diag_.error("times go backwards", at(time_place_, line, prev_.line),
                        "the time goes back from " + iso_text(prev_.time, 0).substr(0, 19) + " on line {line} to " + iso_text(r.time, 0).substr(0, 19) +
                            (prev_.time - r.time <= 2 * seconds_per_hour ? std::string(" (") + local_time_hint + ")" : ""));
            return;
        }
        // Tips logged in the same second are as many tips; a count or reading that rises within the
        // second is rain of that second.
        const bool same_second_rain = r.time == prev_.time && !r.depth.missing && !prev_.depth.missing &&
                                      ((setup_.tip_in && !setup_.cumulative) || (setup_.cumulative && r.depth.value > prev_.depth.value));
        // Rain at the very second of a logger event is no duplicate, as the event carried no depth
        // to compare with.
        if (r.time == prev_.time && !same_second_rain && !prev_.logger_event) {
            if (r.depth == prev_.depth) {
                ++counts_.equal_duplicates;
                diag_.warning("equal duplicate timestamps", at(time_place_, line, prev_.line),
                              "the same time and depth as line {line}; one is kept");
            } else {
                diag_.error("duplicate timestamps with different values", at(time_place_, line, prev_.line),
                            std::string("the same time as line {line} with another depth (") +
                                local_time_hint + ")");
            }
            return;
        }
    }
    // A time far beyond the rest of the record (a mistyped year) would make centuries of hours.
    const std::optional<Seconds> start = counts_.first;
    // Tested in both directions, since the mistyped time may be the earlier one. The record is
    // dropped before it can become prev_, which would make the good records after it look
    // backwards.
    if (start && (r.time - *start > max_record_span || *start - r.time > max_record_span)) {
        diag_.error("times far beyond the record", at(time_place_, line),
                    "the time " + iso_text(r.time, 0).substr(0, 19) + " lies more than 200 years from the start of the record, " +
                        iso_text(*start, 0).substr(0, 19));
        return;
    }
    ++counts_.records;
    if (!setup_.cumulative && !r.depth.missing && r.depth.value < 0.0f && !setup_.tip_in) {
        diag_.error("negative depths", at(depth_place_, line), "a negative depth, " + number_text(r.depth.value));
        // The record adds no depth and covers no time, but it becomes the previous one, so the
        // next breakpoint span starts here and not before it.
        keep(r, line);
        return;
    }
    // These two have to be read before keep() overwrites prev_. On the first record prev_time
    // means nothing, and first tells the helpers not to use it.
    const bool first = !have_prev_;
    const Seconds prev_time = prev_.time;
    keep(r, line);
    // Inside an open period the unlisted time belongs to the period, so it must not be covered as
    // dry.
    if (!period_open_) dry_gap(r, first, prev_time);
    if (period_open_ || r.flag != RowFlag::none) {
        in_period(r, line, span_start(r, first, prev_time));
        return;
    }
    if (r.depth.missing) {
        ++counts_.missing_records;
        // The level is forgotten, so the next reading sets a new one: readings 10, missing, 14, 15
        // count a rise of 1 and not of 5, as the 4 units fell at an unknown time.
        if (setup_.cumulative) have_reading_ = false;
        const Seconds from = span_start(r, first, prev_time);
        if (setup_.unlisted_dry) listed(from, r.time);
        missing_value(line, from, r.time);
        return;
    }

    // The depth of the record in inches, and the time it fell since.
    float depth_in = 0.0f;
    Seconds from = 0;
    if (setup_.cumulative) {
        if (!have_reading_) {
            // The first reading (or the first after a missing one) only sets the level.
            have_reading_ = true;
            reading_ = r.depth.value;
            reading_time_ = r.time;
            // Nothing is covered yet: one reading tells no rise and no span.
            return;
        }
        const float rise = r.depth.value - reading_;
        from = reading_time_;
        // After a reset depth_in stays 0 and the new reading becomes the level: 12.4, 0.2, 0.5
        // gives no rain for the drop and then a rise of 0.3.
        if (rise < 0.0f) {
            ++counts_.resets;
            diag_.warning("gauge resets", at(depth_place_, line),
                          "the reading drops from " + number_text(reading_) + " to " + number_text(r.depth.value) +
                              ": a gauge reset; the span counts no rain");
        } else {
            // With tip_in set the reading is a count of tips, so a rise of 3 at 0.01 in a tip is
            // 0.03 in.
            depth_in = setup_.tip_in ? rise * *setup_.tip_in : rise * setup_.inches_per_unit;
        }
        reading_ = r.depth.value;
        reading_time_ = r.time;
        if (setup_.reading == Reading::intervals) from = std::max(from, r.time - setup_.interval);
    } else {
        depth_in = setup_.tip_in ? *setup_.tip_in : r.depth.value * setup_.inches_per_unit;
        if (setup_.reading == Reading::intervals) {
            from = r.time - setup_.interval;
            if (!first && prev_time > from) from = prev_time;
        } else if (first) {
            // The first breakpoint has no record before it to start from. Its rain is spread over
            // the longest spread allowed; without rain it just marks a moment, an empty span.
            from = depth_in > 0.0f ? r.time - setup_.max_spread : r.time;
        } else {
            from = prev_time;
        }
    }
    fall(r, line, from, depth_in);
}

// The span of a missing or flagged row. It differs from the rain path for a first breakpoint row,
// which gets an empty span here whatever its depth.
Seconds Series::span_start(const RainRecord& r, bool first, Seconds prev_time) const {
    if (setup_.reading == Reading::intervals) {
        const Seconds from = r.time - setup_.interval;
        return !first && prev_time > from ? prev_time : from;
    }
    return first ? r.time : prev_time;
}

// With hourly intervals, a record at 14:00 after one at 10:00 covers 10:00 to 13:00 as dry; the
// last hour is left to the record itself. For adjoining intervals the range handed to cover() is
// empty, and for overlapping ones reversed.
void Series::dry_gap(const RainRecord& r, bool first, Seconds prev_time) {
    if (!setup_.unlisted_dry || first || setup_.reading != Reading::intervals) return;
    hours_.cover(prev_time, r.time - setup_.interval);
}

// Extends the period of record without covering hours, so the span lies inside the record but
// stays unmeasured.
void Series::listed(Seconds from, Seconds to) {
    if (!counts_.first || from < *counts_.first) counts_.first = from;
    counts_.last = to;
}

namespace {

bool opens(RowFlag f) { return f == RowFlag::open_missing || f == RowFlag::open_deleted || f == RowFlag::open_accumulation; }

PeriodKind kind_of(RowFlag f) {
    switch (f) {
        case RowFlag::open_deleted:
        case RowFlag::close_deleted: return PeriodKind::deleted;
        case RowFlag::open_accumulation:
        case RowFlag::close_accumulation: return PeriodKind::accumulation;
        default: return PeriodKind::missing;
    }
}

}  // namespace

std::string_view period_kind_name(PeriodKind k) {
    switch (k) {
        case PeriodKind::missing: return "missing";
        case PeriodKind::deleted: return "deleted";
        case PeriodKind::accumulation: return "accumulation";
    }
    return "?";
}

// Rows that come here do not reach fall(), so a depth on them adds nothing to the hours. Just the
// total of an accumulation is kept, with its period.
void Series::in_period(const RainRecord& r, long line, Seconds from) {
    // Every row of a period, its opening and closing rows included, stands for hours without a
    // measurement; the listed rows still belong to the period of record.
    ++counts_.missing_records;
    listed(from, r.time);
    if (r.flag == RowFlag::none) return;  // a row inside an open period
    const PeriodKind kind = kind_of(r.flag);
    if (opens(r.flag)) {
        if (period_open_) {
            diag_.warning("periods not closed", at(depth_place_, line, open_line_),
                          "this row opens a " + std::string(period_kind_name(kind)) + " period while the " +
                              std::string(period_kind_name(open_kind_)) + " period opened on line {line} is not closed; that one ends here");
            // The old period ends where this row's span begins, so the two adjoin. It has to be
            // closed before the open_ fields below are overwritten.
            close_period(from, line, std::nullopt);
        }
        period_open_ = true;
        open_kind_ = kind;
        open_start_ = from;
        open_line_ = line;
        return;
    }
    if (!period_open_) {
        // A period whose opening row lies before the file's first row, or was never written: the
        // closing row's own interval.
        if (counts_.records > 1) {
            diag_.warning("periods not opened", at(depth_place_, line),
                          "this row closes a " + std::string(period_kind_name(kind)) + " period that no row opened; only its own interval is missing");
        }
        // Set as if the row had opened the period too, so that close_period() below builds one of
        // just its own span.
        open_kind_ = kind;
        open_start_ = from;
        open_line_ = line;
    } else if (open_kind_ != kind) {
        diag_.warning("periods closed by another flag", at(depth_place_, line, open_line_),
                      "this row closes a " + std::string(period_kind_name(kind)) + " period, but line {line} opened a " +
                          std::string(period_kind_name(open_kind_)) + " period; it ends here");
    }
    std::optional<float> total;
    // A total needs an accumulation flag at both ends and a depth on the closing row; otherwise
    // the period is stored without one.
    if (open_kind_ == PeriodKind::accumulation && kind == PeriodKind::accumulation && !r.depth.missing) {
        total = setup_.tip_in ? *setup_.tip_in : r.depth.value * setup_.inches_per_unit;
    }
    close_period(r.time, line, total);
}

// Hours are inclusive while end is exclusive: 10:00 to 13:00 gives hours 10 to 12, three in all.
// For an empty span at 10:00, end - 1 falls in hour 9, and the maximum lifts it back to 10, so a
// period has at least one hour.
void Series::close_period(Seconds end, long line, std::optional<float> total_in) {
    RainPeriod p;
    p.kind = open_kind_;
    p.flagged = true;
    p.first_hour = hour_of(open_start_);
    p.last_hour = std::max(p.first_hour, hour_of(end - 1));
    p.hours = static_cast<long>(p.last_hour - p.first_hour + 1);
    p.first_line = open_line_;
    p.last_line = line;
    p.total_in = total_in;
    periods_.push_back(p);
    period_open_ = false;
}

// Joins missing rows whose spans touch or overlap: hourly rows at 11:00, 12:00 and 13:00 become
// one period of hours 10 to 12. A measured row between them leaves a gap and starts a new period,
// which may share its hour with the one before when the steps are shorter than an hour.
void Series::missing_value(long line, Seconds from, Seconds to) {
    if (to <= from) return;
    RainPeriod* last = periods_.empty() ? nullptr : &periods_.back();
    // A flagged period is not extended, since its bounds come from its own rows. missing_end_ has
    // a meaning just while the last period is an unflagged one.
    if (last != nullptr && !last->flagged && missing_end_ >= from) {
        last->last_hour = std::max(last->last_hour, hour_of(to - 1));
        last->hours = static_cast<long>(last->last_hour - last->first_hour + 1);
        last->last_line = line;
    } else {
        RainPeriod p;
        p.first_hour = hour_of(from);
        p.last_hour = hour_of(to - 1);
        p.hours = static_cast<long>(p.last_hour - p.first_hour + 1);
        p.first_line = p.last_line = line;
        periods_.push_back(p);
    }
    missing_end_ = to;
}

// Call after the last record: until then an open period is not in periods_. A second call does
// nothing, as the period is closed by then.
void Series::finish() {
    if (!period_open_) return;
    diag_.warning("periods not closed", at(depth_place_, open_line_),
                  "this row opens a " + std::string(period_kind_name(open_kind_)) +
                      " period that no row closes; it ends with the last record");
    close_period(std::max(open_start_, prev_.time), prev_.line, std::nullopt);
}

// add_plain() takes what it can, and add() takes the record that stopped it. As add() consumes one
// record each time round, the loop moves on even when no record is plain.
void Series::add_run(std::span<const RainRecord> run, long line_base) {
    std::size_t i = 0;
    while (i < run.size()) {
        // add_plain() reads prev_ and counts_.first without testing them, so this condition is its
        // precondition.
        if (!setup_.cumulative && have_prev_ && counts_.first && !period_open_) i = add_plain(run, i, line_base);
        if (i < run.size()) add(run[i++], line_base);
    }
}

// Returns the index of the first record it did not take, which is i when it took none. Depth and
// covered time of the current hour are held in locals and written back when the hour changes.
std::size_t Series::add_plain(std::span<const RainRecord> run, std::size_t i, long line_base) {
    // What add() does with such a record, in the same order: the span since the record before (or the
    // interval) covered, the depth added when there is one; the checks that would report on the
    // record leave it to add().
    // The period of record starts at or before the record before, which no span here reaches back of.
    const Seconds first = *counts_.first;
    Seconds prev = prev_.time;
    bool open = false;
    std::int64_t hour = 0;
    Seconds covered = 0;
    float depth = 0.0f;
    std::size_t k = i;
    for (; k < run.size(); ++k) {
        const RainRecord& r = run[k];
        Seconds from = 0;
        float depth_in = 0.0f;
        // Times rise from record to record here, so the upper bound is enough where add() tests
        // both directions.
        if (!plain_step(r, prev, from, depth_in) || r.time - first > max_record_span) break;
        const std::int64_t h = hour_of(from);
        if (!open || h != hour) {
            if (open) hours_.put_hour(hour, depth, covered);
            hours_.take_hour(h, depth, covered);
            open = true;
            hour = h;
        }
        covered += r.time - from;
        if (depth_in > 0.0f) depth += depth_in;
        prev = r.time;
    }
    // The last hour is still in the locals; without this its sums would be lost.
    if (open) hours_.put_hour(hour, depth, covered);
    if (k > i) {
        counts_.records += static_cast<long>(k - i);
        counts_.last = prev;
        keep(run[k - 1], run[k - 1].line + line_base);
    }
    return k;
}

// Works from the setup and out alone, without the series' own state. What it could not know, such
// as a dropped earlier record or hours already filled, is checked by put_stretch(). Cumulative
// readings are all passed on, as their depth depends on the level before them.
void Series::sum_ahead(std::span<const RainRecord> batch, SumsAhead& out) const {
    if (setup_.cumulative) {
        out.records.insert(out.records.end(), batch.begin(), batch.end());
        out.seen_ += batch.size();
        return;
    }
    for (std::size_t i = 0; i < batch.size();) {
        if (out.open_) {
            // The common record: plain rain inside the last hour of the open stretch, summed in locals.
            const Seconds lo = out.hour_ * seconds_per_hour, hi = lo + seconds_per_hour;
            // This reference lasts for the block alone: the emplace_back() calls further down can
            // move the vector's elements.
            HourSum& sum = out.hours.back();
            float depth = sum.depth;
            Seconds covered = sum.covered, prev = out.prev_.time;
            const std::size_t i0 = i;
            for (; i < batch.size(); ++i) {
                const RainRecord& r = batch[i];
                Seconds from = 0;
                float depth_in = 0.0f;
                if (!plain_rain(r, prev, from, depth_in) || from < lo || from >= hi || r.time > hi) break;
                covered += r.time - from;
                if (depth_in > 0.0f) depth += depth_in;
                prev = r.time;
            }
            if (i > i0) {
                sum.depth = depth;
                sum.covered = covered;
                out.seen_ += i - i0;
                out.cur_.records += i - i0;
                out.prev_ = batch[i - 1];
                if (i == batch.size()) break;
            }
        }
        const RainRecord& r = batch[i++];
        Seconds from = 0;
        float depth_in = 0.0f;
        // The very first record has none before it to measure from, so it is kept for add(). The
        // count goes up either way.
        const bool plain = out.seen_++ > 0 && plain_step(r, out.prev_.time, from, depth_in);
        if (plain) {
            const std::int64_t h = hour_of(from);
            if (out.open_ && h > out.hour_ + 1) out.close();  // a gap: the hours of a stretch follow each other
            // A stretch starts in an hour after those of the record before.
            if (out.open_ || (out.prev_plain_ && h > hour_of(out.prev_.time - 1))) {
                if (!out.open_) {
                    out.open_ = true;
                    // kept is how many kept records go in before the stretch, and first is its
                    // first record's index among all records seen, used for replaying. before_line
                    // names the record whose time the first span was measured from.
                    out.cur_.kept = out.records.size();
                    out.cur_.first = out.seen_ - 1;
                    out.cur_.records = 0;
                    out.cur_.before_line = out.prev_.line;
                    out.cur_.first_hour = h;
                    out.cur_.at = out.hours.size();
                    out.hours.emplace_back();
                    out.hour_ = h;
                } else if (h > out.hour_) {
                    out.hours.emplace_back();
                    out.hour_ = h;
                }
                HourSum& sum = out.hours.back();
                sum.covered += r.time - from;
                if (depth_in > 0.0f) sum.depth += depth_in;
                ++out.cur_.records;
                out.prev_ = r;
                out.prev_plain_ = true;
                continue;
            }
        } else {
            out.close();
        }
        out.records.push_back(r);
        out.prev_ = r;
        out.prev_plain_ = plain;
    }
}

// Returns false before changing anything, so the caller can replay the records instead. The line
// test proves that the record the sums were measured from was accepted: had add() dropped it,
// prev_ would be another line.
bool Series::put_stretch(const SummedStretch& s, const SumsAhead& ahead, long line_base) {
    const Seconds last = s.last.time;
    const std::int64_t h1 = s.first_hour + static_cast<std::int64_t>(s.count) - 1;
    if (!have_prev_ || period_open_ || prev_.line != s.before_line + line_base || !counts_.first ||
        last - *counts_.first > max_record_span || !hours_.untouched(s.first_hour, h1)) {
        return false;
    }
    // Untouched, each hour holds nothing that its sum from zero would start from.
    hours_.reach(s.first_hour, h1);
    for (std::size_t i = 0; i < s.count; ++i) {
        hours_.put_hour(s.first_hour + static_cast<std::int64_t>(i), ahead.hours[s.at + i].depth, ahead.hours[s.at + i].covered);
    }
    counts_.records += static_cast<long>(s.records);
    counts_.last = last;
    keep(s.last, s.last.line + line_base);
    return true;
}

// Restores file order from the two parts. With kept records A, B, F and one stretch of kept 2,
// first 2 and records 3, A and B go in first, then the stretch for records 2 to 4, then F.
void Series::add_run(std::span<const RainRecord> kept, const SumsAhead& ahead, long line_base) {
    std::span<const RainRecord> all;  // read again for the first stretch that is not put in whole
    std::size_t done = 0;
    for (const SummedStretch& s : ahead.stretches) {
        add_run(kept.subspan(done, s.kept - done), line_base);
        done = s.kept;
        if (put_stretch(s, ahead, line_base)) continue;
        if (all.empty() && ahead.reread) all = ahead.reread();
        // The bounds are clipped because subspan() beyond the end is undefined, and all may hold
        // fewer records than the stretch expects.
        if (s.first < all.size()) add_run(all.subspan(s.first, std::min(s.records, all.size() - s.first)), line_base);
    }
    // The kept records after the last stretch, or all of them when there was none.
    add_run(kept.subspan(done), line_base);
}

}  // namespace prep

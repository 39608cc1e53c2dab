// The rain readings: how the records of a gauge become depths over spans of time.
//
// - fixed intervals: a record is the depth of the interval that ends at its timestamp; an interval
//   without a record is missing;
// - breakpoints: a record is the depth fallen since the previous record, spread evenly over the time
//   since it but over at most the longest spread (the depth of a longer span falls in its last
//   minutes); between records no rain fell;
// - cumulative: a gauge reading whose increases are the depths (then read as one of the above); a drop
//   is a gauge reset: the span of the drop counts no rain and the increases count on from the new
//   reading;
// - tips: each record is one tip of a bucket (read as breakpoints), or with cumulative the reading is
//   a count of tips.
//
// Under fixed intervals an export may list only the intervals with rain or a flag (NOAA's): with
// unlisted_dry, an interval that is not listed between two records is dry rather than missing. Rows
// may open and close periods without measurement (missing, deleted, accumulated): their hours are
// missing, and an accumulation's total is put into no hour; the periods found are kept (periods.h).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "diagnostics.h"
#include "hours.h"
#include "periods.h"
#include "timestamp.h"

namespace prep {

enum class Reading { intervals, breakpoints };

struct ReadingSetup {
    Reading reading = Reading::intervals;
    Seconds interval = 0;                 // fixed intervals: the interval's length
    Seconds max_spread = 60 * 60;         // breakpoints
    bool cumulative = false;
    std::optional<float> tip_in;          // a tip's depth in inches
    float inches_per_unit = 1.0f / 25.4f; // the depth column's unit
    float max_intensity_mm_h = 300.0f;
    bool unlisted_dry = false;            // fixed intervals: an interval not listed is dry
};

// One cell of the depth column.
struct Depth {
    bool missing = false;
    float value = 0.0f;  // in the column's unit
    bool operator==(const Depth&) const = default;
};

// A row's flag that opens or closes a period without measurement: NOAA's [ and ] (missing), { and }
// (deleted), a and A (accumulated: the closing row holds the period's total).
enum class RowFlag : std::uint8_t {
    none,
    open_missing,
    close_missing,
    open_deleted,
    close_deleted,
    open_accumulation,
    close_accumulation
};

// One record of the rain file: its place (for reports), its time on the hours' clock, its depth.
struct RainRecord {
    long line = 0;
    Seconds time = 0;
    Depth depth;
    // A logger's own event (launch, coupler, read-out): no rain record, but under breakpoints (tips
    // included) it says the gauge was running, so that no rain fell since the record before.
    bool logger_event = false;
    RowFlag flag = RowFlag::none;
};

// The most common step between the timestamps of a sample, and the share of the steps it makes.
struct StepCount {
    Seconds step = 0;
    double share = 0.0;
    long steps = 0;
};
StepCount most_common_step(const std::vector<RainRecord>& sample);

// What the reading met, for the summary.
struct SeriesCounts {
    long records = 0;
    long equal_duplicates = 0;
    long resets = 0;
    long intense = 0;
    std::vector<std::int64_t> intense_hours;  // the distinct hours that hold rain warned as intense, in order
    long missing_records = 0;            // records without a measurement, those in flagged periods included
    std::optional<Seconds> first, last;  // the period of record
};

// Hours summed ahead (on a reader's thread) from stretches of plain records of a block that alone fall
// in them, record by record in the order of the block, without keeping the records of a stretch: a
// stretch's hours from first_hour on are hours[at] to hours[at + count - 1]; it comes after `kept` of
// the block's kept records and holds its records `first` to `first + records - 1`.
struct HourSum {
    float depth = 0.0f;  // inches
    Seconds covered = 0;
};
struct SummedStretch {
    std::size_t kept = 0;
    std::size_t first = 0, records = 0;
    long before_line = 0;  // the line of the record before it
    RainRecord last;       // its last record
    std::int64_t first_hour = 0;
    std::size_t at = 0, count = 0;
};
class SumsAhead {
public:
    // A new block.
    void start() {
        records.clear();
        stretches.clear();
        hours.clear();
        seen_ = 0;
        open_ = false;
    }
    // The block's records all summed.
    void end() { close(); }
    // The block's records that no stretch holds, in order.
    std::vector<RainRecord> records;
    std::vector<SummedStretch> stretches;
    std::vector<HourSum> hours;
    // All the block's records again, in order, for a stretch that the store cannot take whole: set by
    // the reader of the block, which reads them again.
    std::function<std::span<const RainRecord>()> reread;

private:
    friend class Series;
    void close() {
        if (!open_) return;
        cur_.count = hours.size() - cur_.at;
        cur_.last = prev_;
        stretches.push_back(cur_);
        open_ = false;
    }
    // The state of the summing between the calls of one block.
    std::size_t seen_ = 0;      // the block's records summed so far
    RainRecord prev_;           // the last of them
    bool prev_plain_ = false;   // it was plain rain after the one before it
    bool open_ = false;         // a stretch is open: cur_, its last hour hour_
    SummedStretch cur_;
    std::int64_t hour_ = 0;
};

class Series {
public:
    // `place` names the file and the depth column for reports; `time_column` the time column.
    Series(const ReadingSetup& setup, HourStore& hours, Diagnostics& diag, Place depth_place, Place time_place);
    // The record's line is counted on from line_base.
    void add(const RainRecord& r, long line_base = 0);
    // A run of records in the order of the file: the same as adding each, but a record of plain rain
    // (a depth, or a tip, not cumulative, later than the record before, its span inside one hour) is
    // summed in a local that meets the store once an hour.
    void add_run(std::span<const RainRecord> run, long line_base = 0);
    // Sums ahead, for a block of records given in batches in the order of the file (after out.start(),
    // and then out.end()), the hours that stretches of plain records alone fall in, each stretch from
    // the hour after the record before it, which is plain rain itself: no record before the block can
    // have touched those hours, and the series keeps that record (a duplicate before it changes
    // nothing; only data with an error can make it refuse it). The other records are kept in
    // out.records. Reads only the reading's setup, so blocks can be summed side by side.
    void sum_ahead(std::span<const RainRecord> batch, SumsAhead& out) const;
    // The same as add_run() of all the block's records, with the kept records and the sums of
    // sum_ahead: each stretch is put in whole when the record before it is the one the series holds last
    // and its hours are untouched (so the sums from zero are those that adding its records would
    // make), else its records, read again, are added.
    void add_run(std::span<const RainRecord> kept, const SumsAhead& ahead, long line_base = 0);
    // The end of the records: a period still open ends with the last record (with a warning).
    void finish();
    const SeriesCounts& counts() const { return counts_; }
    // The periods without measurement found, in the order of the file.
    const std::vector<RainPeriod>& periods() const { return periods_; }

private:
    // Sums the plain records of run from i on; returns the index of the first record it leaves.
    std::size_t add_plain(std::span<const RainRecord> run, std::size_t i, long line_base);
    bool intense(float depth_in, Seconds span) const;
    // Whether r, after a record at prev, is plain rain: then the span it covers from `from` and its
    // depth in inches, inside one hour.
    bool plain_step(const RainRecord& r, Seconds prev, Seconds& from, float& depth_in) const;
    // The same but for the hour: whether its span lies inside one hour is left to the caller.
    bool plain_rain(const RainRecord& r, Seconds prev, Seconds& from, float& depth_in) const;
    bool put_stretch(const SummedStretch& s, const SumsAhead& ahead, long line_base);
    void keep(const RainRecord& r, long line);
    void fall(const RainRecord& r, long line, Seconds from, float depth_in);
    // The span a record stands for: its interval (from the record before at the earliest), or the
    // time since the record before.
    Seconds span_start(const RainRecord& r, bool first, Seconds prev_time) const;
    // Unlisted intervals: the dry time between the record before and this record's interval.
    void dry_gap(const RainRecord& r, bool first, Seconds prev_time);
    // The period of record reaches over [from, to] (every listed row counts where unlisted intervals are dry).
    void listed(Seconds from, Seconds to);
    // A record that opens or closes a period, or lies in an open one.
    void in_period(const RainRecord& r, long line, Seconds from);
    void close_period(Seconds end, long line, std::optional<float> total_in);
    // A record whose value is missing, outside a flagged period.
    void missing_value(long line, Seconds from, Seconds to);
    Place at(const Place& base, long line, long other_line = 0) const;
    ReadingSetup setup_;
    HourStore& hours_;
    Diagnostics& diag_;
    Place depth_place_, time_place_;
    SeriesCounts counts_;
    bool have_prev_ = false;
    RainRecord prev_;
    // Cumulative readings: the last reading that was a number, and its time.
    bool have_reading_ = false;
    float reading_ = 0.0f;
    Seconds reading_time_ = 0;
    std::vector<RainPeriod> periods_;
    // A flagged period opened and not closed yet: its kind, start, the line that opened it.
    bool period_open_ = false;
    PeriodKind open_kind_ = PeriodKind::missing;
    Seconds open_start_ = 0;
    long open_line_ = 0;
    // The end of the last run of missing values, which a missing record right after extends.
    Seconds missing_end_ = 0;
};

}  // namespace prep

// The hourly rain file: one header record (title and suffix), then one record per hour.
//
//   columns  2-3 year, 5-6 month, 8-9 day, 11-12 hour, 124-129 rain in inches (F6.2)
//
// Both programs read it through the two read calls on a connected unit; a program that makes such a file
// writes it through the two write calls, under the same layouts.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "records/report.h"
#include "records/text.h"

namespace rec {

class BlockPlan;

namespace detail {
class Unit;
struct HourBlock;
// The records of the usual length are checked for a line end 32 bytes at a time where the processor
// has AVX2 (the default), 16 otherwise; tests read them both ways (on one thread, with no reader
// running). Returns false when the processor cannot take the way asked for.
bool use_wide_line_check(bool wide);
}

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

// The hour records of a unit, read the way read_hour reads them, in batches: the unit is found once
// and the records of a batch are parsed in one loop. next() gives them one by one, with the same
// statuses. The reader reads ahead of the records it has given: a program reads the unit's hour
// records through it alone, and asks it, not the unit, for the number of the record last given.
// A large regular file is read and parsed ahead on worker threads; the unit stands after each batch
// exactly where reading the batch on this thread leaves it.
class HourlyReader {
public:
    explicit HourlyReader(int unit);
    ~HourlyReader();
    HourlyReader(HourlyReader&&) noexcept;
    HourlyReader& operator=(HourlyReader&&) = delete;

    [[nodiscard]] int next(HourRecord& r) {
        if (at_ < count_) {
            r = given()[at_++];
            return 0;
        }
        return next_batch(r);
    }
    // Gives the records one by one to take(r, number), number being the record's, up to and including
    // the first for which take returns true: then r is that record and the status 0, as if next()
    // had given each. Otherwise the status of the read that ended it, r as next() leaves it. The
    // records read ahead are walked in one loop, with no call per record.
    template <class Take>
    [[nodiscard]] int next_until(HourRecord& r, Take&& take) {
        for (;;) {
            const HourRecord* const ahead = given() + at_;
            const std::size_t n = count_ - at_;
            const long first = first_ + static_cast<long>(at_);
            std::size_t k = 0;
            while (k < n && !take(ahead[k], first + static_cast<long>(k))) ++k;
            if (k < n) {
                at_ += k + 1;
                r = ahead[k];
                return 0;
            }
            at_ = count_;
            if (const int st = next_batch(r); st != 0) return st;
            if (take(r, record_number())) return 0;
        }
    }
    // The number of the record last given, or of the record whose status next() returned.
    long record_number() const { return first_ + static_cast<long>(at_) - (status_given_ ? 0 : 1); }
    // The records read so far that end before the rain field (columns 124-129): their rain reads as
    // blank, that is as no rain. The warning names the file and their number ("" when there are none).
    long cut_records() const { return cut_; }
    std::string cut_warning() const;

private:
    int next_batch(HourRecord& r);
    std::size_t take_plain(detail::Unit& u, std::size_t from);
    std::size_t take_blocks(detail::Unit& u, std::size_t from);
    void follow_plan(detail::Unit& u);
    void drop_plan();

    int unit_;
    std::array<HourRecord, 256> batch_;
    // The batch's records: batch_, or a whole batch in the block read on a worker (not copied).
    const HourRecord* in_place_ = nullptr;
    const HourRecord* given() const { return in_place_ != nullptr ? in_place_ : batch_.data(); }
    std::size_t at_ = 0, count_ = 0;  // records given and parsed of the batch
    long first_ = 0;                  // the number of the batch's first record
    int status_ = 0;                  // the status met after the batch's last record (0: it was full)
    IoError failure_;                 // what last_error() said then
    bool status_given_ = false;
    long cut_ = 0;

    // The blocks of the file read on the workers, and the one whose records are being given.
    std::unique_ptr<BlockPlan> plan_;
    bool planned_ = false;            // a plan was made or refused: the file is not planned again
    const detail::HourBlock* block_ = nullptr;
    bool in_block_ = false;           // the unit stands in the block's run of records
    std::size_t block_at_ = 0;        // records of the block taken
    off_t limit_ = -1;                // the records read on this thread stop here: the block's first
    const detail::Unit* plan_unit_ = nullptr;
    long plan_records_ = 0;           // where the unit stood after the last batch
    off_t plan_offset_ = 0;
};

// Writes the header record: blanks in columns 1-7, the title and the suffix where the reader takes
// them, then a free note from column 35 on (not read).
void write_hourly_header(int unit, const Text<22>& title, const Text<2>& suffix, std::string_view note);
// The same record as text, its line end included, for a writer of its own (safe on any thread).
std::string hourly_header_line(const Text<22>& title, const Text<2>& suffix, std::string_view note);

// Writes one hour record under the reading layout: the columns that are not read are blanks.
void write_hour(int unit, const HourRecord& r);
// Writes hour records one after the other, the same as write_hour for each.
void write_hours(int unit, std::span<const HourRecord> records);

// Every hour record is this long, its line end included.
inline constexpr std::size_t hour_record_bytes = 130;
// The record that write_hour writes, in the program's number flavour, into out (hour_record_bytes
// bytes). Safe on any thread: the usual record (fields of 0 to 99, a rain that is a whole number of
// hundredths up to 999.99) is laid down digit by digit, any other through the layout's field editing.
void format_hour(const HourRecord& r, char* out);

}  // namespace rec

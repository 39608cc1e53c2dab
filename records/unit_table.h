// The unit table's inner side, for the statements (io.cpp, listio.cpp): records in and out of units.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <memory>
#include <string>
#include <string_view>

#include "records/item.h"
#include "records/layout.h"
#include "records/output.h"
#include "records/report.h"
#include "filebuf.h"

namespace rec::detail {

class Unit {
public:
    Unit() = default;
    Unit(const Unit&) = delete;
    Unit& operator=(const Unit&) = delete;
    ~Unit();

    int number = 0;
    int fd = -1;
    std::string name;  // as opened (trimmed)
    bool console = false;
    bool read_only = false;  // the descriptor reads only: the first write opens the file for writing
    dev_t dev = 0;
    ino_t ino = 0;

    // An output opened with open_atomic: where its records go until it is complete.
    std::unique_ptr<Output> output;

    // The next record to read: the first record of the statement. The view stays valid until the
    // next call on this unit. A record longer than the record length limit is an error (last_error()
    // names the file and the record); a file that cannot be read, or shrinks while it is read, is
    // reported and the program stops.
    enum class Next { record, end, error };
    Next next_record(std::string_view& rec) {
        // The common case, a record of a unit already reading, without a call.
        if (mode_ == Mode::reading) {
            const FileBuf::Got got = in_.next(rec);
            if (got == FileBuf::Got::record) {
                last_start_ = in_.record_start();
                ++records;
                return Next::record;
            }
            return not_a_record(got);
        }
        return first_record(rec);
    }
    // The whole records already read ahead, for a reader that takes many in one loop (empty when the
    // unit is not reading or holds none); took_records() then says how many it took, in how many
    // bytes, the last one starting `last` bytes into them. The reader keeps to the record length limit.
    std::string_view buffered_records() const { return mode_ == Mode::reading ? in_.buffered() : std::string_view(); }
    void took_records(long n, std::size_t bytes, std::size_t last) {
        in_.took(bytes, last);
        last_start_ = in_.record_start();
        records += n;
    }
    // Where the next record to read starts, while the unit is reading.
    off_t next_offset() const { return in_.next_offset(); }
    bool reading() const { return mode_ == Mode::reading; }
    // A regular file's size when the unit began reading it; -1 for anything else, or when a read of
    // it failed.
    off_t regular_size() const { return in_.failed() ? -1 : in_.regular_size(); }
    // n records taken past the buffered ones, read from the file elsewhere: the next starts at file
    // offset `next`, the last of them at `last`.
    void skipped_records(long n, off_t next, off_t last) {
        in_.skip_to(next);
        last_start_ = last;
        records += n;
    }
    // True when no record is left to read.
    bool at_end();
    // Leaves a seekable console input just after the last record read, as the C library's streams
    // do at exit, so that the next program reading the same file starts with the next record.
    void give_back_unread();
    // Appends text to the output record; end_record ends the record, otherwise it stays open (a $ or
    // \ write) and the next output continues it.
    void put(std::string_view text, bool end_record);
    bool has_open_record = false;
    // A whole record, its line end included (a record formatted once for one or more units): the same
    // as put(the text, true), in one append. Defined here: it is on the path of every record written.
    void put_line(std::string_view line) {
        if (mode_ != Mode::writing || has_open_record) {
            put(line.substr(0, line.size() - 1), true);
            return;
        }
        if (out_.empty()) out_first_ = records + 1;
        last_start_ = next_off_;
        ++records;
        out_.append(line);
        next_off_ += static_cast<off_t>(line.size());
        if (out_.size() >= flush_size) flush_or_stop();
    }
    // The pending output is written once it reaches this size.
    static constexpr std::size_t flush_size = 1 << 18;

    long records = 0;  // number of the record last read or written

    bool flush(std::string* why);  // writes pending output; false with *why on failure (kept)
    void clear_write_error() { write_error_.clear(); }
    void flush_or_stop();  // flush(); a failure is reported and the program stops
    // The report of the failed write: the file, the record that could not be written, the problem.
    IoError write_failure() const { return {EIO, name, failed_record_, 0, 0, write_error_}; }
    bool rewind(std::string* why);
    bool backspace(std::string* why);

private:
    enum class Mode { none, reading, writing };
    Mode mode_ = Mode::none;
    off_t next_off_ = 0;       // file offset of the next record (while reading, the buffer knows it)
    off_t last_start_ = 0;     // offset of the record last read or written
    FileBuf in_;               // the records being read
    std::string out_;          // pending output
    long out_first_ = 0;       // the number of the first record in out_
    std::string write_error_;  // the failure of a write, kept until it is reported
    long failed_record_ = 0;   // the record that the failed write held
    void start_reading();
    Next first_record(std::string_view& rec);
    Next not_a_record(FileBuf::Got got);
    void stop_reading();       // takes the offsets from the buffer and forgets it
    [[noreturn]] void fail_reading();
    bool open_for_writing(std::string* why);
    bool start_writing(std::string* why);
};

// The unit, or nullptr when it is not connected.
Unit* find(int unit);
// The unit; a unit that is not connected is reported and the program stops (exit status 2).
Unit* find_or_fail(int unit);
// A console record shows at once on a terminal: the console unit is flushed then (no other unit).
void show_console(Unit* console);
// The file and the record of the statement last run, false when there was none. Allocates nothing.
bool last_statement(const char** file, long* record);

// A formatted read whose first record was already taken from the unit with next_record().
int read_items_from(Unit* u, std::string_view first, const rec::Layout& layout, rec::Items items,
                    bool want_status);

}  // namespace rec::detail

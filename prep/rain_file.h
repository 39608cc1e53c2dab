// The rain file: its header, its columns and its records, read on the hours' clock.
//
// Lines before the header (a logger's title line, "#" comments, blank lines) are passed over, or the
// user says how many with skip. The header is the first other line with at least two cells. The time
// is one timestamp column, or a date column and a clock column; the depth is one numeric column. Both
// are picked by name or number, or found when the file has one timestamp column (or one date and one
// clock column) and one numeric column besides a record number (of several numeric columns, the one
// whose name says rain: "rain", "precip", "prcp" or "ppt"). A column that nine cells in ten show to be
// the rain but a stray cell kept from being numeric is not passed over: the report names that cell.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <optional>
#include <string>
#include <vector>

#include "cells.h"
#include "delimited.h"
#include "diagnostics.h"
#include "series.h"
#include "timestamp.h"

namespace prep {

struct RainFileSetup {
    std::string path;
    std::optional<std::string> time, date, clock, depth;  // column picks
    std::optional<TimeFormat> format;
    std::optional<std::string> format_text;
    int skip = -1;                                        // lines before the header; -1 finds it
    std::vector<std::string> missing;                     // the user's own missing-value markers
    std::optional<std::int32_t> utc_offset;               // the hours' clock
    bool depth_optional = false;                          // tips: a record without a depth column is a tip
};

// What was found, for the summary.
struct RainLayout {
    Separator separator = Separator::comma;
    long header_line = 0;
    std::vector<std::string> names;
    int time = -1, date = -1, clock = -1, depth = -1;     // 0-based columns, -1 none
    bool detected_columns = false;
    std::int32_t stamp_offset = 0;                        // the offset of timestamps that carry none
    std::int32_t clock_offset = 0;                        // the hours' clock
    std::string offset_source;                            // "--utc-offset", "the timestamps", ...
};

struct RainFileCounts {
    long data_lines = 0;
    long separator_lines = 0;
    long logger_events = 0;
};

class RainFile {
public:
    RainFile(RainFileSetup setup, Diagnostics& diag);
    // Opens the file, finds the header and the columns and reads a first sample of records. Returns
    // 0, 1 when the columns cannot be settled (reported) or 2 when the file cannot be read (reported).
    int prepare();
    const RainLayout& layout() const { return layout_; }
    // The first records, for judging the reading.
    const std::vector<RainRecord>& sample() const { return sample_; }
    // Reads every record, the sample's first, and hands them on in runs in the order of the file, the
    // lines of a run's records counted on from the line given with it (so that a run read on another
    // thread is not written again here). A report on a line comes after the records before it have
    // been handed on. Returns 0, or 2 after a read error.
    using Take = std::function<void(std::span<const RainRecord>, long line_base)>;
    // Work on each block's records done on the reader's thread (sum, given the block's records in
    // batches in order between the sums' start() and end()), and its use in the order of the file in
    // place of take (for a block without reports), with the records that the sums kept; the sums can
    // read the block's records again.
    struct Ahead {
        std::function<void(std::span<const RainRecord>, SumsAhead&)> sum;
        std::function<void(std::span<const RainRecord>, long line_base, const SumsAhead&)> take;
    };
    int stream(const Take& take, const std::function<void(double)>& progress, const Ahead* ahead = nullptr);
    const RainFileCounts& counts() const { return counts_; }
    Place place(int column) const;

    // A report found while reading a line, kept until the records before it have been handed on.
    struct Finding {
        const char* kind;
        int column;
        long line;
        std::string problem;
    };
    // The working state of one reader of lines (one per thread).
    struct Scan {
        std::vector<std::string_view> cells;        // the general reading's cells
        std::string scratch, joined;
        std::vector<std::string_view> quick_cells;  // the quick reading's, up to the last chosen column
        StampReader stamps;
        // The last depth cell read as a plain number: most cells repeat it ("0", "0.0").
        char depth_text[8] = {};
        std::size_t depth_size = 0;
        float depth_value = 0.0f;
        // The same for stamp_first_line: the cell's bytes and the byte after it (under the mask), its
        // length (0 for none yet), its depth.
        std::uint64_t first_depth_bytes = 0, first_depth_mask = 0;
        std::size_t first_depth_size = 0;
        Depth first_depth;
        RainFileCounts counts;
        std::vector<Finding> findings;
    };
    // A reader of lines for the file as prepare() settled it.
    Scan scan() const;
    // Reads one data line; false when the line holds no record. The common line goes by quick_record,
    // every other by the general reading, which gives the same record for the common line.
    bool read_record(std::string_view line, long line_no, RainRecord& out, Scan& scan) const {
        return quick_record(line, line_no, out, scan) || record_of(line, line_no, out, scan);
    }
    // The common line (the chosen cells without quotes, a time that the stamp reader reads, a depth
    // that is a number): its record, read without building the line's cells. False when the line is
    // anything else, and then nothing is counted or reported.
    bool quick_record(std::string_view line, long line_no, RainRecord& out, Scan& scan) const;
    // The same for a line whose cells quick_record or cut_short_line has cut into scan.quick_cells.
    bool quick_cells_record(long line_no, RainRecord& out, Scan& scan) const;
    // The commonest line of all, read without cutting its cells: the time in the first cell as
    // "YYYY-MM-DD HH:MM:SS" (ISO 8601 read), the depth in the second, the line at p ending within the
    // bytes read at once (readable, at least short_line). Its length with the line end, and its record,
    // as quick_record gives it; 0 for any other line, with nothing counted.
    std::size_t stamp_first_line(const char* p, std::size_t readable, long line_no, RainRecord& out, Scan& scan) const;
    // The general reading of one data line; false when the line holds no record.
    bool record_of(std::string_view line, long line_no, RainRecord& out, Scan& scan) const;

private:
    bool find_header(std::vector<std::string>& kept);
    bool settle_columns(const std::vector<std::string>& data);
    bool settle_offsets(const std::vector<std::string>& data);
    // The depth and the record of a line whose time is read.
    bool finish_record(const Stamp& s, std::string_view depth, long line_no, RainRecord& out, Scan& scan) const;
    bool stamp_of(std::string_view time_cell, std::string_view clock_cell, Stamp& s, std::string& joined) const;
    // stamp_first_line, for a line at p with at least short_line bytes readable, inlined where blocks are
    // read; the line is not counted.
    std::size_t stamp_first_at(const char* p, long line_no, RainRecord& out, Scan& scan) const;
    // Hands the findings on to the reports, their lines counted on from `base`, and adds the counts.
    void settle_findings(Scan& scan, long base);
    // The lines from byte `from` of the file on, read in blocks by several threads; false when the
    // file is no regular file (the lines are then read one by one).
    // Hands a run of records on, their lines counted on from `base`, each report of the scan after the
    // records before its line.
    void hand_on(std::vector<RainRecord>& records, Scan& scan, long base, const Take& take);
    bool stream_blocks(std::uint64_t from, long line_base, const Take& take, const std::function<void(double)>& progress,
                       const Ahead* ahead);

    RainFileSetup setup_;
    Diagnostics& diag_;
    LineReader reader_;
    RainLayout layout_;
    RainFileCounts counts_;
    MissingMarkers missing_;
    bool decimal_comma_ = false;
    std::vector<std::string> pending_;      // data lines read while finding the header
    std::vector<std::uint64_t> pending_offsets_;  // where each of them starts in the file
    long pending_first_ = 0;                // line number of pending_[0]
    std::size_t next_pending_ = 0;          // the first of them that the sample did not take
    long rest_line_ = 0;                    // the line before the first that the sample did not take
    std::uint64_t rest_offset_ = 0;         // and the byte where it starts
    std::vector<RainRecord> sample_;
    Scan scan_;
    std::string read_error_;
    std::size_t needed_cells_ = 0;          // the cells a record needs, up to the last chosen column
    bool stamp_first_ = false;              // the layout that stamp_first_line reads
    std::array<bool, 256> depth_stop_{};    // the bytes that end a depth cell there, or hand it over
};

}  // namespace prep

// The rain file: its header, its columns and its records, read on the hours' clock.
//
// Lines before the header (a logger's title line, "#" comments, blank lines) are passed over, or the
// user says how many with skip. The header is the first other line with at least two cells. The time
// is one timestamp column, or a date column and a clock column; the depth is one numeric column. Both
// are picked by name or number, or found when the file has one timestamp column (or one date and one
// clock column) and one numeric column besides a record number (of several numeric columns, the one
// whose name says rain: "rain", "precip", "prcp" or "ppt"). A column that nine cells in ten show to be
// the rain but a stray cell kept from being numeric is not passed over: the report names that cell.
//
// A header of a public archive (forms.h) names the columns itself, and its form's rules are read with
// the same reader: the stations of a file of several (only one station's rows are read), each row's
// time zone, the flags and qualifiers beside the value (counted), the stamps' compact form.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "records/lines.h"
#include "cells.h"
#include "delimited.h"
#include "diagnostics.h"
#include "forms.h"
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
    std::optional<std::string> station;                   // --station: which station's rows are read
    int source_fd = -1;                                   // the open file read when it is not `path` (an unzipped product)
};

// Codes counted by their text (flags, qualifiers, values that are not numbers), in the order first met.
struct CodeCounts {
    std::vector<std::pair<std::string, long>> codes;
    [[gnu::always_inline]] void add(std::string_view code, long n = 1) {
        // Most rows hold the code of the row before.
        if (last_ < codes.size() && same_text(codes[last_].first, code)) {
            codes[last_].second += n;
            return;
        }
        add_other(code, n);
    }
    void add(const CodeCounts& other);
    bool empty() const { return codes.empty(); }
    // "A 1200, P 300".
    std::string text() const;

private:
    void add_other(std::string_view code, long n);
    std::size_t last_ = 0;
};

// The rows of one station of a file of several.
struct StationRows {
    std::string id, name;             // name: empty where the file gives none
    long rows = 0;
    std::optional<Seconds> first, last;  // its first and last row's time, on the station's own clock
    long first_line = 0;
    bool read = false;                // the station whose rows are read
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
    bool clock_known = true;                              // false: local standard time at an offset not given
    const ArchiveForm* form = nullptr;                    // the archive the header shows, nullptr for none
    // The form's other columns (0-based, -1 none): the station and its name, each row's time zone, the
    // measurement and quality flags, the value's qualifiers.
    int station = -1, station_name = -1, zone = -1, flag = -1, quality = -1, qualifier = -1;
    std::string time_form;                                // the stamps' form when no --time-format gave it
    bool form_columns = false;                            // the form named the columns
};

struct RainFileCounts {
    long data_lines = 0;
    long separator_lines = 0;
    long logger_events = 0;
    long traces = 0;                   // NOAA's T, read as 0
    CodeCounts measurement, quality;   // NOAA's flags
    CodeCounts qualifiers;             // NWIS's qualifiers
    CodeCounts text_values;            // values that are not numbers, read as missing
    std::vector<StationRows> stations; // the file's stations, each where its first row stands
    // The rows of the station read, counted apart from the others' (it has one on nearly every line).
    long read_rows = 0;
    long read_first_line = 0;
    std::optional<Seconds> read_first, read_last;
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
    // The station whose rows are read (its identifier as the file writes it); empty for a file without
    // a station column, or when no station matches --station.
    const std::string& station() const { return chosen_; }
    const std::string& station_name() const { return chosen_name_; }
    bool station_found() const { return station_chosen_; }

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
        // The last time zone read, and its offset.
        char zone_text[8] = {};
        std::size_t zone_size = 0;
        std::int32_t zone_offset = 0;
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
    // The finding for a record whose time cell (and clock cell, when the time has one) is not a time.
    std::string not_a_time(std::string_view time, std::string_view clock) const;

private:
    bool find_header(std::vector<std::string>& kept);
    bool settle_columns(const std::vector<std::string>& data);
    // The form's columns, named in its header; false (reported) when they are not all there.
    bool settle_form_columns();
    // The compact form of the time column's stamps, when no form was given.
    void settle_time_form(const std::vector<std::string>& data);
    bool settle_offsets(const std::vector<std::string>& data);
    // Before the first record: the station whose rows are read, once a line shows it (and, for a
    // form whose rows name their time zone, the hours' clock: that zone's standard time).
    void settle_station(std::string_view line);
    // A row of an archive: its cells cut, its time read. The quick reading (`quick`) hands over
    // anything but the common row and counts nothing then.
    bool archive_record(std::span<const std::string_view> cells, Stamp& s, long line_no, RainRecord& out, Scan& scan,
                        bool quick) const;
    // The general reading of an archive's line, its cells cut.
    bool archive_line(std::string_view line, long line_no, RainRecord& out, Scan& scan) const;
    // The offset of a row's stamp: its time zone's, or the form's for stamps of early years; false
    // when the zone cannot be read.
    bool row_offset(std::span<const std::string_view> cells, Stamp& s, Scan& scan) const;
    // The entry of a row's station in the scan's table of the stations not read.
    StationRows& station_rows(std::span<const std::string_view> cells, long line_no, Scan& scan) const;
    // The depth and the record of a line whose time is read.
    bool finish_record(const Stamp& s, std::string_view depth, long line_no, RainRecord& out, Scan& scan) const;
    // A depth cell of plain digits, most often the cell of the line before: false for any other.
    bool plain_depth(std::string_view depth, float& v, Scan& scan) const;
    bool stamp_of(std::string_view time_cell, std::string_view clock_cell, Stamp& s, std::string& joined) const;
    // stamp_first_line, for a line at p with at least short_line bytes readable, inlined where blocks are
    // read; the line is not counted.
    std::size_t stamp_first_at(const char* p, long line_no, RainRecord& out, Scan& scan) const;
    // Hands the findings on to the reports, their lines counted on from `base`, and adds the counts.
    void settle_findings(Scan& scan, long base);
    // A station's rows of one scan added to the file's.
    void add_station(StationRows&& st);
    // The lines from byte `from` of the file on, read in blocks by several threads; false when the
    // file is no regular file (the lines are then read one by one).
    // Hands a run of records on, their lines counted on from `base`, each report of the scan after the
    // records before its line.
    void hand_on(std::vector<RainRecord>& records, Scan& scan, long base, const Take& take);
    bool stream_blocks(std::uint64_t from, long line_base, const Take& take, const std::function<void(double)>& progress,
                       const Ahead* ahead);
    struct BlockLines;

    RainFileSetup setup_;
    Diagnostics& diag_;
    rec::LineReader reader_;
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
    std::optional<TimeFormat> format_;      // the stamps' form: --time-format's, the form's or the compact one found
    std::optional<std::string> format_text_;
    bool station_chosen_ = false;
    std::string chosen_;                    // the station whose rows are read
    std::string chosen_name_;
    std::unordered_map<std::string, std::size_t> station_index_;  // counts_.stations by identifier
    bool clock_settled_ = true;             // false until the first row's time zone sets the clock
    std::int32_t earlier_day_ = 0;          // stamps before this day carry the form's earlier offset
};

}  // namespace prep

// The observed-event file: twelve header records, then one record per event with its month, its
// two-digit year, its rain and the runoff of one or two plots, in mm. The word "runoff" in columns
// 62-67 of record 10 tells that the file carries a second plot. Read here into centimetres; the
// layouts that write a new file put each value in the columns that the read takes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "records/layout.h"
#include "records/text.h"
#include "rnftest/folder/fields.h"

namespace rnf::folder {

// The header: the word of record 10 read, the other records passed over.
inline const rec::Layout observed_head("(9(/),61X,A6,2(/))");
inline constexpr int observed_head_records = 12;
inline constexpr std::string_view second_plot_word = "runoff";
inline constexpr int second_plot_record = 10;
inline constexpr int second_plot_column = 62;

// An event record: month, year, rain, runoff of plot 1 and of plot 2, in mm.
inline const rec::Layout event_in("(10X,I2,16X,I2,2X,F7.0,2X,F7.0,11X,F7.0)");
// The same columns as a new file writes them, for one plot or two: the event's number (1-6) and day
// (14-15) besides, the depths with two decimals ("(I6,4X,I2,1X,A2,13X,I2.2,2X,F7.2,2X,F7.2,11X,F7.2)",
// without the last field for one plot).
const rec::Layout& event_out(bool two_plots);

// The rain and runoff fields of an event record as a new file writes them (they share one edit, the
// last F edit of the write of two plots): the largest depth they hold as they write it ("9999.99"), and
// whether a depth in mm fits them: a depth that rounds past the field would be written as asterisks.
std::string largest_event_depth();
bool event_depth_fits(float mm);

// The columns of the fields that the read of an event record takes.
struct EventColumns {
    FieldColumns month, year, rain, plot1, plot2;
};
const EventColumns& event_columns();

// One event of the observed-event file, depths in cm.
struct ObservedEvent {
    std::int32_t month = 0;
    std::int32_t year = 0;
    float rain = 0.0f;
    float obsrnf1 = 0.0f;
    float obsrnf2 = 0.0f;
    bool plot2_blank = false;  // the record holds no plot-2 runoff (read as 0)
};

// The header read from the start of the unit: whether the file carries a second plot.
bool read_observed_head(int unit);

// The first columns of a record, by which a record counts as blank.
using RecordStart = rec::Text<1024>;

// Positions the unit on its next record that is not entirely blank (judged on its RecordStart);
// false at the end of the file. With start, that record's first columns are left there.
bool next_filled_record(int unit, RecordStart* start = nullptr);

// Reads the next event from the observed-event file on unit, past its header; false at the end of
// the file. A record that is entirely blank holds no event; a month outside 1 to 12 ends the run with
// a report naming the file (obsfile) and the record.
bool next_observed_event(int unit, std::string_view obsfile, ObservedEvent& e);

}  // namespace rnf::folder

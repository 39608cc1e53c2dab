// The comparison of the calibrated runoff curve with observed runoff events.
#pragma once

#include <cstdint>
#include <string_view>

#include "records/text.h"
#include "rnftest/run.h"

namespace rnf {

// Predicts the runoff of every event of the observed-event file at Ks = run.ksmacro, writes the
// comparison table and the RMSE line. Leaves units 30 and 50 open.
void compare_events(const RunValues& run);

// Runoff of a storm of `rain` cm in a month of coefficient a at Ks = ks, cm; never below 0.
float predicted_runoff(float a, float ks, float rain, float ia);

// One event of the observed-event file, depths in cm.
struct ObservedEvent {
    std::int32_t month = 0;
    std::int32_t year = 0;
    float rain = 0.0f;
    float obsrnf1 = 0.0f;
    float obsrnf2 = 0.0f;
    bool plot2_blank = false;  // the record holds no plot-2 runoff (read as 0)
};

// The first columns of a record, by which a record counts as blank.
using RecordStart = rec::Text<1024>;

// Positions the unit on its next record that is not entirely blank (judged on its RecordStart);
// false at the end of the file. With start, that record's first columns are left there.
bool next_filled_record(int unit, RecordStart* start = nullptr);

// Reads the next event from the observed-event file on unit, past its header; false at the end of
// the file. A record that is entirely blank holds no event; a month outside 1 to 12 ends the run with
// a report naming the file (obsfile) and the record.
bool next_observed_event(int unit, std::string_view obsfile, ObservedEvent& e);

// The squared error of an event-plot added to the single-precision sum of the RMSE, and the RMSE of
// that sum over nplots event-plots.
void add_squared_error(float& sse, float pr_rnf, float observed);
float rmse_of(float sse, std::int32_t nplots);

}  // namespace rnf

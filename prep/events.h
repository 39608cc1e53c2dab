// The events sheet: the date of each event (or its year and month), its rain and the runoff of
// one or two plots, all in mm.
//
// Its columns are found by their header names (date, or year and month; rain; plot1; plot2; in any
// case, whole or by their start) or picked by number or name. A blank row is passed over; an event
// without the runoff of every plot is passed over with a warning, as the comparison would take the
// missing runoff for 0.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "diagnostics.h"
#include "timestamp.h"

namespace prep {

struct ObservedEvent {
    long line = 0;
    int year = 0;    // as the sheet gives it (full or two digits)
    int month = 0;
    int day = 0;     // 0 when the sheet gives only the month
    float rain_mm = 0.0f;
    float plot1_mm = 0.0f;
    float plot2_mm = 0.0f;
};

struct EventsSetup {
    std::string path;
    std::optional<std::string> date, year, month, rain, plot1, plot2;
    const TimeFormat* format = nullptr;   // the rain file's form, tried when a date is not ISO 8601
    std::vector<std::string> missing;
};

struct EventSheet {
    std::vector<ObservedEvent> events;
    bool two_plots = false;
    long passed_over = 0;
};

// 0, 1 when the sheet is refused (reported through diag or on standard error), 2 when it cannot be read.
int read_events(const EventsSetup& setup, Diagnostics& diag, EventSheet& out);

}  // namespace prep

// The rain check page: one self-contained HTML file (no network, no script, valid as HTML and as XML)
// that shows a rain record before a calibration is trusted on it, from the figures of the rain check:
//   1. what was read (the file, its form, columns, reading, clock, units, the period of record, the
//      years written and the options given);
//   2. the coverage calendar, a cell for every day of every year of the record, coloured by the day's
//      state, and the missing, deleted and accumulation periods the reading found;
//   3. the annual totals, with the share of hours without data and the years flagged;
//   4. the monthly rain over the complete years;
//   5. the largest hours and days, the intensity warnings and the stuck-gauge runs;
//   6. the events against the gauge (with an events sheet);
//   7. what the numbers mean.
// Each day's cell carries data-day="YYYY-MM-DD" and data-state; the events table is <table id="events">
// with one body row per event, so that scripts and tests read the page as well as people.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "rain_check.h"

namespace prep {

struct PageInputs {
    std::string name;  // the hillslope
    // What was read, in the words of the summary: a label and its text.
    std::vector<std::pair<std::string, std::string>> read;
    std::vector<std::string> arguments;  // the command line after the program's name
    struct Code {
        int code = 0, year = 0;
        bool data = false;
    };
    std::vector<Code> codes;  // the year codes of a folder; none for an hourly file
    float max_intensity_mm_h = 300.0f;
};

// The page, one line of text per element.
std::vector<std::string> page_lines(const RainCheck& check, const PageInputs& in);

// The label and text of each line of the console summary up to its tables (" Label     text").
std::vector<std::pair<std::string, std::string>> summary_facts(const std::vector<std::string>& summary_lines);

}  // namespace prep

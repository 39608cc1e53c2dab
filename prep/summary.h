// The summary a hydrologist checks at a glance, on the console, and as one row of prep-summary.csv for
// other tools.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "rain_file.h"
#include "series.h"
#include "site.h"
#include "years.h"

namespace prep {

// One hour of the largest.
struct WetHour {
    std::int32_t day = 0;
    int hour = 0;  // 1 to 24
    std::int32_t hundredths = 0;
};

struct Summary {
    std::string name, rain_file;
    std::string first_time, last_time;      // the station's period of record, ISO 8601
    int first_year = 0, last_year = 0;      // the years written
    bool folder = true;                     // false for an hourly file
    int years_with_data = 0;
    long hours_with_data = 0, hours_missing = 0, hours_partial = 0;
    long storms = -1;                       // -1 when not counted (an hourly file)
    long long rain_hundredths = 0;
    double moved_in = 0.0;
    std::vector<WetHour> largest;           // largest first
    long events = -1;                       // -1 without an events sheet
    bool two_plots = false;
    SiteValues site;
    std::vector<const WrittenHours*> years; // per year: code, totals
    std::vector<long> storms_per_year;
    // What the rain file was read as: the product read in a zip archive (empty for a plain file), the
    // archive's form (its id, empty for none) and the station read (empty for none).
    std::string rain_member;
    std::string form;
    std::string station, station_name;
    long stations_in_file = 0;
    const std::vector<RainPeriod>* periods = nullptr;  // the periods without measurement the reading found
    std::vector<std::pair<std::string, std::string>> check;  // the rain check's columns, after the others
};

// The figures of the written hours.
void add_hours(Summary& s, const WrittenHours& w, float ia_cm, bool count_storms);

// prep-summary.csv: the header line and the data line, each ending in "\n".
std::string summary_csv(const Summary& s);

// The console summary: one record per line.
std::vector<std::string> summary_lines(const Summary& s, const RainLayout& layout, const ReadingSetup& reading,
                                       const std::string& reading_why, const SeriesCounts& counts,
                                       const RainFileCounts& file_counts);

// Hundredths as "12.34".
std::string hundredths_text(long long k);
// The same written at out (room for 24 characters); returns the end.
char* hundredths_to(char* out, long long k);

}  // namespace prep

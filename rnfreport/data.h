// What a run of rnftest leaves in its folder, as rnfreport reads it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "rnftest/folder/calibration.h"

namespace rpt {

using rnf::folder::n_months;
using rnf::folder::n_passes;

// The month names as the tables and pictures show them (0 is January).
inline constexpr const char* month_names[n_months] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

using Coefficients = rnf::folder::MonthlyValues;  // a by month (0 is January)
using SlopeTable = rnf::folder::SlopeTable;       // lnslope [month][pass]

// One observed event and its row of the comparison table, read in step.
struct Event {
    // From the observed-event file, as rnftest computes them (depths in cm).
    std::int32_t month = 0;
    std::int32_t year = 0;
    float rain = 0.0f, obs1 = 0.0f, obs2 = 0.0f;
    long obs_record = 0;
    // From the comparison table, as printed there.
    std::int32_t t_year = 0;
    float t_rain = 0.0f, t_pr = 0.0f, t_obs1 = 0.0f, t_obs2 = 0.0f;
    long table_record = 0;
    // The table's pr_rnf field holds no number that fits it: Inf, NaN or asterisks (t_pr is then
    // +Inf, -Inf or NaN as printed; asterisks give +Inf).
    bool t_pr_overflow = false;
    std::string t_pr_field;  // with t_pr_overflow: the 7 columns of pr_rnf as printed
};

struct RunData {
    // Paths of the files (the folder joined to the names of the control file).
    std::string infile, obsfile, outcomp, outrnfsl, outa;
    std::string solfile;                  // the soil file, an input of the run
    std::vector<std::string> year_files;  // the year files, inputs of the run's calibration
    std::string runname;   // record 1 of the coefficient table, trailing blanks removed
    float ia = 0.0f;       // surface-store capacity, cm
    bool twoplots = false; // the observed-event file carries a second plot
    Coefficients a{};      // as the coefficient table holds them
    SlopeTable lnslope{};  // as the runoff-slope table holds them
    std::vector<Event> events;
    // A warning for each calibration table that is older than a file it is built from.
    std::vector<std::string> stale_tables;
};

}  // namespace rpt

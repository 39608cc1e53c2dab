// The files of a run, as its control file names them (trailing blanks removed, relative to the run's
// folder unless absolute), each with what it is: the inputs the run reads and the tables it leaves.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "rnftest/folder/control.h"

namespace rnf::folder {

struct RunFile {
    std::string name;
    std::string_view what;  // as messages name it: "control file", "soil file", "event file" (a year file), ...
};

// What the calibration tables are built from: the control file itself (ia, the bulk density, dul),
// the soil file and the thirty year files, in that order.
std::vector<RunFile> calibration_inputs(const Control& c);

// Every file a run reads, in the order it reads them: the calibration inputs, then the
// observed-event file.
std::vector<RunFile> run_inputs(const Control& c);

// The inputs in the order of the control file's records: the control file, the soil file (record 1),
// the observed-event file (record 2), then the thirty year files (record 6).
std::vector<RunFile> inputs_by_record(const Control& c);

// The tables of a run, each read back or written: the runoff-slope table, the coefficient table and
// the comparison table.
std::vector<RunFile> run_tables(const Control& c);

// The tables in the order of the control file's records: the runoff-slope table (record 3), the
// comparison table (4) and the coefficient table (5).
std::vector<RunFile> tables_by_record(const Control& c);

// The names alone, in their order.
std::vector<std::string> names(const std::vector<RunFile>& files);

// The names that a new folder gives its tables (the bundled example's).
inline constexpr const char* usual_slope_table = "rnfslope.tab";
inline constexpr const char* usual_comparison_table = "compare.tab";
inline constexpr const char* usual_coefficient_table = "coef_a.tab";

}  // namespace rnf::folder

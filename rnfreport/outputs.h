// The files rnfreport writes beside the run's tables: the comparison table as CSV and three pictures.
#pragma once

#include <string>
#include <vector>

#include "rnfreport/data.h"

namespace rpt {

struct Outputs {
    std::string csv;        // <outcomp>.csv
    std::string compare;    // <outcomp>.svg
    std::string slopes;     // <outrnfsl>.svg
    std::string ks_scan;    // <outcomp>-ks.svg
};

Outputs output_names(const RunData& run);

// Stops with a report (exit status 2) before anything is written when an output would replace one of
// the run's files or another output, or is the file that standard output or standard error goes to.
void refuse_inputs_as_outputs(const RunData& run, const Outputs& out);

// The comparison table as CSV: a header row, then per event year, month and the four depths in cm as
// the table prints them (two decimals).
std::vector<std::string> csv_lines(const RunData& run);

// Writes the lines as the records of a new file that appears under its name only once complete.
void write_file(const std::string& path, const std::vector<std::string>& lines);

}  // namespace rpt

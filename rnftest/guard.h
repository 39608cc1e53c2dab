// Outputs of a run must never land on one of its inputs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "rnftest/run.h"

namespace rnf {

// The files a run reads: the control file, the soil file, the observed-event file and the 30 event
// files, with what each is.
std::vector<std::pair<std::string, std::string>> run_inputs(const RunValues& run);

// Stops the run with an error report naming the control file's record when a file name there is blank
// (what: "soil file", ...).
void require_file_name(std::string_view name, int control_record, std::string_view what,
                       std::string_view control = control_file);

// The three tables of a run, each read back or written: the runoff-slope table, the coefficient
// table and the comparison table, with what each is.
std::vector<std::pair<std::string, std::string>> run_tables(const RunValues& run);

// Stops the run with an error report (exit status 2), before any table is read or written, when a
// table names one of the run's inputs or another table: by name, by spelling (./, .., links) or by
// identity; or when standard output or standard error is written to a table. Blank names are left to
// the stage that needs them.
void refuse_shared_tables(const RunValues& run);

}  // namespace rnf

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

// Stops the run with an error report (exit status 2), before anything is written, when the output file
// `name` (what: "runoff-slope table", ...) is one of the run's inputs, by name or by identity; extra
// lists further files of the run it must not replace.
void refuse_input_as_output(const RunValues& run, std::string_view name, std::string_view what,
                            const std::vector<std::pair<std::string, std::string>>& extra = {});

}  // namespace rnf

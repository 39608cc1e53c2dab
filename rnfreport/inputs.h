// Reading what a run of rnftest leaves in its folder: the control file "infile", the coefficient
// table, the runoff-slope table, and the observed-event file with the comparison table read in step.
// Every read goes through the record layer with the layouts rnftest reads and writes these files with;
// bad input ends the program with the record layer's report (file, record, problem) and exit status 2.
#pragma once

#include <string>
#include <string_view>

#include "data.h"

namespace rpt {

// name inside folder ("." or "" is the working directory; an absolute name stays as it is).
std::string in_folder(std::string_view folder, std::string_view name);

// The last part of a path: the file's own name.
std::string base_name(const std::string& path);

RunData read_run(std::string_view folder);

}  // namespace rpt

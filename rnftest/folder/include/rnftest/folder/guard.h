// Outputs of a run must never land on one of its inputs.
#pragma once

#include "rnftest/folder/control.h"

namespace rnf::folder {

// Stops the run with an error report (exit status 2), before any table is read or written, when a
// table names one of the run's inputs or another table: by name, by spelling (./, .., links) or by
// identity; or when standard output or standard error is written to a table. Blank names are left to
// the stage that needs them.
void refuse_shared_tables(const Control& c);

}  // namespace rnf::folder

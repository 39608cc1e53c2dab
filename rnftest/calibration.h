// The calibration tables: the runoff slope of each Ks pass and month (kept as logarithms in the
// runoff-slope file) and the monthly coefficient a (the coefficient file). Each is built when its file
// is absent and read back when it is present.
#pragma once

#include "run.h"

namespace rnf {

// Fills run.lnslope and run.a, building or reading back the two table files. Leaves the runoff-slope
// table on its unit and the coefficient table on its unit.
void calibrate(RunValues& run);

// The two steps of calibrate.
void runoff_slope_table(RunValues& run);
void coefficient_table(RunValues& run);

}  // namespace rnf

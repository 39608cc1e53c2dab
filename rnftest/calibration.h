// The calibration tables: the runoff slope of each Ks pass and month (kept as logarithms in the
// runoff-slope file) and the monthly coefficient a (the coefficient file). Each is built when its file
// is absent and read back when it is present.
#pragma once

#include "rnftest/run.h"

namespace rnf {

// Fills run.lnslope and run.a, building or reading back the two table files. Leaves unit 60 on the
// runoff-slope file and unit 40 on the coefficient file.
void calibrate(RunValues& run);

// The two steps of calibrate.
void runoff_slope_table(RunValues& run);
void coefficient_table(RunValues& run);

}  // namespace rnf

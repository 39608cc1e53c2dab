// The comparison of the calibrated runoff curve with observed runoff events.
#pragma once

#include "run.h"

namespace rnf {

// Predicts the runoff of every event of the observed-event file at Ks = run.ksmacro, writes the
// comparison table and the RMSE line. Leaves the comparison table and the observed-event file on
// their units.
void compare_events(const RunValues& run);

}  // namespace rnf

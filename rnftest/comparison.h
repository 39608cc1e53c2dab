// The comparison of the calibrated runoff curve with observed runoff events.
#pragma once

#include "rnftest/run.h"

namespace rnf {

// Predicts the runoff of every event of the observed-event file at Ks = run.ksmacro, writes the
// comparison table and the RMSE line. Leaves units 30 and 50 open.
void compare_events(const RunValues& run);

// Runoff of a storm of `rain` cm in a month of coefficient a at Ks = ks, cm; never below 0.
float predicted_runoff(float a, float ks, float rain, float ia);

}  // namespace rnf

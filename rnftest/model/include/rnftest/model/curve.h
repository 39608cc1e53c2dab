// The runoff curve and the error of its predictions: the runoff of an observed storm predicted from
// the month's coefficient a, a Ks and the surface store, and the root mean square error over the
// event-plots, each in rnftest's own precision.
#pragma once

#include <cstdint>

namespace rnf::model {

// Runoff of a storm of `rain` cm in a month of coefficient a at Ks = ks (cm per day), with a surface
// store of ia cm: exp(a Ks - 0.3) (rain - ia), cm; never below 0, and +Inf beyond the largest real.
float predicted_runoff(float a, float ks, float rain, float ia);

// The squared error of an event-plot added to the single-precision sum of the RMSE, and the RMSE of
// that sum over nplots event-plots.
void add_squared_error(float& sse, float pr_rnf, float observed);
float rmse_of(float sse, std::int32_t nplots);

}  // namespace rnf::model

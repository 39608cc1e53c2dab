// The three pictures of a run: predicted against observed runoff, the calibration of the runoff slope
// against Ks by month, and RMSE and NSE against Ks. Each is an SVG document, one element per line.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rnfreport/data.h"
#include "rnfreport/scan.h"
#include "rnfreport/stats.h"

namespace rpt {

struct ScatterPoint {
    float predicted = 0.0f;
    float observed1 = 0.0f;
    float observed2 = 0.0f;
};

// Predicted (y) against observed (x) runoff, cm, on equal axes with the 1:1 line; plot 1 as filled
// circles (class "plot1"), plot 2 as open squares (class "plot2", only when twoplots).
std::vector<std::string> comparison_picture(std::string_view runname, const Stat& nse, std::size_t plots,
                                            std::optional<float> ks, const std::vector<ScatterPoint>& pts,
                                            bool twoplots);

// Twelve panels (group class "panel", id "month-1" to "month-12"): lnslope of each pass against its Ks
// (the -99 entries left out; class "pass" for passes in the fit of a, "pass-unused" for passes after
// the first without a slope) and the line of slope a through the fitted passes (class "fit").
std::vector<std::string> slope_picture(std::string_view runname, const SlopeTable& lnslope, const Coefficients& a);

// RMSE (upper panel, group id "rmse-panel") and NSE (lower panel, id "nse-panel") against Ks, with the
// best Ks of each (class "best") and the run's Ks (class "run-ks" line, class "run" markers).
std::vector<std::string> scan_picture(std::string_view runname, const Scan& s);

}  // namespace rpt

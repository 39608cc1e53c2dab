// The pictures of a run: predicted against observed runoff, the residuals, the calibration of the
// runoff slope against Ks by month, and RMSE and NSE against Ks. Each is an SVG document, one element
// per line; no text runs past its box or the picture's edge, measured by rec::svg::text_width.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "curve.h"
#include "data.h"
#include "figures.h"
#include "scan.h"
#include "stats.h"

namespace rpt {

struct ScatterPoint {
    float predicted = 0.0f;
    float observed1 = 0.0f;
    float observed2 = 0.0f;
    float rain = 0.0f;
};

// Predicted (y) against observed (x) runoff, cm, on equal axes with the 1:1 line; plot 1 as filled
// circles (class "plot1"), plot 2 as open squares (class "plot2", only when twoplots). On log axes
// runoff at or below log_offset_cm sits on the axis floor at that value, and a note counts it.
std::vector<std::string> comparison_picture(std::string_view runname, const Stat& nse, std::size_t plots,
                                            std::optional<float> ks, const std::vector<ScatterPoint>& pts,
                                            bool twoplots, bool log_axes = false);

// Whether the predicted-against-observed picture takes log axes when the command line does not say:
// when its positive runoff spans more than two decades.
bool wants_log_axes(const std::vector<ScatterPoint>& pts, bool twoplots);

// Residual (predicted - observed, cm) against observed runoff (group id "residual-observed") and
// against rain (id "residual-rain"): plot 1 as circles (class "residual1"), plot 2 as squares (class
// "residual2"), the zero line (class "zero").
std::vector<std::string> residual_picture(std::string_view runname, const std::vector<ScatterPoint>& pts,
                                          bool twoplots);

// Twelve panels (group class "panel", id "month-1" to "month-12") on one y-scale: lnslope of each
// pass against its Ks (the -99 entries left out; class "pass" for passes in the fit of a,
// "pass-unused" for passes after the first without a slope), the line of slope a through the fitted
// passes (class "fit") and the line the predictions use, intercept -0.3 and slope a (class
// "predicting").
std::vector<std::string> slope_picture(std::string_view runname, const SlopeTable& lnslope, const Coefficients& a);

// RMSE (upper panel, group id "rmse-panel") and NSE (lower panel, id "nse-panel") against Ks, with the
// best Ks of each (class "best", its label class "best-label" clear of every curve and line) and the
// run's Ks (class "run-ks" line, class "run" markers).
std::vector<std::string> scan_picture(std::string_view runname, const Scan& s);

struct Pictures {
    std::vector<std::string> compare, residuals, slopes, ks_scan;
};

// All four pictures of a report; log_axes unset: as wants_log_axes says.
Pictures pictures(const RunData& run, const Curve& c, const Figures& f, std::optional<bool> log_axes);

}  // namespace rpt

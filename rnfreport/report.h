// The console report of rnfreport.
#pragma once

#include <string>
#include <vector>

#include "curve.h"
#include "data.h"
#include "figures.h"
#include "scan.h"
#include "stats.h"

namespace rpt {

// The lines of the report, each beginning with a blank.
std::vector<std::string> report_lines(const RunData& run, const Curve& c, const Figures& f);

// The rating of a statistic with the bands its interval reaches, worst first:
// "good (satisfactory to very good)", or "very good (throughout the interval)"; empty when undefined.
std::string rating_text(const Stat& value, const Interval& iv, Rating (*rate)(double));

// "NSE, RSR: reason; r2, KGE: reason" for the undefined statistics of a fit.
std::string undefined_list(const Fit& f);

// A statistic for a table column: its value, or "-" when undefined.
std::string cell(const Stat& s, int decimals, bool sign = false);
// "0.771 to 0.913", or "undefined in 23 of the 2000 resamples (reason)".
std::string interval_text(const Interval& iv, int decimals, bool sign = false);

// The rows of the Ks table: every 5 cm per day, the best Ks and the run's, each with its marks
// ("best RMSE, best NSE, the run's Ks").
struct ScanRow {
    float ks = 0.0f;
    const ScanPoint* point = nullptr;
    std::string marks;
};
std::vector<ScanRow> scan_rows(const Scan& s);

// The texts the console report and the page share.
std::string ks_description(const RunData& run, const Curve& c);            // after "Ks of the run: "
std::string coefficients_description(const RunData& run, const Curve& c);  // after "Coefficients a: "
std::vector<std::string> fit_notes(const RunData& run);  // under the fit statistics, one sentence each
std::string shared_prediction_note();
std::string replicate_note(const Figures& f);  // empty without a replicate
std::string log_nse_note();
std::string few_months_note();
std::string best_ks_note();

// The stderr warning for events whose prediction overflowed its field; empty when none did.
std::string overflow_message(const RunData& run, const Figures& f);

// The stderr message for a curve that does not reproduce the comparison table; empty when it does.
std::string mismatch_message(const RunData& run, const Curve& c);

}  // namespace rpt

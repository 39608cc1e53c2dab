// The console report of rnfreport.
#pragma once

#include <string>
#include <vector>

#include "rnfreport/curve.h"
#include "rnfreport/data.h"
#include "rnfreport/scan.h"
#include "rnfreport/stats.h"

namespace rpt {

struct MonthFit {
    int month = 0;  // 1 to 12
    std::size_t events = 0;
    Fit fit;
};

// The fit of each month that has events, January first.
std::vector<MonthFit> month_fits(const RunData& run, const std::vector<float>& pred);

// The lines of the report, each beginning with a blank.
std::vector<std::string> report_lines(const RunData& run, const Curve& c, const Fit& all,
                                      const std::vector<MonthFit>& months, const Scan& s);

// The stderr message for a curve that does not reproduce the comparison table; empty when it does.
std::string mismatch_message(const RunData& run, const Curve& c);

}  // namespace rpt

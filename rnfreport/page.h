// The report as one self-contained HTML page: the run and its inputs, the statistics with their
// intervals and ratings, each plot and the replicate, the residuals, the month table, the Ks scan and
// the split sample, the per-event table and the pictures inlined. No scripts, no external fonts,
// styles or links: it opens in any browser without a network. The page is also well-formed XML
// (polyglot XHTML), so that an XML parser checks it as strictly as the pictures.
#pragma once

#include <string>
#include <vector>

#include "curve.h"
#include "data.h"
#include "figures.h"
#include "plots.h"

namespace rpt {

// Table ids: "fit-table", "plot-table" (two plots only), "month-table", "scan-table", "split-table",
// "event-table"; each with a header row in thead and its data rows in tbody. Pictures: inline svg
// elements with ids "comparison-picture", "residual-picture", "slope-picture", "scan-picture".
std::vector<std::string> page_lines(const RunData& run, const Curve& c, const Figures& f, const Pictures& p);

}  // namespace rpt

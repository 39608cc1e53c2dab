// The pieces of the batch's index page: one self-contained HTML file (no network, no external files):
// the counts, a histogram of NSE over the sites, best Ks against clay content, and the table of the
// summary, sortable by a click on a column's heading, each site linked to its report page and an
// rnfprep site to its rain check page. The figures are shown rounded for reading, each cell keeping the
// summary's full value for the sort; the table scrolls sideways inside the page with the names kept
// in view.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace batch {

// The NSE histogram: bins of 0.1 from -1 to 1, and one bin for every NSE below -1.
class NseHistogram {
public:
    static constexpr int bins = 21;
    void add(double nse);
    std::string svg() const;

private:
    std::array<std::size_t, bins> count_{};
};

// Best Ks against clay content, one dot per site; the axes cover the sites given to extend() first.
class KsClayPlot {
public:
    void extend(double clay, double ks);
    std::string begin() const;
    std::string dot(double clay, double ks, const std::string& name) const;
    std::string end() const;
    bool empty() const { return points_ == 0; }

private:
    double clay_max_ = 10, ks_max_ = 5;
    std::size_t points_ = 0;
};

// The decimals a summary column's figures are shown with on the page; -1 for a column shown as the
// summary holds it.
int shown_decimals(std::string_view column);

// A figure as the summary holds it (the shortest decimal of the stored number, maybe with an exponent),
// rounded to `decimals` on its exact decimal value, a tie away from zero, as the toolkit's tables
// round; a value that shows as zero shows without a sign. Text that is not a number is kept as it is.
std::string rounded(std::string_view figure, int decimals);

std::string page_begin(std::size_t sites, std::size_t ok, std::size_t failed, std::size_t missing);
std::string table_begin(const std::vector<std::string>& columns);
// One row: the cells as the summary holds them, the name linked to the report page when one is given,
// the failure's problem as the row's tooltip. With the columns' names, each figure is shown rounded
// (shown_decimals) with the summary's value in its data-value for the sort, and the cell of rnfprep's
// rain flags (flags_column) links the rain check page when one is given.
std::string table_row(const std::vector<std::string>& cells, const std::string& page, const std::string& problem,
                      const std::vector<std::string>& columns = {}, const std::string& rain_page = {});
std::string page_end();

}  // namespace batch

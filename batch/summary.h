// The batch's summary, OUTDIR/summary.csv and OUTDIR/index.html, built from the site order and the
// markers alone: a single run, a resumed run and joined shards give the same summary by construction.
// Both are streamed, marker by marker, so that the memory they take does not grow with the sites.
#pragma once

#include <algorithm>
#include <array>
#include <climits>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace batch {

// The figures a site's fit table gives the summary, under the fit table's own column names.
inline constexpr std::array<std::string_view, 12> fit_columns = {
    "a_min", "a_max", "rmse", "nse", "nse_low", "nse_high", "pbias", "kge", "best_ks", "best_ks_low", "best_ks_high",
    "events"};
// The figures rnfprep's summary gives: the years with data, and after the site's seconds the number of
// flags its rain check page raises.
inline constexpr std::string_view prep_column = "years_with_data";
inline constexpr std::string_view flags_column = "rain_flags";

// OUTDIR's layout.
std::string site_dir(const std::string& outdir, const std::string& name);     // OUTDIR/sites/NAME
std::string marker_path(const std::string& outdir, const std::string& name);  // OUTDIR/markers/NAME
std::string pending_path(const std::string& outdir, const std::string& name); // OUTDIR/pending/NAME
std::string log_path(const std::string& outdir, const std::string& name, std::string_view program,
                     std::string_view stream);                                // OUTDIR/logs/NAME.program.out|err
std::string order_path(const std::string& outdir);                            // OUTDIR/site-order.txt

// The programs whose logs a site keeps, and the streams of each.
inline constexpr std::array<std::string_view, 3> logged_programs = {"rnfprep", "rnftest", "rnfreport"};
inline constexpr std::array<std::string_view, 2> log_streams = {"out", "err"};

// The longest site name that every file of a site can carry: its folder, marker and pending marker
// take the name alone, its logs the name and ".PROGRAM.STREAM", and a file name holds at most
// NAME_MAX (255) bytes.
constexpr std::size_t longest_site_name() {
    std::size_t suffix = 0;
    for (std::string_view p : logged_programs)
        for (std::string_view s : log_streams) suffix = std::max(suffix, 1 + p.size() + 1 + s.size());
    return NAME_MAX - suffix;
}

// Writes the site order (the SITES file's names, one a record) atomically.
void write_order(const std::string& outdir, const std::vector<std::string>& names);

struct SummaryCounts {
    std::size_t sites = 0, ok = 0, failed = 0, missing = 0;  // missing: no marker yet
    bool no_order = false;                                   // OUTDIR holds no site order
};

// Writes summary.csv and index.html from the site order and the markers, each atomically.
SummaryCounts write_summary(const std::string& outdir);

}  // namespace batch

/*
 * Names the output files after the run's tables, checks those names, turns the run and its figures
 * into CSV lines and writes lines out as records. The check compares output names with the run's
 * own files and with each other, so it has to come before the first write_file, which would
 * replace a file of that name. The two CSV builders return lines and open nothing themselves.
 * Undefined figures become empty fields in the fit table, so its columns keep their places.
 */
#include "outputs.h"

#include <algorithm>
#include <filesystem>
#include <optional>

#include "records/csv.h"
#include "records/io.h"
#include "records/layout.h"
#include "records/markup.h"
#include "records/report.h"
#include "records/unit.h"
#include "numbers.h"

namespace rpt {

namespace {

// The name as the file system resolves it: absolute, links of the existing part followed, "." and
// ".." removed, so that two spellings of one file compare equal even before it exists.
std::string resolved(const std::string& name) {
    namespace fs = std::filesystem;
    // The error-code forms are used so that a name the file system cannot resolve does not throw:
    // the result falls back to the name as given, or to the absolute path with "." and ".."
    // removed by text alone.
    std::error_code ec;
    const fs::path abs = fs::absolute(fs::path(name), ec);
    if (ec) return name;
    const fs::path canon = fs::weakly_canonical(abs, ec);
    return ec ? abs.lexically_normal().string() : canon.string();
}

// An undefined figure gives an empty field and not a zero, which would read as a real value.
std::string field(const Stat& s) { return s.defined() ? shortest(s.value) : std::string(); }
std::string field(const std::optional<float>& v) { return v ? shortest(*v) : std::string(); }
// A Ks: its bounds are percentiles of single-precision Ks values, shown as the Ks itself is.
std::string ks_field(const Stat& s) { return s.defined() ? shortest(static_cast<float>(s.value)) : std::string(); }

}  // namespace

// The values stand in the order of the members of Outputs. Suffixes are appended, not exchanged:
// an outcomp of "cmp.txt" gives "cmp.txt.csv" and "cmp.txt-ks.svg". The slope picture alone is
// named after outrnfsl.
Outputs output_names(const RunData& run) {
    return {run.outcomp + ".csv",           run.outcomp + ".fit.csv", run.outcomp + ".html",
            run.outcomp + ".svg",           run.outcomp + "-residuals.svg", run.outrnfsl + ".svg",
            run.outcomp + "-ks.svg"};
}

// The list holds the run's own files first and the outputs after them, each with the noun used in
// the message; the comparison below relies on that order.
void refuse_inputs_as_outputs(const RunData& run, const Outputs& out) {
    std::vector<std::pair<std::string, std::string>> files = {
        {run.infile, "control file"},         {run.solfile, "soil file"},
        {run.obsfile, "observed-event file"}, {run.outcomp, "comparison table"},
        {run.outrnfsl, "runoff-slope table"}, {run.outa, "coefficient table"},
    };
    // The messages call a year file an "event file", as rnftest's do.
    for (const std::string& e : run.year_files) files.emplace_back(e, "event file");
    // With two year files this is 8: entries 0 to 7 are the run's files and 8 to 14 the outputs.
    const std::size_t first_output = files.size();
    files.insert(files.end(), {{out.csv, "CSV table"},
                               {out.fit_csv, "fit table"},
                               {out.page, "report page"},
                               {out.compare, "comparison picture"},
                               {out.residuals, "residual picture"},
                               {out.slopes, "runoff-slope picture"},
                               {out.ks_scan, "Ks picture"}});
    // Each name looked at once: the place it names, and the file it reaches.
    std::vector<std::string> where;
    std::vector<std::optional<rec::FileId>> id;
    for (const auto& f : files) {
        where.push_back(resolved(f.first));
        id.push_back(rec::file_id(f.first));
    }
    // Starting at the first output leaves the run's files uncompared among themselves. Each output
    // meets everything before it, so a pair of outputs is tested once.
    for (std::size_t i = first_output; i < files.size(); ++i) {
        rec::refuse_console_file(files[i].first);
        for (std::size_t j = 0; j < i; ++j) {
            // The path comparison also works for files that do not exist yet; the ids cover
            // different paths that reach one file. The test of id[i] is needed because two empty
            // optionals compare equal, which would make two outputs without an id look like the
            // same file.
            if (where[i] == where[j] || (id[i] && id[i] == id[j])) {
                rec::fail(files[i].first + ": refused as the " + files[i].second + ": it names the " +
                          files[j].second + " " + files[j].first);
            }
        }
    }
}

// The header and the rows test twoplots separately, so a column added to one must be added to the
// other in the same place: nine columns for two plots, seven for one.
std::vector<std::string> csv_lines(const RunData& run, const Figures& f) {
    std::vector<std::string> out;
    out.emplace_back(run.twoplots ? "event,year,month,rain_cm,predicted_cm,observed1_cm,observed2_cm,residual1_cm,residual2_cm"
                                  : "event,year,month,rain_cm,predicted_cm,observed1_cm,residual1_cm");
    for (const EventRow& e : f.events) {
        std::string l = std::to_string(e.record) + "," + std::to_string(e.year) + "," + std::to_string(e.month) + "," +
                        shortest(e.rain) + "," + shortest(e.predicted) + "," + shortest(e.observed1);
        if (run.twoplots) l += "," + shortest(e.observed2);
        l += "," + shortest(e.residual1);
        if (run.twoplots) l += "," + shortest(e.residual2);
        out.push_back(std::move(l));
    }
    return out;
}

// These 30 names are matched by position with the values in fit_csv_lines; nothing checks the two
// lists against each other, so they must be changed together.
const std::vector<std::string>& fit_columns() {
    static const std::vector<std::string> names = {
        "run",       "events",        "event_plots",   "rmse",           "rmse_low",       "rmse_high",
        "nse",       "nse_low",       "nse_high",      "pbias",          "pbias_low",      "pbias_high",
        "kge",       "kge_low",       "kge_high",      "rsr",            "r2",             "best_ks",
        "best_ks_low", "best_ks_high", "log_nse",      "replicate_nse",  "nse_plot1",      "nse_plot2",
        "split_odd_ks", "split_odd_nse", "split_even_ks", "split_even_nse", "a_min",       "a_max"};
    return names;
}

std::vector<std::string> fit_csv_lines(const RunData& run, const Curve& c, const Figures& f) {
    std::string header;
    for (const std::string& n : fit_columns()) header += (header.empty() ? "" : ",") + n;
    // The RMSE is rnftest's single-precision figure.
    const std::string rmse = f.all.rmse.defined() ? shortest(static_cast<float>(f.all.rmse.value)) : std::string();
    // Both iterators are dereferenced in the row, so the curve must hold at least one coefficient.
    const auto [a_min, a_max] = std::minmax_element(c.a.begin(), c.a.end());
    const std::vector<std::string> row = {
        run.runname,
        std::to_string(run.events.size()),
        std::to_string(f.all.plots),
        rmse, field(f.rmse.low), field(f.rmse.high),
        field(f.all.nse), field(f.nse.low), field(f.nse.high),
        field(f.all.pbias), field(f.pbias.low), field(f.pbias.high),
        field(f.all.kge), field(f.kge.low), field(f.kge.high),
        field(f.all.rsr), field(f.all.r2),
        field(f.best.ks), ks_field(f.best.range.low), ks_field(f.best.range.high),
        field(f.log_nse), field(f.replicate.nse),
        field(f.plot1.nse), run.twoplots ? field(f.plot2.nse) : std::string(),
        field(f.odd.ks), field(f.odd.nse), field(f.even.ks), field(f.even.nse),
        shortest(*a_min), shortest(*a_max),
    };
    // The header is joined by hand, as none of its names holds a comma or a quote. The row carries
    // the run name, which is free text, and goes through the CSV record function.
    return {header, rec::csv::record(row)};
}

// The unit must be committed after the last line and before it is closed; the commit is what makes
// the finished file appear under its name. The (A) layout writes each string at its own length,
// one record per line.
void write_file(const std::string& path, const std::vector<std::string>& lines) {
    const int output_unit = rec::free_unit();
    rec::open_atomic(output_unit, path);
    static const rec::Layout whole("(A)");
    for (const std::string& l : lines) rec::write(output_unit, whole, l);
    rec::commit(output_unit);
    rec::close(output_unit);
}

}  // namespace rpt

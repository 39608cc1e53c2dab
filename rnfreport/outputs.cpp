#include "rnfreport/outputs.h"

#include "records/io.h"
#include "records/layout.h"
#include "records/report.h"
#include "records/unit.h"
#include "rnfreport/numbers.h"

namespace rpt {

namespace {
constexpr int output_unit = 70;
}

Outputs output_names(const RunData& run) {
    return {run.outcomp + ".csv", run.outcomp + ".svg", run.outrnfsl + ".svg", run.outcomp + "-ks.svg"};
}

void refuse_inputs_as_outputs(const RunData& run, const Outputs& out) {
    const std::pair<std::string, const char*> files[] = {
        {run.infile, "control file"},      {run.obsfile, "observed-event file"}, {run.outcomp, "comparison table"},
        {run.outrnfsl, "runoff-slope table"}, {run.outa, "coefficient table"},
        {out.csv, "CSV table"},            {out.compare, "comparison picture"},   {out.slopes, "runoff-slope picture"},
        {out.ks_scan, "Ks picture"},
    };
    constexpr std::size_t first_output = 5;
    for (std::size_t i = first_output; i < std::size(files); ++i) {
        rec::refuse_console_file(files[i].first);
        for (std::size_t j = 0; j < i; ++j) {
            if (files[i].first == files[j].first || rec::same_file(files[i].first, files[j].first)) {
                rec::fail(files[i].first + ": refused as the " + files[i].second + ": it names the " +
                          files[j].second + " " + files[j].first);
            }
        }
    }
}

std::vector<std::string> csv_lines(const RunData& run) {
    std::vector<std::string> out;
    out.emplace_back("year,month,rain_cm,predicted_cm,observed1_cm,observed2_cm");
    for (const Event& e : run.events) {
        out.push_back(std::to_string(e.t_year) + "," + std::to_string(e.month) + "," + fixed(e.t_rain, 2) + "," +
                      fixed(e.t_pr, 2) + "," + fixed(e.t_obs1, 2) + "," + fixed(e.t_obs2, 2));
    }
    return out;
}

void write_file(const std::string& path, const std::vector<std::string>& lines) {
    rec::open_atomic(output_unit, path);
    static const rec::Layout whole("(A)");
    for (const std::string& l : lines) rec::write(output_unit, whole, l);
    rec::commit(output_unit);
    rec::close(output_unit);
}

}  // namespace rpt

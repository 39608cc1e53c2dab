#include "rnftest/guard.h"

#include "records/report.h"
#include "records/text.h"
#include "records/unit.h"
#include "rnftest/staleness.h"

namespace rnf {

std::vector<std::pair<std::string, std::string>> run_inputs(const RunValues& run) {
    // The control file, the soil file and the event files, then the observed-event file.
    const std::vector<std::string> calibration = calibration_inputs(run.solfile.view(), run.hill);
    std::vector<std::pair<std::string, std::string>> in;
    for (std::size_t i = 0; i < calibration.size(); ++i) {
        in.emplace_back(calibration[i], i == 0 ? "control file" : i == 1 ? "soil file" : "event file");
    }
    in.emplace_back(std::string(run.obsfile.trimmed()), "observed-event file");
    return in;
}

void require_file_name(std::string_view name, int control_record, std::string_view what,
                       std::string_view control) {
    if (rec::trim_right(name).empty()) {
        rec::fail(std::string(control) + ": record " + std::to_string(control_record) +
                  ", columns 14-25: no " + std::string(what) + " name is given");
    }
}

void refuse_input_as_output(const RunValues& run, std::string_view name, std::string_view what,
                            const std::vector<std::pair<std::string, std::string>>& extra) {
    const std::string_view out = rec::trim_right(name);
    auto check = [&](const std::pair<std::string, std::string>& input) {
        const std::string_view in = rec::trim_right(input.first);
        if (in == out || rec::same_file(out, in)) {
            rec::fail(std::string(out) + ": refused as the " + std::string(what) + ": it names the " +
                      input.second + " " + std::string(in) + " of this run");
        }
    };
    for (const auto& input : run_inputs(run)) check(input);
    for (const auto& input : extra) check(input);
}

}  // namespace rnf

#include "rnftest/guard.h"

#include "records/report.h"
#include "records/text.h"
#include "records/unit.h"
#include "rnftest/readhill.h"

namespace rnf {

std::vector<std::pair<std::string, std::string>> run_inputs(const RunValues& run) {
    std::vector<std::pair<std::string, std::string>> in;
    in.emplace_back(control_file, "control file");
    in.emplace_back(std::string(run.solfile.trimmed()), "soil file");
    in.emplace_back(std::string(run.obsfile.trimmed()), "observed-event file");
    for (int y = first_year; y <= last_year; ++y) {
        rec::Text<2> yy(std::to_string(y));
        in.emplace_back(event_file_name(run.hill, yy), "event file");
    }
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

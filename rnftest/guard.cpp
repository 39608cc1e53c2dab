#include "rnftest/guard.h"

#include <filesystem>
#include <system_error>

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

std::vector<std::pair<std::string, std::string>> run_tables(const RunValues& run) {
    return {{std::string(run.outrnfsl.trimmed()), "runoff-slope table"},
            {std::string(run.outa.trimmed()), "coefficient table"},
            {std::string(run.outcomp.trimmed()), "comparison table"}};
}

namespace {

// Two names of one file: the same text, the same existing file, or the same place once the folders'
// links, "." and ".." are resolved.
bool same_place(const std::string& a, const std::string& b) {
    if (a == b || rec::same_file(a, b)) return true;
    std::error_code ea, eb;
    const std::filesystem::path pa = std::filesystem::weakly_canonical(std::filesystem::absolute(a, ea), ea);
    const std::filesystem::path pb = std::filesystem::weakly_canonical(std::filesystem::absolute(b, eb), eb);
    return !ea && !eb && pa == pb;
}

}  // namespace

void refuse_shared_tables(const RunValues& run) {
    const auto inputs = run_inputs(run);
    const auto tables = run_tables(run);
    for (std::size_t t = 0; t < tables.size(); ++t) {
        const auto& [out, what] = tables[t];
        if (out.empty()) continue;
        rec::refuse_console_file(out);
        for (const auto& [in, in_what] : inputs) {
            if (!in.empty() && same_place(out, in)) {
                rec::fail(out + ": refused as the " + what + ": it names the " + in_what + " " + in + " of this run");
            }
        }
        for (std::size_t o = 0; o < t; ++o) {
            if (!tables[o].first.empty() && same_place(out, tables[o].first)) {
                rec::fail(out + ": the " + what + " names the same file as the " + tables[o].second + " " +
                          tables[o].first);
            }
        }
    }
}

}  // namespace rnf

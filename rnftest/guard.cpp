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

// A name of a file, with the place it names once the folders' links, "." and ".." are resolved
// (none when that fails). Resolved once per name: each name is held to every other.
struct Place {
    std::string name;
    std::filesystem::path resolved;
    bool found = false;
};

Place place_of(const std::string& name) {
    std::error_code e;
    Place p{name, std::filesystem::weakly_canonical(std::filesystem::absolute(name, e), e), false};
    p.found = !e;
    return p;
}

// Two names of one file: the same text, the same existing file, or the same place.
bool same_place(const Place& a, const Place& b) {
    if (a.name == b.name || rec::same_file(a.name, b.name)) return true;
    return a.found && b.found && a.resolved == b.resolved;
}

}  // namespace

void refuse_shared_tables(const RunValues& run) {
    std::vector<Place> inputs;
    std::vector<std::string> input_what;
    for (const auto& [in, what] : run_inputs(run)) {
        if (in.empty()) continue;
        inputs.push_back(place_of(in));
        input_what.push_back(what);
    }
    const auto tables = run_tables(run);
    std::vector<Place> table_places;
    for (const auto& table : tables) table_places.push_back(place_of(table.first));
    for (std::size_t t = 0; t < tables.size(); ++t) {
        const auto& [out, what] = tables[t];
        if (out.empty()) continue;
        rec::refuse_console_file(out);
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            if (same_place(table_places[t], inputs[i])) {
                rec::fail(out + ": refused as the " + what + ": it names the " + input_what[i] + " " + inputs[i].name +
                          " of this run");
            }
        }
        for (std::size_t o = 0; o < t; ++o) {
            if (!tables[o].first.empty() && same_place(table_places[t], table_places[o])) {
                rec::fail(out + ": the " + what + " names the same file as the " + tables[o].second + " " +
                          tables[o].first);
            }
        }
    }
}

}  // namespace rnf

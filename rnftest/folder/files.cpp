/*
 * Builds the lists of a run's files from its control values, pairing each name with the wording
 * used in messages. calibration_inputs is the base that run_inputs extends, while the _by_record
 * functions give the same files in another order. Nothing is opened or checked here, so a blank
 * control value comes through as an empty name.
 */
#include "rnftest/folder/files.h"

#include "rnftest/folder/year_files.h"

namespace rnf::folder {

namespace {
// What the messages call each file; they name a year file "event file".
constexpr std::string_view control_what = "control file", soil_what = "soil file", year_what = "event file",
                           observed_what = "observed-event file";
}  // namespace

std::vector<RunFile> calibration_inputs(const Control& c) {
    std::vector<RunFile> in{{control_file, control_what}, {std::string(c.solfile.trimmed()), soil_what}};
    // The base goes in whole, not trimmed, because its trailing blanks are part of each year
    // file's name.
    for (std::string& y : year_file_names(c.hill)) in.push_back({std::move(y), year_what});
    return in;
}

std::vector<RunFile> run_inputs(const Control& c) {
    std::vector<RunFile> in = calibration_inputs(c);
    in.push_back({std::string(c.obsfile.trimmed()), observed_what});
    return in;
}

std::vector<RunFile> inputs_by_record(const Control& c) {
    std::vector<RunFile> in{{control_file, control_what},
                            {std::string(c.solfile.trimmed()), soil_what},
                            {std::string(c.obsfile.trimmed()), observed_what}};
    for (std::string& y : year_file_names(c.hill)) in.push_back({std::move(y), year_what});
    return in;
}

// The order shows in messages: refuse_shared_tables holds each table against those before it, so
// when the comparison and coefficient tables share a name, the comparison table is the one
// refused.
std::vector<RunFile> run_tables(const Control& c) {
    return {{std::string(c.outrnfsl.trimmed()), "runoff-slope table"},
            {std::string(c.outa.trimmed()), "coefficient table"},
            {std::string(c.outcomp.trimmed()), "comparison table"}};
}

std::vector<RunFile> tables_by_record(const Control& c) {
    return {{std::string(c.outrnfsl.trimmed()), "runoff-slope table"},
            {std::string(c.outcomp.trimmed()), "comparison table"},
            {std::string(c.outa.trimmed()), "coefficient table"}};
}

std::vector<std::string> names(const std::vector<RunFile>& files) {
    std::vector<std::string> n;
    for (const RunFile& f : files) n.push_back(f.name);
    return n;
}

}  // namespace rnf::folder

/*
 * Compares modification times to tell when a calibration table predates a file it was built from.
 * The slope table is held against the inputs alone, the coefficient table against the slope table
 * first and then the inputs, so a newer slope table is the one its message names. The search stops
 * at the first newer file. An empty result also covers a table that cannot be examined, such as
 * one not built yet.
 */
#include "rnftest/folder/staleness.h"

#include <filesystem>
#include <system_error>

#include "records/text.h"

namespace rnf::folder {

namespace {

// The modification time of a file (to the nanosecond); none when it cannot be examined.
std::optional<std::filesystem::file_time_type> modified(std::string_view name) {
    std::error_code ec;
    const auto t = std::filesystem::last_write_time(std::filesystem::path(rec::trim_right(name)), ec);
    if (ec) return std::nullopt;
    return t;
}

}  // namespace

std::string stale_table_message(const TableFiles& t, std::string_view table, std::string_view newer) {
    return std::string(table) + ": this calibration table is older than " + std::string(newer) +
           ", so it may not match the run's inputs; remove both tables, " + t.slopes + " and " + t.coefs +
           ", to rebuild them";
}

std::optional<std::string> newer_input(std::string_view table, const std::vector<std::string>& inputs) {
    const auto built = modified(table);
    if (!built) return std::nullopt;
    for (const std::string& in : inputs) {
        const auto changed = modified(in);
        // The comparison is strict: an input with exactly the table's time does not count as
        // newer. An input whose time cannot be read is passed over.
        if (changed && *changed > *built) return in;
    }
    return std::nullopt;
}

std::optional<std::string> stale_slopes(const TableFiles& t, const std::vector<std::string>& inputs) {
    const std::optional<std::string> newer = newer_input(t.slopes, inputs);
    if (!newer) return std::nullopt;
    return stale_table_message(t, t.slopes, *newer);
}

std::optional<std::string> stale_coefs(const TableFiles& t, const std::vector<std::string>& inputs) {
    std::vector<std::string> from{t.slopes};
    from.insert(from.end(), inputs.begin(), inputs.end());
    const std::optional<std::string> newer = newer_input(t.coefs, from);
    if (!newer) return std::nullopt;
    return stale_table_message(t, t.coefs, *newer);
}

}  // namespace rnf::folder

// Calibration tables that may no longer match their inputs. A table that exists is read back, never
// rebuilt (that is what keeps a calibration), so a change of ia, the soil or the hourly rain after the
// tables were built would go unseen: a table read back that is older than one of the files it is
// built from is named in a warning, one text for every case, that says to remove both tables.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rnf::folder {

// The two table files of a run.
struct TableFiles {
    std::string slopes;  // the runoff-slope table
    std::string coefs;   // the coefficient table, fitted from the runoff-slope table
};

// The one warning text: `table` (one of t) is older than `newer`.
std::string stale_table_message(const TableFiles& t, std::string_view table, std::string_view newer);

// The first of `inputs` whose modification time is later than the table's, compared to the
// nanosecond; none when the table or an input cannot be examined (a missing input is not newer).
std::optional<std::string> newer_input(std::string_view table, const std::vector<std::string>& inputs);

// The warnings for the runoff-slope table (against `inputs`, the names of the calibration inputs)
// and for the coefficient table (against the runoff-slope table, then `inputs`), each when it exists
// and something it is built from is newer.
std::optional<std::string> stale_slopes(const TableFiles& t, const std::vector<std::string>& inputs);
std::optional<std::string> stale_coefs(const TableFiles& t, const std::vector<std::string>& inputs);

}  // namespace rnf::folder

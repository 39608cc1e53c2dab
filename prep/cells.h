// The values of single cells, and columns picked by name or number.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace prep {

// A number, with a decimal comma allowed when the file's separator is not a comma.
std::optional<float> parse_number(std::string_view cell, bool decimal_comma);

// The missing-value markers: blank, NA, NaN (any case), -9999, and the user's own.
class MissingMarkers {
public:
    explicit MissingMarkers(std::vector<std::string> own = {});
    bool is_missing(std::string_view cell, bool decimal_comma) const;
    // The two halves of the test, for a reader that has already tried the cell as a number.
    bool is_missing_number(float v) const;
    bool is_missing_text(std::string_view cell) const;

private:
    std::vector<std::string> own_;
    std::vector<float> own_numbers_;
};

// The column (0-based) that `wanted` picks among `names`: a number from 1 counts the columns, a name is
// matched whole (first exactly, then in any case) or by its start ("Date Time" picks
// "Date Time, GMT-05:00"). nullopt with `why` set when none or several match.
std::optional<int> pick_column(const std::vector<std::string>& names, std::string_view wanted, std::string& why);

// The column list as a report shows it: 1 "Date", 2 "Rain (mm)", ...
std::string column_list(const std::vector<std::string>& names);

// The words a data logger writes into its event columns ("Logged", "Coupler Attached", "End Of File").
bool is_logger_event(std::string_view cell, std::string_view column_name);

}  // namespace prep

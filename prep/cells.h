// The values of single cells, and columns picked by name or number.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace prep {

// A number, with a decimal comma allowed when the file's separator is not a comma.
std::optional<float> parse_number(std::string_view cell, bool decimal_comma);

// The common cell, read straight from its bytes: one to seven digits with at most one decimal point
// (or comma) and no sign. False for any other cell, which parse_number reads. The digits m are exact,
// and so is m times the double nearest to a power of a tenth up to one part in 2^52; m / 10^f lies
// farther than that from any point halfway between two 4-byte reals (its distance is at least 1 /
// (10^7 * 2^25) of it), so the product rounds to the 4-byte real nearest to the decimal, as the
// general reader rounds it.
inline bool plain_number(std::string_view s, bool decimal_comma, float& v) {
    if (s.empty() || s.size() > 8) return false;
    static constexpr double tenths[] = {1e0, 1e-1, 1e-2, 1e-3, 1e-4, 1e-5, 1e-6, 1e-7};
    std::int32_t m = 0;
    int digits = 0, frac = -1;
    for (char c : s) {
        const unsigned d = static_cast<unsigned char>(c) - '0';
        if (d < 10) {
            m = m * 10 + static_cast<std::int32_t>(d);
            ++digits;
            if (frac >= 0) ++frac;
        } else if ((c == '.' || (c == ',' && decimal_comma)) && frac < 0) {
            frac = 0;
        } else {
            return false;
        }
    }
    if (digits == 0 || digits > 7) return false;
    v = static_cast<float>(static_cast<double>(m) * tenths[frac < 0 ? 0 : frac]);
    return true;
}

// The letter in lower case: names, codes and markers are compared with A to Z in either case.
inline char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool same_in_any_case(std::string_view a, std::string_view b);
bool starts_in_any_case(std::string_view s, std::string_view start);
bool ends_in_any_case(std::string_view s, std::string_view end);

// Two short texts compared byte by byte in place (a row's station, time zone or flag, met on every
// row): no call for the few bytes they hold.
[[gnu::always_inline]] inline bool same_text(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    const std::size_t n = a.size();
    if (n >= 8 && n <= 16) {
        std::uint64_t x[2], y[2];
        std::memcpy(&x[0], a.data(), 8);
        std::memcpy(&y[0], b.data(), 8);
        std::memcpy(&x[1], a.data() + n - 8, 8);
        std::memcpy(&y[1], b.data() + n - 8, 8);
        return x[0] == y[0] && x[1] == y[1];
    }
    if (n > 16) return std::memcmp(a.data(), b.data(), n) == 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (a[i] != b[i]) return false;
    }
    return true;
}

// The missing-value markers: blank, NA, NaN (any case), -9999, and the user's own.
class MissingMarkers {
public:
    explicit MissingMarkers(std::vector<std::string> own = {});
    bool is_missing(std::string_view cell, bool decimal_comma) const;
    // The two halves of the test, for a reader that has already tried the cell as a number.
    bool is_missing_number(float v) const {
        if (v == -9999.0f) return true;
        for (float m : own_numbers_) {
            if (v == m) return true;
        }
        return false;
    }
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

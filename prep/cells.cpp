/*
 * Decides what the text of one cell means (a number, a missing value or a logger's event word) and
 * which column a user's text refers to. parse_number is the base: MissingMarkers runs it over its
 * own markers once, when it is built, and later over the cells, and is_logger_event uses it to
 * keep numbers apart from words. Nothing here strips blanks, so cells must come in already
 * trimmed: " 5" does not read as a number.
 */
#include "cells.h"

#include <charconv>
#include <cstdint>
#include <cmath>

#include "records/report.h"

namespace prep {

bool same_in_any_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

bool starts_in_any_case(std::string_view s, std::string_view start) {
    return s.size() >= start.size() && same_in_any_case(s.substr(0, start.size()), start);
}

bool ends_in_any_case(std::string_view s, std::string_view end) {
    return s.size() >= end.size() && same_in_any_case(s.substr(s.size() - end.size()), end);
}

std::optional<float> parse_number(std::string_view s, bool decimal_comma) {
    if (s.empty()) return std::nullopt;
    if (float v = 0.0f; plain_number(s, decimal_comma, v)) return v;
    // from_chars takes a minus sign but no plus. A lone "+" leaves an empty text, which from_chars
    // refuses.
    if (s.front() == '+') s.remove_prefix(1);
    char buf[64];
    // from_chars knows only the point, so "-3,25" is copied as "-3.25". "1.234,5" becomes
    // "1.234.5", where reading stops at the second point and the end test below refuses the cell.
    if (decimal_comma && s.find(',') != std::string_view::npos) {
        if (s.size() >= sizeof buf) return std::nullopt;
        for (std::size_t i = 0; i < s.size(); ++i) buf[i] = s[i] == ',' ? '.' : s[i];
        s = std::string_view(buf, s.size());
    }
    float v = 0.0f;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The end test refuses "12mm"; isfinite refuses "nan" and "inf", which from_chars accepts.
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

MissingMarkers::MissingMarkers(std::vector<std::string> own) : own_(std::move(own)) {
    for (const std::string& m : own_) {
        // With the decimal comma allowed, a marker "-99,9" also matches the cell "-99.9". A marker
        // that is no number is compared as text, letter case included.
        if (const auto v = parse_number(m, true)) own_numbers_.push_back(*v);
    }
}

bool MissingMarkers::is_missing_text(std::string_view cell) const {
    if (cell.empty() || same_in_any_case(cell, "NA") || same_in_any_case(cell, "NaN")) return true;
    for (const std::string& m : own_) {
        if (cell == m) return true;
    }
    return false;
}

bool MissingMarkers::is_missing(std::string_view cell, bool decimal_comma) const {
    const auto v = parse_number(cell, decimal_comma);
    return v ? is_missing_number(*v) || is_missing_text(cell) : is_missing_text(cell);
}

std::optional<int> pick_column(const std::vector<std::string>& names, std::string_view wanted, std::string& why) {
    // A name matched whole by several columns is as ambiguous as a start that several share.
    std::vector<int> hits;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == wanted) hits.push_back(static_cast<int>(i));
    }
    for (std::size_t i = 0; hits.empty() && i < names.size(); ++i) {
        if (same_in_any_case(names[i], wanted)) hits.push_back(static_cast<int>(i));
    }
    // A number is tried once no whole name fits, so a column headed "2" wins over the second
    // column. A number out of range is refused here and not tried as the start of a name.
    if (hits.empty()) {
        int n = 0;
        const auto [end, ec] = std::from_chars(wanted.data(), wanted.data() + wanted.size(), n);
        if (ec == std::errc() && end == wanted.data() + wanted.size()) {
            if (n >= 1 && n <= static_cast<int>(names.size())) return n - 1;
            why = "there is no column " + std::string(wanted) + " (the header names " + std::to_string(names.size()) +
                  " columns)";
            return std::nullopt;
        }
        for (std::size_t i = 0; i < names.size(); ++i) {
            // The empty text starts every name, so without the first test it would hit all
            // columns.
            if (!wanted.empty() && starts_in_any_case(names[i], wanted)) hits.push_back(static_cast<int>(i));
        }
    }
    if (hits.size() == 1) return hits.front();
    if (hits.empty()) {
        why = "no column is named " + rec::quoted(wanted) + "; the columns are " + column_list(names);
    } else {
        why = rec::quoted(wanted) + " names several columns:";
        for (int i : hits) why += " " + std::to_string(i + 1) + " " + rec::quoted(names[static_cast<std::size_t>(i)]);
    }
    return std::nullopt;
}

std::string column_list(const std::vector<std::string>& names) {
    std::string s;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) s += ", ";
        s += std::to_string(i + 1) + " " + rec::quoted(names[i]);
    }
    return s;
}

bool is_logger_event(std::string_view cell, std::string_view column_name) {
    // The empty text is the start of any column name and no number, so it would pass the last test
    // as an event.
    if (cell.empty()) return false;
    static constexpr std::string_view words[] = {"Logged",         "Coupler Attached", "Coupler Detached",
                                                 "Host Connected", "End Of File",      "Stopped",
                                                 "Started",        "Bad Battery",      "Good Battery"};
    for (std::string_view w : words) {
        if (same_in_any_case(cell, w)) return true;
    }
    // An event column holds its own name ("Logged" under "Logged (LGR S/N: ...)").
    return starts_in_any_case(column_name, cell) && !parse_number(cell, false);
}

}  // namespace prep

// Delimited text as rnfbatch reads it: a header record naming the columns, then one record per row;
// a field is quoted with "" when it holds the delimiter, a quote or a line end, and a quote inside a
// quoted field is doubled. The records are cut by the record layer (records/csv.h) and written by it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace batch {

// The fields of one record split at `delim`, every byte between the delimiters a field's (no blank is
// dropped), a quote opening quoted text anywhere in a field. Returns nothing when a quoted field is
// not closed on the record (a line end inside quotes is not supported in the files rnfbatch reads).
std::optional<std::vector<std::string>> split_record(std::string_view record, char delim);

// The delimiter a header record uses: a tab or a semicolon when the record holds one (outside quotes),
// a comma otherwise.
char header_delimiter(std::string_view header);

// A file of one header record and one data record, as rnfprep's summary and rnfreport's fit table are:
// the value of a column by its name.
class OneRow {
public:
    // Reads the file; on failure returns nothing and sets *why to the problem in words.
    static std::optional<OneRow> read(const std::string& path, std::string* why);
    // The value of the column, or nothing when the header has no such column.
    std::optional<std::string> get(std::string_view column) const;

private:
    std::vector<std::string> names_, values_;
};

}  // namespace batch

/*
 * Cuts delimited text into owned strings and finds a value by column name in a file's first two
 * lines. OneRow::read passes both lines through split_record, always with a comma, and get
 * searches the resulting parallel lists. header_delimiter stands apart and looks only at a
 * header's characters.
 */
#include "csv.h"

#include <fstream>

#include "records/csv.h"

namespace batch {

std::optional<std::vector<std::string>> split_record(std::string_view record, char delim) {
    std::vector<std::string_view> cells;
    std::string scratch;
    // A true result means failure. The cells are views, so they are copied into strings before
    // scratch goes away.
    if (rec::csv::split(record, {.separator = delim, .trim = false, .quotes = rec::csv::Quotes::anywhere}, cells, scratch))
        return std::nullopt;
    return std::vector<std::string>(cells.begin(), cells.end());
}

char header_delimiter(std::string_view header) {
    bool quoted = false;
    bool semicolon = false;
    for (char c : header) {
        if (c == '"') quoted = !quoted;
        if (quoted) continue;
        // A tab wins even after a semicolon, which is only remembered.
        if (c == '\t') return '\t';
        if (c == ';') semicolon = true;
    }
    return semicolon ? ';' : ',';
}

std::optional<OneRow> OneRow::read(const std::string& path, std::string* why) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *why = "cannot open the file";
        return std::nullopt;
    }
    std::string head, data;
    if (!std::getline(in, head) || !std::getline(in, data)) {
        *why = "the file does not hold a header and a data record";
        return std::nullopt;
    }
    // Binary mode keeps the CR of a CRLF line end.
    for (std::string* r : {&head, &data})
        if (!r->empty() && r->back() == '\r') r->pop_back();
    OneRow row;
    auto names = split_record(head, ',');
    auto values = split_record(data, ',');
    // Equal counts let get use one index for both lists.
    if (!names || !values || names->size() != values->size()) {
        *why = "the data record does not have one field per column of the header";
        return std::nullopt;
    }
    row.names_ = std::move(*names);
    row.values_ = std::move(*values);
    return row;
}

std::optional<std::string> OneRow::get(std::string_view column) const {
    for (std::size_t i = 0; i < names_.size(); ++i)
        if (names_[i] == column) return values_[i];
    return std::nullopt;
}

}  // namespace batch

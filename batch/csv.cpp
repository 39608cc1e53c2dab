#include "csv.h"

#include <fstream>

#include "records/markup.h"

namespace batch {

std::optional<std::vector<std::string>> split_record(std::string_view record, char delim) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < record.size(); ++i) {
        const char c = record[i];
        if (quoted) {
            if (c != '"') {
                fields.back() += c;
            } else if (i + 1 < record.size() && record[i + 1] == '"') {
                fields.back() += '"';
                ++i;
            } else {
                quoted = false;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == delim) {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    if (quoted) return std::nullopt;
    return fields;
}

std::string csv_record(const std::vector<std::string>& fields) {
    std::string s;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) s += ',';
        s += rec::markup::csv_field(fields[i]);
    }
    return s;
}

char header_delimiter(std::string_view header) {
    bool quoted = false;
    bool semicolon = false;
    for (char c : header) {
        if (c == '"') quoted = !quoted;
        if (quoted) continue;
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
    for (std::string* r : {&head, &data})
        if (!r->empty() && r->back() == '\r') r->pop_back();
    OneRow row;
    auto names = split_record(head, ',');
    auto values = split_record(data, ',');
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

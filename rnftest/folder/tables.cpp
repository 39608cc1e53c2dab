/*
 * Moves the slope and coefficient tables between arrays and numbered units, each through a fixed
 * record layout. The damage check takes the layout of a read, goes through the same records as
 * plain text and reports the first field that is cut off or blank. It starts at the unit's current
 * position and rewinds at its end, so a normal read can follow.
 */
#include "rnftest/folder/tables.h"

#include <algorithm>
#include <array>
#include <span>
#include <string>

#include "records/io.h"
#include "records/report.h"
#include "records/unit.h"

namespace rnf::folder {

void read_slopes(int unit, SlopeTable& lnslope) {
    // The table is filled as one flat run of floats, row after row: every pass of the first month,
    // then the second month.
    rec::read(unit, slopes_in, std::span<float>(&lnslope[0][0], n_months * n_passes));
}

void write_slopes(int unit, const SlopeTable& lnslope) {
    rec::write(unit, slope_head, std::span<const std::int32_t>(ks_of_passes));
    for (const PassValues& month : lnslope) rec::write(unit, slopes_out, std::span<const float>(month));
}

void read_coefficients(int unit, MonthlyValues& a, MonthNumbers& month_read) {
    std::array<rec::Item, 2 * n_months> items;
    // Each month takes two neighbouring items, its number and then its value, so index 3 fills
    // items 6 and 7. The pairs must keep the field order of coefs_in.
    for (std::size_t m = 0; m < n_months; ++m) {
        items[2 * m] = rec::to_item(month_read[m]);
        items[2 * m + 1] = rec::to_item(a[m]);
    }
    rec::read_items(unit, coefs_in, items, false);
}

void write_coefficients(int unit, const rec::Text<40>& runname, const MonthlyValues& a) {
    rec::write(unit, coef_name, runname);
    for (int m = 0; m < n_months; ++m) rec::write(unit, coef_line, m + 1, a[static_cast<std::size_t>(m)]);
    // Ends the table with one record more: coefs_in advances past the twelfth month to a record
    // that holds no field.
    rec::list_write(unit);
}

void refuse_damaged_table(int unit, std::string_view table_file, std::string_view what, const rec::Layout& read) {
    const auto records = fields_by_record(read);
    std::size_t width = 1;
    for (const auto& fields : records)
        for (const FieldColumns& f : fields) width = std::max(width, static_cast<std::size_t>(f.last));
    std::string text;
    for (std::size_t r = 0; r < records.size(); ++r) {
        if (rec::read_record_status(unit, text) != 0) break;
        // The record's own length, trailing blanks included: a field of blanks at its end is a blank
        // number, not a record that ends before it.
        const int length = static_cast<int>(text.size());
        // Padding to the last column of the widest field keeps substr within the text for a short
        // record.
        text.resize(std::max(text.size(), width), ' ');
        std::string fault;
        for (const FieldColumns& f : records[r]) {
            const std::string columns = columns_text(f);
            if (rec::trimmed_length(text) == 0) {
                fault = ": the record is empty";
            } else if (length < f.last) {
                // With a field in columns 101-110, a length of 95 ends before the field and 105
                // inside it.
                fault = ": the record ends at column " + std::to_string(length) +
                        (length < f.first ? ", before its field in " : ", inside its field in ") + columns;
            } else if (rec::trimmed_length(std::string_view(text).substr(f.first - 1, f.last - f.first + 1)) == 0) {
                fault = ", " + columns + ": the number field is blank";
            }
            if (!fault.empty()) break;
        }
        if (!fault.empty()) {
            rec::fail(std::string(table_file) + ": record " + std::to_string(r + 1) + fault + "; the " +
                      std::string(what) + " is damaged: remove " + std::string(table_file) + " to rebuild it");
        }
    }
    rec::rewind(unit);
}

const rec::Layout& comparison_depth() {
    static const rec::Layout depth("(F7.2)");
    return depth;
}

const ComparisonColumns& comparison_columns() {
    static const ComparisonColumns columns = [] {
        // The fields are taken by position, so a change in the order of comparison_row must be
        // followed here.
        const std::vector<FieldColumns> f = fields_by_record(comparison_row).front();
        return ComparisonColumns{f[0], f[1], f[2], f[3], f[4]};
    }();
    return columns;
}

}  // namespace rnf::folder

// What the fields of a layout hold: whether a value written in a real field shows as a number that
// reads back, and the columns that a read takes from each record.
#pragma once

#include <string>
#include <vector>

#include "records/layout.h"

namespace rnf::folder {

// The text that the layout's real field (its first Fw.d) shows for v, blanks in front removed.
std::string real_field_text(float v, const rec::Layout& layout);

// True when the layout's real field writes v as a number: finite and narrow enough for the field, so
// neither "NaN", "Inf" nor asterisks, all of which a read refuses.
bool shows_as_number(float v, const rec::Layout& layout);

// The columns of one number field of a record, 1-based.
struct FieldColumns {
    int first = 0;
    int last = 0;
    bool operator==(const FieldColumns&) const = default;
};

// "columns 5-11", as the reports name a field.
std::string columns_text(const FieldColumns& f);

// A value as a message shows it: six significant digits.
std::string number_text(float v);

// The number fields (Iw and Fw.d) of each record that a read with the layout takes, record by record
// (a record the read passes over has none). Reversion is not followed: the items fill one pass of the
// layout.
std::vector<std::vector<FieldColumns>> fields_by_record(const rec::Layout& layout);

}  // namespace rnf::folder

/*
 * Works out how a layout's real field renders a value and which columns its number fields occupy.
 * The text functions put one value through the layout's first F edit and inspect the result, while
 * fields_by_record walks the edits with a column counter and touches no data.
 */
#include "rnftest/folder/fields.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "records/edit.h"
#include "records/report.h"

namespace rnf::folder {

std::string real_field_text(float v, const rec::Layout& layout) {
    std::string field;
    for (const rec::Edit& e : layout.edits()) {
        if (e.op != rec::Edit::F) continue;
        rec::edit::put_real(field, static_cast<double>(v), true, e.w, e.d, rec::flavour());
        break;
    }
    // An empty or all-blank field gives npos here, on which substr would throw; the minimum turns
    // that into an empty string.
    return field.substr(std::min(field.find_first_not_of(' '), field.size()));
}

bool shows_as_number(float v, const rec::Layout& layout) {
    return std::isfinite(v) && real_field_text(v, layout).find('*') == std::string::npos;
}

std::string columns_text(const FieldColumns& f) {
    return "columns " + std::to_string(f.first) + "-" + std::to_string(f.last);
}

std::string number_text(float v) {
    char s[32];
    std::snprintf(s, sizeof s, "%.6g", static_cast<double>(v));
    return s;
}

std::vector<std::vector<FieldColumns>> fields_by_record(const rec::Layout& layout) {
    // One record exists before any slash, so back() below is valid from the start.
    std::vector<std::vector<FieldColumns>> records(1);
    int col = 1;
    for (const rec::Edit& e : layout.edits()) {
        switch (e.op) {
        case rec::Edit::Slash:
            records.emplace_back();
            col = 1;
            break;
        case rec::Edit::X:
        case rec::Edit::Lit:
            col += e.w;
            break;
        case rec::Edit::A:
            col += e.has_width ? e.w : 0;
            break;
        case rec::Edit::I:
        case rec::Edit::F:
            // Both ends are inclusive, hence the - 1: with col at 11, an I2 gives columns 11-12
            // and leaves col at 13.
            records.back().push_back({col, col + e.w - 1});
            col += e.w;
            break;
        }
    }
    return records;
}

}  // namespace rnf::folder

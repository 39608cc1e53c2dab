/*
 * Answers two questions about a layout: whether a real comes out of it as a readable number, and
 * which columns its numeric fields take in each record.
 */
#include "rnftest/fields.h"

#include <cmath>
#include <string>

#include "records/edit.h"
#include "records/report.h"

namespace rnf {

bool shows_as_number(float v, const rec::Layout& layout) {
    for (const rec::Edit& e : layout.edits()) {
        // The first F edit alone decides; without one, being finite is enough.
        if (e.op != rec::Edit::F) continue;
        std::string field;
        rec::edit::put_real(field, static_cast<double>(v), true, e.w, e.d, rec::flavour());
        return std::isfinite(v) && field.find('*') == std::string::npos;
    }
    return std::isfinite(v);
}

std::vector<std::vector<FieldColumns>> fields_by_record(const rec::Layout& layout) {
    // One record exists from the start, so back() is valid before any slash.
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
            // Both ends belong to the field: A13 followed by F5.2 gives {14, 18}.
            records.back().push_back({col, col + e.w - 1});
            col += e.w;
            break;
        }
    }
    return records;
}

}  // namespace rnf

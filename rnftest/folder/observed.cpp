/*
 * Reads the observed-event file one event at a time and supplies the layouts and limits for
 * writing one. Callers take the header first with read_observed_head, which leaves the unit at the
 * event records, then call next_observed_event until it returns false. Each event record is read
 * twice: as text, to pass over blank records and spot an empty plot-2 field, then through event_in
 * for its numbers.
 */
#include "rnftest/folder/observed.h"

#include <algorithm>
#include <string>
#include <vector>

#include "records/edit.h"
#include "records/io.h"
#include "records/report.h"
#include "records/unit.h"
#include "rnftest/folder/calibration.h"

namespace rnf::folder {

namespace {
bool blank(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

// Both depth helpers take their width and decimals from this edit, so they follow a change of the
// layout. The search result is dereferenced unchecked: the two-plot layout must keep an F edit.
const rec::Edit& event_depth_edit() {
    const std::vector<rec::Edit>& edits = event_out(true).edits();
    return *std::find_if(edits.rbegin(), edits.rend(), [](const rec::Edit& e) { return e.op == rec::Edit::F; });
}

}  // namespace

const rec::Layout& event_out(bool two_plots) {
    static const rec::Layout one("(I6,4X,I2,1X,A2,13X,I2.2,2X,F7.2,2X,F7.2)");
    static const rec::Layout two("(I6,4X,I2,1X,A2,13X,I2.2,2X,F7.2,2X,F7.2,11X,F7.2)");
    return two_plots ? two : one;
}

std::string largest_event_depth() {
    const rec::Edit& f = event_depth_edit();
    // For F7.2 this gives 7 - 2 - 1 = 4 nines, the point, then 2 nines.
    return std::string(static_cast<std::size_t>(f.w - f.d - 1), '9') + "." + std::string(f.d, '9');
}

bool event_depth_fits(float mm) {
    const rec::Edit& f = event_depth_edit();
    std::string field;
    // 9999.996 rounds to 10000.00, eight characters for a width of seven, so the field fills with
    // asterisks.
    rec::edit::put_real(field, mm, true, f.w, f.d, rec::flavour());
    return field.find('*') == std::string::npos;
}

const EventColumns& event_columns() {
    static const EventColumns columns = [] {
        const std::vector<FieldColumns> f = fields_by_record(event_in).front();
        // The indexes rely on event_in having five number fields in this order in its first
        // record; 10X then I2 puts the month in columns 11-12.
        return EventColumns{f[0], f[1], f[2], f[3], f[4]};
    }();
    return columns;
}

bool read_observed_head(int unit) {
    rec::Text<6> hdrword;
    rec::read(unit, observed_head, hdrword);
    return hdrword == second_plot_word;
}

bool next_filled_record(int unit, RecordStart* start) {
    RecordStart whole;
    while (!rec::at_end(unit)) {
        static const rec::Layout as_text("(A)");
        rec::read(unit, as_text, whole);
        if (blank(whole.view())) continue;
        // Reading the text moved past the record; stepping back lets the caller read the same
        // record again with its own layout.
        rec::backspace(unit);
        if (start != nullptr) *start = whole;
        return true;
    }
    return false;
}

bool next_observed_event(int unit, std::string_view obsfile, ObservedEvent& e) {
    e = ObservedEvent{};
    // A record that is entirely blank holds no event.
    RecordStart start;
    while (next_filled_record(unit, &start)) {
        rec::read(unit, event_in, e.month, e.year, e.rain, e.obsrnf1, e.obsrnf2);
        const FieldColumns& plot2 = event_columns().plot2;
        // A blank field reads as 0, so only the text tells a missing runoff from a measured zero.
        // Columns 60-66 become offset 59, length 7.
        e.plot2_blank = blank(start.view().substr(static_cast<std::size_t>(plot2.first - 1),
                                                  static_cast<std::size_t>(plot2.last - plot2.first + 1)));
        if (e.month < 1 || e.month > n_months) {
            rec::fail(std::string(obsfile) + ": record " + std::to_string(rec::record_number(unit)) + ", " +
                      columns_text(event_columns().month) + ": month " + std::to_string(e.month) +
                      " is not 1 to 12");
        }
        // Millimetres to centimetres.
        e.rain = e.rain / 10.0f;
        e.obsrnf1 = e.obsrnf1 / 10.0f;
        e.obsrnf2 = e.obsrnf2 / 10.0f;
        return true;
    }
    return false;
}

}  // namespace rnf::folder

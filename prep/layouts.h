// The layouts rnfprep writes rnftest's input files with. rnftest reads them with the layouts of
// rnftest/tables.h (the control file, the observed-event file) and with free-form reads (the soil
// file); these write the same columns, with the decimals that the readers' F5.0 and F7.0 fields take
// when a point is written (an F5.0 write would drop them). The hourly files are written by the record
// layer's own hourly writer, under the layout both programs read.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "records/edit.h"
#include "records/layout.h"
#include "records/report.h"

namespace prep::layouts {

// Control file "infile": a 13-column label, then the value from column 14: five file names (columns
// 14-25), the hourly base (14-37), then ia, bd and dul in columns 14-18; a tenth record closes it.
inline constexpr int control_name_width = 12;
inline constexpr int control_base_width = 24;
inline const rec::Layout control_text("(A13,A)");
// A number in columns 14-18 with as many decimals as fit: F5.3, F5.2, F5.1, F5.0.
inline const rec::Layout control_number[4] = {rec::Layout("(A13,F5.0)"), rec::Layout("(A13,F5.1)"),
                                              rec::Layout("(A13,F5.2)"), rec::Layout("(A13,F5.3)")};
inline constexpr std::string_view control_end = "(end of the control values)";

// Soil file: three records that rnftest passes over, then six numbers read free-form: a depth (not
// used), sand, clay, organic matter, a value not used, rock fragments.
inline const rec::Layout soil_values("(F6.1,5(1X,F8.3))");

// Observed-event file: twelve header records ("runoff" in columns 62-67 of record 10 tells a second
// plot), then per event: a number (1-6), month (11-12), day (14-15), year (29-30), rain (33-39),
// plot-1 runoff (42-48) and plot-2 runoff (60-66), in mm.
inline constexpr int second_plot_column = 62;
inline const rec::Layout event_one_plot("(I6,4X,I2,1X,A2,13X,I2.2,2X,F7.2,2X,F7.2)");
inline const rec::Layout event_two_plots("(I6,4X,I2,1X,A2,13X,I2.2,2X,F7.2,2X,F7.2,11X,F7.2)");

// The rain and runoff fields of an event record (they share one edit: the last F edit of
// event_two_plots), the largest depth they hold as they write it ("9999.99"), and whether a depth in
// mm fits them: a depth that rounds past the field would be written as asterisks.
inline const rec::Edit& event_depth_edit() {
    const std::vector<rec::Edit>& edits = event_two_plots.edits();
    return *std::find_if(edits.rbegin(), edits.rend(), [](const rec::Edit& e) { return e.op == rec::Edit::F; });
}
inline std::string largest_event_depth() {
    const rec::Edit& f = event_depth_edit();
    return std::string(static_cast<std::size_t>(f.w - f.d - 1), '9') + "." + std::string(f.d, '9');
}
inline bool event_depth_fits(float mm) {
    const rec::Edit& f = event_depth_edit();
    std::string field;
    rec::edit::put_real(field, mm, true, f.w, f.d, rec::flavour());
    return field.find('*') == std::string::npos;
}

// Any one-line text record (headers, prep-summary.csv).
inline const rec::Layout line("(A)");

}  // namespace prep::layouts

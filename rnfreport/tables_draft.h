// The layouts of rnftest's files (to move into rnftest once it is finished).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "records/io.h"
#include "records/layout.h"
#include "records/report.h"
#include "records/text.h"
#include "records/unit.h"

namespace rnf::tables {

// Control file "infile": solfile, obsfile, outrnfsl, outcomp, outa, hill, ia, bd, dul.
inline const rec::Layout control("(5(13X,A12,/),13X,A24,/,3(13X,F5.0,/))");
// Command-line argument 2, KSMACRO.
inline const rec::Layout ks_argument("(F4.0)");

// Runoff-slope table: the Ks header, one record of ten lnslope values per month, and the read.
inline const rec::Layout slope_head("(10(5X,'Ks=',I3.3))");
inline const rec::Layout slopes_out("(10(1X,F10.6))");
inline const rec::Layout slopes_in("(12(/,10(1X,F10.0)))");

// Coefficient table: the run name, a record per month, and the read (month numbers, then a).
inline const rec::Layout coef_name("(A)");
inline const rec::Layout coef_line("(1X,I2,1X,F7.4)");
inline const rec::Layout coefs_in("(/,12(1X,I2,1X,F7.0,/))");

// Observed-event file: the header (hdrword from record 10), and an event record.
inline const rec::Layout obs_head("(9(/),61X,A6,2(/))");
inline constexpr std::string_view second_plot_word = "runoff";
inline const rec::Layout event("(10X,I2,16X,I2,2X,F7.0,2X,F7.0,11X,F7.0)");

// Comparison table: the header and an event's row; the console's RMSE line.
inline const rec::Layout comparison_head("(1X,'   year',1X,'   rain',1X,' pr_rnf',1X,'obsrnf1',1X,'obsrnf2')");
inline const rec::Layout comparison_row("(1X,I7,4(1X,F7.2))");
inline const rec::Layout rmse_line("(1X,'RMSE = ',F8.2,' based on ',I5,' event-plots')");

struct ObservedEvent {
    std::int32_t month = 0;
    std::int32_t year = 0;
    float rain = 0.0f, obsrnf1 = 0.0f, obsrnf2 = 0.0f;  // cm
};

// Reads the next event of the observed-event file on unit (entirely blank records hold no event);
// false at the end of the file. A month outside 1 to 12 ends the run with a report.
inline bool next_observed_event(int unit, std::string_view obsfile, ObservedEvent& e) {
    while (!rec::at_end(unit)) {
        rec::Text<1024> whole;
        static const rec::Layout as_text("(A)");
        rec::read(unit, as_text, whole);
        if (whole.view().find_first_not_of(' ') == std::string_view::npos) continue;
        rec::backspace(unit);
        rec::read(unit, event, e.month, e.year, e.rain, e.obsrnf1, e.obsrnf2);
        if (e.month < 1 || e.month > 12) {
            rec::fail(std::string(obsfile) + ": record " + std::to_string(rec::record_number(unit)) +
                      ", columns 11-12: month " + std::to_string(e.month) + " is not 1 to 12");
        }
        e.rain = e.rain / 10.0f;
        e.obsrnf1 = e.obsrnf1 / 10.0f;
        e.obsrnf2 = e.obsrnf2 / 10.0f;
        return true;
    }
    return false;
}

}  // namespace rnf::tables

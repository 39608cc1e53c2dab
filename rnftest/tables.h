// The layouts of the files rnftest reads and writes, for every program that reads them: the control
// file, the command-line Ks, the runoff-slope and coefficient tables, the observed-event file, the
// comparison table and the RMSE line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "records/layout.h"

namespace rnf::tables {

// Control file "infile": solfile, obsfile, outrnfsl, outcomp, outa, hill, ia, bd, dul; a tenth record
// must follow the ninth.
inline const rec::Layout control("(5(13X,A12,/),13X,A24,/,3(13X,F5.0,/))");

// The hourly event file of a year code: all 24 characters of the base (blanks included), "_", the
// two-digit code, ".dat".
inline std::string event_file_name(std::string_view hill, std::string_view yy) {
    std::string name(hill);
    name += '_';
    name += yy;
    name += ".dat";
    return name;
}

// Command-line argument 2, KSMACRO: its first four characters, read as one field.
constexpr std::size_t ks_argument_width = 4;
inline const rec::Layout ks_argument("(F4.0)");

// Runoff-slope table: the header of the ten pass Ks values, a record of ten lnslope values per month,
// and the read of the twelve months past the header.
inline const rec::Layout slope_head("(10(5X,'Ks=',I3.3))");
inline const rec::Layout slopes_out("(10(1X,F10.6))");
inline const rec::Layout slopes_in("(12(/,10(1X,F10.0)))");

// Coefficient table: the run name, then a record per month (its number and a), then an empty record;
// read past the run name as twelve pairs of month number and a, and the final record.
inline const rec::Layout coef_name("(A)");
inline const rec::Layout coef_line("(1X,I2,1X,F7.4)");
inline const rec::Layout coefs_in("(/,12(1X,I2,1X,F7.0,/))");

// Observed-event file: twelve header records, the word of record 10 (columns 62-67) that tells a
// second plot; an event record: month, year, rain, runoff of plot 1 and of plot 2 (mm).
inline const rec::Layout obs_head("(9(/),61X,A6,2(/))");
inline constexpr std::string_view second_plot_word = "runoff";
inline const rec::Layout event("(10X,I2,16X,I2,2X,F7.0,2X,F7.0,11X,F7.0)");

// Comparison table: the header, and a row per event: year, rain, pr_rnf, obsrnf1, obsrnf2 (cm).
inline const rec::Layout comparison_head("(1X,'   year',1X,'   rain',1X,' pr_rnf',1X,'obsrnf1',1X,'obsrnf2')");
inline const rec::Layout comparison_row("(1X,I7,4(1X,F7.2))");

// The console line that ends the comparison.
inline const rec::Layout rmse_line("(1X,'RMSE = ',F8.2,' based on ',I5,' event-plots')");

}  // namespace rnf::tables

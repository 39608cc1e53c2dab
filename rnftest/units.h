// The file units of an rnftest run, each declared once. The run fixes them: the control file on 10,
// the soil file on 20, the comparison table on 30, each year file in turn on 40 while the tables are
// built and then the coefficient table on 40 as well, the observed-event file on 50 and the
// runoff-slope table on 60. The driver closes all of them at the end of the run; the year file reader
// closes the control and soil units as the run asks it to.
#pragma once

namespace rnf::unit {

inline constexpr int control = 10;
inline constexpr int soil = 20;
inline constexpr int comparison = 30;
inline constexpr int year_file = 40;
inline constexpr int coefficients = 40;  // after the last year file: opening the table replaces it
inline constexpr int observed = 50;
inline constexpr int slopes = 60;

// In the order the driver closes them.
inline constexpr int all[] = {control, soil, comparison, year_file, observed, slopes};

}  // namespace rnf::unit

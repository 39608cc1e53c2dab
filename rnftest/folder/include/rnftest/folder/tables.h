// The tables a run leaves in its folder: the runoff-slope table and the coefficient table (built when
// absent, read back when present), the comparison table, and the RMSE line that ends the comparison on
// the console. Read and written here, each by its layouts.
#pragma once

#include <string_view>

#include "records/layout.h"
#include "records/text.h"
#include "rnftest/folder/calibration.h"
#include "rnftest/folder/fields.h"

namespace rnf::folder {

// The runoff-slope table: a header of the ten passes' Ks ("Ks=001" to "Ks=046"), then a record per
// month of its ten lnslope values; read past the header as twelve records of ten values.
inline const rec::Layout slope_head("(10(5X,'Ks=',I3.3))");
inline const rec::Layout slopes_out("(10(1X,F10.6))");
inline const rec::Layout slopes_in("(12(/,10(1X,F10.0)))");

// Reads lnslope from the runoff-slope table on the unit, from its start.
void read_slopes(int unit, SlopeTable& lnslope);
// Writes the whole runoff-slope table on the unit.
void write_slopes(int unit, const SlopeTable& lnslope);

// The coefficient table: the run name, then a record per month (its number and a), then an empty
// record; read past the run name as twelve pairs of month number and a, and the final record.
inline const rec::Layout coef_name("(A)");
inline const rec::Layout coef_line("(1X,I2,1X,F7.4)");
inline const rec::Layout coefs_in("(/,12(1X,I2,1X,F7.0,/))");

// Reads the coefficient table on the unit from its start: a in record order, and the month numbers
// the records give.
void read_coefficients(int unit, MonthlyValues& a, MonthNumbers& month_read);
// Writes the whole coefficient table on the unit.
void write_coefficients(int unit, const rec::Text<40>& runname, const MonthlyValues& a);

// A table read back with a record too short for the fields its read takes, or with a blank number, is
// damaged (cut or edited by hand): the program never writes such records, and the read would take
// zeros for the missing numbers. Looks at the records of the table on the unit before the read proper
// (`read` is the table's read layout; what: "runoff-slope table", ...) and stops the run with an error
// report naming the record; the read proper then reports a table that ends too soon or holds a field
// that is no number. The unit is left at its start.
void refuse_damaged_table(int unit, std::string_view table_file, std::string_view what, const rec::Layout& read);

// The comparison table: the header, and a row per event: year, rain, pr_rnf, obsrnf1, obsrnf2 (cm).
inline const rec::Layout comparison_head("(1X,'   year',1X,'   rain',1X,' pr_rnf',1X,'obsrnf1',1X,'obsrnf2')");
inline const rec::Layout comparison_row("(1X,I7,4(1X,F7.2))");

// One depth field of a row (rain, pr_rnf, obsrnf1 or obsrnf2) alone, as the row writes it: "(F7.2)".
const rec::Layout& comparison_depth();

// The columns of the five fields of a row.
struct ComparisonColumns {
    FieldColumns year, rain, pr_rnf, obsrnf1, obsrnf2;
};
const ComparisonColumns& comparison_columns();

// The console line that ends the comparison.
inline const rec::Layout rmse_line("(1X,'RMSE = ',F8.2,' based on ',I5,' event-plots')");

}  // namespace rnf::folder

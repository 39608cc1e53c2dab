// Number text for the report, the CSV and the pictures.
//
// Every number rnfreport writes goes through the record layer's Fw.d editing, so it is rounded as
// rnftest rounds its tables: to the nearest value with the given decimals, a tie going away from zero,
// judged on the exact decimal expansion of the stored value; a 0 before the point; a negative value
// that rounds to zero keeps its minus sign.
#pragma once

#include <string>

namespace rpt {

// v with `decimals` decimals (0 to 6), without padding; no point when decimals is 0. Not-finite values
// give "NaN", "Inf" or "-Inf".
std::string fixed(double v, int decimals);

// As fixed, for the report's own texts: a value that shows as zero shows without a sign ("0.000",
// never "-0.000").
std::string number(double v, int decimals);

// As number, with a "+" before a value that shows above zero (for signed quantities such as a bias).
std::string signed_fixed(double v, int decimals);

// The shortest decimal that reads back to the same single-precision (or double) value, for files that
// other programs read: "0.1", "12.5", "1e-05"; not-finite values give "NaN", "Inf" or "-Inf".
std::string shortest(float v);
std::string shortest(double v);

// "1 event-plot", "2 event-plots": a count with its noun, plural when the count is not 1.
std::string count_of(std::size_t n, const std::string& noun);

// A Ks value with the fewest decimals (up to 3) that give back the same single-precision value.
std::string ks_text(float ks);

// The value that fixed(v, decimals) shows, read back.
double shown(double v, int decimals);

// text right-aligned in width columns (longer text is kept whole).
std::string right(const std::string& text, std::size_t width);
// text left-aligned in width columns.
std::string left(const std::string& text, std::size_t width);

}  // namespace rpt

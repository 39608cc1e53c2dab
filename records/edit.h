// Field editing: one value to or from the text of one field.
//
// Output appends the field to a record under construction. Input takes the field's columns (already
// cut to the field width and padded with blanks) and converts them. These are the rules every layout
// descriptor applies; the statements in io.cpp and listio.cpp only walk layouts and items.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "records/report.h"

namespace rec::edit {

// Iw and Iw.m output: right-aligned, at least m digits, asterisks when it does not fit.
void put_int(std::string& out, std::int32_t v, int w, int m);

// Fw.d output of a value held in a 4-byte (single) or 8-byte (double) real. Rounds to d decimals,
// ties away from zero, judged on the exact decimal value of the stored number. The flavour decides the
// zero before the point, the sign of a negative zero and the significant-digit limit.
void put_real(std::string& out, double v, bool single, int w, int d, Flavour flavour);

// A (has_width false) and Aw output.
void put_text(std::string& out, std::string_view t, bool has_width, int w);

// The exact decimal digits of round(|v| * 10^scale), ties away from zero (scale may be negative).
// Exposed for tests.
std::string scaled_digits(double v, int scale);

enum class Fault { none, bad_character, out_of_range };

// Iw input: blanks ignored, optional sign, digits; all blank reads 0, a sign without digits is a fault.
Fault get_int(std::string_view field, std::int32_t& v);
// Fw.d input: blanks ignored, sign, digits, optional point, optional exponent (E or D, either case,
// then an optional sign and digits); without a point the last d digits are decimals. All blank, or
// only a sign or a point, reads 0.
Fault get_real(std::string_view field, int d, float& v);
Fault get_real(std::string_view field, int d, double& v);

// Aw input into a text of item_len characters: the rightmost item_len characters of a wider field,
// or the field followed by blanks.
void get_text(std::string_view field, char* item, std::size_t item_len);

// Free-form number tokens (no implied decimals; an integer item takes only an integer; the exponent
// of a real may also be given by its sign alone, as in "1.5+3").
Fault get_list_int(std::string_view token, std::int32_t& v);
Fault get_list_real(std::string_view token, float& v);
Fault get_list_real(std::string_view token, double& v);

}  // namespace rec::edit

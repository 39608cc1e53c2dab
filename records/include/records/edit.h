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

// Iw and Iw.m output: right-aligned, at least m digits, asterisks when it does not fit. The field is
// always w characters: put_int appends it, put_int_field writes it at f.
void put_int(std::string& out, std::int32_t v, int w, int m);
void put_int_field(char* f, std::int32_t v, int w, int m);

// Fw.d output of a value held in a 4-byte (single) or 8-byte (double) real. Rounds to d decimals,
// ties away from zero, judged on the exact decimal value of the stored number. The flavour decides the
// zero before the point, the sign of a negative zero and the significant-digit limit. Always w
// characters: put_real appends them, put_real_field writes them at f.
void put_real(std::string& out, double v, bool single, int w, int d, Flavour flavour);
void put_real_field(char* f, double v, bool single, int w, int d, Flavour flavour);
// The same field of a 4-byte real: put_real_field(f, v, true, w, d, flavour), the usual values
// rounded in 64-bit integers. With `blank` the field already holds blanks and only what stands
// between them may be written.
void put_real4_field(char* f, float v, int w, int d, Flavour flavour, bool blank = false);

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

// The powers of ten that fit 32 bits, and the two digits of every number below 100.
inline constexpr std::uint32_t tens32[] = {1u, 10u, 100u, 1000u, 10000u, 100000u, 1000000u, 10000000u, 100000000u, 1000000000u};
inline constexpr char digit_pairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes the decimal digits of t right to left, ending just before q, two a step; returns where
// they begin.
inline char* put_digits_before(char* q, std::uint32_t t) {
    for (; t >= 100; t /= 100) {
        const std::uint32_t r = t % 100;
        *--q = digit_pairs[2 * r + 1];
        *--q = digit_pairs[2 * r];
    }
    if (t >= 10) {
        *--q = digit_pairs[2 * t + 1];
        *--q = digit_pairs[2 * t];
    } else {
        *--q = static_cast<char>('0' + t);
    }
    return q;
}

// The integer field is on the path of nearly every record written: defined here, so that a statement
// formats it without a call.
inline void put_int_field(char* f, std::int32_t v, int w, int m) {
    const std::uint32_t mag = v < 0 ? 0u - static_cast<std::uint32_t>(v) : static_cast<std::uint32_t>(v);
    int digits = 0;
    while (digits < 10 && mag >= tens32[digits]) ++digits;
    // Iw writes at least one digit; Iw.m at least m (Iw.0 of zero writes only blanks), m of at most 63.
    const int need = (digits > m ? digits : m) + (v < 0 ? 1 : 0);
    if (need > w || m > 63) {
        for (int k = 0; k < w; ++k) f[k] = '*';
        return;
    }
    // Right to left, straight into the field: fields are a few characters wide.
    char* q = f + w;
    if (mag > 0) q = put_digits_before(q, mag);
    for (int z = digits; z < m; ++z) *--q = '0';
    if (v < 0) *--q = '-';
    while (q > f) *--q = ' ';
}

// put_int_field into a field already filled with blanks: a plain Iw of a number from 0 up that fits,
// the usual field of a record, is written without the general checks.
inline void put_int_blank_field(char* f, std::int32_t v, int w, int m) {
    if (v >= 0 && m == 1 && w < 10 && static_cast<std::uint32_t>(v) < tens32[w]) {
        put_digits_before(f + w, static_cast<std::uint32_t>(v));
        return;
    }
    put_int_field(f, v, w, m);
}

}  // namespace rec::edit

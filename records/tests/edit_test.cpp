// Field editing: every descriptor on output and input, both number flavours side by side.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "records/edit.h"

namespace {

using rec::Flavour;
using rec::edit::Fault;

// For a single, the value is narrowed to float and widened again, so the editing sees what a
// single really stores: 0.15 arrives as 0.1500000059604644775390625.
std::string F(double v, int w, int d, Flavour f, bool single = true) {
    std::string s;
    rec::edit::put_real(s, single ? static_cast<double>(static_cast<float>(v)) : v, single, w, d, f);
    return s;
}

// Here m is the least number of digits, filled with leading zeros; the default of 1 makes a zero
// print as one digit.
std::string I(int v, int w, int m = 1) {
    std::string s;
    rec::edit::put_int(s, v, w, m);
    return s;
}

TEST(IntegerOutput, WidthDigitsSignAndOverflow) {
    // The sign counts towards the width but not towards the digits: -7 with three digits needs
    // four places, so a width of 4 gives -007 and a width of 3 gives stars. Zero with no digits
    // required is all blanks. The smallest int is written as a subtraction because 2147483648 does
    // not fit in an int.
    struct Case { int v, w, m; const char* out; } cases[] = {
        {5, 2, 1, " 5"},   {100, 2, 1, "**"}, {-5, 2, 1, "-5"}, {-10, 2, 1, "**"},
        {0, 2, 2, "00"},   {5, 2, 2, "05"},   {1, 3, 3, "001"}, {46, 3, 3, "046"},
        {0, 5, 1, "    0"}, {-7, 4, 3, "-007"}, {-7, 3, 3, "***"}, {0, 3, 0, "   "},
        {2147483647, 10, 1, "2147483647"}, {-2147483647 - 1, 11, 1, "-2147483648"},
    };
    for (const auto& c : cases) EXPECT_EQ(I(c.v, c.w, c.m), c.out) << c.v << " I" << c.w << "." << c.m;
}

TEST(RealOutput, BothFlavoursSideBySide) {
    // The flavours differ in two ways: leading_zero puts a 0 before the point and keeps the minus
    // of a value that rounds to zero, while library drops both. The 0 gives way before the field
    // overflows, so 0.5 in two places is .5 in either flavour. With no decimals both keep it, as
    // 0.4 gives "0." and not a lone point. The width is judged after rounding: 999.96 becomes
    // 1000.0, six characters, and fills five places with stars.
    struct Case { double v; int w, d; const char* leading_zero; const char* library; } cases[] = {
        {12.74, 5, 1, " 12.7", " 12.7"},
        {0.5, 5, 1, "  0.5", "   .5"},
        {0.0, 5, 1, "  0.0", "   .0"},
        {999.96, 5, 1, "*****", "*****"},
        {999.94, 5, 1, "999.9", "999.9"},
        {-0.04, 5, 1, " -0.0", "   .0"},
        {-0.06, 5, 1, " -0.1", "  -.1"},
        {0.5, 3, 1, "0.5", " .5"},
        {0.5, 2, 1, ".5", ".5"},
        {-0.5, 3, 1, "-.5", "-.5"},
        {0.4, 3, 0, " 0.", " 0."},
        {0.6, 3, 0, " 1.", " 1."},
        {-99.0, 10, 6, "-99.000000", "-99.000000"},
        {-0.05, 8, 4, " -0.0500", "  -.0500"},
        {0.000001, 9, 4, "   0.0000", "    .0000"},
        {-0.00001, 7, 4, "-0.0000", "  .0000"},
        {1.0, 7, 4, " 1.0000", " 1.0000"},
        {-3.5, 8, 2, "   -3.50", "   -3.50"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(F(c.v, c.w, c.d, Flavour::leading_zero), c.leading_zero) << c.v << " F" << c.w << "." << c.d;
        EXPECT_EQ(F(c.v, c.w, c.d, Flavour::library), c.library) << c.v << " F" << c.w << "." << c.d;
    }
}

TEST(RealOutput, TiesAreJudgedOnTheStoredValue) {
    // 0.125 and 2.5 are exact: ties go away from zero. 0.15f is 0.1500000059604644775390625: up.
    // 1.45f is 1.4500000476837158203125: up; 1.15f is 1.14999997615814208984375: down.
    struct Case { double v; int w, d; const char* out; } cases[] = {
        {0.125, 6, 2, "  0.13"}, {-0.125, 6, 2, " -0.13"}, {2.5, 4, 0, "  3."}, {-2.5, 4, 0, " -3."},
        {0.15, 5, 1, "  0.2"},   {1.45, 5, 1, "  1.5"},    {1.15, 5, 1, "  1.1"}, {0.35, 5, 1, "  0.3"},
    };
    for (const auto& c : cases) EXPECT_EQ(F(c.v, c.w, c.d, Flavour::leading_zero), c.out) << c.v;
    // The same decimal held as a double rounds on the double's own expansion.
    EXPECT_EQ(F(0.35, 5, 1, Flavour::leading_zero, false), "  0.3");  // 0.34999999999999997779...
    // The false matters here: as a single, 0.45 is stored as about 0.44999999 and would give 0.4.
    EXPECT_EQ(F(0.45, 5, 1, Flavour::leading_zero, false), "  0.5");  // 0.45000000000000001110...
}

TEST(RealOutput, LibraryKeepsSevenSignificantDigitsOfASingle) {
    // The stored single is about 0.10000000149. Library rounds it to seven digits and fills up
    // with zeros, while leading_zero shows the stored digits, ending in 15.
    EXPECT_EQ(F(0.1, 12, 10, Flavour::library), " .1000000000");
    EXPECT_EQ(F(0.1, 12, 10, Flavour::leading_zero), "0.1000000015");
    // Seven digits of 123456.7890625 are 123456.8, so the last two decimals are filler zeros.
    EXPECT_EQ(F(123456.789, 12, 3, Flavour::library), "  123456.800");
    EXPECT_EQ(F(123456.789, 12, 3, Flavour::leading_zero), "  123456.789");
    // Doubles are cut as well, but later: 17 significant digits would end in 10 here, so fewer are
    // kept.
    EXPECT_EQ(F(0.1, 20, 18, Flavour::library, false), " .100000000000000000");
    EXPECT_EQ(F(0.1, 21, 18, Flavour::leading_zero, false), " 0.100000000000000006");
}

TEST(RealOutput, NonFinite) {
    // Non-finite values ignore the number of decimals and are aligned right. They still need room
    // for their letters and sign: -Inf takes four places and NaN three, and anything narrower is
    // filled with stars.
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(F(nan, 8, 2, Flavour::leading_zero), "     NaN");
    EXPECT_EQ(F(inf, 8, 2, Flavour::library), "     Inf");
    EXPECT_EQ(F(-inf, 8, 2, Flavour::leading_zero), "    -Inf");
    EXPECT_EQ(F(-inf, 3, 1, Flavour::leading_zero), "***");
    EXPECT_EQ(F(nan, 2, 1, Flavour::library), "**");
}

TEST(RealOutput, LargeAndTinyValuesTakeTheExactLongWay) {
    // The digits are those of the double nearest to 1e30, not a 1 followed by zeros.
    EXPECT_EQ(F(1e30, 40, 2, Flavour::leading_zero, false), "      1000000000000000019884624838656.00");
    EXPECT_EQ(F(1e-30, 8, 2, Flavour::leading_zero, false), "    0.00");
    // This is the smallest positive double; it must come out as a plain zero, not as an overflow
    // or a stray digit.
    EXPECT_EQ(F(5e-324, 6, 2, Flavour::leading_zero, false), "  0.00");
    // The result is the value times ten to the given power, rounded to a whole number and written
    // without a point. A negative power drops digits: 1250 with -2 is 12.5, a tie that goes away
    // from zero to 13.
    EXPECT_EQ(rec::edit::scaled_digits(0.5, 40), "5" + std::string(39, '0'));
    EXPECT_EQ(rec::edit::scaled_digits(1234.5, -2), "12");
    EXPECT_EQ(rec::edit::scaled_digits(1250.0, -2), "13");
}

// Past 31 decimals, and for values that the scaling takes beyond 128 bits, the digits come from the
// whole decimal expansion of the stored number. Rounding that expansion differs from rounding the
// scaled value in binary, and from ties to even: halfway cases that only the exact expansion shows,
// and a carry through nines.
TEST(RealOutput, LongWayRoundsTheExactExpansion) {
    struct Case { double v; int w, d; const char* out; } cases[] = {
        // 2^-33 = 0.000000000116415321826934814453125, exactly halfway at 32 decimals: away from
        // zero (ties to even would end in 2), whatever the sign.
        {0x1p-33, 35, 32, " 0.00000000011641532182693481445313"},
        {-0x1p-33, 36, 32, " -0.00000000011641532182693481445313"},
        // At 33 decimals it is written whole.
        {0x1p-33, 36, 33, " 0.000000000116415321826934814453125"},
        // 103 x 2^-38 = 0.00000000037471181713044643402099609375: rounds up through two nines.
        {0x1.9cp-32, 35, 32, " 0.00000000037471181713044643402100"},
        // 1e45 as stored, times 100 beyond 128 bits: its own digits.
        {1e45, 50, 2, "  999999999999999929757289024535551219930759168.00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(F(c.v, c.w, c.d, Flavour::leading_zero, false), c.out) << c.v << " F" << c.w << "." << c.d;
    }
    // Leading zeros are left out, so a caller must put them back after the point. The scaled value
    // is 11641532182693481445312.5, a tie that goes up.
    EXPECT_EQ(rec::edit::scaled_digits(0x1p-33, 32), "11641532182693481445313");
    // The sign is dropped as well; the digits are those of the magnitude.
    EXPECT_EQ(rec::edit::scaled_digits(-0x1p-33, 32), "11641532182693481445313");
}

// A record formatted in place first lays down its blanks, then writes each field with the short
// forms below: every value, width and flavour must come out as the general field editing writes it.
TEST(FieldsInPlace, ShortFormsWriteWhatTheGeneralEditingWrites) {
    // Both zeros, the smallest subnormal single, the largest finite one and the non-finite values
    // are named here so that they are tested whatever the generated patterns hold.
    std::vector<float> values = {0.0f, -0.0f, 0.05f, -0.05f, 0.15f, 0.25f, 0.5f, 1.45f, 9.95f, 99.95f, 999.94f,
                                 999.96f, 123456.789f, 1e-30f, -1e-30f, 1.4e-45f, 1e30f, -3.5f, 16777216.0f,
                                 std::numeric_limits<float>::max(), std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()};
    // Bit patterns spread over every exponent, from a fixed seed.
    std::uint32_t seed = 12345;
    for (int k = 0; k < 3000; ++k) {
        // Unsigned arithmetic wraps modulo 2^32, so the sequence is the same on every run and a
        // failure can be repeated.
        seed = seed * 1664525u + 1013904223u;
        // Some patterns may be NaN, which is no trouble because the texts are compared and not the
        // numbers.
        values.push_back(std::bit_cast<float>(seed));
    }
    // Some shapes are too narrow for many of the values, such as one place with no decimals, so
    // the stars are compared too.
    const struct { int w, d; } shapes[] = {{5, 1}, {6, 2}, {3, 1}, {2, 1}, {4, 0}, {1, 0}, {8, 4}, {12, 10},
                                           {20, 17}, {30, 18}, {40, 2}};
    for (const Flavour fl : {Flavour::library, Flavour::leading_zero})
        for (const auto& s : shapes)
            for (const float v : values) {
                // The '#' marks bytes that the editing fails to write. One left by both calls that
                // start from '#' would still differ from the third string, which starts from
                // blanks.
                std::string general(static_cast<std::size_t>(s.w), '#');
                rec::edit::put_real_field(general.data(), static_cast<double>(v), true, s.w, s.d, fl);
                std::string over(static_cast<std::size_t>(s.w), '#');
                rec::edit::put_real4_field(over.data(), v, s.w, s.d, fl);
                std::string blank(static_cast<std::size_t>(s.w), ' ');
                // The closing true says that the field already holds blanks, so it may be passed
                // only for such a field. The call above omits it and has to overwrite every '#'.
                rec::edit::put_real4_field(blank.data(), v, s.w, s.d, fl, true);
                EXPECT_EQ(over, general) << v << " F" << s.w << "." << s.d;
                EXPECT_EQ(blank, general) << v << " F" << s.w << "." << s.d << " into blanks";
            }
    const int ints[] = {0, 1, 9, 10, 99, 100, 98015, 99999, 100000, -1, -10, 2147483647, -2147483647 - 1};
    // Widths 9 to 11 lie around the longest values: 2147483647 needs ten places and the smallest
    // int eleven. The shape with m of 0 checks that zero leaves the field blank.
    const struct { int w, m; } int_shapes[] = {{2, 1}, {5, 1}, {1, 1}, {9, 1}, {10, 1}, {11, 1}, {3, 3}, {3, 0}};
    for (const auto& s : int_shapes)
        for (const int v : ints) {
            std::string blank(static_cast<std::size_t>(s.w), ' ');
            rec::edit::put_int_blank_field(blank.data(), v, s.w, s.m);
            EXPECT_EQ(blank, I(v, s.w, s.m)) << v << " I" << s.w << "." << s.m;
        }
}

TEST(TextOutput, FullLengthCutOrRightAligned) {
    std::string s;
    // With false the width is not used, so the 0 does not cut anything and the trailing blank is
    // kept.
    rec::edit::put_text(s, "ab ", false, 0);
    EXPECT_EQ(s, "ab ");
    s.clear();
    // Text too long for its width loses its end here, whereas a wide field on input loses its
    // beginning.
    rec::edit::put_text(s, "abcdef", true, 3);
    EXPECT_EQ(s, "abc");
    s.clear();
    rec::edit::put_text(s, "ab", true, 5);
    EXPECT_EQ(s, "   ab");
}

TEST(IntegerInput, BlanksSignsAndFaults) {
    // Blanks are skipped wherever they stand, so "1 2" reads as 12 and a blank field as 0. In the
    // rows with a fault the last number is only a filler.
    struct Case { const char* field; Fault f; int v; } cases[] = {
        {"  ", Fault::none, 0},  {" 7", Fault::none, 7},   {"7 ", Fault::none, 7},  {"-5", Fault::none, -5},
        {"+5", Fault::none, 5},  {"1 2", Fault::none, 12}, {"x1", Fault::bad_character, 0},
        // A sign needs digits after it.
        {"-", Fault::bad_character, 0}, {" + ", Fault::bad_character, 0},
        {"1.", Fault::bad_character, 0}, {"5-", Fault::bad_character, 0}, {"--1", Fault::bad_character, 0},
        {"2147483647", Fault::none, 2147483647}, {"-2147483648", Fault::none, -2147483647 - 1},
        {"2147483648", Fault::out_of_range, 0}, {"99999999999999999999", Fault::out_of_range, 0},
    };
    for (const auto& c : cases) {
        std::int32_t v = 0;
        EXPECT_EQ(rec::edit::get_int(c.field, v), c.f) << '"' << c.field << '"';
        // The value is compared only after a good read, so the test sets no rule for what a fault
        // leaves in it.
        if (c.f == Fault::none) {
            EXPECT_EQ(v, c.v) << '"' << c.field << '"';
        }
    }
    std::int32_t v = 0;
    // The length is given explicitly so that the zero byte belongs to the field; made from the
    // bare literal, the view would end before it and read as 1.
    EXPECT_EQ(rec::edit::get_int(std::string_view("1\0", 2), v), Fault::bad_character);
}

TEST(RealInput, ImpliedDecimalsExponentsAndFaults) {
    // The number of decimals applies only to a field without a point: "125" with 2 is 1.25, but
    // "1.5" stays 1.5. An exponent is applied on top, so "15E1" with 1 is 1.5 times 10, or 15. Too
    // large a value is a fault, while one too small for a single quietly becomes zero.
    struct Case { const char* field; int d; Fault f; float v; } cases[] = {
        {"      ", 2, Fault::none, 0.0f},     {"   0.5", 2, Fault::none, 0.5f},  {"    50", 2, Fault::none, 0.50f},
        {"    12", 2, Fault::none, 0.12f},    {"   1.5", 2, Fault::none, 1.5f},  {"   125", 2, Fault::none, 1.25f},
        {"    125", 0, Fault::none, 125.0f},  {"1.5E2", 1, Fault::none, 150.0f}, {"1.5D2", 1, Fault::none, 150.0f},
        {"1.5e-1", 1, Fault::none, 0.15f},    {"15E1", 1, Fault::none, 15.0f},
        {" 1 2.5", 0, Fault::none, 12.5f},    {"-2.25", 0, Fault::none, -2.25f}, {"999.99", 2, Fault::none, 999.99f},
        {" 1x.5", 1, Fault::bad_character, 0}, {"1.2.3", 1, Fault::bad_character, 0}, {"E5", 0, Fault::bad_character, 0},
        {"1E", 0, Fault::bad_character, 0},   {"1E+", 0, Fault::bad_character, 0}, {"1e99", 0, Fault::out_of_range, 0},
        {"1e-99", 0, Fault::none, 0.0f},      {".", 0, Fault::none, 0.0f},
        // An exponent needs its letter, in either case; a lone sign or point still reads as zero.
        {"1.5+3", 1, Fault::bad_character, 0}, {"12-1", 0, Fault::bad_character, 0}, {"1.0d+3", 1, Fault::none, 1000.0f},
        {"1.5e3", 1, Fault::none, 1500.0f},   {"  -  ", 2, Fault::none, 0.0f},   {" + . ", 2, Fault::none, 0.0f},
    };
    for (const auto& c : cases) {
        // No row expects -1, so a read that reports success without storing a value is noticed.
        float v = -1;
        EXPECT_EQ(rec::edit::get_real(c.field, c.d, v), c.f) << '"' << c.field << '"';
        if (c.f == Fault::none) {
            EXPECT_EQ(v, c.v) << '"' << c.field << '"';
        }
    }
}

TEST(RealInput, ConversionIsCorrectlyRoundedForBothSizes) {
    // Values whose nearest single and nearest double differ from a double rounded to single.
    const char* fields[] = {"0.1", "0.3", "1.17549435E-38", "3.4028234E38", "0.123456789012345678", "16777217",
                            "9007199254740993", "2.5", "0.000001", "123456789012"};
    for (const char* f : fields) {
        float vf = 0;
        double vd = 0;
        // The type of the last argument decides which size is read. No implied decimals are asked
        // for, as strtof and strtod know nothing of them and "2.5" and "16777217" must mean the
        // same to both sides.
        ASSERT_EQ(rec::edit::get_real(f, 0, vf), Fault::none) << f;
        ASSERT_EQ(rec::edit::get_real(f, 0, vd), Fault::none) << f;
        EXPECT_EQ(vf, std::strtof(f, nullptr)) << f;
        EXPECT_EQ(vd, std::strtod(f, nullptr)) << f;
    }
}

TEST(TextInput, WideFieldTakesTheRightmostCharacters) {
    // The item is exactly as long as its text and has no terminating zero, so it is turned into a
    // string by length.
    char item[3];
    rec::edit::get_text("abcde", item, 3);
    EXPECT_EQ(std::string(item, 3), "cde");
    // The item still holds "cde" from the read before, so the check below also shows that the last
    // place is overwritten with a blank.
    rec::edit::get_text("ab", item, 3);
    EXPECT_EQ(std::string(item, 3), "ab ");
}

}  // namespace

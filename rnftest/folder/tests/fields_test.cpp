/*
 * Checks how a record layout is broken down into column ranges, and which floats a field can show
 * as a number. The column ranges matter beyond these tests, because the damage check of the tables
 * and the comparison columns are built on them.
 */
#include "rnftest/folder/fields.h"

#include <gtest/gtest.h>

#include <limits>

#include "records/report.h"
#include "rnftest/folder/observed.h"
#include "rnftest/folder/tables.h"

namespace rnf::folder {
namespace {

TEST(Fields, ColumnsOfEachRecordThatAReadTakes) {
    const auto slopes = fields_by_record(slopes_in);
    ASSERT_EQ(slopes.size(), 13u);
    // A record without fields keeps its place as an empty entry, so index plus one stays the
    // record number that reports give.
    EXPECT_TRUE(slopes[0].empty());  // the header is passed over
    ASSERT_EQ(slopes[12].size(), 10u);
    EXPECT_TRUE(slopes[1][0] == (FieldColumns{2, 11}));
    // Each slope field ends 11 columns after the one before: 11 for the first, 110 for the tenth.
    EXPECT_TRUE(slopes[12][9] == (FieldColumns{101, 110}));

    const auto coefs = fields_by_record(coefs_in);
    ASSERT_EQ(coefs.size(), 14u);  // the final advance reads record 14, which holds no field
    EXPECT_TRUE(coefs[13].empty());
    ASSERT_EQ(coefs[1].size(), 2u);
    EXPECT_TRUE(coefs[1][0] == (FieldColumns{2, 3}));
    EXPECT_TRUE(coefs[1][1] == (FieldColumns{5, 11}));

    const auto event = fields_by_record(event_in);
    ASSERT_EQ(event.size(), 1u);
    ASSERT_EQ(event[0].size(), 5u);
    EXPECT_TRUE(event[0][4] == (FieldColumns{60, 66}));
    EXPECT_EQ(columns_text(event[0][4]), "columns 60-66");
}

TEST(Fields, ValuesThatShowAsNumbers) {
    rec::set_program("fields_test", rec::Flavour::leading_zero);
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float v;
        bool number;
        const char* text;  // in the comparison table's F7.2
    };
    // Seven characters are the limit: -999.99 just fits, while 10000.00 and -1000.00 need eight
    // and become asterisks. Infinities and NaN fit as words but are not numbers; negative zero is
    // one and keeps its sign.
    const Case cases[] = {
        {9999.99f, true, "9999.99"},  {-999.99f, true, "-999.99"}, {10000.0f, false, "*******"},
        {-1000.0f, false, "*******"}, {inf, false, "Inf"},          {-inf, false, "-Inf"},
        {std::numeric_limits<float>::quiet_NaN(), false, "NaN"},    {-0.0f, true, "-0.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(shows_as_number(c.v, comparison_row), c.number);
        EXPECT_EQ(real_field_text(c.v, comparison_row), c.text);
    }
    // The coefficient table's F7.4 holds -9.9999 but not -10.
    EXPECT_TRUE(shows_as_number(-9.9999f, coef_line));
    EXPECT_FALSE(shows_as_number(-10.0f, coef_line));
}

}  // namespace
}  // namespace rnf::folder

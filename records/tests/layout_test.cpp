// Layout compilation: the walk each layout yields, and the faults a malformed layout reports.
#include <gtest/gtest.h>

#include "records/io.h"
#include "records/layout.h"
#include "records/text.h"

namespace {

// The edits of a layout as a compact trace: I2 F6.2 A A22 3X 'x' /.
std::string trace(const rec::Layout& l) {
    std::string s;
    // The edits are already expanded, so the trace shows repeats and groups written out flat. A $
    // or backslash is not among them and shows only in non_advancing().
    for (const rec::Edit& e : l.edits()) {
        if (!s.empty()) s += ' ';
        switch (e.op) {
        // For I, the field d holds the minimum digits, and has_min tells whether they were given;
        // without that check I2 would be traced as if it had a minimum.
        case rec::Edit::I: s += "I" + std::to_string(e.w) + (e.has_min ? "." + std::to_string(e.d) : ""); break;
        case rec::Edit::F: s += "F" + std::to_string(e.w) + "." + std::to_string(e.d); break;
        // A bare A takes its width from the item, so has_width must be asked before w is used.
        case rec::Edit::A: s += e.has_width ? "A" + std::to_string(e.w) : "A"; break;
        case rec::Edit::X: s += std::to_string(e.w) + "X"; break;
        case rec::Edit::Lit: s += "'" + std::string(l.literal(e)) + "'"; break;
        case rec::Edit::Slash: s += "/"; break;
        }
    }
    return s;
}

TEST(Layout, ExpandsGroupsAndRepeats) {
    // The reversion is the index in the expanded edits at which items left over start again. In
    // (A,2(I2),I3) the edits are A I2 I2 I3 and the last group begins at 1; in the layout with
    // 9(/) it begins at 11, after nine slashes, 61X and A6. Without an inner group it is 0. The
    // flag open marks layouts that leave their record unfinished.
    struct Case { const char* text; const char* edits; std::size_t reversion; bool open; } cases[] = {
        {"(3(1X,I2),1X,I5,1X,F5.1)", "1X I2 1X I2 1X I2 1X I5 1X F5.1", 0, false},
        {"(4(1X,I2),111X,F6.2)", "1X I2 1X I2 1X I2 1X I2 111X F6.2", 0, false},
        {"(/,2X,A22,A2,/)", "/ 2X A22 A2 /", 0, false},
        {"(10(5X,'Ks=',I3.3))", "5X 'Ks=' I3.3 5X 'Ks=' I3.3 5X 'Ks=' I3.3 5X 'Ks=' I3.3 5X 'Ks=' I3.3 5X 'Ks=' I3.3 "
                                "5X 'Ks=' I3.3 5X 'Ks=' I3.3 5X 'Ks=' I3.3 5X 'Ks=' I3.3", 0, false},
        {"(9(/),61X,A6,2(/))", "/ / / / / / / / / 61X A6 / /", 11, false},
        {"($,A)", "A", 0, true},
        {"(A\\)", "A", 0, true},
        {"(1X,'It''s',A)", "1X 'It's' A", 0, false},
        {"(2X,\"q\"\"\",a3)", "2X 'q\"' A3", 0, false},
        {"( 2 ( i 2 , f5 . 1 ) )", "I2 F5.1 I2 F5.1", 0, false},
        {"(A,2/)", "A / /", 0, false},
        {"(/A/)", "/ A /", 0, false},
        {"(I2,'x'I3)", "I2 'x' I3", 0, false},
        {"(A,2(I2),I3)", "A I2 I2 I3", 1, false},
    };
    for (const auto& c : cases) {
        // This constructor ends the program on a malformed layout, so a wrong entry in this table
        // would stop the whole test run instead of failing one case.
        rec::Layout l(c.text);
        EXPECT_EQ(trace(l), c.edits) << c.text;
        EXPECT_EQ(l.reversion(), c.reversion) << c.text;
        EXPECT_EQ(l.non_advancing(), c.open) << c.text;
    }
}

TEST(Layout, MalformedLayoutsAreRefusedWithTheReason) {
    // Each text breaks one rule, and the reason must name that rule. Near misses matter: F5.5 is
    // refused because the decimals must be fewer than the width, and 30000(30000(I2)) has
    // acceptable counts whose product is too long.
    struct Case { const char* text; const char* why; } cases[] = {
        {"", "a layout begins with \"(\""},
        {"I2", "a layout begins with \"(\""},
        {"(I2", "missing \")\""},
        {"(I2))", "text after the closing \")\""},
        {"(I)", "a width is missing after I"},
        {"(F5)", "F needs a point and decimals (Fw.d)"},
        {"(F5.5)", "F decimals must be fewer than the width"},
        {"(I2.3)", "I minimum digits exceed the width"},
        {"(Q5)", "unknown descriptor \"Q\""},
        {"(I2 I3)", "a comma is missing between descriptors"},
        {"(,I2)", "a comma where a descriptor belongs"},
        {"(I2,,I3)", "a comma where a descriptor belongs"},
        {"(I2,)", "a comma before \")\""},
        {"('abc)", "a quoted text is not closed"},
        {"(0I2)", "a repeat count of 0"},
        {"(())", "empty group"},
        {"(99999I2)", "number too large"},
        {"(30000(30000(I2)))", "layout too long when expanded"},
        {"(A0)", "A0 has no width"},
        {"(3$)", "a repeat count before $"},
    };
    for (const auto& c : cases) {
        std::string why;
        EXPECT_FALSE(rec::Layout::parse(c.text, &why).has_value()) << c.text;
        // The reason ends with the character position, which is cut off here so that the table
        // holds only the wording. If the position were absent, find would give npos and the whole
        // reason would be compared.
        EXPECT_EQ(why.substr(0, why.find(" (at character")), c.why) << c.text;
    }
}

TEST(Layout, AMalformedLayoutStopsTheProgramWithStatus2) {
    // The expected text is a regular expression, so the parentheses of the layout are escaped.
    // Positions count from 1: Z is the fifth character of (I2,Z).
    EXPECT_EXIT(rec::Layout("(I2,Z)"), ::testing::ExitedWithCode(2),
                "malformed layout \"\\(I2,Z\\)\": unknown descriptor \"Z\" \\(at character 5\\)");
}

}  // namespace

namespace {

// Items that outlast a layout go back to its last group; a last group without a data descriptor could
// never place them, and the statement is refused instead of writing empty records for ever.
TEST(Layout, ItemsPastALastGroupWithoutDataAreRefused) {
    // The I2 makes has_data() true, but the last group holds only slashes. The two answers differ,
    // and it is the second that decides whether leftover items can be placed.
    rec::Layout l("(I2,2(/))");
    EXPECT_TRUE(l.has_data());
    EXPECT_FALSE(l.reversion_has_data());
    rec::Text<20> t;
    std::int32_t a = 1, b = 2;
    // The first item uses the I2, so b is the one that remains and has nowhere to go.
    EXPECT_EXIT(rec::write_internal(t, l, a, b), ::testing::ExitedWithCode(2),
                "layout \"\\(I2,2\\(/\\)\\)\" has no descriptor for the items that remain");
    // A read meets the end of its records first, since the group's slashes ask for them.
    EXPECT_EXIT(rec::read_internal(" 1", l, a, b), ::testing::ExitedWithCode(2), "end of file");
    // Here the group holds an F4.1, so leftover items can be placed. In the next line there is no
    // inner group, so the whole layout is repeated and its own I2 serves.
    EXPECT_TRUE(rec::Layout("(A,3(1X,F4.1))").reversion_has_data());
    EXPECT_TRUE(rec::Layout("(I2)").reversion_has_data());
}

}  // namespace

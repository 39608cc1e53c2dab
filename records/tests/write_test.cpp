// Writes on units: numeric layouts formatted in place, one record for several units, the console
// shown on a terminal.
#include "scratch.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>

#include <functional>

#include "records/records.h"

namespace {

using Writes = Scratch;

// A layout of X, I and F edits goes straight into the unit's buffer; whatever the items, the record
// is the one the general walk gives (an internal write takes the general walk).
TEST_F(Writes, NumericLayoutsGiveTheRecordsOfTheGeneralWalk) {
    struct Case {
        const char* layout;
        std::function<void(int)> to_unit;                 // writes the items on a unit
        std::function<void(rec::TextRef)> to_internal;    // writes them on an internal text
    };
    const float rain = 12.7f, neg = -0.04f, big = 123456.f;
    const double exact = 2.5, tiny = -1e-300;
    const std::int32_t ints[3] = {7, -8, 123456};
    const Case cases[] = {
        {"(3(1X,I2),1X,I5,1X,F5.1)", [&](int u) { rec::write(u, rec::Layout("(3(1X,I2),1X,I5,1X,F5.1)"), 98, 1, 15, 98015, rain); },
         [&](rec::TextRef t) { rec::write_internal(t, rec::Layout("(3(1X,I2),1X,I5,1X,F5.1)"), 98, 1, 15, 98015, rain); }},
        // Blanks of a trailing nX are not written; an Iw.m; asterisks; doubles; a negative zero.
        {"(I3.2,2X,F6.2,3X)", [&](int u) { rec::write(u, rec::Layout("(I3.2,2X,F6.2,3X)"), 5, neg); },
         [&](rec::TextRef t) { rec::write_internal(t, rec::Layout("(I3.2,2X,F6.2,3X)"), 5, neg); }},
        {"(I2,F4.1,F8.3)", [&](int u) { rec::write(u, rec::Layout("(I2,F4.1,F8.3)"), 123, big, tiny); },
         [&](rec::TextRef t) { rec::write_internal(t, rec::Layout("(I2,F4.1,F8.3)"), 123, big, tiny); }},
        {"(F4.0,1X,F9.4)", [&](int u) { rec::write(u, rec::Layout("(F4.0,1X,F9.4)"), exact, exact); },
         [&](rec::TextRef t) { rec::write_internal(t, rec::Layout("(F4.0,1X,F9.4)"), exact, exact); }},
        // Fewer items than data edits: the record ends at the first edit without an item.
        {"(I4,1X,I4,1X,I4)", [&](int u) { rec::write(u, rec::Layout("(I4,1X,I4,1X,I4)"), 1, 2); },
         [&](rec::TextRef t) { rec::write_internal(t, rec::Layout("(I4,1X,I4,1X,I4)"), 1, 2); }},
        // An array item takes the general walk.
        {"(3I7)", [&](int u) { rec::write(u, rec::Layout("(3I7)"), std::span<const std::int32_t>(ints)); },
         [&](rec::TextRef t) { rec::write_internal(t, rec::Layout("(3I7)"), std::span<const std::int32_t>(ints)); }},
    };
    for (rec::Flavour fl : {rec::Flavour::library, rec::Flavour::leading_zero}) {
        rec::set_program("test", fl);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.layout);
            rec::open(30, "w.txt", "REPLACE");
            c.to_unit(30);
            rec::close(30);
            char text[80];
            c.to_internal({text, sizeof text});
            const std::string internal = std::string(rec::trim_right(std::string_view(text, sizeof text)));
            // Fields are right-aligned: a record never ends in a blank that a trailing nX did not write.
            EXPECT_EQ(get("w.txt"), internal + "\n");
        }
    }
}

TEST_F(Writes, AnItemOfTheWrongKindIsReportedAsBefore) {
    rec::set_program("test", rec::Flavour::library);
    rec::open(30, "w.txt", "REPLACE");
    EXPECT_EXIT(rec::write(30, rec::Layout("(I4,1X,F5.1)"), 3, 4), ::testing::ExitedWithCode(2),
                "test: w.txt: layout \"\\(I4,1X,F5.1\\)\": descriptor F cannot take an integer item");
}

// One record for a file and another unit: formatted once, the same bytes on both, whatever the layout.
TEST_F(Writes, ARecordForSeveralUnitsIsTheSameOnEach) {
    rec::set_program("test", rec::Flavour::library);
    static const rec::Layout daily("(3(1X,I2),1X,I5,1X,F5.1)");
    static const rec::Layout header("(/,2X,A22,A2,/)");
    static const rec::Layout two("(2I3)");
    rec::open(20, "a.txt", "REPLACE");
    rec::open(21, "b.txt", "REPLACE");
    rec::write_each({20, 21}, header, rec::Text<22>("WS-7 HOURLY RAIN 1998"), rec::Text<2>("98"));
    for (int d = 1; d <= 3; ++d) rec::write_each({20, 21}, daily, 98, 1, d, 98000 + d, 2.54f * static_cast<float>(d));
    rec::write_each({20, 21}, two, 1, 2, 3);  // items outlast the layout: two records
    rec::close(20);
    rec::close(21);
    const std::string want =
        "\n  WS-7 HOURLY RAIN 1998 98\n\n"
        " 98  1  1 98001   2.5\n 98  1  2 98002   5.1\n 98  1  3 98003   7.6\n  1  2\n  3\n";
    EXPECT_EQ(get("a.txt"), want);
    EXPECT_EQ(get("b.txt"), want);
}

// On a terminal a console record shows at once, but only the console is flushed: a file's records
// wait in its buffer for the next block or the close.
TEST_F(Writes, AConsoleRecordOnATerminalFlushesOnlyTheConsole) {
    auto run = [] {
        int master = -1, slave = -1;
        if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) std::_Exit(3);
        ::dup2(slave, 1);
        rec::open(30, "daily.txt", "REPLACE");
        rec::write(30, rec::Layout("(I3)"), 1);
        rec::write(rec::console_out, rec::Layout("(I3)"), 2);
        char shown[8] = {};
        const bool echoed = ::read(master, shown, sizeof shown) > 0;
        struct stat st {};
        ::stat("daily.txt", &st);
        std::_Exit(echoed && st.st_size == 0 ? 0 : 1);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
}

}  // namespace

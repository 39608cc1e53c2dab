// The call trace, the error reports and the global switches, checked on their exact console records.
#include <gtest/gtest.h>

#include <string>

#include "capture.h"
#include "crop/Error.h"
#include "crop/Global.h"

namespace crop {
namespace {

using testing::run_captured;

// Drives the call trace and the error report through short scripts and compares the whole console
// text, so blanks and the order of records count. The scripts run in a forked child, which keeps
// their trace entries, the echo switch and fatal stops out of the test process; INIT_TRACE empties
// whatever stack the child inherited. The global switches are the exception: they are checked in
// the test process itself, on the object that GLOBALS() hands out.
TEST(Trace, EchoWritesTheFullNameInAndTheCutNameOut) {
    const auto run = run_captured([] {
        INIT_TRACE();
        TRACE_ON();
        TRACE_OUT();  // an empty stack: nothing at all
        TRACE_IN("READ_WEATHER_RECORD1");  // 20 characters
        TRACE_IN("GET_WTH");
        TRACE_OUT();
        TRACE_OUT();
        TRACE_OUT();
    });
    EXPECT_EQ(run.exit_status, 0);
    // TRACE_OUT cuts or pads the name to 15 characters, so the 20-character name loses its last
    // five and GET_WTH gains eight blanks. The last of the three closing TRACE_OUT calls finds the
    // stack empty again and adds no record.
    EXPECT_EQ(run.out,
              " Entering Function READ_WEATHER_RECORD1\n"
              " Entering Function GET_WTH\n"
              " Exiting Function GET_WTH        \n"
              " Exiting Function READ_WEATHER_RE\n");
    EXPECT_EQ(run.err, "");
}

// Neither TRACE_ON nor INIT_TRACE is called, so the test relies on the switch being off in the
// parent at the fork.
TEST(Trace, SilentWhenTheSwitchIsOff) {
    const auto run = run_captured([] {
        TRACE_IN("OPENFILE");
        TRACE_OUT();
        TRACE_OUT();
    });
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.out, "");
}

TEST(ReportError, WarningListsFileLineAndStackAndReturns) {
    const auto run = run_captured([] {
        INIT_TRACE();
        TRACE_IN("GET_WTH");
        TRACE_IN("READ_WTH");
        REPORT_ERROR(false, "Problem data line in weather file   ", "WEATHER.WTH   ", 12);
        // The stack is as it was: a second report lists the same entries.
        REPORT_ERROR(false, "again");
    });
    EXPECT_EQ(run.exit_status, 0);
    // Trailing blanks of the message and the file name are dropped, the line number takes 11
    // columns, and the stack is listed with the innermost routine first.
    EXPECT_EQ(run.out,
              " * WARNING: Problem data line in weather file\n"
              " * FILENAME: WEATHER.WTH LINE:          12\n"
              " * Stack: \n"
              " *   READ_WTH       \n"
              " *   GET_WTH        \n"
              "\n"
              " * WARNING: again\n"
              " * Stack: \n"
              " *   READ_WTH       \n"
              " *   GET_WTH        \n"
              "\n");
    EXPECT_EQ(run.err, "");
}

TEST(ReportError, FileNameAndLineRecords) {
    struct Case {
        const char* name;
        std::optional<std::string_view> file;
        std::optional<int> line;
        std::string message;
        std::string records;  // the report's first records, before " * Stack: "
    };
    // A line number is shown only beside a file name, so 7 without a file leaves no record. A
    // blank message still gets its heading, with the blank after the colon.
    const Case cases[] = {
        {"file only", "SOIL.SOL", std::nullopt, "m", " * WARNING: m\n * FILENAME: SOIL.SOL\n"},
        {"line without file", std::nullopt, 7, "m", " * WARNING: m\n"},
        {"neither", std::nullopt, std::nullopt, "m", " * WARNING: m\n"},
        {"blank message", std::nullopt, std::nullopt, "     ", " * WARNING: \n"},
        {"negative line", "a.wth", -3, "m", " * WARNING: m\n * FILENAME: a.wth LINE:          -3\n"},
    };
    for (const auto& c : cases) {
        const auto run = run_captured([&] {
            INIT_TRACE();
            REPORT_ERROR(false, c.message, c.file, c.line);
        });
        EXPECT_EQ(run.exit_status, 0) << c.name;
        EXPECT_EQ(run.out, c.records + " * Stack: \n\n") << c.name;
    }
}

TEST(ReportError, FatalListsTheStackAndStopsWithStatus1) {
    const auto run = run_captured([] {
        INIT_TRACE();
        TRACE_IN("OPENFILE");
        REPORT_ERROR(true, "File not found", "MISSING.WTH");
        // Reached only if the fatal report returned; this text would then be in the output and the
        // child would end with status 0.
        std::printf("after the stop\n");
    });
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.out,
              " * FATAL ERROR: File not found\n"
              " * FILENAME: MISSING.WTH\n"
              " * Stack: \n"
              " *   OPENFILE       \n"
              "\n"
              "Stop - Program terminated.\n");
}

TEST(ReportError, FatalWithBlankMessageAndEmptyStack) {
    const auto run = run_captured([] {
        INIT_TRACE();
        REPORT_ERROR(true, "");
    });
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.out, " * FATAL ERROR: \n * Stack: \n\nStop - Program terminated.\n");
}

TEST(Trace, InitTraceDropsTheEntries) {
    const auto run = run_captured([] {
        TRACE_IN("A");
        TRACE_IN("B");
        INIT_TRACE();
        REPORT_ERROR(false, "x");
    });
    EXPECT_EQ(run.out, " * WARNING: x\n * Stack: \n\n");
}

// This must hold the first INIT_GLOBALS call of the process, since `initialised` is expected to be
// false on entry. The second call must not bring the defaults back: the three values changed in
// between have to survive it.
TEST(Globals, DefaultsOnTheFirstCallOnly) {
    GlobalSwitches& g = GLOBALS();
    EXPECT_FALSE(g.initialised);
    INIT_GLOBALS();
    EXPECT_TRUE(g.initialised);
    EXPECT_EQ(g.output_digits, 7);
    // Joins the ten switches in the order listed, so one comparison covers them; only the third
    // and the eighth, summary_output and check_weather, start as 'Y'.
    const std::string switches{g.echo_input,       g.debug_output,        g.summary_output, g.daily_output,
                               g.water_stress_off, g.nitrogen_stress_off, g.hourly_rain,    g.check_weather,
                               g.trace_calls,      g.overwrite_output};
    EXPECT_EQ(switches, "NNYNNNNYNN");

    g.output_digits = 5;
    g.summary_output = 'N';
    g.echo_input = 'Y';
    INIT_GLOBALS();
    EXPECT_EQ(g.output_digits, 5);
    EXPECT_EQ(g.summary_output, 'N');
    EXPECT_EQ(g.echo_input, 'Y');
}

}  // namespace
}  // namespace crop

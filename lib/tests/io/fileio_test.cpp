// Fileio: case folding, unit choice and checked opens, positioning, line and data-line reading, FIND.
#include "crop/Fileio.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crop/Error.h"
#include "io_support.h"
#include "records/io.h"
#include "records/report.h"
#include "records/unit.h"

namespace {

using crop::FILEREC;
using iotest::Capture;
using iotest::Scratch;

// Exercises the file routines on small files written for each test. The Scratch member makes a
// fresh directory the working directory, so plain relative names suffice, and it is removed after
// TearDown has closed the units. Warnings are caught in this process with Capture, while paths
// that end the program run in a child through run_child. Several tests finish with trace_left(),
// which shows whether a routine returned without taking its entry off the call trace.
class FileioTest : public ::testing::Test {
protected:
    // The checks on standard error expect this name in front of the message; children started by
    // run_child inherit it through the fork.
    static void SetUpTestSuite() { rec::set_program("crop_io_tests", rec::Flavour::library); }
    // Units belong to the whole process and not to a FILEREC, so a file left open would push the
    // next test's OPENFILE past unit 10, the number several tests expect.
    void TearDown() override {
        for (int u = 10; u <= 255; ++u) rec::close(u);
    }
    Scratch scratch;
};

// The trace left behind by the routines: a warning shows the routines still on it.
std::string trace_left() {
    Capture c;
    // A report that is not fatal lists the entries still on the stack and returns, so a routine
    // that kept its entry shows up by name; an empty stack gives the heading and the stack title
    // alone.
    crop::REPORT_ERROR(false, "probe");
    return c.out();
}

TEST_F(FileioTest, UpcaseFoldsOnlyLowerCaseLetters) {
    // The backquote and the opening brace stand just before 'a' and just after 'z' in ASCII, so
    // they catch a range that is one too wide; '\xe9' lies outside ASCII and must pass unchanged.
    const struct {
        char in, out;
    } cases[] = {{'a', 'A'}, {'z', 'Z'}, {'m', 'M'}, {'A', 'A'}, {'Z', 'Z'}, {'0', '0'}, {' ', ' '},
                 {'!', '!'}, {'`', '`'}, {'{', '{'}, {'~', '~'}, {'\x7f', '\x7f'}, {'\xe9', '\xe9'}};
    for (const auto& c : cases) EXPECT_EQ(crop::UPCASE(c.in), c.out) << "character " << int(c.in);
}

TEST_F(FileioTest, UpstringCutsOrPadsToTheTarget) {
    rec::Text<4> shorter;
    crop::UPSTRING("abcdefg", shorter);
    EXPECT_EQ(shorter.view(), "ABCD");

    // The target starts full of x, so the check also shows that the tail is overwritten with
    // blanks and not left as it was.
    rec::Text<10> longer("xxxxxxxxxx");
    crop::UPSTRING("Old 9-b", longer);
    EXPECT_EQ(longer.view(), "OLD 9-B   ");

    rec::Text<6> blanks_inside;
    crop::UPSTRING(" a b ", blanks_inside);
    EXPECT_EQ(blanks_inside.view(), " A B  ");
}

TEST_F(FileioTest, OpenTakesTheLowestFreeUnitFromTen) {
    scratch.file("a.txt", "1\n");
    scratch.file("b.txt", "2\n");
    scratch.file("c.txt", "3\n");
    scratch.file("prog10.txt", "");
    scratch.file("prog20.txt", "");
    // Units taken through rec::open, without a FILEREC, must be passed over too, so the first
    // OPENFILE gets 11.
    rec::open(10, "prog10.txt", "OLD");
    rec::open(20, "prog20.txt", "OLD");

    FILEREC a, b, c;
    crop::OPENFILE("a.txt", "OLD", 1, a);
    crop::OPENFILE("b.txt", "OLD", 1, b);
    EXPECT_EQ(a.unit, 11);
    EXPECT_EQ(b.unit, 12);
    crop::CLOSEFILE(a);
    crop::OPENFILE("c.txt", "OLD", 1, c);
    // CLOSEFILE gave 11 back, and it is again the lowest free unit although 12 is still held.
    EXPECT_EQ(c.unit, 11);
    EXPECT_EQ(rec::unit_file(11), "c.txt");
    EXPECT_EQ(trace_left(), iotest::warning_report("probe", "", {}));
}

TEST_F(FileioTest, OpenJoinsPrefixAndFoldsTheStatusWord) {
    iotest::fs::create_directory("data");
    scratch.file("data/site.txt", "x\n");
    scratch.file("datasite.txt", "y\n");
    // Name and prefix lose their trailing blanks and are then joined as they stand: "data/   " and
    // "site.txt  " reach data/site.txt. The record keeps the two parts separately, the name
    // without the prefix.
    const struct {
        const char* name;
        const char* status;
        std::optional<std::string_view> prefix;
        const char* opened;  // the file that the unit reaches
        const char* path;    // the record's path afterwards
    } cases[] = {
        {"site.txt", "old", "data/", "data/site.txt", "data/"},
        {"site.txt  ", "Old", "data/   ", "data/site.txt", "data/"},
        {"site.txt", "OLD", "data", "datasite.txt", "data"},       // no separator is put in
        {"new.txt", "new", std::nullopt, "new.txt", ""},
        {"site.txt", "unknown", std::nullopt, "site.txt", ""},    // a missing file is created
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.opened);
        FILEREC f;
        f.line = 7;
        crop::OPENFILE(c.name, c.status, 1, f, c.prefix);
        ASSERT_EQ(f.unit, 10);
        EXPECT_EQ(f.line, 0);
        EXPECT_EQ(f.name.trimmed(), rec::trim_right(c.name));
        EXPECT_EQ(f.path.trimmed(), c.path);
        EXPECT_TRUE(rec::same_file(rec::unit_file(10), c.opened));
        crop::CLOSEFILE(f);
        EXPECT_EQ(f.unit, 0);
        EXPECT_EQ(f.line, -1);
    }
}

TEST_F(FileioTest, QuietOpenFailureLeavesTheRecord) {
    FILEREC f;
    f.line = 4;
    Capture c;
    // With 0 as the third argument a failed open returns quietly, where 1 makes it a fatal report.
    // Only the name has been stored by then: unit, line and path keep their earlier values.
    crop::OPENFILE("missing.txt", "OLD", 0, f, "nowhere/");
    EXPECT_EQ(c.out(), "");
    EXPECT_EQ(f.unit, 0);
    EXPECT_EQ(f.line, 4);
    EXPECT_EQ(f.name.trimmed(), "missing.txt");
    EXPECT_EQ(f.path.trimmed(), "");
    EXPECT_FALSE(rec::exists("nowhere/missing.txt"));
}

TEST_F(FileioTest, OpenFailuresAreFatalReports) {
    scratch.file("there.txt", "x\n");
    const struct {
        const char* what;
        const char* name;
        const char* status;
        bool hold_it;  // the program has the file open on unit 30 already
        const char* message;
    } cases[] = {
        {"missing, OLD", "gone.txt", "old", false, "File not found."},
        {"existing, NEW", "there.txt", "New", false, "File already exists."},
        {"open already", "there.txt", "OLD", true, "File has been previously opened."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const iotest::Outcome o = iotest::run_child([&] {
            if (c.hold_it) rec::open(30, c.name, "OLD");
            FILEREC f;
            crop::OPENFILE(c.name, c.status, 1, f);
        });
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.out, iotest::fatal_report(c.message, c.name, {"OPENFILE"}));
        // Standard error tells what the open met, naming the file.
        EXPECT_EQ(o.err.rfind("crop_io_tests: " + std::string(c.name) + ": ", 0), 0u) << o.err;
    }
}

TEST_F(FileioTest, OtherOpenFailuresShowTheOpenStatus) {
    scratch.file("there.txt", "x\n");
    const iotest::Outcome o = iotest::run_child([] {
        FILEREC f;
        crop::OPENFILE("there.txt", "sideways", 1, f, "./");
    });
    // The same open on the same unit gives the status the message shows.
    const int code = rec::open_status(10, "./there.txt", "SIDEWAYS");
    ASSERT_GT(code, 0);
    char message[100];
    // The text is 66 characters long with its leading blank. The 15 characters of "* FATAL ERROR:
    // " in front make 81, more than the 79 that fit a record, so fatal_report expects a second
    // record holding the last two characters.
    std::snprintf(message, sizeof message, " Morvane error %11d on unit %11d while opening file.", code, 10);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, iotest::fatal_report(message, "./there.txt", {"OPENFILE"}));
    EXPECT_EQ(o.err.rfind("crop_io_tests: ./there.txt: ", 0), 0u) << o.err;
}

TEST_F(FileioTest, NoFreeUnitIsFatal) {
    const iotest::Outcome o = iotest::run_child([] {
        for (int u = 10; u <= 255; ++u) rec::open(u, "u" + std::to_string(u), "UNKNOWN");
        FILEREC f;
        // The third argument is 0, yet running out of units is still fatal: the quiet mode covers
        // a failed open, not a missing unit.
        crop::OPENFILE("one-more.txt", "UNKNOWN", 0, f);
    });
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, iotest::fatal_report("Not enough available units!", "", {"OPENFILE"}));
}

TEST_F(FileioTest, ClosedRecordsAndPositioning) {
    FILEREC closed;
    closed.line = 9;
    crop::CLOSEFILE(closed);
    EXPECT_EQ(closed.line, 9);  // nothing happens to a record that is not open
    crop::BACKSPACEFILE(closed);
    EXPECT_EQ(closed.line, 9);
    crop::REWINDFILE(closed);
    EXPECT_EQ(closed.line, 0);  // the count is reset all the same
    rec::Text<8> text;
    int ok = 1;
    // A failed read counts as well: on a record that is not open, ok becomes 0 while the line goes
    // from 0 to 1.
    crop::READLINE(closed, text, ok);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(closed.line, 1);

    scratch.file("five.txt", "line 1\nline 2\nline 3\nline 4\nline 5\n");
    FILEREC f;
    crop::OPENFILE("five.txt", "OLD", 1, f);
    crop::READLINE(f, text, ok);
    crop::READLINE(f, text, ok);
    crop::BACKSPACEFILE(f);
    EXPECT_EQ(f.line, 1);
    crop::READLINE(f, text, ok);
    EXPECT_EQ(text.view(), "line 2  ");
    crop::REWINDFILE(f);
    EXPECT_EQ(f.line, 0);
    crop::READLINE(f, text, ok);
    EXPECT_EQ(text.view(), "line 1  ");

    // Winding: the target is the last line passed over; at or before the count it starts again.
    const struct {
        int target;
        int line_after;
        const char* next;
    } winds[] = {{3, 3, "line 4  "}, {4, 4, "line 5  "}, {5, 5, ""}, {2, 2, "line 3  "},
                 {3, 3, "line 4  "}, {0, 0, "line 1  "}, {-4, 0, "line 1  "}};
    for (const auto& w : winds) {
        SCOPED_TRACE(w.target);
        crop::WINDFILE(f, w.target);
        EXPECT_EQ(f.line, w.line_after);
        crop::READLINE(f, text, ok);
        if (*w.next == '\0') {
            EXPECT_EQ(ok, 0);
        } else {
            EXPECT_EQ(ok, 1);
            EXPECT_EQ(text.view(), w.next);
        }
    }
    // Winding to the line already reached passes over the same lines again.
    crop::WINDFILE(f, 2);
    crop::WINDFILE(f, 2);
    EXPECT_EQ(f.line, 2);
    crop::READLINE(f, text, ok);
    EXPECT_EQ(text.view(), "line 3  ");
    crop::CLOSEFILE(f);
    EXPECT_EQ(trace_left(), iotest::warning_report("probe", "", {}));
}

// A device that takes no data makes rewinding, stepping back and closing fail once a record waits.
TEST_F(FileioTest, FailedPositioningAndClosingAreWarnings) {
    if (!rec::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    static const rec::Layout text_line("(A)");
    // The last two columns show that the record is updated despite the failure: BACKSPACEFILE
    // takes the count from 0 to -1, and CLOSEFILE sets the unit to 0. WINDFILE reports the failed
    // rewind under its own name, so REWINDFILE is not on the stack.
    const struct {
        const char* routine;
        const char* message;
        void (*act)(FILEREC&);
        std::optional<int> line;  // shown with the report
        int unit_after;
        int line_after;
    } cases[] = {
        {"REWINDFILE", "Error rewinding file.", [](FILEREC& f) { crop::REWINDFILE(f); }, std::nullopt, 10, 0},
        {"BACKSPACEFILE", "Error backspacing file.", [](FILEREC& f) { crop::BACKSPACEFILE(f); }, std::nullopt, 10, -1},
        {"WINDFILE", "Error rewinding file.", [](FILEREC& f) { crop::WINDFILE(f, 0); }, 0, 10, 0},
        {"CLOSEFILE", "ERROR CLOSING FILE.", [](FILEREC& f) { crop::CLOSEFILE(f); }, std::nullopt, 0, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.routine);
        FILEREC f;
        crop::OPENFILE("/dev/full", "UNKNOWN", 1, f);
        ASSERT_EQ(f.unit, 10);
        Capture cap;
        rec::write(f.unit, text_line, "a record that cannot be kept");
        c.act(f);
        // out() ends the capture of both streams and stores their texts, so err() can still be
        // asked afterwards and failed checks print on the real console.
        const std::string out = cap.out();
        const std::string err = cap.err();
        const std::string shown = c.line ? iotest::file_and_line("/dev/full", *c.line) : "/dev/full";
        EXPECT_EQ(out, iotest::warning_report(c.message, shown, {c.routine}));
        EXPECT_EQ(f.unit, c.unit_after);  // the routine finishes its work after the warning
        EXPECT_EQ(f.line, c.line_after);
        EXPECT_EQ(err.rfind("crop_io_tests: /dev/full: ", 0), 0u) << err;
        // Three of the four routines leave the unit open, and the next case expects to get 10
        // again.
        rec::close(10);
    }
}

TEST_F(FileioTest, WindingPastTheEndIsFatal) {
    scratch.file("five.txt", "1\n2\n3\n4\n5\n");
    const iotest::Outcome o = iotest::run_child([] {
        FILEREC f;
        crop::OPENFILE("five.txt", "OLD", 1, f);
        crop::WINDFILE(f, 8);
    });
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, iotest::fatal_report("End of file encountered before target line found",
                                          iotest::file_and_line("five.txt", 5), {"WINDFILE"}));
}

TEST_F(FileioTest, ReadlineCutsPadsAndStopsAtTheEnd) {
    scratch.file("lines.txt", "a much longer line\r\nshort\n\nlast without end");
    FILEREC f;
    crop::OPENFILE("lines.txt", "OLD", 1, f);
    rec::Text<10> text;
    int ok = 0;
    // The last line has no line end but is still delivered with ok 1; only the read after it gives
    // 0.
    const char* expected[] = {"a much lon", "short     ", "          ", "last witho"};
    for (const char* e : expected) {
        crop::READLINE(f, text, ok);
        EXPECT_EQ(ok, 1);
        EXPECT_EQ(text.view(), e);
    }
    crop::READLINE(f, text, ok);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(f.line, 5);
    crop::READLINE(f, text, ok);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(f.line, 6);
}

TEST_F(FileioTest, ReaddataSkipsCommentsAndClassifies) {
    scratch.file("data.txt",
                 "! a comment\n"
                 "\n"
                 "      \n"
                 "*TITLE LINE\n"
                 "#hash\n"
                 "!another\n"
                 "$dollar\n"
                 "@HEAD  A  B\n"
                 "   12  3.5\n"
                 "x1\n"
                 "=end of data\n"
                 "after the end\n");
    FILEREC f;
    crop::OPENFILE("data.txt", "OLD", 1, f);
    const struct {
        int kind;
        const char* text;
        int line;
    } expected[] = {{2, "*TITLE LINE ", 4}, {3, "#hash       ", 5}, {4, "$dollar     ", 7},
                    {5, "@HEAD  A  B ", 8}, {1, "   12  3.5  ", 9}, {1, "x1          ", 10},
                    {0, "=end of data", 11}, {1, "after the en", 12}};
    rec::Text<12> text;
    for (const auto& e : expected) {
        SCOPED_TRACE(e.line);
        int kind = -1;
        crop::READDATA(f, text, kind);
        EXPECT_EQ(kind, e.kind);
        EXPECT_EQ(text.view(), e.text);
        EXPECT_EQ(f.line, e.line);
    }
    int kind = -1;
    crop::READDATA(f, text, kind);
    EXPECT_EQ(kind, 0);

    // Only comments and blanks up to the end: no data line.
    scratch.file("empty.txt", "!\n\n   \n!!\n");
    FILEREC g;
    crop::OPENFILE("empty.txt", "OLD", 1, g);
    kind = -1;
    crop::READDATA(g, text, kind);
    EXPECT_EQ(kind, 0);
    FILEREC closed;
    kind = -1;
    crop::READDATA(closed, text, kind);
    EXPECT_EQ(kind, 0);
    EXPECT_EQ(trace_left(), iotest::warning_report("probe", "", {}));
}

TEST_F(FileioTest, FindMatchesTheKeyAsAPrefixWithoutCase) {
    scratch.file("sections.txt",
                 "first line\n"
                 "*SOILS: plot 3\n"
                 " *soils indented\n"
                 "*Weather\n"
                 "*WEATHER again\n");
    const struct {
        const char* key;
        int found;
        const char* text;
        int line;
    } cases[] = {
        {"*soils", 1, "*SOILS: plot 3  ", 2},
        {"*weather   ", 1, "*Weather        ", 4},  // trailing blanks of the key do not count
        {" *SOILS", 1, " *soils indented", 3},     // leading blanks do
        {"", 1, "first line      ", 1},              // a blank key takes the first line
        {"    ", 1, "first line      ", 1},
        {"*none", 0, nullptr, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        FILEREC f;
        crop::OPENFILE("sections.txt", "OLD", 1, f);
        rec::Text<16> text;
        int found = -1;
        crop::FIND(c.key, f, text, found);
        EXPECT_EQ(found, c.found);
        if (c.text != nullptr) {
            EXPECT_EQ(text.view(), c.text);
        }
        EXPECT_EQ(f.line, c.line);
        crop::CLOSEFILE(f);
    }
    // The search goes on from where the file stands.
    FILEREC f;
    crop::OPENFILE("sections.txt", "OLD", 1, f);
    rec::Text<16> text;
    int found = 0;
    crop::FIND("*WEATHER", f, text, found);
    crop::FIND("*WEATHER", f, text, found);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(text.view(), "*WEATHER again  ");
    EXPECT_EQ(trace_left(), iotest::warning_report("probe", "", {}));
}

// With tracing switched on each routine enters under its own name and leaves the trace as it found it.
TEST_F(FileioTest, EveryRoutineIsTracedUnderItsName) {
    scratch.file("t.txt", "! c\nKEY one\ntwo\n");
    const iotest::Outcome o = iotest::run_child([] {
        crop::TRACE_ON();
        FILEREC f;
        rec::Text<8> text;
        int n = 0;
        crop::OPENFILE("t.txt", "old", 1, f);
        crop::READDATA(f, text, n);
        crop::READLINE(f, text, n);
        crop::REWINDFILE(f);
        crop::FIND("key", f, text, n);
        crop::BACKSPACEFILE(f);
        crop::WINDFILE(f, 2);
        crop::CLOSEFILE(f);
        crop::UPCASE('q');
    });
    ASSERT_EQ(o.status, 0);
    // walk_trace checks the pairing of nested calls as well but leaves them out of `outer`, which
    // holds just the direct calls in their order.
    const iotest::TraceWalk walk = iotest::walk_trace(o.out);
    EXPECT_EQ(walk.faults, "");
    const std::vector<std::string> called = {"OPENFILE",      "READDATA", "READLINE", "REWINDFILE", "FIND",
                                             "BACKSPACEFILE", "WINDFILE", "CLOSEFILE", "UPCASE"};
    EXPECT_EQ(walk.outer, called);
    // UPSTRING is not called directly here, so its record must come from inside another routine.
    EXPECT_NE(o.out.find(" Entering Function UPSTRING\n"), std::string::npos);
}

}  // namespace

// Units: open statuses, one file on one unit, rewind, step back, inquiries, atomic outputs.
#include "scratch.h"

#include <sys/stat.h>

#include "records/records.h"

namespace {

using Units = Scratch;

TEST_F(Units, OpenStatusWords) {
    // `code` is the errno expected from the open, and `created` says whether the file exists
    // afterwards, not whether the open made it: "New" on a present file gives EEXIST, yet
    // `created` is true because the old file stays.
    struct Case { const char* status; bool present; int code; bool created; } cases[] = {
        {"OLD", true, 0, true},       {"old", false, ENOENT, false}, {"NEW", false, 0, true},
        {"New", true, EEXIST, true},  {"UNKNOWN", false, 0, true},   {"unknown", true, 0, true},
        {"SCRATCHY", false, EINVAL, false},
    };
    for (const auto& c : cases) {
        // Each case starts without the file, since one left by the case before would turn an
        // absent case into a present one.
        std::filesystem::remove("f.txt");
        if (c.present) put("f.txt", "x\n");
        // The name's trailing blanks are trimmed and the status word is compared in upper case, so
        // "old" behaves as "OLD".
        EXPECT_EQ(rec::open_status(10, "f.txt   ", c.status), c.code) << c.status;
        EXPECT_EQ(rec::exists("f.txt"), c.created) << c.status;
        EXPECT_EQ(rec::connected(10), c.code == 0) << c.status;
        rec::close(10);
    }
    EXPECT_EQ(rec::open_status(10, "   ", "UNKNOWN"), EINVAL);
    std::filesystem::create_directory("d");
    EXPECT_EQ(rec::open_status(10, "d", "UNKNOWN"), EISDIR);
    EXPECT_EQ(rec::describe(rec::last_error()), "d: cannot open: it is a directory");
    EXPECT_EQ(rec::open_status(10, "missing", "OLD"), ENOENT);
    EXPECT_EQ(rec::describe(rec::last_error()), "missing: cannot open: no such file");
}

TEST_F(Units, OneFileIsNeverConnectedToTwoUnits) {
    put("rain.dat", "header\n");
    rec::open(10, "rain.dat", "OLD");
    // Files are matched by device and inode, so another spelling of the path does not get past the
    // check. It comes before the file is opened, which leaves the contents and unit 10 as they
    // were.
    EXPECT_EQ(rec::open_status(20, "./rain.dat", "UNKNOWN"), EBUSY);
    EXPECT_EQ(rec::describe(rec::last_error()), "./rain.dat: cannot open: the file is already connected to unit 10");
    EXPECT_FALSE(rec::connected(20));
    EXPECT_EQ(get("rain.dat"), "header\n");
    EXPECT_EQ(rec::unit_of("./rain.dat"), 10);
    EXPECT_TRUE(rec::same_file("rain.dat", "./rain.dat"));
    EXPECT_FALSE(rec::same_file("rain.dat", "other"));
}

TEST_F(Units, OpeningAConnectedUnitClosesItsFileFirst) {
    put("a.txt", "a\n");
    put("b.txt", "b\n");
    rec::open(40, "a.txt", "old");
    rec::open(40, "b.txt", "old");
    EXPECT_EQ(rec::unit_file(40), "b.txt");
    // a.txt still exists on disk, so 0 here means that no unit holds it.
    EXPECT_EQ(rec::unit_of("a.txt"), 0);
    EXPECT_EQ(rec::close_status(41), 0);  // closing a unit that is not open does nothing
}

TEST_F(Units, RewindAndBackspace) {
    put("r.txt", "one\ntwo\nthree\n");
    rec::open(10, "r.txt", "OLD");
    static const rec::Layout a("(A5)");
    rec::Text<5> t;
    rec::read(10, a, t);
    rec::read(10, a, t);
    rec::backspace(10);
    rec::read(10, a, t);
    EXPECT_EQ(t, "two  ");
    // Two records have been read, so these two steps bring the count from 2 to 0 and the next read
    // gives "one" as record 1.
    rec::backspace(10);
    rec::backspace(10);
    rec::read(10, a, t);
    EXPECT_EQ(t, "one  ");
    EXPECT_EQ(rec::record_number(10), 1);
    rec::rewind(10);
    rec::read(10, a, t);
    EXPECT_EQ(t, "one  ");
    rec::backspace(10);
    rec::backspace(10);  // at the start: nothing happens
    rec::read(10, a, t);
    EXPECT_EQ(t, "one  ");
}

TEST_F(Units, WritingAfterReadingReplacesTheRest) {
    put("w.txt", "one\ntwo\nthree\n");
    rec::open(10, "w.txt", "OLD");
    static const rec::Layout a("(A)");
    rec::Text<3> t;
    rec::read(10, a, t);
    // The first write cuts the file at the offset where reading stopped, here 4, just after
    // "one\n", and continues from there.
    rec::write(10, a, "new");
    rec::close(10);
    EXPECT_EQ(get("w.txt"), "one\nnew\n");
}

TEST_F(Units, AtomicOutputAppearsOnlyWhenCommitted) {
    rec::open_atomic(60, "table.txt");
    static const rec::Layout a("(A)");
    rec::write(60, a, "row");
    EXPECT_FALSE(rec::exists("table.txt"));
    rec::commit(60);
    EXPECT_EQ(get("table.txt"), "row\n");
    // The unit stays connected to the committed file, so this record goes straight into it and
    // needs no second commit.
    rec::write(60, a, "more");
    rec::close(60);
    EXPECT_EQ(get("table.txt"), "row\nmore\n");

    rec::open_atomic(60, "never.txt");
    rec::write(60, a, "row");
    rec::close(60);
    EXPECT_FALSE(rec::exists("never.txt"));
    // Counting the folder's entries also catches a leftover temporary file: only table.txt may
    // remain.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), {}), 1);
}

TEST_F(Units, AStopBeforeTheCommitLeavesNoFile) {
    // The statement runs in a child process working in the same folder, so the parent can count
    // what it left behind.
    EXPECT_EXIT(
        {
            rec::open_atomic(60, "table.txt");
            static const rec::Layout a("(A)");
            rec::write(60, a, "partial");
            rec::stop(1);
        },
        ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), {}), 0);
}

TEST_F(Units, OutputInAReadOnlyFolderIsReported) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes anywhere";
    std::filesystem::create_directory("ro");
    ::chmod("ro", 0555);
    // The retry with read-only access is made only for a file already present, so a new file's
    // EACCES reaches the caller.
    EXPECT_EQ(rec::open_status(30, "ro/out.txt", "UNKNOWN"), EACCES);
    ::chmod("ro", 0755);
}

TEST_F(Units, ReadOnlyFileOpensForReadingAndRefusesWrites) {
    put("ro.txt", "data\n");
    ::chmod("ro.txt", 0444);
    rec::set_program("test", rec::Flavour::library);
    // "OLD" opens for reading only, so mode 0444 is no obstacle until the first write asks for
    // write access.
    ASSERT_EQ(rec::open_status(10, "ro.txt", "OLD"), 0);
    static const rec::Layout a("(A)");
    rec::Text<4> t;
    rec::read(10, a, t);
    EXPECT_EQ(t, "data");
    if (::geteuid() != 0) {
        // One record has been read, so the refused write is reported as record 2.
        EXPECT_EXIT(rec::write(10, a, "x"), ::testing::ExitedWithCode(2), "ro.txt: record 2: cannot write");
    }
}

}  // namespace

namespace {

// A record that cannot be written is never lost quietly: the failure is kept until it is reported.
TEST_F(Units, AFailedWriteIsReportedAtTheClose) {
    rec::set_program("test", rec::Flavour::library);
    static const rec::Layout a("(A)");
    // /dev/full can be opened, but writes to it fail with ENOSPC.
    ASSERT_EQ(rec::open_status(30, "/dev/full", "UNKNOWN"), 0);
    // This only fills the unit's buffer; the failure appears when the buffer is flushed.
    rec::write(30, a, "lost record");
    rec::flush_all();
    // The flush above emptied the buffer but kept its error, which the close returns while still
    // disconnecting the unit.
    EXPECT_NE(rec::close_status(30), 0);
    EXPECT_EQ(rec::describe(rec::last_error()), "/dev/full: record 1: cannot write: No space left on device");
    // The record is still buffered when the program stops, so its failed write turns the requested
    // status 0 into 2.
    EXPECT_EXIT(
        {
            rec::open(30, "/dev/full", "UNKNOWN");
            rec::write(30, a, "lost record");
            rec::stop(0);
        },
        ::testing::ExitedWithCode(2), "test: /dev/full: record 1: cannot write: No space left on device");
    // Records written after a failure that is kept fill the buffer until the write stops the
    // program: the failure is told once.
    EXPECT_EXIT(
        {
            rec::open(30, "/dev/full", "UNKNOWN");
            rec::write(30, a, "lost record");
            rec::flush_all();
            for (int i = 0; i < 20000; ++i) rec::write(30, a, "a record that waits for the write");
            rec::stop(0);
        },
        ::testing::ExitedWithCode(2), "^test: /dev/full: record 1: cannot write: No space left on device\n$");
}

}  // namespace

// Formatted statements on units and internal texts: the input and output rules of whole records.
#include "scratch.h"

#include "records/records.h"

namespace {

using Statements = Scratch;

TEST_F(Statements, WriteBuildsRecordsAndReplacesTheFile) {
    rec::set_program("test", rec::Flavour::leading_zero);
    // The old text is longer than what is written below, so bytes left behind by an overwrite in
    // place would show in the comparison.
    put("out.txt", "old contents that are longer than the new ones\nsecond\n");
    rec::open(30, "out.txt", "UNKNOWN");
    static const rec::Layout row("(1X,I7,4(1X,F7.2))");
    // The leading slash ends an empty record before the title, and the trailing one ends the
    // title's record, so that the end of the statement closes another empty one: three line ends
    // from one write.
    static const rec::Layout header("(/,2X,A22,A2,/)");
    rec::write(30, header, rec::Text<22>("Title"), rec::Text<2>("ab"));
    rec::write(30, row, 61, 2.5f, 0.8987f, 0.0f, -1.0f);
    rec::close(30);
    EXPECT_EQ(get("out.txt"), "\n  Title                 ab\n\n      61    2.50    0.90    0.00   -1.00\n");
}

// A unit opened as UNKNOWN replaces its file when it is written, as the test above holds, so the
// replacing cannot happen in open itself: an input opened this way and closed again must keep its
// contents.
TEST_F(Statements, OpeningNeverTruncatesAFileThatIsOnlyRead) {
    put("in.txt", "keep me\n");
    rec::open(10, "in.txt", "UNKNOWN");
    rec::close(10);
    EXPECT_EQ(get("in.txt"), "keep me\n");
}

TEST_F(Statements, ItemsOutlastingTheLayoutStartANewRecordAtTheLastGroup) {
    rec::open(60, "t.txt", "NEW");
    // Five values meet three F4.1 fields. After 3.0 the layout is used up, a new record starts,
    // and control goes back to the group 3(1X,F4.1), not to the A before it; 4.0 and 5.0 therefore
    // stand without a text in front, and the group stops where the items run out.
    static const rec::Layout ten("(A,3(1X,F4.1))");
    const float v[5] = {1, 2, 3, 4, 5};
    rec::write(60, ten, "x", std::span<const float>(v, 5));
    rec::close(60);
    EXPECT_EQ(get("t.txt"), "x  1.0  2.0  3.0\n  4.0  5.0\n");
}

// A trailing nX only moves the position: nothing is written for it.
TEST_F(Statements, ControlEditsAfterTheLastItemAreWritten) {
    rec::set_program("test", rec::Flavour::leading_zero);
    rec::open(20, "t.txt", "NEW");
    static const rec::Layout rmse("(1X,'RMSE = ',F8.2,' based on ',I5,' event-plots')");
    static const rec::Layout blank_after("(A,/)");
    // 0.125 is exact in binary, a true tie between 0.12 and 0.13; the expected text holds it to
    // rounding away from zero.
    rec::write(20, rmse, 0.125f, 20);
    rec::write(20, blank_after, "credit");
    static const rec::Layout a("(A)");
    rec::write(20, a);  // no items: an empty record
    rec::close(20);
    EXPECT_EQ(get("t.txt"), " RMSE =     0.13 based on    20 event-plots\ncredit\n\n\n");
}

TEST_F(Statements, ReadRulesShortRecordsBlanksAndUnreadColumns) {
    // In the first record I2 takes "12" and F4.0 takes " 3.5", whose written point overrides the
    // layout's zero decimals; " extra" lies beyond the last field and is passed over without a
    // fault.
    put("in.txt", "12 3.5 extra\n7\r\n\n 1 2 3 4\n");
    rec::open(10, "in.txt", "OLD");
    static const rec::Layout two("(I2,F4.0)");
    std::int32_t i = -1;
    float f = -1;
    rec::read(10, two, i, f);
    EXPECT_EQ(i, 12);
    EXPECT_EQ(f, 3.5f);
    rec::read(10, two, i, f);  // "7" then padding: the \r is not part of the record
    EXPECT_EQ(i, 7);
    EXPECT_EQ(f, 0.0f);
    rec::read(10, two, i, f);  // an empty record reads as blanks
    EXPECT_EQ(i, 0);
    static const rec::Layout four("(4(1X,I1))");
    std::int32_t a[4] = {};
    rec::read(10, four, std::span<std::int32_t>(a, 4));
    EXPECT_EQ(a[3], 4);
    // The four records are used up. A negative status means the end of the file, a positive one a
    // field that cannot be read; callers tell the two apart by the sign.
    EXPECT_LT(rec::read_status(10, two, i, f), 0);
}

TEST_F(Statements, LastRecordWithoutLineEnd) {
    put("in.txt", "ab\ncd");
    rec::open(10, "in.txt", "OLD");
    static const rec::Layout a("(A2)");
    rec::Text<2> t;
    rec::read(10, a, t);
    rec::read(10, a, t);
    EXPECT_EQ(t, "cd");
    EXPECT_TRUE(rec::at_end(10));
    EXPECT_LT(rec::read_status(10, a, t), 0);
}

// The layout has nine slashes: five after the names, one after the hill text, three after the
// numbers. The last one steps from record 9 to record 10, so nine lines end in an end-of-file
// status at record 10 although every item has its field. With a tenth line the read succeeds, and
// that line is consumed unread, which leaves the unit at its end.
TEST_F(Statements, SlashAtTheEndOfAReadNeedsItsRecord) {
    static const rec::Layout control("(5(13X,A12,/),13X,A24,/,3(13X,F5.0,/))");
    std::string nine;
    for (int r = 1; r <= 9; ++r) nine += "label        " + std::string(r <= 6 ? "name" : "1.5") + "\n";
    put("infile", nine);
    rec::open(10, "infile", "OLD");
    rec::Text<12> f1, f2, f3, f4, f5;
    rec::Text<24> hill;
    float ia = 0, bd = 0, dul = 0;
    EXPECT_LT(rec::read_status(10, control, f1, f2, f3, f4, f5, hill, ia, bd, dul), 0);
    EXPECT_EQ(rec::last_error().record, 10);
    rec::close(10);
    put("infile", nine + "tenth\n");
    rec::open(10, "infile", "OLD");
    EXPECT_EQ(rec::read_status(10, control, f1, f2, f3, f4, f5, hill, ia, bd, dul), 0);
    EXPECT_EQ(dul, 1.5f);
    EXPECT_TRUE(rec::at_end(10));
}

TEST_F(Statements, ReadErrorsNameFileRecordColumnsAndText) {
    put("infile", "a\nb\nlabel        1x.5\n");
    rec::open(10, "infile", "OLD");
    // The two slashes pass over records 1 and 2. The report names the whole width of the field,
    // columns 14-18, although the record ends at column 17, and quotes just the characters
    // present.
    static const rec::Layout l("(/,/,13X,F5.0)");
    float v = 0;
    EXPECT_GT(rec::read_status(10, l, v), 0);
    EXPECT_EQ(rec::describe(rec::last_error()), "infile: record 3, columns 14-18: cannot read \"1x.5\" as a number");
}

// A bad field's bytes are shown readable: a report is always one line of printable characters.
TEST_F(Statements, UnprintableBytesOfABadFieldAreShownAsCodes) {
    // The length is given because the text holds a zero byte, at which a plain literal would be
    // cut: 13 label characters, four field bytes and the line end make 18.
    put("bin.txt", std::string("label        1\0\x01\xff\n", 18) + "\n");
    rec::open(10, "bin.txt", "OLD");
    static const rec::Layout l("(13X,F5.0)");
    float v = 0;
    EXPECT_GT(rec::read_status(10, l, v), 0);
    EXPECT_EQ(rec::describe(rec::last_error()),
              "bin.txt: record 1, columns 14-18: cannot read \"1\\x00\\x01\\xff\" as a number");
}

// A message quotes a short start of a long text: a cell of a megabyte is not echoed whole.
TEST(Quoting, AMessageQuotesAShortStartOfALongText) {
    EXPECT_EQ(rec::quoted_start("clay"), "\"clay\"");
    EXPECT_EQ(rec::quoted_start(std::string(32, 'x')), "\"" + std::string(32, 'x') + "\"");
    EXPECT_EQ(rec::quoted_start(std::string(1 << 20, 'x')), "\"" + std::string(32, 'x') + "...\"");
    // The limit counts bytes of the source, not of the quotation: four bytes, a, tab, b and line
    // end, come out as ten characters. The dots appear only when something was left out, so
    // exactly 32 characters above have none.
    EXPECT_EQ(rec::quoted_start("a\tb\ncd", 4), "\"a\\x09b\\x0a...\"");
}

TEST_F(Statements, AReadWithoutStatusStopsWithTheReport) {
    put("infile", "label        1x.5\n");
    rec::set_program("rnftest", rec::Flavour::leading_zero);
    // The statement runs in a child process, so the unit is opened inside it and stays unopened in
    // the parent; the next statement can use unit 10 again. The pattern is anchored at both ends:
    // the report must be all that goes to standard error.
    EXPECT_EXIT(
        {
            rec::open(10, "infile", "OLD");
            static const rec::Layout l("(13X,F5.0)");
            float v = 0;
            rec::read(10, l, v);
        },
        ::testing::ExitedWithCode(2), "^rnftest: infile: record 1, columns 14-18: cannot read \"1x.5\" as a number\n$");
    EXPECT_EXIT(
        {
            rec::open(10, "infile", "OLD");
            static const rec::Layout l("(A)");
            rec::Text<4> t;
            rec::read(10, l, t);
            rec::read(10, l, t);
        },
        ::testing::ExitedWithCode(2), "^rnftest: infile: record 2: end of file: the record is missing\n$");
}

// Fields are stored as they are read, so year and day keep their values when the hour "x5" fails,
// and the hour stands at 0. The failed record still counts as read: the unit is at record 1.
TEST_F(Statements, PartialAssignmentBeforeAFault) {
    put("h.dat", " 61  1  2 x5\n");
    rec::open(10, "h.dat", "OLD");
    rec::HourRecord r;
    EXPECT_GT(rec::read_hour(10, r), 0);
    EXPECT_EQ(r.year, 61);
    EXPECT_EQ(r.day, 2);
    EXPECT_EQ(r.hour, 0);
    EXPECT_EQ(rec::record_number(10), 1);
}

TEST_F(Statements, TextsWithAandAw) {
    put("in.txt", "abcdefgh\n");
    rec::open(10, "in.txt", "OLD");
    static const rec::Layout l("(A3,A5)");
    // The widths differ from the texts on purpose. A3 into two characters keeps the rightmost two
    // of "abc"; A5 into eight puts "defgh" at the left and fills up with blanks.
    rec::Text<2> x;
    rec::Text<8> y;
    rec::read(10, l, x, y);
    EXPECT_EQ(x, "bc");
    EXPECT_EQ(y, "defgh   ");
}

TEST_F(Statements, InternalWriteAndRead) {
    rec::Text<2> yy;
    static const rec::Layout i2("(I2)");
    rec::write_internal(yy, i2, 61);
    EXPECT_EQ(yy, "61");
    rec::Text<9> date;
    static const rec::Layout dt("(i2.2,a,a3,a,i2.2)");
    rec::write_internal(date, dt, 5, "-", "JAN", "-", 98);
    EXPECT_EQ(date, "05-JAN-98");
    // The text starts full so that leftovers would show: 25 characters of message and 8 of number
    // make 33, and the remaining 7 must be blanked.
    rec::Text<40> msg("garbage everywhere in this text of forty");
    static const rec::Layout inv("(a,I8)");
    rec::write_internal(msg, inv, "Invalid value for yrdoy: ", 98366);
    EXPECT_EQ(msg.view(), "Invalid value for yrdoy:    98366       ");
    float ks = -1;
    static const rec::Layout f40("(F4.0)");
    rec::read_internal("12.5", f40, ks);
    EXPECT_EQ(ks, 12.5f);
    rec::read_internal("    ", f40, ks);
    EXPECT_EQ(ks, 0.0f);
    rec::read_internal("1234", f40, ks);
    EXPECT_EQ(ks, 1234.0f);
    EXPECT_GT(rec::read_internal_status("ab", f40, ks), 0);
    EXPECT_EQ(rec::describe(rec::last_error()), "internal text: record 1, columns 1-4: cannot read \"ab\" as a number");
}

TEST_F(Statements, ConsoleRecordLeftOpenIsContinuedByTheNextWrite) {
    rec::open(20, "c.txt", "NEW");
    // A $ or a backslash leaves the record open after the statement. The first slash of the next
    // layout then only ends that prompt, and the second makes the empty line; two prompts in a row
    // share one line.
    static const rec::Layout prompt("($,A)");
    static const rec::Layout processing("(/,/,A)");
    rec::write(20, prompt, " Do you want? ");
    rec::write(20, processing, " Processing x");
    static const rec::Layout p2("(A\\)");
    rec::write(20, p2, " Enter: ");
    rec::write(20, p2, " Enter2: ");
    static const rec::Layout echo("(/,2X,A22,A2,/)");
    rec::write(20, echo, rec::Text<22>("T"), rec::Text<2>("ab"));
    rec::close(20);
    EXPECT_EQ(get("c.txt"), " Do you want? \n\n Processing x\n Enter:  Enter2: \n  T                     ab\n\n");
}

// An item of the wrong type is no input fault with a status to return: the write ends the program
// with code 2.
TEST_F(Statements, TypeMismatchIsAProgrammingErrorReported) {
    rec::open(20, "c.txt", "NEW");
    static const rec::Layout l("(I5)");
    EXPECT_EXIT(rec::write(20, l, 1.5f), ::testing::ExitedWithCode(2), "descriptor I cannot take a real item");
}

}  // namespace

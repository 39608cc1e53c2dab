// Free-form records: the reading rules and the library's writing rules.
#include "scratch.h"

#include "records/records.h"

namespace {

using FreeForm = Scratch;

TEST_F(FreeForm, ReadSeparatorsAndMultipleRecords) {
    put("soil.txt", "skip 1\nskip 2\nskip 3\n1.0, 40 20.5\n 1.78 ,0\n5e1\nnext\n");
    rec::open(20, "soil.txt", "OLD");
    // A read without items still consumes a record, so these three calls pass over the three
    // "skip" lines.
    rec::list_read(20);
    rec::list_read(20);
    rec::list_read(20);
    float v[6] = {};
    // One statement goes on through as many records as its items need: three values from the
    // first, two from the second and one from the third. Blanks, a comma, or a comma with blanks
    // around it separate values alike.
    rec::list_read(20, std::span<float>(v, 6));
    EXPECT_EQ(v[1], 40.0f);
    EXPECT_EQ(v[2], 20.5f);
    EXPECT_EQ(v[3], 1.78f);
    EXPECT_EQ(v[5], 50.0f);
    rec::Text<4> t;
    rec::list_read(20, t);
    EXPECT_EQ(t, "next");
}

TEST_F(FreeForm, ReadRestOfLastRecordIsSkipped) {
    put("a.txt", "1 2 3\n4\n");
    rec::open(10, "a.txt", "OLD");
    std::int32_t a = 0, b = 0;
    rec::list_read(10, a);
    // Each statement starts on a new record, so the unread "2 3" is lost and b gets 4, not 2.
    rec::list_read(10, b);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 4);
}

TEST_F(FreeForm, SlashNullValuesAndRepeats) {
    // A slash ends the list, and the items after it stay as they were. Nothing between two commas,
    // or before a first comma, is a null value that also leaves its item alone. 3*7 gives 7 three
    // times, and 2* with no value gives two nulls.
    struct Case { const char* text; std::int32_t want[4]; } cases[] = {
        {"1 2 / 3 4", {1, 2, -1, -1}},
        {"1,,3,4", {1, -1, 3, 4}},
        {"3*7 8", {7, 7, 7, 8}},
        {"2*,5 6", {-1, -1, 5, 6}},
        {",2 3 4", {-1, 2, 3, 4}},
        {"1, 2 ,3,4", {1, 2, 3, 4}},
        {"1\t2\t3\t4", {1, 2, 3, 4}},
    };
    for (const auto& c : cases) {
        // The items start at -1, a value found in none of the texts, so an item that was skipped
        // can be told from one that was read.
        std::int32_t v[4] = {-1, -1, -1, -1};
        EXPECT_EQ(rec::list_read_internal_status(c.text, std::span<std::int32_t>(v, 4)), 0) << c.text;
        for (int i = 0; i < 4; ++i) EXPECT_EQ(v[i], c.want[i]) << c.text << " item " << i;
    }
}

TEST_F(FreeForm, QuotedTextsAndBareTexts) {
    rec::Text<8> a, b, c;
    // Inside quotes a doubled quote stands for one, and blanks and commas belong to the text. A
    // bare text ends at a separator, here the slash.
    EXPECT_EQ(rec::list_read_internal_status("'it''s a' \"b,c\" plain/", a, b, c), 0);
    EXPECT_EQ(a.trimmed(), "it's a");
    EXPECT_EQ(b.trimmed(), "b,c");
    EXPECT_EQ(c.trimmed(), "plain");
}

TEST_F(FreeForm, ReadFaultsAndEndOfFile) {
    std::int32_t i = 0;
    float f = 0;
    // A real is not cut down to fit an integer item: "1.5" is refused. The other way round is
    // allowed, as "7" into a real shows below.
    EXPECT_GT(rec::list_read_internal_status("1.5", i), 0);
    EXPECT_EQ(rec::describe(rec::last_error()), "internal text: record 1, columns 1-3: cannot read \"1.5\" as an integer");
    // The columns are those of the value itself, so the two leading blanks move the report to 3-5.
    EXPECT_GT(rec::list_read_internal_status("  abc", f), 0);
    EXPECT_EQ(rec::describe(rec::last_error()), "internal text: record 1, columns 3-5: cannot read \"abc\" as a number");
    EXPECT_EQ(rec::list_read_internal_status("7", f), 0);
    EXPECT_EQ(f, 7.0f);
    put("short.txt", "1 2 3 4\n");
    rec::open(20, "short.txt", "OLD");
    float v[6] = {};
    // The four values fill only part of the span, so the read goes on to record 2 and meets the
    // end there. The status is negative, as for a formatted read.
    EXPECT_LT(rec::list_read_status(20, std::span<float>(v, 6)), 0);
    EXPECT_EQ(rec::describe(rec::last_error()), "short.txt: record 2: end of file: more values were expected");
    EXPECT_LT(rec::list_read_status(20), 0);  // even a read with no items needs its record
}

// Free-form tokens keep the exponent given by its sign alone, which a field refuses; a sign alone
// is no integer in either.
TEST_F(FreeForm, ExponentSignWithoutLetterAndALoneSign) {
    float f = 0;
    // The sign after the digits starts the exponent, so this is 1.5 times 10 to the 3rd.
    EXPECT_EQ(rec::list_read_internal_status("1.5+3", f), 0);
    EXPECT_EQ(f, 1500.0f);
    std::int32_t i = 0;
    // The blank ends the value, so the sign is not joined to the 4 behind it.
    EXPECT_GT(rec::list_read_internal_status("- 4", i), 0);
    EXPECT_EQ(rec::describe(rec::last_error()), "internal text: record 1, column 1: cannot read \"-\" as an integer");
}

TEST_F(FreeForm, WriteTextsIntegersAndTheRecordLimit) {
    rec::open(20, "w.txt", "NEW");
    rec::list_write(20, "*** KSMACRO IS COMMAND LINE ARGUMENT***");
    // Texts are joined with nothing between them, while an integer is right-aligned in 11 columns.
    // Two integers in a row get one blank more between them, so each takes 12.
    rec::list_write(20, "* FILENAME: ", "WEATHER.WTH", " LINE: ", 12);
    rec::list_write(20, "Morvane error ", 2, " on unit ", 10, " while opening file.");
    rec::list_write(20, 1, 2);
    rec::list_write(20);
    // A record holds 80 characters and begins with a blank, so 79 of the 85 fit and the other 6 go
    // on in a new record that has its own blank.
    rec::list_write(20, std::string(85, 'x'));
    std::int32_t many[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Numbers are not split: six take 72 columns, a seventh would need 84, so it starts the next
    // record.
    rec::list_write(20, std::span<const std::int32_t>(many, 8));
    rec::close(20);
    EXPECT_EQ(get("w.txt"),
              " *** KSMACRO IS COMMAND LINE ARGUMENT***\n"
              " * FILENAME: WEATHER.WTH LINE:          12\n"
              " Morvane error           2 on unit          10 while opening file.\n"
              "           1           2\n"
              "\n"
              " " + std::string(79, 'x') + "\n " + std::string(6, 'x') + "\n"
              "           1           2           3           4           5           6\n"
              "           7           8\n");
}

TEST_F(FreeForm, InternalWriteIsCutAtTheTextLength) {
    rec::Text<80> msg;
    rec::list_write_internal(msg, "Morvane error ", 2, " on unit ", 10, " while opening file.");
    EXPECT_EQ(msg.trimmed(), " Morvane error           2 on unit          10 while opening file.");
    rec::Text<20> small;
    // The leading blank counts towards the 20 characters, so only 19 letters, up to s, are kept.
    // The rest is dropped without an error.
    rec::list_write_internal(small, "abcdefghijklmnopqrstuvwxyz");
    EXPECT_EQ(small.view(), " abcdefghijklmnopqrs");
}

}  // namespace

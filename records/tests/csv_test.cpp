// Delimited records: the cells a record is cut into under the site table's dialect (every byte a
// cell's, a quote opening anywhere) and that of rain and events exports (blanks trimmed, a quote
// opening only a cell), and the fields written for other tools, read back as they were written.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "records/csv.h"

namespace {

using rec::csv::Dialect;
using rec::csv::OpenQuote;
using rec::csv::Quotes;

constexpr Dialect strict{.separator = ',', .trim = false, .quotes = Quotes::anywhere};
constexpr Dialect strict_semicolon{.separator = ';', .trim = false, .quotes = Quotes::anywhere};
constexpr Dialect export_comma{.separator = ',', .trim = true, .quotes = Quotes::cell_start};
constexpr Dialect export_semicolon{.separator = ';', .trim = true, .quotes = Quotes::cell_start};
// The separator here is itself a blank, so trimming must not swallow it: "x\t\ty" still has an
// empty cell in the middle.
constexpr Dialect export_tab{.separator = '\t', .trim = true, .quotes = Quotes::cell_start};
// With a blank as the separator, a run of blanks and tabs counts as one separator, and runs at
// either end make no cell. A record of blanks alone thus gives no cells here, where export_comma
// gives one empty cell.
constexpr Dialect export_blanks{.separator = ' ', .trim = true, .quotes = Quotes::cell_start};

// The cells are views that own no text, so they are copied here while the record and the scratch
// string behind them are still unchanged.
std::vector<std::string> strings(const std::vector<std::string_view>& cells) { return {cells.begin(), cells.end()}; }

TEST(Csv, RecordsAreCutIntoCellsByTheirDialect) {
    // The largest value of the type serves as "no limit", so only the rows that test the limit
    // need to name one.
    constexpr std::size_t all = static_cast<std::size_t>(-1);
    struct Case {
        const char* what;
        Dialect dialect;
        std::string record;
        std::vector<std::string> cells;
        // An open quote is reported as the index of its cell, then its byte offset in the record,
        // both from zero: in a,"b the quote stands in cell 1 at byte 2.
        std::optional<OpenQuote> open = std::nullopt;
        // Cutting stops after this many cells and the rest of the record is dropped, not joined to
        // the last cell: a,b,c with a limit of 2 gives a and b.
        std::size_t limit = all;
    };
    // Many records appear under both quote rules, because the same bytes cut differently. In
    // a"b,c"d,e the strict dialect opens quoted text at byte 1, so the first comma is text and the
    // cell is ab,cd; the export dialect takes the quotes as text and cuts there. Trimming also
    // reaches inside quotes, as the CR rows show.
    const Case cases[] = {
        {"blanks kept", strict, "a, b ,c", {"a", " b ", "c"}},
        {"blanks trimmed", export_comma, " a , b ,c\t", {"a", "b", "c"}},
        {"a separator inside quotes", strict, "\"x, y\",z", {"x, y", "z"}},
        {"a separator inside quotes, trimmed", export_comma, " \"Date Time, GMT-05:00\" ,Rain", {"Date Time, GMT-05:00", "Rain"}},
        {"a doubled quote", strict, "\"say \"\"hi\"\"\",2", {"say \"hi\"", "2"}},
        {"a doubled quote, trimmed", export_comma, "\"say \"\"hi\"\"\",2", {"say \"hi\"", "2"}},
        {"a quote inside a cell opens quoted text", strict, "a\"b,c\"d,e", {"ab,cd", "e"}},
        {"a quote inside a cell is text", export_comma, "a\"b,c\"d,e", {"a\"b", "c\"d", "e"}},
        {"quoted pieces joined", strict, "\"a\"b\"c\"", {"abc"}},
        {"text after the closing quote", export_comma, "\"a\"b\"c\"", {"ab\"c\""}},
        {"a CR inside a quoted field", strict, "\"a\rb\",c", {"a\rb", "c"}},
        {"a CR inside a quoted field, trimmed", export_comma, "\"a\rb\",c", {"a\rb", "c"}},
        {"a CR at a quoted field's end kept", strict, "\"a\r\",c", {"a\r", "c"}},
        {"a CR at a quoted field's end trimmed", export_comma, "\"a\r\",c", {"a", "c"}},
        {"an empty last cell", strict, "a,b,", {"a", "b", ""}},
        {"an empty last cell after a quoted one", strict, "a,\"b\",", {"a", "b", ""}},
        {"an empty last cell, trimmed", export_semicolon, "a ; ", {"a", ""}},
        {"only separators", export_comma, ",,", {"", "", ""}},
        {"a blank line", strict, "", {""}},
        {"a blank line, trimmed", export_comma, "   ", {""}},
        {"a blank line under blanks", export_blanks, "  \t ", {}},
        {"semicolons", strict_semicolon, "a;b,c;\"d;e\"", {"a", "b,c", "d;e"}},
        {"semicolons and a decimal comma", export_semicolon, "1;\"a;b\";0,5", {"1", "a;b", "0,5"}},
        {"tabs", export_tab, "x\t\ty", {"x", "", "y"}},
        {"tabs beside a quoted cell", export_tab, "\"x\"\t\t \"y\"", {"x", "", "y"}},
        {"runs of blanks", export_blanks, "  2004-07-14   15:30\t0.2 ", {"2004-07-14", "15:30", "0.2"}},
        {"a quoted cell under blanks", export_blanks, "\"a b\" c", {"a b", "c"}},
        {"an open quote", strict, "a,\"b", {"a", "b"}, OpenQuote{1, 2}},
        {"an open quote inside a cell", strict, "ab\"c,d", {"abc,d"}, OpenQuote{0, 2}},
        {"an open quote, trimmed", export_comma, "a, \"b ", {"a", "b"}, OpenQuote{1, 3}},
        {"an open quote after a closed one", export_comma, "\"a\",\"b,c", {"a", "b,c"}, OpenQuote{1, 4}},
        {"a quote inside a cell leaves none open", export_comma, "ab\"c,d", {"ab\"c", "d"}},
        {"the first cells only", export_comma, "a,b,c", {"a", "b"}, std::nullopt, 2},
        {"the first cells only under blanks", export_blanks, "a b c", {"a"}, std::nullopt, 1},
    };
    // Both buffers are shared by all the cases, so cells left over from one record would show up
    // as a mismatch in the next.
    std::vector<std::string_view> cells;
    std::string scratch;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A cell with a doubled quote, such as say "hi", is not one run of bytes in the record, so
        // its view cannot point there; the scratch string gives such text a place.
        const std::optional<OpenQuote> open = rec::csv::split(c.record, c.dialect, cells, scratch, c.limit);
        EXPECT_EQ(strings(cells), c.cells);
        EXPECT_EQ(open, c.open);
        // The separate search for an open quote must agree with what the cutting found, and it is
        // asked without the limit.
        EXPECT_EQ(rec::csv::open_quote(c.record, c.dialect), c.open);
    }
}

TEST(Csv, FieldsAreQuotedWhereTheyMustBe) {
    struct Case {
        const char* what;
        Dialect dialect;
        std::string text, field;
    };
    // The quoting depends on the dialect: a semicolon is plain text in a comma table. Under blanks
    // a tab needs quotes too, although the separator is a space. The byte 0xFF cannot occur in
    // UTF-8 and is written as the three bytes of U+FFFD, so that field does not read back as it
    // was.
    const Case cases[] = {
        {"plain text", strict, "West field 3", "West field 3"},
        {"a comma", strict, "a,b", "\"a,b\""},
        {"a quote", strict, "say \"hi\"", "\"say \"\"hi\"\"\""},
        {"a CR", strict, "a\rb", "\"a\rb\""},
        {"a line end", strict, "line\nend", "\"line\nend\""},
        {"a semicolon in a comma table", strict, "a;b", "a;b"},
        {"a semicolon in a semicolon table", strict_semicolon, "a;b", "\"a;b\""},
        {"a blank under blanks", export_blanks, "a b", "\"a b\""},
        {"a tab under blanks", export_blanks, "a\tb", "\"a\tb\""},
        {"a byte of no character", strict, "a\xFF", "a\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) EXPECT_EQ(rec::csv::field(c.text, c.dialect), c.field) << c.what;
    // The last field is a quoted q: each of its quotes is doubled and the whole is enclosed, which
    // makes three at either end.
    EXPECT_EQ(rec::csv::record({"name", "a,b", "", "\"q\""}), "name,\"a,b\",,\"\"\"q\"\"\"");
    EXPECT_EQ(rec::csv::record({}), "");
}

// What is written is read back as it was, separators, quotes and line ends inside fields among it.
TEST(Csv, FieldsReadBackAsWritten) {
    // A field added here must survive trimming: one ending in a CR would come back shorter under
    // the export dialects, even though it is quoted.
    const std::vector<std::string> fields = {"plain", "", "a,b", "a;b", "a\tb", "a b", "say \"hi\"", "\"", "a\rb", "line\nend", "\"x\"y"};
    std::vector<std::string_view> cells;
    std::string scratch;
    for (const Dialect& d : {strict, strict_semicolon, export_comma, export_semicolon, export_tab}) {
        const std::string record = rec::csv::record(fields, d);
        // Writing and reading must share the dialect, since a;b is left bare for commas and would
        // be cut in two by semicolons. The result converts to false when no quote is left open.
        EXPECT_FALSE(rec::csv::split(record, d, cells, scratch)) << record;
        EXPECT_EQ(strings(cells), fields) << record;
    }
}

}  // namespace

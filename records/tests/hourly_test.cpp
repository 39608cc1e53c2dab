// The hourly rain file reader.
#include "hourly_scratch.h"

#include <bit>
#include <vector>

#include "records/records.h"

namespace {

class Hourly : public HourlyScratch {};

std::string hour(int y, int m, int d, int h, const std::string& rain) {
    char buf[16];
    std::snprintf(buf, sizeof buf, " %2d %2d %2d %2d", y, m, d, h);
    std::string r = buf + std::string(111, '7');
    return r + std::string(6 - rain.size(), ' ') + rain + "  tail";
}

TEST_F(Hourly, HeaderAndHourRecords) {
    put("h.dat", "1234567Station title text here X ab rest\n" + hour(61, 1, 2, 3, "12") + "\r\n" +
                     hour(61, 1, 2, 4, "1.5") + "\n" + hour(61, 1, 2, 24, "") + "\n" + hour(61, 1, 2, 25, "999.99") +
                     "\n 61  1\n 61  1  3 2x\n");
    rec::open(10, "h.dat", "OLD");
    rec::Text<22> title;
    rec::Text<2> suffix;
    rec::read_hourly_header(10, title, suffix);
    EXPECT_EQ(title, "Station title text her");
    EXPECT_EQ(suffix, " X");
    struct Want { int hour; float rain; } want[] = {{3, 0.12f}, {4, 1.5f}, {24, 0.0f}, {25, 999.99f}, {0, 0.0f}};
    for (const auto& w : want) {
        rec::HourRecord r;
        ASSERT_EQ(rec::read_hour(10, r), 0);
        EXPECT_EQ(r.hour, w.hour);
        EXPECT_EQ(r.rain, w.rain);
    }
    rec::HourRecord r;
    EXPECT_GT(rec::read_hour(10, r), 0);
    EXPECT_EQ(rec::describe(rec::last_error()), "h.dat: record 7, columns 11-12: cannot read \"2x\" as a number");
    EXPECT_LT(rec::read_hour(10, r), 0);
}

TEST_F(Hourly, MissingHeaderIsTheEndOfFileReport) {
    put("empty.dat", "");
    rec::set_program("pluvsum", rec::Flavour::library);
    EXPECT_EXIT(
        {
            rec::open(10, "empty.dat", "OLD");
            rec::Text<22> t;
            rec::Text<2> s;
            rec::read_hourly_header(10, t, s);
        },
        ::testing::ExitedWithCode(2), "^pluvsum: empty.dat: record 1: end of file: the record is missing\n$");
}

}  // namespace

namespace {

// The common records take a quicker road than the general layout reader: both must give the same
// values, bit for bit, and the same faults.
TEST_F(Hourly, QuickRoadAgreesWithTheGeneralReader) {
    const char* rains[] = {"      ", "    12", "   1.5", "999.99", "  0.01", "0.0001", "1 2 .3", "  12. ", ".12345",
                           "123456", "  -1.0", " 1.5E1", "  1x.5", "   . 5", "  .   ", "000000", "99999.",
                           " 12.34", "123.45", "1 2.34", "-12.34", " -2.34", "12 .34", "  1.2x", "x12.34", "  0.00"};
    const char* hours[] = {" 1", "24", "  ", "9 ", "-1", "+2", "x1", "25"};
    static const rec::Layout general("(4(1X,I2),111X,F6.2)");
    std::string file = "header\n";
    std::vector<std::string> lines;
    for (const char* h : hours)
        for (const char* r : rains) {
            std::string line = " 61  7 14 " + std::string(h) + std::string(111, '5') + r + "tail";
            lines.push_back(line);
            file += line + "\n";
        }
    put("q.dat", file);
    rec::open(10, "q.dat", "OLD");
    rec::Text<22> t;
    rec::Text<2> s;
    rec::read_hourly_header(10, t, s);
    for (const std::string& line : lines) {
        rec::HourRecord quick, slow;
        int st_quick = rec::read_hour(10, quick);
        std::string quick_error = st_quick ? rec::describe(rec::last_error()) : "";
        int st_slow = rec::read_internal_status(line, general, slow.year, slow.month, slow.day, slow.hour, slow.rain);
        ASSERT_EQ(st_quick != 0, st_slow != 0) << line;
        if (st_quick == 0) {
            EXPECT_EQ(quick.hour, slow.hour) << line;
            EXPECT_EQ(std::bit_cast<std::uint32_t>(quick.rain), std::bit_cast<std::uint32_t>(slow.rain)) << line;
        } else {
            EXPECT_NE(quick_error.find("q.dat: record "), std::string::npos) << quick_error;
        }
    }
}

}  // namespace

namespace {

// The batch reader gives every record, status, record number and report that read_hour gives, over
// batches of records with plain and other fields, cut records, across the blocks the file is read in,
// and a malformed record at the end.
TEST_F(Hourly, BatchReaderAgreesWithReadHour) {
    const char* rains[] = {"  0.25", "    12", "  -1.0", " 1.5E1", "   . 5", ""};
    const char* hours[] = {" 1", "24", "+2", "9 "};
    std::string file = "header\n";
    int n = 0;
    long cut = 0;
    for (int k = 0; k < 3000; ++k) {  // more than one block of the file
        std::string line = " 61  7 14 " + std::string(hours[k % 4]) + std::string(111, '5') + rains[k % 6];
        if (k % 97 == 5) line = line.substr(0, 40);
        if (line.size() < 124) ++cut;  // ends before the rain field
        file += line + (k % 3 == 0 ? "\r\n" : "\n");
        ++n;
    }
    file += " 61  7 14 2x\n 61  7 14  3\n";
    open_as_two(file);
    rec::HourlyReader batch(11);
    rec::HourRecord one, many;  // kept from record to record, as the programs keep theirs
    for (int k = 0;; ++k) {
        const int st_one = rec::read_hour(10, one);
        const std::string error_one = rec::describe(rec::last_error());
        const long record_one = st_one > 0 ? rec::last_error().record : rec::record_number(10);
        const int st_many = batch.next(many);
        ASSERT_EQ(st_many, st_one) << "record " << k + 2;
        EXPECT_EQ(batch.record_number(), record_one);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(many.rain), std::bit_cast<std::uint32_t>(one.rain)) << k + 2;
        EXPECT_EQ(many.hour, one.hour) << k + 2;
        if (st_one != 0) {
            // The batch's own report, although another unit failed since it was read.
            EXPECT_EQ(rec::describe(rec::last_error()), "b.dat" + error_one.substr(5));
            EXPECT_EQ(k, n);
            break;
        }
    }
    EXPECT_EQ(batch.cut_records(), cut);
    EXPECT_EQ(batch.cut_warning(), "b.dat: " + std::to_string(cut) +
                                       " hour records end before the rain field (columns 124-129); their rain is read as none");
}

}  // namespace

namespace {

// Records of exactly 129 characters are taken by their length, without a scan for the line end: a
// line end or carriage return anywhere else in them, or a record a character longer or shorter, must
// still be read as read_hour reads it (itself held to the general layout reader above).
TEST_F(Hourly, RecordsOfTheUsualLengthAgreeWithReadHour) {
    const std::string filler(111, '4');
    auto usual = [&](const char* rain) { return " 61  7 14 23" + filler + rain; };
    std::string with_break = usual("  0.25");
    with_break[60] = '\n';  // two short records
    std::string at_start = usual("  0.25");
    at_start[0] = '\n';  // an empty record, then a record without its first column
    std::string cr_inside = usual("  0.25");
    cr_inside[40] = '\r';  // an unread column
    std::string early_break = usual("  0.25");
    early_break[20] = '\n';  // in the first 32 bytes, the second 16
    std::string late_break = usual("  0.25");
    late_break[120] = '\n';  // in the last 16 bytes checked
    const std::vector<std::string> lines = {
        usual("  0.25") + "\n", usual(" 12.50") + "\r\n", usual("999.99") + "\n", usual("  0.00") + "\n",
        usual("1 2.34") + "\n", usual("12 .34") + "\n",  usual(" -2.34") + "\n", usual("  .25 ") + "\n",
        with_break + "\n",      at_start + "\n",         cr_inside + "\n",       usual("  0.25") + "\r\r\n",
        usual("  0.25") + "\rx\n", usual("  0.25") + "x\n", usual("  0.2") + "\n", " 61 +7 14 23" + filler + "  0.25\n",
        " 61  7 14  9" + filler + "  1.25\n", usual("  0.25") + "\n", early_break + "\n", late_break + "\r\n",
    };
    std::string file = "header\n";
    for (int k = 0; k < 40; ++k)  // the cases in every order of neighbours, over more than one batch
        for (std::size_t i = 0; i < lines.size(); ++i) file += lines[(i * (k + 1)) % lines.size()];
    file += usual("  2x25") + "\n";
    // Both ways of checking for a line end, whichever this processor takes by default.
    for (const bool wide : {false, true}) {
        if (!rec::detail::use_wide_line_check(wide)) continue;
        open_as_two(file);
        rec::HourlyReader batch(11);
        rec::HourRecord one, many;
        for (long k = 2;; ++k) {
            const int st_one = rec::read_hour(10, one);
            const long record_one = st_one > 0 ? rec::last_error().record : rec::record_number(10);
            const int st_many = batch.next(many);
            ASSERT_EQ(st_many, st_one) << "record " << k;
            ASSERT_EQ(batch.record_number(), record_one);
            ASSERT_EQ(many.year, one.year) << "record " << k;
            ASSERT_EQ(many.month, one.month) << "record " << k;
            ASSERT_EQ(many.day, one.day) << "record " << k;
            ASSERT_EQ(many.hour, one.hour) << "record " << k;
            ASSERT_EQ(std::bit_cast<std::uint32_t>(many.rain), std::bit_cast<std::uint32_t>(one.rain)) << "record " << k;
            if (st_one != 0) {
                EXPECT_GT(st_one, 0);
                break;
            }
        }
        EXPECT_GT(batch.cut_records(), 0);
    }
    rec::detail::use_wide_line_check(true);
}

}  // namespace

namespace {

// Every rain of the usual form from 0.00 to 10.00 inches and a few above, in records of the usual
// length: the batch reader gives the bits of the general layout reader.
TEST_F(Hourly, EveryHundredthReadsAsTheGeneralReaderReadsIt) {
    static const rec::Layout general("(4(1X,I2),111X,F6.2)");
    std::vector<std::string> lines;
    std::string file = "header\n";
    for (int m = 0; m <= 1000 + 20; ++m) {
        char rain[16];
        std::snprintf(rain, sizeof rain, "%6.2f", m <= 1000 ? m / 100.0 : (99999 - (m - 1000) * 4111) / 100.0);
        lines.push_back(" 61  7 14 23" + std::string(111, ' ') + rain);
        file += lines.back() + "\n";
    }
    put("r.dat", file);
    rec::open(10, "r.dat", "OLD");
    rec::Text<22> t;
    rec::Text<2> s;
    rec::read_hourly_header(10, t, s);
    rec::HourlyReader batch(10);
    for (const std::string& line : lines) {
        rec::HourRecord quick, slow;
        ASSERT_EQ(batch.next(quick), 0) << line;
        ASSERT_EQ(rec::read_internal_status(line, general, slow.year, slow.month, slow.day, slow.hour, slow.rain), 0);
        ASSERT_EQ(std::bit_cast<std::uint32_t>(quick.rain), std::bit_cast<std::uint32_t>(slow.rain)) << line;
    }
}

}  // namespace

namespace {

// The record of the general layout walk (an internal write), its line end added.
std::string general_hour(const rec::HourRecord& r) {
    static const rec::Layout general("(4(1X,I2),111X,F6.2)");
    char text[rec::hour_record_bytes - 1];
    rec::write_internal(rec::TextRef{text, sizeof text}, general, r.year, r.month, r.day, r.hour, r.rain);
    return std::string(text, sizeof text) + "\n";
}

std::string formatted_hour(const rec::HourRecord& r) {
    char out[rec::hour_record_bytes];
    rec::format_hour(r, out);
    return std::string(out, sizeof out);
}

// Every hundredth from 0.00 to 999.99 (the missing marker), and values and fields of other forms,
// in both number flavours: the hour record formatter writes the bytes of the general layout, and so
// does a batch written on a unit.
TEST_F(Hourly, HourRecordsAreWrittenAsTheGeneralLayoutWritesThem) {
    const rec::HourRecord odd[] = {
        {61, 1, 1, 1, -0.0f},   {61, 1, 1, 1, -0.01f},  {61, 1, 1, 1, -0.004f}, {61, 1, 1, 1, 1000.0f},
        {61, 1, 1, 1, 0.125f},  {61, 1, 1, 1, 1e-7f},   {61, 1, 1, 1, 0.005f},  {61, 1, 1, 1, 99999.0f},
        {61, 1, 1, 1, 0.0f / 0.0f}, {61, 1, 1, 1, 1.0f / 0.0f}, {61, 1, 1, 1, 999.995f}, {61, 1, 1, 1, 3.0e9f},
        {0, 0, 0, 0, 0.5f},     {99, 12, 31, 24, 0.5f}, {-1, 100, 123, -10, 0.5f}, {5, 7, 9, 10, 12.34f},
    };
    for (rec::Flavour fl : {rec::Flavour::leading_zero, rec::Flavour::library}) {
        rec::set_program("test", fl);
        std::vector<rec::HourRecord> batch;
        for (int m = 0; m <= 99999; ++m) {
            const rec::HourRecord r{m % 100, 1 + m % 12, 1 + m % 31, 1 + m % 24, static_cast<float>(m) / 100.0f};
            batch.push_back(r);
            ASSERT_EQ(formatted_hour(r), general_hour(r)) << "hundredths " << m;
        }
        for (const rec::HourRecord& r : odd) {
            batch.push_back(r);
            EXPECT_EQ(formatted_hour(r), general_hour(r)) << r.year << " " << r.hour << " " << r.rain;
        }
        rec::open(30, "h.dat", "REPLACE");
        rec::write_hours(30, std::span<const rec::HourRecord>(batch).first(batch.size() - 1));
        rec::write_hour(30, batch.back());
        rec::close(30);
        std::string want;
        for (const rec::HourRecord& r : batch) want += general_hour(r);
        EXPECT_EQ(get("h.dat"), want);
    }
}

// The header as text is the record that write_hourly_header writes.
TEST_F(Hourly, HeaderLineIsTheWrittenHeader) {
    for (const char* note : {"", "hourly rain (in) of 2009, year code 61"}) {
        rec::open(30, "h.dat", "REPLACE");
        rec::write_hourly_header(30, rec::Text<22>("Station"), rec::Text<2>("09"), note);
        rec::close(30);
        EXPECT_EQ(rec::hourly_header_line(rec::Text<22>("Station"), rec::Text<2>("09"), note), get("h.dat"));
    }
}

}  // namespace

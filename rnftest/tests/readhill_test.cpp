#include "readhill.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "files.h"
#include "records/unit.h"
#include "rnftest/folder/year_files.h"
#include "units.h"

namespace rnf {
namespace {

// The reader runs the storm model: the tests hold its tables to the model's own runs.
using namespace model;

// One hour record: columns 2-12 the date and hour, 13-123 other data, 124-129 the rain field.
std::string hour_line(int month, int day, int hour, const char* rain) {
    // The layout is fixed: a blank, the year in columns 2-3, month in 5-6, day in 8-9 and hour in
    // 11-12. These 12 characters plus 111 of filler put the rain field at column 124.
    char head[16];
    std::snprintf(head, sizeof head, " 61 %2d %2d %2d", month, day, hour);
    if (rain == nullptr) return head;  // a record cut short before the rain field
    char field[8];
    std::snprintf(field, sizeof field, "%6s", rain);
    return std::string(head) + std::string(111, '7') + field;
}

// Rain is kept as text, not as a number, so that a row can hold a blank field, an implied decimal
// point, a malformed value or, with nullptr, no field at all.
struct Hour {
    int month, day, hour;
    const char* rain;
};

class Readhill : public testing::Test {
protected:
    void SetUp() override {
        folder_.emplace("readhill");
        forget_year_files();
    }
    void TearDown() override {
        rec::close(unit::year_file);
        forget_year_files();
        folder_.reset();
    }
    // The year file of year 61 for the hill "h" (23 blanks follow it in the name).
    static std::string name() { return folder::year_file_name(hill, rec::Text<2>("61")); }
    static void write_year(const std::vector<Hour>& hours, const char* tail = nullptr) {
        std::ofstream f(name(), std::ios::binary);
        f << "HILL   West field plot 3      61\r\n";
        for (const Hour& h : hours) f << hour_line(h.month, h.day, h.hour, h.rain) << "\r\n";
        if (tail != nullptr) f << tail;
    }
    StormTables read(float ia, std::int32_t ks = 6) {
        StormTables t;
        readhill(0.40f, ia, rec::Text<2>("61"), t, hill, ks, 0.30f, 0.1f);
        return t;
    }
    static inline const rec::Text<24> hill{"h"};
    std::optional<support::WorkingFolder> folder_;
};

// A storm's rain total as the reader sums it: inches times 2.54, in single precision, in order.
float cm(std::initializer_list<float> inches) {
    float s = 0.0f;
    // Each hour is converted before it is added. The tests compare totals with exact equality, and
    // adding the inches first could round differently.
    for (float v : inches) s = s + v * 2.54f;
    return s;
}

TEST_F(Readhill, NameKeepsTheBlanksOfTheHill) {
    EXPECT_EQ(name(), "h" + std::string(23, ' ') + "_61.dat");
}

TEST_F(Readhill, HeaderOnlyAddsNothingAndLeavesTheYearFileConnected) {
    write_year({});
    std::ofstream("ctl") << "x\n";
    rec::open(10, "ctl", "OLD");
    StormTables t = read(0.1f);
    for (int m = 0; m < n_months; ++m) EXPECT_EQ(t.nstorm[m], 0);
    EXPECT_FALSE(rec::connected(10));
    EXPECT_FALSE(rec::connected(20));
    EXPECT_TRUE(rec::connected(40));
}

TEST_F(Readhill, CutsStorms) {
    struct Case {
        const char* what;
        float ia;
        std::vector<Hour> hours;
        std::vector<std::vector<float>> january;  // the kept storms' rain, inches, hour by hour
        std::vector<std::vector<float>> february;
    };
    const Case cases[] = {
        {"three hours then a dry one", 1.0f,
         {{1, 1, 5, "0.10"}, {1, 1, 6, "0.20"}, {1, 1, 7, "0.10"}, {1, 1, 8, "0.00"}, {1, 1, 9, "0.30"}},
         {{0.1f, 0.2f, 0.1f}}, {}},
        {"storm below ia dropped, its entry reused", 1.1f,
         {{1, 1, 5, "0.10"}, {1, 1, 6, "0.20"}, {1, 1, 7, "0.10"}, {1, 1, 8, "0.00"}, {1, 2, 1, "0.50"}},
         {{0.5f}}, {}},
        {"missing marker ends a storm and is skipped between storms", 0.0f,
         {{1, 1, 1, "0.30"}, {1, 1, 2, "999.99"}, {1, 1, 3, "999.99"}, {1, 1, 4, "0.30"}},
         {{0.3f}, {0.3f}}, {}},
        {"rain below zero counts as none", 0.0f,
         {{1, 1, 1, "0.20"}, {1, 1, 2, "-0.50"}, {1, 1, 3, "-1.00"}, {1, 1, 4, "0.20"}},
         {{0.2f}, {0.2f}}, {}},
        {"a rainy hour 24 closes its storm; after a dry hour it is a storm of its own", 0.0f,
         {{1, 1, 22, "0.40"}, {1, 1, 23, "    "}, {1, 1, 24, "0.20"}, {1, 2, 1, "0.30"}, {1, 2, 2, "12"}},
         {{0.4f}, {0.2f}, {0.3f, 0.12f}}, {}},
        {"a short record reads as a dry hour", 0.0f,
         {{1, 1, 1, "0.10"}, {1, 1, 2, nullptr}, {1, 1, 3, "0.20"}}, {{0.1f}, {0.2f}}, {}},
        {"the last record is rainy", 0.0f, {{2, 3, 4, "0.00"}, {2, 3, 5, "1.5"}}, {}, {{1.5f}}},
        {"a storm stays in the month where it began", 0.0f, {{1, 31, 1, "0.10"}, {2, 1, 2, "0.20"}},
         {{0.1f, 0.2f}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        forget_year_files();
        write_year(c.hours);
        StormTables t = read(c.ia);
        const std::vector<std::vector<float>>* want[2] = {&c.january, &c.february};
        for (int m = 0; m < 2; ++m) {
            ASSERT_EQ(t.nstorm[m], static_cast<std::int32_t>(want[m]->size())) << "month " << m + 1;
            for (std::size_t k = 0; k < want[m]->size(); ++k) {
                const auto& in = (*want[m])[k];
                float total = 0.0f;
                for (float v : in) total = total + v * 2.54f;
                EXPECT_EQ(t.srain[m][k], total) << "storm " << k + 1;
            }
        }
        for (int m = 2; m < n_months; ++m) EXPECT_EQ(t.nstorm[m], 0);
    }
    EXPECT_FLOAT_EQ(cm({0.1f, 0.2f, 0.1f}), 1.016f);
}

TEST_F(Readhill, StormOfExactlyIaIsKeptAndRunThroughTheModel) {
    write_year({{3, 1, 1, "0.10"}, {3, 1, 2, "2.00"}, {3, 1, 3, "0.70"}});
    // The same float serves as threshold and as expected total, about 7.112 cm, so the storm is
    // kept only if the comparison admits equality.
    const float total = cm({0.1f, 2.0f, 0.7f});
    StormTables t = read(total, 11);
    ASSERT_EQ(t.nstorm[2], 1);
    EXPECT_EQ(t.srain[2][0], total);

    // Repeats by hand what the reader does for this storm: the values that read passes, 0.30 and
    // 0.40, with ia as pondmax, then initsoil with the same Ks of 11 before stormrnf runs the
    // three hours.
    Profile p;
    p.pondmax = total;
    p.l1(lay_dul) = 0.30f;
    p.l1(lay_sat) = 0.40f;
    initsoil(p, 11);
    stormrnf(p, total, {0.1f * 2.54f, 2.0f * 2.54f, 0.7f * 2.54f}, 3);
    EXPECT_EQ(t.rnf[2][0], p.runoff);
    EXPECT_EQ(readhill_profile().runoff, p.runoff);
}

TEST_F(Readhill, NoStormHoldsMoreThan24Hours) {
    std::vector<Hour> hours;
    // Thirty rainy records in a row, all marked hour 1, leave only the length limit to close a
    // storm: 24 hours go to the first and the other 6 to the second.
    for (int i = 0; i < 30; ++i) hours.push_back({5, 1, 1, "0.01"});  // hours never reach 24
    write_year(hours);
    StormTables t = read(0.0f);
    auto hours_of = [](int n) {
        float s = 0.0f;
        // Repeated addition follows the reader's rounding; a single product of n and the hourly
        // depth might differ in the last bit.
        for (int i = 0; i < n; ++i) s = s + 0.01f * 2.54f;
        return s;
    };
    ASSERT_EQ(t.nstorm[4], 2);
    EXPECT_EQ(t.srain[4][0], hours_of(24));
    EXPECT_EQ(t.srain[4][1], hours_of(6));
}

TEST_F(Readhill, EachPassReplaysTheYearWithItsOwnKs) {
    write_year({{6, 1, 1, "0.50"}, {6, 1, 2, "1.50"}, {6, 1, 3, "0.00"}, {6, 2, 1, "0.80"}});
    StormTables t;
    readhill(0.40f, 0.5f, rec::Text<2>("61"), t, hill, 1, 0.30f, 0.1f);
    // The file is read once per run: the second pass no longer needs it on disk.
    std::filesystem::remove(name());
    readhill(0.40f, 0.5f, rec::Text<2>("61"), t, hill, 46, 0.30f, 0.1f);
    ASSERT_EQ(t.nstorm[5], 4);
    EXPECT_EQ(t.srain[5][0], t.srain[5][2]);
    EXPECT_EQ(t.srain[5][1], t.srain[5][3]);
    EXPECT_GT(t.rnf[5][0], t.rnf[5][2]);  // faster infiltration, less runoff

    // The replayed pass gives what a fresh reading of the file at that Ks gives.
    forget_year_files();
    write_year({{6, 1, 1, "0.50"}, {6, 1, 2, "1.50"}, {6, 1, 3, "0.00"}, {6, 2, 1, "0.80"}});
    StormTables fresh;
    readhill(0.40f, 0.5f, rec::Text<2>("61"), fresh, hill, 46, 0.30f, 0.1f);
    ASSERT_EQ(fresh.nstorm[5], 2);
    EXPECT_EQ(fresh.srain[5][0], t.srain[5][2]);
    EXPECT_EQ(fresh.rnf[5][0], t.rnf[5][2]);
    EXPECT_EQ(fresh.rnf[5][1], t.rnf[5][3]);
}

// Passes replayed side by side give, bit for bit, the tables and the model record that the same
// passes give one after another; nothing is read or told, and a year not read yet is refused.
TEST_F(Readhill, PassesReplayedSideBySideAreThoseRunInTurn) {
    write_year({{5, 3, 1, "0.70"}, {5, 3, 2, "1.10"}, {5, 3, 3, "0.00"}, {6, 1, 1, "0.50"}, {6, 1, 2, "1.50"},
                {6, 1, 3, "0.20"}, {6, 2, 1, "0.80"}, {8, 9, 23, "2.40"}, {8, 9, 24, "0.60"}});
    const std::vector<rec::Text<2>> years = {rec::Text<2>("61")};
    const std::vector<std::int32_t> ks = {6, 11, 16, 21, 26, 31, 36, 41, 46};
    StormTables first;
    // This pass reads the year from disk, which replay_passes requires; its own tables are not
    // compared. The passes after it, in turn or side by side, work from the held year, each with a
    // table of its own.
    readhill(0.40f, 0.5f, years[0], first, hill, 1, 0.30f, 0.1f);
    std::vector<StormTables> in_turn(ks.size()), side(ks.size());
    for (std::size_t i = 0; i < ks.size(); ++i) readhill(0.40f, 0.5f, years[0], in_turn[i], hill, ks[i], 0.30f, 0.1f);
    // A copy, taken before replay_passes runs, so that the checks at the end compare two separate
    // states. It is the state left by the last pass, Ks 46.
    const Profile after_turn = readhill_profile();
    testing::internal::CaptureStderr();
    ASSERT_TRUE(replay_passes(0.40f, 0.5f, years, hill, ks, 0.30f, 0.1f, side));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    for (std::size_t i = 0; i < ks.size(); ++i) {
        EXPECT_EQ(side[i].nstorm, in_turn[i].nstorm) << "Ks " << ks[i];
        for (int m = 0; m < 12; ++m) {
            for (int k = 0; k < in_turn[i].nstorm[m]; ++k) {
                // Comparing bits is stricter than comparing floats, which would let 0.0 pass for
                // -0.0.
                EXPECT_EQ(std::bit_cast<std::uint32_t>(side[i].srain[m][k]), std::bit_cast<std::uint32_t>(in_turn[i].srain[m][k]));
                EXPECT_EQ(std::bit_cast<std::uint32_t>(side[i].rnf[m][k]), std::bit_cast<std::uint32_t>(in_turn[i].rnf[m][k]))
                    << "Ks " << ks[i] << ", month " << m + 1 << ", storm " << k;
            }
        }
    }
    EXPECT_EQ(std::bit_cast<std::uint32_t>(readhill_profile().runoff), std::bit_cast<std::uint32_t>(after_turn.runoff));
    EXPECT_EQ(std::bit_cast<std::uint32_t>(readhill_profile().infil), std::bit_cast<std::uint32_t>(after_turn.infil));
    // A year whose file this run has not read: nothing is replayed.
    std::vector<StormTables> none(1);
    const std::vector<rec::Text<2>> unread = {rec::Text<2>("62")};
    EXPECT_FALSE(replay_passes(0.40f, 0.5f, unread, hill, std::vector<std::int32_t>{6}, 0.30f, 0.1f, none));
    // The refusal must also leave the caller's tables untouched.
    EXPECT_EQ(none[0].nstorm, StormTables{}.nstorm);
}

TEST_F(Readhill, MalformedRecordEndsTheDataWithAWarning) {
    // The bad field is the third hour, record 4 with the header counted. The 0.90 after it would
    // form a second storm if reading went on, so the count of one shows that the data ends there.
    write_year({{7, 1, 1, "0.40"}, {7, 1, 2, "0.30"}, {7, 1, 3, "0.2x"}, {7, 1, 4, "0.90"}});
    testing::internal::CaptureStderr();
    StormTables t = read(0.0f);
    const std::string first = testing::internal::GetCapturedStderr();
    ASSERT_EQ(t.nstorm[6], 1);
    EXPECT_EQ(t.srain[6][0], cm({0.4f, 0.3f}));  // the storm in progress closes with its hours
    EXPECT_NE(first.find(name() + ": record 4, columns 124-129: cannot read \"0.2x\" as a number"),
              std::string::npos)
        << first;
    // A later pass says it again, as a fresh reading of the file would.
    testing::internal::CaptureStderr();
    read(0.0f);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), first);
}

// Records that end before the rain field read as hours without rain; one warning counts them, at
// the file's one reading.
TEST_F(Readhill, RecordsCutBeforeTheRainFieldAreCountedInOneWarning) {
    // Three rows lack the field, two in July and one in August, and the two in July also part the
    // storms of 0.40 and 0.90.
    write_year({{7, 1, 1, "0.40"}, {7, 1, 2, nullptr}, {7, 1, 3, "0.90"}, {7, 1, 4, nullptr}, {8, 1, 1, nullptr}});
    testing::internal::CaptureStderr();
    StormTables t = read(0.0f);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "program: " + name() +
                  ": 3 hour records end before the rain field (columns 124-129); their rain is read as none\n");
    ASSERT_EQ(t.nstorm[6], 2);
    EXPECT_EQ(t.srain[6][0], cm({0.4f}));
    EXPECT_EQ(t.srain[6][1], cm({0.9f}));
    testing::internal::CaptureStderr();
    // Unlike the malformed record's warning, this one is not repeated when the held year is
    // replayed.
    read(0.0f);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(Readhill, FailuresEndTheRun) {
    // No file, no header, and a storm opening in a month that does not exist.
    EXPECT_EXIT(read(0.1f), testing::ExitedWithCode(2), "h +_61.dat");
    std::ofstream(name()).close();
    EXPECT_EXIT(read(0.1f), testing::ExitedWithCode(2), "_61.dat: .*end of file");
    // The dry first hour opens no storm, so the month is refused at the second hour, which is
    // record 3 after the header.
    write_year({{1, 1, 1, "0.00"}, {13, 1, 2, "0.10"}});
    EXPECT_EXIT(read(0.1f), testing::ExitedWithCode(2), "_61.dat: record 3, columns 5-6: month 13");
}

}  // namespace
}  // namespace rnf

// Hour records read in blocks on worker threads: blocks of a few records here, so that small files
// cross many of them, and every record of another form meets a block's start or end somewhere.
#include "hourly_scratch.h"

#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cstdlib>
#include <functional>
#include <vector>

#include "records/file_blocks.h"
#include "records/records.h"

namespace {

constexpr std::size_t small_block = 300;

class HourlyBlocks : public HourlyScratch {
protected:
    void SetUp() override {
        Scratch::SetUp();
        rec::detail::set_block_bytes(small_block);
    }
    void TearDown() override {
        rec::detail::set_block_bytes(0);
        Scratch::TearDown();
    }
};

// A record of the usual 129 characters.
std::string usual(int k, const char* rain = nullptr) {
    char head[16], r[8];
    std::snprintf(head, sizeof head, " 61 %2d %2d %2d", 1 + k / 720 % 12, 1 + k / 24 % 28, 1 + k % 24);
    std::snprintf(r, sizeof r, "%6.2f", (k * 37 % 1000) / 100.0);
    return head + std::string(111, '3') + (rain != nullptr ? rain : r);
}

struct Reading {
    int status;
    rec::HourRecord r;
    long record;
    std::string report;
};

void expect_same(const Reading& a, const Reading& b, const std::string& where) {
    ASSERT_EQ(a.status, b.status) << where;
    EXPECT_EQ(a.record, b.record) << where;
    EXPECT_EQ(a.r.year, b.r.year) << where;
    EXPECT_EQ(a.r.month, b.r.month) << where;
    EXPECT_EQ(a.r.day, b.r.day) << where;
    EXPECT_EQ(a.r.hour, b.r.hour) << where;
    EXPECT_EQ(std::bit_cast<std::uint32_t>(a.r.rain), std::bit_cast<std::uint32_t>(b.r.rain)) << where;
    EXPECT_EQ(a.report, b.report) << where;
}

// One record with read_hour on unit 10, and through a batch reader on unit 11; the reports are
// told apart only by the file's name.
Reading by_read_hour(rec::HourRecord& r) {
    const int st = rec::read_hour(10, r);
    const std::string report = st != 0 ? rec::describe(rec::last_error()) : "";
    return {st, r, st != 0 ? rec::last_error().record : rec::record_number(10),
            report.starts_with("a.dat") ? "b.dat" + report.substr(5) : report};
}
Reading by_batch(rec::HourlyReader& batch, rec::HourRecord& r) {
    const int st = batch.next(r);
    return {st, r, st != 0 ? rec::last_error().record : batch.record_number(),
            st != 0 ? rec::describe(rec::last_error()) : ""};
}

// After the records given, the units stand at the same record: the next records read, a step back
// and the end look the same on both.
void expect_units_alike(const std::string& where) {
    EXPECT_EQ(rec::record_number(10), rec::record_number(11)) << where;
    for (const bool back : {false, true, true, false}) {
        if (back) {
            rec::backspace(10);
            rec::backspace(11);
        }
        rec::HourRecord a, b;
        const int sa = rec::read_hour(10, a), sb = rec::read_hour(11, b);
        ASSERT_EQ(sa, sb) << where;
        EXPECT_EQ(a.hour, b.hour) << where;
        EXPECT_EQ(rec::record_number(10), rec::record_number(11)) << where;
    }
    EXPECT_EQ(rec::at_end(10), rec::at_end(11)) << where;
}

// Every form of record the blocks leave to the program's own reading, among records of the usual
// form: the batch reader gives what read_hour gives, and the units end up alike.
TEST_F(HourlyBlocks, RecordsOfEveryFormAgreeWithReadHour) {
    const std::string filler(111, '3');
    struct Case {
        const char* name;
        std::function<std::string(int)> line;  // record k with its line end
        int records;
        const char* tail;  // after the records
    };
    const Case cases[] = {
        {"usual", [](int k) { return usual(k) + "\n"; }, 3000, ""},
        {"carriage returns", [](int k) { return usual(k) + "\r\n"; }, 3000, ""},
        {"carriage returns now and then", [](int k) { return usual(k) + (k % 7 == 3 ? "\r\n" : "\n"); }, 3000, ""},
        {"cut before the rain", [](int k) { return (k % 53 == 9 ? usual(k).substr(0, 40) : usual(k)) + "\n"; }, 3000, ""},
        {"other fields", [](int k) { return (k % 41 == 2 ? usual(k, "  1.5 ") : k % 43 == 5 ? usual(k, "   -.5") : usual(k)) + "\n"; }, 3000, ""},
        {"a malformed record", [](int k) { return (k == 1701 ? usual(k, "  2x.5") : usual(k)) + "\n"; }, 3000, ""},
        {"a malformed record first", [](int k) { return (k == 0 ? usual(k, "  2x.5") : usual(k)) + "\n"; }, 3000, ""},
        {"one character more or less", [](int k) { return usual(k) + (k % 61 == 7 ? " \n" : k % 67 == 1 ? "" : "\n") + (k % 67 == 1 ? "x\n" : ""); }, 3000, ""},
        {"a stray carriage return", [](int k) { std::string l = usual(k); if (k % 97 == 4) l[50] = '\r'; return l + (k % 89 == 6 ? "\r\r\n" : "\n"); }, 3000, ""},
        {"a line end inside", [](int k) { std::string l = usual(k); if (k % 83 == 8) l[k % 128] = '\n'; return l + "\n"; }, 3000, ""},
        {"lines longer than a block", [](int k) { return (k % 500 == 250 ? usual(k) + std::string(2 * small_block + 7, '9') : usual(k)) + "\n"; }, 3000, ""},
        {"no line end at the end", [](int k) { return usual(k) + (k == 2999 ? "" : "\n"); }, 3000, ""},
        {"a short last record", [](int k) { return usual(k) + "\n"; }, 3000, " 61  7 14  3"},
        {"a malformed last record", [](int k) { return usual(k) + "\n"; }, 3000, " 61  7 14 2x\n"},
        {"empty lines", [](int k) { return usual(k) + (k % 31 == 0 ? "\n\n" : "\n"); }, 3000, ""},
        {"none of the usual length", [](int k) { return usual(k).substr(0, 128) + "\n"; }, 3000, ""},
    };
    for (const Case& c : cases) {
        std::string file = "HOURLY TEST\n";
        for (int k = 0; k < c.records; ++k) file += c.line(k);
        file += c.tail;
        open_as_two(file);
        rec::HourlyReader batch(11);
        rec::HourRecord one, many;  // kept from record to record, as the programs keep theirs
        long cut = 0;
        for (long k = 2;; ++k) {
            const Reading a = by_read_hour(one), b = by_batch(batch, many);
            expect_same(a, b, std::string(c.name) + ", record " + std::to_string(k));
            if (a.status != b.status || a.status != 0) break;
            cut = batch.cut_records();
        }
        EXPECT_EQ(cut, batch.cut_records()) << c.name;
        expect_units_alike(c.name);
        rec::close(10);
        rec::close(11);
    }
}

// A program that stops taking records part way, or moves the unit between records, finds the unit
// where a batch reader on its own thread leaves it.
TEST_F(HourlyBlocks, TheUnitStandsWhereTheBatchLeavesIt) {
    std::string file = "HOURLY TEST\n";
    for (int k = 0; k < 3000; ++k) file += usual(k) + (k % 1000 == 999 ? " \n" : "\n");
    for (const long given : {1L, 255L, 256L, 257L, 700L, 1000L, 2999L}) {
        open_as_two(file);
        // On unit 10 the batches are read on this thread (the file is too short for the usual blocks).
        rec::detail::set_block_bytes(0);
        rec::HourlyReader alone(10);
        rec::HourRecord a, b;
        ASSERT_EQ(alone.next(a), 0);
        rec::detail::set_block_bytes(small_block);
        rec::HourlyReader blocks(11);
        ASSERT_EQ(blocks.next(b), 0);
        for (long k = 1; k < given; ++k) {
            ASSERT_EQ(alone.next(a), 0);
            ASSERT_EQ(blocks.next(b), 0);
        }
        const std::string where = std::to_string(given) + " records given";
        EXPECT_EQ(rec::record_number(10), rec::record_number(11)) << where;
        // A step back between batches: both readers go on from where the unit then stands.
        rec::backspace(10);
        rec::backspace(11);
        for (long k = 0; k < 600; ++k) {
            const int sa = alone.next(a), sb = blocks.next(b);
            ASSERT_EQ(sa, sb) << where << ", then " << k;
            ASSERT_EQ(alone.record_number(), blocks.record_number()) << where << ", then " << k;
            ASSERT_EQ(a.hour, b.hour) << where << ", then " << k;
            if (sa != 0) break;
        }
        expect_units_alike(where);
        rec::close(10);
        rec::close(11);
    }
}

// Blocks of 512 records, with 128 short records early on that put the later blocks' ends at the
// end of a batch: such a batch is given from its block, and the block must not go back to the
// workers before the batch has been taken.
TEST_F(HourlyBlocks, ABatchGivenFromItsBlockAtTheBlocksEnd) {
    rec::detail::set_block_bytes(512 * 130);
    std::string file = "HOURLY TEST\n";
    for (int k = 0; k < 20000; ++k) file += (k >= 1000 && k < 1128 ? usual(k).substr(0, 64) : usual(k)) + "\n";
    open_as_two(file);
    rec::HourlyReader batch(11);
    rec::HourRecord one, many;
    for (long k = 2;; ++k) {
        const Reading a = by_read_hour(one), b = by_batch(batch, many);
        expect_same(a, b, "record " + std::to_string(k));
        if (a.status != b.status || a.status != 0) break;
    }
}

// next_until gives the records, record numbers, stops and statuses that next() gives one by one,
// whatever record it stops at (the first or last of a batch or of a block, none at all) and at a
// record that cannot be read; it reads in blocks on the workers, next() on the program's thread.
TEST_F(HourlyBlocks, NextUntilGivesWhatNextGives) {
    struct Stop {
        const char* name;
        std::function<bool(const rec::HourRecord&, long)> stop;
    };
    const Stop stops[] = {
        {"the day's last hour", [](const rec::HourRecord& h, long) { return h.hour >= 24; }},
        {"an hour with rain", [](const rec::HourRecord& h, long) { return h.rain > 5.0f; }},
        {"every 256th record, the last of a batch", [](const rec::HourRecord&, long n) { return n % 256 == 1; }},
        {"every 256th record, the first of a batch", [](const rec::HourRecord&, long n) { return n % 256 == 2; }},
        {"no record", [](const rec::HourRecord&, long) { return false; }},
    };
    std::string file = "HOURLY TEST\n";
    for (int k = 0; k < 3000; ++k) file += (k == 2100 ? usual(k, "  2x.5") : usual(k)) + "\n";
    for (const Stop& s : stops) {
        open_as_two(file);
        rec::HourlyReader until(11), one(10);
        rec::HourRecord a, b;
        for (int run = 0;; ++run) {
            std::vector<long> got;
            const int st = until.next_until(b, [&](const rec::HourRecord& h, long n) {
                got.push_back(n);
                return s.stop(h, n);
            });
            std::vector<long> expected;
            int st_one = 0;
            for (;;) {
                st_one = one.next(a);
                if (st_one != 0) break;
                expected.push_back(one.record_number());
                if (s.stop(a, one.record_number())) break;
            }
            const std::string where = std::string(s.name) + ", run " + std::to_string(run);
            ASSERT_EQ(st, st_one) << where;
            ASSERT_EQ(got, expected) << where;
            EXPECT_EQ(until.record_number(), one.record_number()) << where;
            EXPECT_EQ(b.hour, a.hour) << where;
            EXPECT_EQ(std::bit_cast<std::uint32_t>(b.rain), std::bit_cast<std::uint32_t>(a.rain)) << where;
            if (st != 0) break;
        }
    }
}

// A child forked while blocks are read has no workers: it reads the rest on its own thread, the
// records that the parent reads.
TEST_F(HourlyBlocks, AForkedChildReadsTheRestOnItsOwn) {
    std::string file = "HOURLY TEST\n";
    for (int k = 0; k < 3000; ++k) file += usual(k) + "\n";
    open_as_two(file);
    rec::HourlyReader batch(11);
    rec::HourRecord one, many;
    for (int k = 0; k < 500; ++k) {
        ASSERT_EQ(rec::read_hour(10, one), 0);
        ASSERT_EQ(batch.next(many), 0);
    }
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child reads on (the parent does not: both would move the offsets of the same files).
        int wrong = 0;
        for (;;) {
            const Reading a = by_read_hour(one), b = by_batch(batch, many);
            if (a.status != b.status || a.record != b.record || a.r.hour != b.r.hour ||
                std::bit_cast<std::uint32_t>(a.r.rain) != std::bit_cast<std::uint32_t>(b.r.rain))
                ++wrong;
            if (a.status != 0 || b.status != 0) break;
        }
        ::_exit(wrong == 0 && rec::record_number(11) == 3001 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child read other records";
}

// The workers take none of the signals that the program's handlers clean up after.
TEST_F(HourlyBlocks, WorkersBlockTheProgramsSignals) {
    std::string file = "HOURLY TEST\n";
    for (int k = 0; k < 3000; ++k) file += usual(k) + "\n";
    open_as_two(file);
    rec::HourlyReader batch(11);
    rec::HourRecord r;
    ASSERT_EQ(batch.next(r), 0);
    int workers = 0;
    DIR* tasks = ::opendir("/proc/self/task");
    ASSERT_NE(tasks, nullptr);
    while (const dirent* e = ::readdir(tasks)) {
        if (e->d_name[0] == '.' || std::atoi(e->d_name) == ::getpid()) continue;
        const std::string status = get("/proc/self/task/" + std::string(e->d_name) + "/status");
        const std::size_t at = status.find("SigBlk:");
        ASSERT_NE(at, std::string::npos);
        const unsigned long long blocked = std::strtoull(status.c_str() + at + 7, nullptr, 16);
        for (const int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGALRM, SIGUSR1})
            EXPECT_NE(blocked & (1ULL << (sig - 1)), 0u) << "thread " << e->d_name << ", signal " << sig;
        ++workers;
    }
    ::closedir(tasks);
    if (workers == 0) GTEST_SKIP() << "one processor: no workers";
}

}  // namespace

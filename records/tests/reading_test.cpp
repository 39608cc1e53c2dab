// Reading files through units: records across block boundaries, the record length limit, endless
// inputs, files that shrink while they are read, FIFOs, and stepping back.
#include "scratch.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <string>
#include <vector>

#include "records/records.h"

namespace {

using Reading = Scratch;

constexpr std::size_t limit = std::size_t(1) << 20;  // the record length limit, in characters

// Reads every record of the unit as a whole text; stops at the end or at the first failure.
std::vector<std::string> all_records(int unit, int* status = nullptr) {
    static const rec::Layout whole("(A)");
    std::vector<std::string> got;
    for (;;) {
        rec::Text<64> t;
        const int st = rec::read_status(unit, whole, t);
        if (st != 0) {
            if (status != nullptr) *status = st;
            return got;
        }
        got.emplace_back(t.trimmed());
    }
}

// Records of every length around the block size, so that some end exactly at a block's end, some
// just after, and a line end ("\r\n") is split by the boundary.
TEST_F(Reading, RecordsAcrossBlockBoundariesReadWhole) {
    std::string text;
    std::vector<std::string> want;
    for (int i = 0; text.size() < 3 * (std::size_t(1) << 18); ++i) {
        std::string r = "r" + std::to_string(i) + std::string(static_cast<std::size_t>(i % 200), 'x');
        text += r + (i % 3 == 0 ? "\r\n" : "\n");
        want.push_back(r.substr(0, 64));
    }
    text += "last";
    want.push_back("last");
    put("blocks.txt", text);
    rec::open(10, "blocks.txt", "OLD");
    int st = 0;
    EXPECT_EQ(all_records(10, &st), want);
    EXPECT_LT(st, 0);
    EXPECT_EQ(rec::record_number(10), static_cast<long>(want.size()));
}

// A record up to the limit reads, whatever its line end; one character more is a read error naming
// the file and the record, and nothing after it is read.
TEST_F(Reading, RecordLengthLimit) {
    rec::set_program("test", rec::Flavour::library);
    static const rec::Layout first("(A1)");
    struct Case { const char* label; std::string text; bool ok; } cases[] = {
        {"limit, \\n", "a\n" + std::string(limit, 'y') + "\nz\n", true},
        {"limit, \\r\\n", "a\n" + std::string(limit, 'y') + "\r\nz\n", true},
        {"limit, last record", "a\n" + std::string(limit, 'y'), true},
        {"limit + 1, \\n", "a\n" + std::string(limit + 1, 'y') + "\nz\n", false},
        {"limit + 1, \\r\\n", "a\n" + std::string(limit + 1, 'y') + "\r\nz\n", false},
        {"limit + 1, last record", "a\n" + std::string(limit + 1, 'y'), false},
        {"far longer, no line end", "a\n" + std::string(5 * limit, 'y'), false},
    };
    for (const auto& c : cases) {
        put("long.txt", c.text);
        rec::open(10, "long.txt", "OLD");
        rec::Text<1> t;
        ASSERT_EQ(rec::read_status(10, first, t), 0) << c.label;
        const int st = rec::read_status(10, first, t);
        if (c.ok) {
            EXPECT_EQ(st, 0) << c.label;
            EXPECT_EQ(t, "y") << c.label;
            continue;
        }
        EXPECT_GT(st, 0) << c.label;
        EXPECT_EQ(rec::describe(rec::last_error()), "long.txt: record 2: the record is longer than 1048576 characters")
            << c.label;
        EXPECT_GT(rec::read_status(10, first, t), 0) << c.label;
        EXPECT_TRUE(rec::at_end(10)) << c.label;
        EXPECT_EQ(rec::record_number(10), 1) << c.label;
    }
    put("long.txt", "a\n" + std::string(limit + 1, 'y') + "\n");
    EXPECT_EXIT(
        {
            rec::open(10, "long.txt", "OLD");
            rec::Text<1> t;
            rec::read(10, first, t);
            rec::read(10, first, t);
        },
        ::testing::ExitedWithCode(2), "test: long.txt: record 2: the record is longer than 1048576 characters");
}

// Inputs that never end a record are refused once the limit is passed, in bounded memory.
TEST_F(Reading, EndlessInputsAreRefusedAtTheLimit) {
    static const rec::Layout whole("(A)");
    rec::Text<8> t;
    for (const char* dev : {"/dev/zero", "/dev/full"}) {
        rec::open(10, dev, "OLD");
        EXPECT_GT(rec::read_status(10, whole, t), 0) << dev;
        EXPECT_EQ(rec::describe(rec::last_error()),
                  std::string(dev) + ": record 1: the record is longer than 1048576 characters");
        rec::close(10);
    }
    // A FIFO whose writer never ends a record, and never stops.
    ASSERT_EQ(::mkfifo("endless", 0600), 0);
    const pid_t writer = ::fork();
    if (writer == 0) {
        const int fd = ::open("endless", O_WRONLY);
        const std::string block(4096, 'x');
        while (fd >= 0 && ::write(fd, block.data(), block.size()) > 0) {
        }
        ::_exit(0);
    }
    rec::open(10, "endless", "OLD");
    EXPECT_GT(rec::read_status(10, whole, t), 0);
    EXPECT_EQ(rec::describe(rec::last_error()), "endless: record 1: the record is longer than 1048576 characters");
    rec::close(10);
    int st = 0;
    ::waitpid(writer, &st, 0);  // the writer ends when the reader has gone
}

// A FIFO opened as an input meets its end when its writer closes: the unit holds no write end.
TEST_F(Reading, AFifoInputEndsWhenItsWriterCloses) {
    ASSERT_EQ(::mkfifo("rain", 0600), 0);
    const pid_t writer = ::fork();
    if (writer == 0) {
        const int fd = ::open("rain", O_WRONLY);
        const std::string text = "one\ntwo\n";
        if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) ::_exit(1);
        ::_exit(0);
    }
    // Should the reader hold a write end, the read would wait for ever: a watchdog ends the test.
    const pid_t reader = ::fork();
    if (reader == 0) {
        rec::open(10, "rain", "OLD");
        const bool ok = all_records(10) == std::vector<std::string>{"one", "two"} && rec::at_end(10);
        ::_exit(ok ? 0 : 1);
    }
    int st = 0;
    for (int waited = 0; waited < 10000 && ::waitpid(reader, &st, WNOHANG) == 0; waited += 10) ::usleep(10000);
    if (::waitpid(reader, &st, WNOHANG) == 0) {
        ::kill(reader, SIGKILL);
        ::waitpid(reader, &st, 0);
        ::kill(writer, SIGKILL);
        ADD_FAILURE() << "the read of the FIFO never met its end";
    }
    ::waitpid(writer, nullptr, 0);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
}

// A file cut while it is read ends the program with a report naming it, never with a signal, and
// is never taken for a shorter file.
TEST_F(Reading, AFileThatShrinksWhileItIsReadIsReported) {
    rec::set_program("test", rec::Flavour::library);
    std::string text;
    for (int i = 0; text.size() < 4 * (std::size_t(1) << 20); ++i) text += "record " + std::to_string(i) + "\n";
    put("shrinks.txt", text);
    EXPECT_EXIT(
        {
            rec::open(10, "shrinks.txt", "OLD");
            static const rec::Layout whole("(A)");
            rec::Text<16> t;
            rec::read(10, whole, t);
            if (::truncate("shrinks.txt", 1000) != 0) std::_Exit(9);
            for (;;) rec::read(10, whole, t);
        },
        ::testing::ExitedWithCode(2), "test: shrinks.txt: record [0-9]+: the file shrank from 4[0-9]+ to 1000 bytes");
}

// Stepping back over the record just read needs no read of the file, also right after a block
// boundary; stepping back further reads the file.
TEST_F(Reading, StepBackAcrossBlocks) {
    std::string text;
    std::vector<std::string> recs;
    for (int i = 0; text.size() < (std::size_t(1) << 19) + 4096; ++i) {
        recs.push_back("n" + std::to_string(i) + std::string(static_cast<std::size_t>(i % 97), '.'));
        text += recs.back() + "\n";
    }
    put("back.txt", text);
    rec::open(10, "back.txt", "OLD");
    static const rec::Layout whole("(A)");
    rec::Text<128> t;
    for (std::size_t i = 0; i < recs.size(); ++i) {
        rec::read(10, whole, t);
        ASSERT_EQ(t.trimmed(), recs[i]);
        rec::backspace(10);
        rec::read(10, whole, t);
        ASSERT_EQ(t.trimmed(), recs[i]) << "again after a step back, record " << i + 1;
        if (i % 1000 == 999) {
            // Two steps back, then forward again to where the walk was.
            rec::backspace(10);
            rec::backspace(10);
            rec::read(10, whole, t);
            ASSERT_EQ(t.trimmed(), recs[i - 1]);
            rec::read(10, whole, t);
            ASSERT_EQ(t.trimmed(), recs[i]);
        }
        ASSERT_EQ(rec::record_number(10), static_cast<long>(i + 1));
    }
    EXPECT_TRUE(rec::at_end(10));
}

// A large file of numbered records, each `width` characters long but those whose number is in
// `long_at`, which are `long_width` long.
std::string numbered(int count, std::size_t width, const std::vector<int>& long_at = {}, std::size_t long_width = 0) {
    std::string text;
    for (int i = 1; i <= count; ++i) {
        const bool wide = std::find(long_at.begin(), long_at.end(), i) != long_at.end();
        std::string r = "n" + std::to_string(i);
        r.resize(wide ? long_width : width, '.');
        text += r + "\n";
    }
    return text;
}

// Records far into a file of many blocks read as they stand, whatever comes between them: a record
// longer than any the buffer carries from one block to the next, and one at the length limit.
TEST_F(Reading, LongRecordsAmongManyBlocksReadWhole) {
    static const rec::Layout head("(A8)");
    struct Case { const char* label; std::size_t long_width; } cases[] = {
        {"a record of 100000 characters", 100000},
        {"a record of 300000 characters", 300000},
        {"a record at the limit", limit},
    };
    for (const auto& c : cases) {
        const std::vector<int> wide = {9000, 20000};
        put("wide.txt", numbered(30000, 129, wide, c.long_width));
        rec::open(10, "wide.txt", "OLD");
        rec::Text<8> t;
        int i = 0;
        while (rec::read_status(10, head, t) == 0) {
            ++i;
            ASSERT_EQ(t.trimmed(), ("n" + std::to_string(i) + "........").substr(0, 8)) << c.label << ", record " << i;
        }
        EXPECT_EQ(i, 30000) << c.label;
        EXPECT_EQ(rec::record_number(10), 30000) << c.label;
        rec::close(10);
    }
}

// A unit that reads a large file part of the way and then writes leaves the records read, then the
// record written: the file ends there, wherever the reading had got to in the file.
TEST_F(Reading, WritingPartWayThroughALargeFileEndsItThere) {
    static const rec::Layout whole("(A)");
    for (int stop : {1, 2000, 10000}) {
        put("big.txt", numbered(20000, 129));
        rec::open(10, "big.txt", "OLD");
        rec::Text<8> t;
        for (int i = 0; i < stop; ++i) rec::read(10, whole, t);
        rec::write(10, whole, "written");
        rec::close(10);
        EXPECT_EQ(get("big.txt"), numbered(stop, 129) + "written\n") << "after " << stop << " records";
    }
}

// Two large files read in turn, a record of each at a time, and one of them rewound half-way: each
// unit's records come in order, as if it were read alone.
TEST_F(Reading, LargeFilesReadInTurnKeepTheirOrder) {
    put("a.txt", numbered(12000, 129));
    put("b.txt", numbered(9000, 200));
    rec::open(10, "a.txt", "OLD");
    rec::open(11, "b.txt", "OLD");
    static const rec::Layout head("(A8)");
    rec::Text<8> t;
    auto expect = [](int i) { return ("n" + std::to_string(i) + "........").substr(0, 8); };
    int a = 0, b = 0;
    bool rewound = false;
    while (a < 12000) {
        ASSERT_EQ(rec::read_status(10, head, t), 0);
        ASSERT_EQ(t.trimmed(), expect(++a)) << "a.txt, record " << a;
        if (b < 9000) {
            ASSERT_EQ(rec::read_status(11, head, t), 0);
            ASSERT_EQ(t.trimmed(), expect(++b)) << "b.txt, record " << b;
        }
        if (a == 6000 && !rewound) {
            rec::rewind(10);
            a = 0;
            rewound = true;
        }
    }
    EXPECT_TRUE(rec::at_end(10));
    EXPECT_TRUE(rec::at_end(11));
}

}  // namespace

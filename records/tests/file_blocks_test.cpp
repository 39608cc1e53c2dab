// The block-reading engine on its own: a file cut into blocks of any size gives each of its lines to
// exactly one block, in file order; a file cut while it is read is found short; a block that a worker
// holds up is read on the program's thread, and no block is read twice for it.
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "records/file_blocks.h"
#include "records/lines.h"
#include "scratch.h"

namespace {

// The lines that start in a block, as a reader of lines cuts them: a line that runs past the
// block's bytes is read on, up to the record length limit.
struct Lines {
    std::vector<std::string> lines;
    bool too_long = false;  // the block's last line is longer than the limit
    bool whole = true;
    std::string problem;
};

void cut_lines(rec::BlockBytes& b, Lines& out) {
    out.lines.clear();
    out.too_long = false;
    out.whole = b.whole();
    out.problem = b.problem();
    std::size_t p = b.first();
    while (p < b.end() && p < b.size()) {
        const void* nl = std::memchr(b.data() + p, '\n', b.size() - p);
        while (nl == nullptr && b.size() - p <= rec::max_record) {
            const std::size_t had = b.size();
            if (!b.more(4096)) break;
            nl = std::memchr(b.data() + had, '\n', b.size() - had);
        }
        const std::size_t stop = nl != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nl) - b.data()) : b.size();
        if (stop - p > rec::max_record) {
            out.too_long = true;
            return;
        }
        out.lines.emplace_back(b.data() + p, stop - p);
        p = stop + 1;
    }
}

unsigned processors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    return ::sched_getaffinity(0, sizeof set, &set) == 0 ? static_cast<unsigned>(CPU_COUNT(&set)) : 1;
}

rec::BlockShape shape(std::size_t block, bool small_first, bool keep_bytes, bool patient = true) {
    return {.block = block,
            .overhang = 16,
            .least_blocks = 0,
            .most_workers = 3,
            .slots_per_worker = 2,
            .small_first = small_first,
            .keep_bytes = keep_bytes,
            .patience = patient ? std::chrono::microseconds(50'000) : std::chrono::microseconds(2),
            .awake_for_block = std::chrono::microseconds(20),
            .awake_for_work = std::chrono::microseconds(100)};
}

class FileBlocks : public Scratch {
protected:
    // The file's lines from byte `from` on, as the blocks give them; a line too long ends them with
    // "(too long)". Empty when the plan was refused.
    template <class Ring>
    static std::vector<std::string> lines_by_blocks(Ring& ring, const std::string& name, off_t from, long* blocks = nullptr) {
        const int fd = ::open(name.c_str(), O_RDONLY);
        std::vector<std::string> got;
        {
            auto plan = ring.start(fd, from, static_cast<off_t>(get(name).size()), cut_lines);
            if (plan == nullptr) {
                ::close(fd);
                return {"(refused)"};
            }
            rec::BlockBytes* bytes = nullptr;
            Lines* lines = nullptr;
            while (plan->next(bytes, lines)) {
                EXPECT_TRUE(lines->whole) << lines->problem;
                got.insert(got.end(), lines->lines.begin(), lines->lines.end());
                if (lines->too_long) {
                    got.push_back("(too long)");
                    break;
                }
            }
            if (blocks != nullptr) *blocks = plan->taken();
        }
        ::close(fd);
        return got;
    }
};

std::vector<std::string> lines_of(const std::string& text, std::size_t from) {
    std::vector<std::string> out;
    std::size_t p = from;
    while (p < text.size()) {
        std::size_t e = text.find('\n', p);
        if (e == std::string::npos) e = text.size();
        if (e - p > rec::max_record) {
            out.push_back("(too long)");
            break;
        }
        out.push_back(text.substr(p, e - p));
        p = e + 1;
    }
    return out;
}

// Lines of every length from empty to well past a block and the bytes read past it, a line longer
// than the record length limit among them or not, the last with or without its line end: cut into
// blocks of every size, with small first blocks or not, keeping the bytes or not, each line comes
// from one block, in order.
TEST_F(FileBlocks, EveryLineComesFromOneBlockInFileOrder) {
    if (processors() < 2) GTEST_SKIP() << "one processor: no workers";
    std::string text = "title line\n";
    for (int k = 0; k < 300; ++k) text += std::string(static_cast<std::size_t>(k * 37 % 300), static_cast<char>('a' + k % 26)) + "\n";
    struct Tail {
        std::string text;
        std::vector<std::size_t> blocks;
    };
    const Tail tails[] = {
        {"", {3, 64, 333, 4096}},
        {"last line without its end", {3, 64, 333, 4096}},
        // Blocks inside the long line look for a line start past it, up to the limit.
        {std::string(rec::max_record + 3, 'z') + "\nafter\n", {1 << 16, 1 << 20}},
    };
    for (const Tail& tail : tails) {
        put("f.txt", text + tail.text);
        const std::string file = get("f.txt");
        const std::size_t from = file.find('\n') + 1;
        const std::vector<std::string> expected = lines_of(file, from);
        for (const std::size_t block : tail.blocks) {
            for (const bool small_first : {false, true}) {
                for (const bool keep : {false, true}) {
                    // A program that gives up on a block at once reads most of them itself, beside the
                    // workers that read them too.
                    for (const bool patient : {true, false}) {
                        rec::BlockRing<Lines> ring(shape(block, small_first, keep, patient));
                        long blocks = 0;
                        const std::vector<std::string> got = lines_by_blocks(ring, "f.txt", static_cast<off_t>(from), &blocks);
                        const std::string where = "blocks of " + std::to_string(block) + (small_first ? ", small first" : "") +
                                                  (keep ? ", bytes kept" : "") + (patient ? "" : ", given up at once") +
                                                  ", tail of " + std::to_string(tail.text.size());
                        ASSERT_EQ(got.size(), expected.size()) << where;
                        for (std::size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], expected[i]) << where << ", line " << i;
                        EXPECT_GE(blocks, 1) << where;
                    }
                }
            }
        }
    }
}

// One file at a time is read on the workers, into one room at a time; the room is used again for the
// next file.
TEST_F(FileBlocks, OneFileAtATimeAndTheRoomKeptForTheNext) {
    if (processors() < 2) GTEST_SKIP() << "one processor: no workers";
    std::string text = "title\n";
    for (int k = 0; k < 2000; ++k) text += "line " + std::to_string(k) + "\n";
    put("f.txt", text);
    const off_t from = 6;
    rec::BlockRing<Lines> one(shape(100, false, true)), two(shape(100, false, false));
    const int fd = ::open("f.txt", O_RDONLY);
    {
        auto first = one.start(fd, from, static_cast<off_t>(text.size()), cut_lines);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(two.start(fd, from, static_cast<off_t>(text.size()), cut_lines), nullptr) << "a second file on the workers";
        EXPECT_EQ(one.start(fd, from, static_cast<off_t>(text.size()), cut_lines), nullptr) << "a second file into the room";
        rec::BlockBytes* b = nullptr;
        Lines* l = nullptr;
        ASSERT_TRUE(first->next(b, l));  // given up part way: the workers finish theirs
    }
    ::close(fd);
    for (int again = 0; again < 3; ++again) {
        EXPECT_EQ(lines_by_blocks(one, "f.txt", from), lines_of(text, 6)) << "again " << again;
        EXPECT_EQ(lines_by_blocks(two, "f.txt", from), lines_of(text, 6)) << "again " << again;
    }
}

// A file cut short once its blocks are being read: the blocks read after the cut come back short,
// with the record layer's words for it, and the reading ends.
TEST_F(FileBlocks, AFileCutWhileItIsReadIsFoundShort) {
    if (processors() < 2) GTEST_SKIP() << "one processor: no workers";
    std::string text;
    for (int k = 0; k < 20000; ++k) text += "line " + std::to_string(k % 10) + "\n";
    put("f.txt", text);
    rec::BlockRing<Lines> ring(shape(1000, false, true));
    const int fd = ::open("f.txt", O_RDONLY);
    auto plan = ring.start(fd, 0, static_cast<off_t>(text.size()), cut_lines);
    ASSERT_NE(plan, nullptr);
    rec::BlockBytes* b = nullptr;
    Lines* l = nullptr;
    ASSERT_TRUE(plan->next(b, l));
    EXPECT_TRUE(l->whole);
    ASSERT_EQ(::truncate("f.txt", 5000), 0);
    long short_blocks = 0;
    std::string problem;
    while (plan->next(b, l)) {
        if (!l->whole) {
            ++short_blocks;
            problem = l->problem;
        }
    }
    EXPECT_GT(short_blocks, 0);
    EXPECT_EQ(problem, "the file shrank from " + std::to_string(text.size()) + " to 5000 bytes while it was read");
    plan.reset();
    ::close(fd);
}

// A worker held up on one block: the program gives it up and reads it itself, and reads itself the
// block that comes to the same slot while the worker still holds it, so that no worker reads that
// one a second time. Every line still comes once, in order.
TEST_F(FileBlocks, ABlockAWorkerHoldsUpIsReadOnTheProgramsThread) {
    const unsigned cpus = processors();
    if (cpus < 3) GTEST_SKIP() << "fewer than two workers";
    const std::size_t slots = std::min(3u, cpus - 1) * 2;
    constexpr std::size_t block = 1000;
    std::string text;
    // Long enough that the worker wakes before the program is done with the blocks after it.
    for (int k = 0; k < 40000; ++k) text += "line " + std::to_string(k % 100) + "\n";
    put("f.txt", text);
    std::array<std::atomic<int>, 512> parsed{};
    std::atomic<bool> held{false};
    const std::thread::id program = std::this_thread::get_id();
    rec::BlockShape s = shape(block, false, true);
    s.patience = std::chrono::milliseconds(2);
    rec::BlockRing<Lines> ring(s);
    auto parse = [&](rec::BlockBytes& b, Lines& out) {
        const auto index = static_cast<std::size_t>((b.offset() + 1) / static_cast<off_t>(block));
        if (index < parsed.size()) ++parsed[index];
        if (index == 1 && std::this_thread::get_id() != program && !held.exchange(true)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        cut_lines(b, out);
    };
    const int fd = ::open("f.txt", O_RDONLY);
    std::vector<std::string> got;
    {
        auto plan = ring.start(fd, 0, static_cast<off_t>(text.size()), parse);
        ASSERT_NE(plan, nullptr);
        // The workers take the first blocks before the program asks.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        rec::BlockBytes* b = nullptr;
        Lines* l = nullptr;
        while (plan->next(b, l)) got.insert(got.end(), l->lines.begin(), l->lines.end());
    }
    ::close(fd);
    EXPECT_EQ(got, lines_of(text, 0));
    ASSERT_TRUE(held) << "no worker read block 1";
    EXPECT_EQ(parsed[1], 2) << "block 1: by the worker held up, and by the program";
    EXPECT_EQ(parsed[1 + slots], 1) << "block " << 1 + slots << " in the slot the worker holds";
    for (std::size_t k = 0; k < parsed.size() && k * block < text.size(); ++k) {
        EXPECT_GE(parsed[k], 1) << "block " << k;
        EXPECT_LE(parsed[k], 2) << "block " << k;
    }
}

}  // namespace

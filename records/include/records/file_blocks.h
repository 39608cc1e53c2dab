// A large regular file read in blocks on worker threads and handed back in file order: each worker
// reads a block with pread() and at once parses what is in it with its reader's own parse, so that
// the kernel's copy of the file and the parsing run side by side with the program's own work. The
// program takes the blocks one after the other; a block that no worker has taken, or that a worker
// has not finished by the time the program's patience runs out, is read and parsed on the program's
// own thread, so that a worker held up (waiting for a processor on a busy machine) holds up nothing.
//
// Two readers use it: the hour records of the record layer and the lines of rnfprep's rain file.
// What a block holds is its reader's: the engine hands it the block's bytes, from the first line that
// starts in the block, and keeps the reader's result for each block until the program has taken it.
//
// The workers are made once for the process, at the first file large enough, and kept for the next
// (a program may read many files one after another); more are made when a reader wants more. Their
// number follows the processors the process may run on: one fewer, and none on one processor. Every
// signal is blocked in them, so that a signal's clean-up runs on the program's own thread. They are
// joined when the program exits; a process forked from the program has none, and reads its files on
// its own thread. One file is read on them at a time.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "records/lines.h"

namespace rec {

namespace detail {
class BlockPool;
struct BlockSlot;
class Bytes;
}  // namespace detail

// How a reader's files are cut into blocks and read.
struct BlockShape {
    std::size_t block;           // the bytes of a block
    std::size_t overhang;        // read past a block's end at once, for the line that the end cuts
    long least_blocks;           // a file with fewer blocks left is read on the program's thread
    unsigned most_workers;       // workers wanted at most (fewer with fewer processors)
    unsigned slots_per_worker;   // blocks read ahead of the one taken, for each worker
    bool small_first;            // the first three blocks an eighth, a quarter and half of a block
    bool keep_bytes;             // a block's bytes stay with its result until the next take()
    // How long the program waits for a block of `block` bytes that a worker is reading before it
    // reads the block itself, and how much of that wait it spends awake (the rest asleep).
    std::chrono::microseconds patience;
    std::chrono::microseconds awake_for_block;
    // How long a worker with nothing to do stays awake for the next block before it sleeps.
    std::chrono::microseconds awake_for_work;
};

// The bytes of one block, as its reader's parse sees them: data()[0] is the byte at file offset
// offset(). The lines that start in [first(), end()) are the block's; the bytes after end() are those
// of the line that the block's end cuts, and a little more.
class BlockBytes {
public:
    const char* data() const { return data_; }
    std::size_t size() const { return size_; }
    off_t offset() const { return at_; }
    // Where the block's first line starts: at or after end() when none starts in the block (a line
    // that starts before it runs through it), and size() when its start was not found within the
    // record length limit.
    std::size_t first() const { return first_; }
    std::size_t end() const { return end_; }
    // Every byte asked for was read. Otherwise a read failed or the file shrank (it ends before the
    // size it had when its reading began): problem() says which, in the words of the line reading.
    bool whole() const { return error_ == 0 && shrank_to_ < 0; }
    std::string problem() const;
    // Reads up to n more bytes after those held, for a line that runs on past them; false when none
    // came (the file's end as its size said, or a failure).
    bool more(std::size_t n);
    // Where the line that starts at `from` ends: its line end ("\n"), read on past the bytes held
    // while none is found within the record length limit; size() when there is none (the file ends,
    // or the line is longer than a record may be).
    std::size_t line_end(std::size_t from);

private:
    friend class BlockPlan;
    bool append(std::size_t n);
    // A line end looked for past the bytes held is looked for this many bytes at a time.
    static constexpr std::size_t search_step = std::size_t(1) << 16;

    detail::Bytes* buf_ = nullptr;  // the slot's own bytes, or the worker's
    const char* data_ = nullptr;    // where they are now
    std::size_t size_ = 0;
    off_t at_ = 0;
    std::size_t first_ = 0, end_ = 0;
    int fd_ = -1;
    off_t file_size_ = 0;
    int error_ = 0;         // errno of a read that failed
    off_t shrank_to_ = -1;  // the file's size when a read came back short
};

// On the path of every line that a reader's own quick reading does not take: defined here.
inline std::size_t BlockBytes::line_end(std::size_t from) {
    const void* nl = std::memchr(data_ + from, '\n', size_ - from);
    while (nl == nullptr && size_ - from <= max_record + 1) {
        const std::size_t had = size_;
        if (!more(search_step)) break;
        nl = std::memchr(data_ + had, '\n', size_ - had);
    }
    return nl != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nl) - data_) : size_;
}

// The blocks of one file, from offset `from` (where a line starts) to `size`, read on the workers.
// Made by a BlockRing's start(); the program takes the blocks in file order with take().
class BlockRoom;

class BlockPlan {
public:
    BlockPlan(const BlockPlan&) = delete;
    BlockPlan& operator=(const BlockPlan&) = delete;
    virtual ~BlockPlan();

    // The next block and its reader's result, valid until the next call: the block taken before is
    // given back. With keep_bytes off, only the block's result, offsets and whole() may be looked at.
    // False after the last block. Once the workers are gone (in a forked child, at exit), the blocks
    // left are read here.
    bool take(BlockBytes*& bytes, void*& result);
    // The blocks of the file, and those taken so far.
    long blocks() const { return blocks_; }
    long taken() const { return taken_; }

protected:
    BlockPlan() = default;
    // Parses the block's bytes into its result, on a worker or on the program's thread. The result is
    // made afresh: one whose block the program read itself was never taken.
    virtual void parse(BlockBytes& bytes, void* result) = 0;
    // No worker takes another block; those reading one finish it. Called by the destructor of the
    // plan that parses, while its parse is still there.
    void finish();

private:
    friend class detail::BlockPool;
    friend class BlockRoom;
    detail::BlockPool* workers() const;
    BlockRoom* room_ = nullptr;  // whose slots it reads into
    // A block for a worker to read, its slot taken; false when none is free to take now.
    bool claim(long& index);
    void read_block(long index, detail::BlockSlot& s, detail::Bytes* scratch);
    detail::BlockSlot& slot(long block) const { return *(*slots_)[static_cast<std::size_t>(block) % slots_->size()]; }
    bool take_here(detail::BlockSlot& own, BlockBytes*& bytes, void*& result);

    detail::BlockPool* pool_ = nullptr;
    unsigned generation_ = 0;
    const std::vector<detail::BlockSlot*>* slots_ = nullptr;
    detail::BlockSlot* own_ = nullptr;  // for a block read on the program's thread
    int fd_ = -1;
    off_t from_ = 0, size_ = 0;
    std::size_t block_ = 0, overhang_ = 0;
    bool small_first_ = false, keep_bytes_ = false;
    std::chrono::nanoseconds patience_{}, awake_{};
    long blocks_ = 0;         // in the file from `from_` on
    // Blocks taken by a worker, or by the program to read itself; on a cache line of its own, apart
    // from what the workers only read and what the program changes at every block.
    alignas(64) std::atomic<long> issued_{0};
    alignas(64) long taken_ = 0;  // blocks taken by the caller
    bool read_here_ = false;      // the block taken last was read on the caller's thread
};

// The room of a reader's blocks (the slots read ahead and the results parsed into them), made at its
// first large file and kept for the next. One plan reads into it at a time.
class BlockRoom {
    friend class BlockPlan;

protected:
    explicit BlockRoom(const BlockShape& shape);
    ~BlockRoom();
    // Starts the plan for the file; false when there are no workers (one processor, no thread to be
    // had, at exit), when another file is being read on them or into this room, or when the rest of
    // the file is too short to be worth them.
    bool begin(BlockPlan& plan, int fd, off_t from, off_t size);
    virtual void* make_result() = 0;
    // The results made so far, each given to forget (by the reader's ring, which knows their type).
    void forget_results(void (*forget)(void*));

private:
    struct Room;
    BlockShape shape_;
    std::unique_ptr<Room> room_;  // the slots, and the program's own last
    std::vector<detail::BlockSlot*> slots_;
    std::atomic<bool> in_use_{false};  // a plan reads into it
};

// The room for results of type Result, and the plans that parse into it with parse(bytes, result).
// A ring may be destroyed only once no plan of it is left; a reader whose plans may outlive the
// program's end (an exit in the middle of a file) keeps its ring for good.
template <class Result>
class BlockRing : private BlockRoom {
public:
    explicit BlockRing(const BlockShape& shape) : BlockRoom(shape) {}
    BlockRing(const BlockRing&) = delete;
    BlockRing& operator=(const BlockRing&) = delete;
    ~BlockRing() {
        forget_results([](void* r) { delete static_cast<Result*>(r); });
    }

    template <class Parse>
    class Plan : public BlockPlan {
    public:
        explicit Plan(Parse parse) : parse_(std::move(parse)) {}
        ~Plan() override { finish(); }
        // The next block, its bytes and its result (valid until the next call); false after the last.
        bool next(BlockBytes*& bytes, Result*& result) {
            void* r = nullptr;
            if (!take(bytes, r)) return false;
            result = static_cast<Result*>(r);
            return true;
        }

    private:
        void parse(BlockBytes& bytes, void* result) override { parse_(bytes, *static_cast<Result*>(result)); }
        Parse parse_;
    };

    // The blocks of fd's file from `from` to `size`, each parsed with parse(bytes, result); nullptr
    // when the file is read on the program's thread (see BlockRoom::begin).
    template <class Parse>
    std::unique_ptr<Plan<Parse>> start(int fd, off_t from, off_t size, Parse parse) {
        auto plan = std::make_unique<Plan<Parse>>(std::move(parse));
        if (!begin(*plan, fd, from, size)) return nullptr;
        return plan;
    }

private:
    void* make_result() override { return new Result(); }
};

namespace detail {
// For tests: the bytes of every reader's blocks, so that small files are read on the workers (0: each
// reader's usual size). Takes effect at the next file.
void set_block_bytes(std::size_t bytes);
}  // namespace detail

}  // namespace rec

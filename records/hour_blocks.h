// Hour records of a large regular file, read and parsed on worker threads: each worker reads a block
// of the file with pread() into a buffer of its own (small enough to stay in its core's cache) and
// parses the records of the usual form in it at once, so that the kernel's copy of the file and the
// parsing run side by side instead of one after the other. The blocks are handed back in file order.
//
// The workers are made once for the process, at the first file large enough, and kept for the next
// (a program may read many files one after another). Their number follows the processors the process
// may run on; with one processor there are none. Every signal is blocked in them, so that a signal's
// clean-up runs on the program's own thread. They are joined when the program exits; a process forked
// from the program has none, and reads its files on its own thread.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "records/hourly.h"

namespace rec::detail {

// What a worker made of one block of the file: the run of usual records from the first record that
// starts in the block. The offsets are those of the file.
struct HourBlock {
    bool read = false;       // read whole: what follows holds (a short read, or no line end found: not)
    off_t first = 0;         // the first record that starts at or after the block's start
    off_t stop = 0;          // the first record not taken: of another form, or the first after the block
    off_t next = -1;         // the first record that starts after the block; -1 when none was found
    std::size_t count = 0;   // records taken, from `first` up to `stop`
    const HourRecord* records = nullptr;
    const std::uint32_t* starts = nullptr;  // where each record taken starts, from `first`
};

// Parses the records of the usual form of [p, end) (whole records, the last ending with a line end)
// into out while they come, at most `room`; starts[k] is where record k begins, from the first. Leaves
// p at the first record not taken and returns the number taken.
using HourParse = std::size_t (*)(const char*& p, const char* end, HourRecord* out, std::uint32_t* starts,
                                  std::size_t room);

class HourBlocks;

// The blocks of one file, from offset `from` (where a record starts) to `size`, read on the workers.
// Made by start(); the caller takes the blocks in file order with take().
class HourPlan {
public:
    // nullptr when there are no workers (one processor, no thread to be had, in a forked child, at
    // exit), when another file is being read on them, or when the rest of the file is too short to
    // be worth them.
    static std::unique_ptr<HourPlan> start(int fd, off_t from, off_t size, HourParse parse);
    ~HourPlan();
    HourPlan(const HourPlan&) = delete;
    HourPlan& operator=(const HourPlan&) = delete;

    // The next block once it is read; the block taken before is given back (none of its records may
    // be kept). nullptr after the last block, or when the workers are gone: the caller then reads the
    // rest of the file on its own.
    const HourBlock* take();

private:
    HourPlan() = default;
    HourBlocks* workers() const;
    friend class HourBlocks;
    HourBlocks* pool_ = nullptr;
    unsigned generation_ = 0;
    int fd_ = -1;
    off_t from_ = 0, size_ = 0;
    std::size_t block_ = 0;
    long blocks_ = 0;     // in the file from `from_` on
    long issued_ = 0;     // blocks handed to a worker (under the pool's lock)
    long taken_ = 0;      // blocks taken by the caller
    bool read_here_ = false;  // the block taken last was read on the caller's thread
    HourParse parse_ = nullptr;
};

// For tests: the bytes of a block, so that small files are read on the workers (0: the usual size).
// Takes effect at the next file; with workers already made, a size above the first one is capped.
void set_hour_block_bytes(std::size_t bytes);

}  // namespace rec::detail

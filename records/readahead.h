// Reading a large regular file ahead of the program: one reading thread, kept for the whole process,
// reads the next blocks of each file handed to it while the program parses the block before, so that
// the copy of the file into memory and the program's own work overlap instead of adding up.
//
// The thread reads with pread() only: the descriptor's file offset never moves under the program.
// It receives none of the program's signals (they are all blocked in it), so that a signal's clean-up
// runs on the program's own thread. It is stopped and joined when the program exits; a process forked
// from the program starts its own thread when it reads ahead.
#pragma once

#include <sys/types.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace rec::detail {

class Reader;

// The kernel copies a file into memory fastest when each destination byte stands at the same place
// in a 64-byte cache line as its file offset: a destination a few bytes ahead of that place makes the copy
// four times as slow on some processors. Every read is placed so.
inline constexpr std::size_t cache_line = 64;
// The index from `base` at which the byte of file offset `at` is placed.
inline std::size_t copy_place(off_t at, const char* base) {
    return (static_cast<std::size_t>(at) - reinterpret_cast<std::uintptr_t>(base)) % cache_line;
}

// A block of the file read ahead. `got` bytes of the file from offset `at` stand at data(), past
// the lead; the bytes before them are free for the end of the block before (a record cut by the
// boundary).
struct Block {
    static constexpr std::size_t lead = std::size_t(1) << 16;
    static constexpr std::size_t bytes = std::size_t(1) << 18;
    static constexpr std::size_t size = lead + cache_line + bytes;  // of mem
    char* mem = nullptr;
    char* data() const { return mem + lead + copy_place(at, mem + lead); }
    off_t at = 0;
    ssize_t got = 0;  // bytes read: 0 at the end of the file, -1 when the read failed
    int error = 0;    // the errno of a failed read
    enum class State { free, full, held };
    std::atomic<State> state{State::free};  // changed under the thread's lock; looked at without it
};

// The reading ahead of one file. Used from the program's thread only.
class ReadAhead {
public:
    ReadAhead() = default;
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;
    ~ReadAhead() { stop(); }

    // Starts reading fd from offset `at` on the reading thread; false when no thread can be had.
    bool start(int fd, off_t at);
    // The next block in the file's order once it is read, held by the caller until give_back().
    // nullptr when the reading thread has gone (the program is exiting): the caller reads on its own.
    Block* take();
    void give_back(Block* b);
    // Stops reading: afterwards no read of the descriptor is under way or to come, and every block is
    // given back (no pointer into one may be kept).
    void stop();
    bool active() const { return reader_ != nullptr; }

private:
    friend class Reader;
    static constexpr std::size_t count = 4;  // blocks of a file read ahead at most

    Reader* reader_ = nullptr;  // the thread serving this file; nullptr when not reading ahead
    // Shared with the reading thread, under its lock.
    std::array<Block, count> blocks_{};
    int fd_ = -1;
    off_t off_ = 0;          // the file offset of the next read
    std::size_t filled_ = 0; // blocks read so far; the next goes to blocks_[filled_ % count]
    std::size_t taken_ = 0;  // blocks taken so far
    bool ended_ = false;     // the end of the file, a failed read or stop(): nothing more is read
    bool busy_ = false;      // the thread is reading into one of the blocks
};

}  // namespace rec::detail

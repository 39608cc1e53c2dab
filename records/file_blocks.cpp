#include "records/file_blocks.h"

#include <linux/futex.h>
#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#include "records/lines.h"
#include "records/report.h"
#include "records/threads.h"
#include "filebuf.h"

namespace rec {

namespace detail {

namespace {

std::atomic<std::size_t> g_block_override{0};

inline void pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// The processors this process may run on.
unsigned processors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return static_cast<unsigned>(CPU_COUNT(&set));
}

// A thread asleep on a word until it changes from `value` (or for at most `wait`), and the wake-up of
// one or all of the threads asleep on it.
int* word(std::atomic<int>& a) { return reinterpret_cast<int*>(&a); }
int* word(std::atomic<unsigned>& a) { return reinterpret_cast<int*>(&a); }
template <class Word>
void sleep_while(Word& w, int value, std::chrono::nanoseconds wait) {
    timespec t{};
    t.tv_sec = static_cast<time_t>(wait.count() / 1'000'000'000);
    t.tv_nsec = static_cast<long>(wait.count() % 1'000'000'000);
    ::syscall(SYS_futex, word(w), FUTEX_WAIT_PRIVATE, value, wait.count() > 0 ? &t : nullptr, nullptr, 0);
}
template <class Word>
void wake(Word& w, int threads) {
    ::syscall(SYS_futex, word(w), FUTEX_WAKE_PRIVATE, threads, nullptr, nullptr, 0);
}

}  // namespace

// One block of the room that a reader keeps from file to file: its bytes (when kept) and its result.
// A slot is free, read into by a worker, full, or given up by the program while a worker reads into
// it (read meanwhile on the program's thread): free again once the worker is done.
struct BlockSlot {
    enum State : int { free, reading, full, given_up };
    std::atomic<int> state{free};
    std::atomic<int> sleeper{0};  // the program sleeps until a worker is done with the slot
    BlockBytes bytes;
    Bytes kept;                   // the block's bytes, when they stay with its result
    void* result = nullptr;
};

// The workers, and the one plan whose blocks they read. No lock: a block is taken by moving the
// plan's count of blocks taken on by one, and a slot changes hands by its state alone.
class BlockPool {
public:
    static constexpr unsigned most = 64;
    std::vector<std::thread> threads;
    std::atomic<BlockPlan*> plan{nullptr};  // the file being read
    // The plan each worker looks at or reads a block of, so that a plan's end waits for them.
    std::array<std::atomic<BlockPlan*>, most> in_use{};
    // Counts what a worker waits for (a block given back, a file to read, the end); the workers asleep
    // sleep on it.
    std::atomic<unsigned> news{0};
    std::atomic<int> asleep{0};
    std::atomic<bool> quit{false};
    std::atomic<long> awake_ns{1'000'000};  // how long a worker stays awake, of the plan last started

    // Tells the workers that there may be a block to read: one of them, or all.
    void tell(bool all) {
        news.fetch_add(1);
        if (asleep.load() > 0) wake(news, all ? most : 1);
    }
    void run(unsigned me);
};

namespace {

BlockPool* g_pool = nullptr;    // made at the first large file; never destroyed (joined at exit)
bool g_no_pool = false;         // one processor, no thread to be had, or the program is exiting
unsigned g_generation = 0;      // a forked child's pool is not its parent's
BlockPool* g_parents_pool = nullptr;  // in a forked child: kept, never touched
std::mutex g_making;            // the pool made or grown

void stop_pool() {
    BlockPool* p = g_pool;
    g_no_pool = true;  // what is read from now on is read on the program's thread
    if (p == nullptr) return;
    p->quit.store(true);
    p->tell(true);
    for (std::thread& t : p->threads) t.join();
}

// Around a fork, the pool is not being made or grown; the child has no workers, and leaves the
// parent's pool alone to make its own if it reads a large file.
void before_fork() { g_making.lock(); }
void after_fork_parent() { g_making.unlock(); }
void after_fork_child() {
    if (g_pool != nullptr) g_parents_pool = g_pool;
    g_pool = nullptr;
    g_no_pool = false;
    ++g_generation;
    g_making.unlock();
}

// The pool with `workers` workers at least, made or grown; nullptr when it has none.
BlockPool* pool(unsigned workers) {
    const std::lock_guard<std::mutex> making(g_making);
    if (g_no_pool) return nullptr;
    static const bool hooked = [] {
        std::atexit(&stop_pool);
        ::pthread_atfork(&before_fork, &after_fork_parent, &after_fork_child);
        return true;
    }();
    (void)hooked;
    BlockPool* p = g_pool != nullptr ? g_pool : new BlockPool;
    workers = std::min(workers, BlockPool::most);
    if (p->threads.size() < workers) {
        try {
            const SignalsHeldForThreads held;
            while (p->threads.size() < workers) {
                const auto me = static_cast<unsigned>(p->threads.size());
                p->threads.emplace_back(&BlockPool::run, p, me);
            }
        } catch (const std::system_error&) {
        }
    }
    if (p->threads.empty()) {
        delete p;
        g_no_pool = true;
        return nullptr;
    }
    g_pool = p;
    return g_pool;
}

}  // namespace

void BlockPool::run(unsigned me) {
    Bytes scratch;  // the bytes of a block whose reader keeps only its result
    std::atomic<BlockPlan*>& mine = in_use[me];
    for (;;) {
        // A worker waits awake a while before it sleeps: the program gives a block back every few
        // microseconds while the file has blocks left, and starts its next file soon after the last,
        // and a worker awake then spares it a wake-up call.
        BlockPlan* p = nullptr;
        long index = 0;
        auto awake_until = std::chrono::steady_clock::now() + std::chrono::nanoseconds(awake_ns.load(std::memory_order_relaxed));
        for (;;) {
            if (quit.load()) return;
            const unsigned seen = news.load();
            p = plan.load();
            if (p != nullptr) {
                mine.store(p);
                if (plan.load() == p && p->claim(index)) break;
                mine.store(nullptr);
            }
            if (std::chrono::steady_clock::now() < awake_until) {
                for (int i = 0; news.load(std::memory_order_relaxed) == seen; ++i) {
                    pause();
                    if (i % 64 == 63 && std::chrono::steady_clock::now() >= awake_until) break;
                }
                continue;
            }
            asleep.fetch_add(1);
            if (news.load() == seen && !quit.load()) sleep_while(news, static_cast<int>(seen), std::chrono::nanoseconds::zero());
            asleep.fetch_sub(1);
            awake_until = std::chrono::steady_clock::now() + std::chrono::nanoseconds(awake_ns.load(std::memory_order_relaxed));
        }
        BlockSlot& s = p->slot(index);
        p->read_block(index, s, p->keep_bytes_ ? nullptr : &scratch);
        int reading = BlockSlot::reading;
        if (!s.state.compare_exchange_strong(reading, BlockSlot::full)) {
            // Read meanwhile by the program: the slot is free for a later block.
            s.state.store(BlockSlot::free);
            if (p->issued_.load() < p->blocks_) tell(false);
        }
        if (s.sleeper.load() != 0) wake(s.state, 1);
        mine.store(nullptr);
    }
}

void set_block_bytes(std::size_t bytes) { g_block_override.store(bytes, std::memory_order_relaxed); }

}  // namespace detail

using detail::BlockPool;
using detail::BlockSlot;

namespace {

// Where block `index` of a file starts, from where the blocks begin. With small first blocks, the
// first three are an eighth, a quarter and half of a block, so that the program has its first lines
// soon after it asks.
off_t block_start(std::size_t block, bool small_first, long index) {
    if (!small_first) return static_cast<off_t>(block) * index;
    const auto first = static_cast<off_t>(std::max<std::size_t>(block / 8, 1));
    if (index <= 3) return first * ((off_t(1) << index) - 1);
    return 7 * first + static_cast<off_t>(block) * (index - 3);
}

}  // namespace

std::string BlockBytes::problem() const {
    if (error_ != 0) return std::strerror(error_);
    if (shrank_to_ >= 0) return shrank_while_read(static_cast<long long>(file_size_), static_cast<long long>(shrank_to_));
    return {};
}

bool BlockBytes::append(std::size_t n) {
    if (buf_->size() < size_ + n) buf_->grow(std::max(size_ + n, 2 * buf_->size()));
    data_ = buf_->data();
    const off_t at = at_ + static_cast<off_t>(size_);
    std::size_t got = 0;
    while (got < n) {
        const ssize_t k = ::pread(fd_, buf_->data() + size_ + got, n - got, at + static_cast<off_t>(got));
        if (k < 0 && errno == EINTR) continue;
        if (k < 0) {
            error_ = errno;
            break;
        }
        if (k == 0) {
            // The file ends before the size it had when reading began: it was cut while it was read.
            struct stat st {};
            shrank_to_ = ::fstat(fd_, &st) == 0 && st.st_size < file_size_ ? st.st_size : at + static_cast<off_t>(got);
            break;
        }
        got += static_cast<std::size_t>(k);
    }
    size_ += got;
    return got > 0;
}

bool BlockBytes::more(std::size_t n) {
    const off_t at = at_ + static_cast<off_t>(size_);
    if (!whole() || at >= file_size_) return false;
    return append(static_cast<std::size_t>(std::min<off_t>(static_cast<off_t>(n), file_size_ - at)));
}

void BlockPlan::read_block(long index, BlockSlot& s, detail::Bytes* scratch) {
    BlockBytes& b = s.bytes;
    b.buf_ = scratch != nullptr ? scratch : &s.kept;
    // Room for a whole block at once, so that the small first blocks do not make it grow by steps.
    b.buf_->grow(block_ + overhang_ + 1);
    b.data_ = b.buf_->data();
    b.fd_ = fd_;
    b.file_size_ = size_;
    b.error_ = 0;
    b.shrank_to_ = -1;
    b.size_ = 0;
    // From the line end before the block's start (the first block starts at a line), to a little
    // past its end.
    const off_t begin = from_ + block_start(block_, small_first_, index);
    const off_t end = std::min(from_ + block_start(block_, small_first_, index + 1), size_);
    b.at_ = index == 0 ? begin : begin - 1;
    b.end_ = static_cast<std::size_t>(end - b.at_);
    b.append(static_cast<std::size_t>(std::min(end + static_cast<off_t>(overhang_), size_) - b.at_));
    if (index == 0) {
        b.first_ = 0;
    } else {
        // The first line starts after the first line end; a line that starts in the block before
        // may run through this one (its reader finds it too long, past the record length limit).
        const std::size_t nl = b.line_end(0);
        b.first_ = nl < b.size_ ? nl + 1 : b.size_;
    }
    parse(b, s.result);
}

BlockPool* BlockPlan::workers() const {
    return generation_ == detail::g_generation && !detail::g_no_pool ? pool_ : nullptr;
}

bool BlockPlan::take_here(BlockSlot& own, BlockBytes*& bytes, void*& result) {
    read_block(taken_, own, nullptr);
    read_here_ = true;
    ++taken_;
    bytes = &own.bytes;
    result = own.result;
    return true;
}

bool BlockPlan::claim(long& index) {
    for (long k = issued_.load(); k < blocks_; k = issued_.load()) {
        // The slot first, then the block: a worker that takes a block holds its slot already, so that
        // no other can take the slot meanwhile for the block that comes to it after.
        BlockSlot& s = slot(k);
        int free = BlockSlot::free;
        if (!s.state.compare_exchange_strong(free, BlockSlot::reading)) {
            // Another worker has just taken the slot for this block (the count moves on at once), or
            // the slot is not given back yet.
            for (int i = 0; i < 64 && issued_.load(std::memory_order_relaxed) == k; ++i) detail::pause();
            if (issued_.load() != k) continue;
            return false;
        }
        if (long expected = k; issued_.compare_exchange_strong(expected, k + 1)) {
            index = k;
            return true;
        }
        // Another took block k (the program, to read it itself), or this worker looked at a block
        // already taken: the slot goes back as it was.
        s.state.store(BlockSlot::free);
        if (s.sleeper.load() != 0) detail::wake(s.state, 1);
        pool_->tell(false);
    }
    return false;
}

bool BlockPlan::take(BlockBytes*& bytes, void*& result) {
    BlockPool* p = workers();
    if (p != nullptr && taken_ > 0 && !read_here_) {
        // The block before goes back for a worker to read the next into: a worker awake takes it, one
        // asleep is woken while blocks are left to read. A slot that no later block of the file comes
        // to gives its bytes back while the workers read the last blocks (the pages of all the slots
        // given back at once at the end would cost more).
        BlockSlot& back = slot(taken_ - 1);
        if (keep_bytes_ && taken_ - 1 + static_cast<long>(slots_->size()) >= blocks_) back.kept.release();
        back.state.store(BlockSlot::free);
        if (issued_.load() < blocks_) p->tell(false);
    }
    read_here_ = false;
    if (taken_ == blocks_) return false;
    if (p == nullptr) return take_here(*own_, bytes, result);  // the workers are gone
    BlockSlot& s = slot(taken_);
    // The block is most often read already, or soon: a short wait here costs less than anything
    // else. A block that no worker has taken yet, or that is not read by the time a worker would
    // have read it a few times over, is read on this thread (a worker may wait for a processor).
    const auto asked = std::chrono::steady_clock::now();
    const auto give_up = asked + patience_, sleep_from = asked + awake_;
    for (int i = 0;; ++i) {
        const int st = s.state.load(std::memory_order_acquire);
        if (st == BlockSlot::full) break;
        if (long k = taken_; issued_.load() == k) {
            // No worker has taken it: its slot stays as it is (free, or still read by a worker for a
            // block given up before), and a later block goes there.
            if (issued_.compare_exchange_strong(k, k + 1)) return take_here(*own_, bytes, result);
            continue;
        }
        // A worker has taken it, and holds its slot.
        if (i % 64 == 63) {
            const auto now = std::chrono::steady_clock::now();
            if (now >= give_up) {
                int reading = BlockSlot::reading;
                if (s.state.compare_exchange_strong(reading, BlockSlot::given_up)) return take_here(*own_, bytes, result);
                continue;  // read meanwhile
            }
            if (now >= sleep_from && st == BlockSlot::reading) {
                // Asleep until the worker is done with it, or the patience runs out.
                s.sleeper.store(1);
                if (s.state.load() == BlockSlot::reading) detail::sleep_while(s.state, BlockSlot::reading, give_up - now);
                s.sleeper.store(0, std::memory_order_relaxed);
                continue;
            }
        }
        detail::pause();
    }
    ++taken_;
    bytes = &s.bytes;
    result = s.result;
    return true;
}

void BlockPlan::finish() {
    if (BlockPool* p = workers()) {
        BlockPlan* self = this;
        if (p->plan.compare_exchange_strong(self, nullptr)) {
            // No worker takes another block of this file; those reading one finish it.
            for (std::atomic<BlockPlan*>& used : p->in_use) {
                while (used.load() == this) std::this_thread::yield();
            }
        }
    }
    if (room_ != nullptr) {
        room_->in_use_.store(false);
        room_ = nullptr;
    }
}

BlockPlan::~BlockPlan() { finish(); }

struct BlockRoom::Room {
    std::deque<BlockSlot> slots;
};

BlockRoom::BlockRoom(const BlockShape& shape) : shape_(shape), room_(std::make_unique<Room>()) {}
BlockRoom::~BlockRoom() = default;

void BlockRoom::forget_results(void (*forget)(void*)) {
    for (BlockSlot& s : room_->slots) forget(s.result);
}

bool BlockRoom::begin(BlockPlan& plan, int fd, off_t from, off_t size) {
    const std::size_t usual = shape_.block;
    const std::size_t over = detail::g_block_override.load(std::memory_order_relaxed);
    const std::size_t block = over != 0 ? over : usual;
    if (from < 0 || size <= from || size - from < static_cast<off_t>(block) * shape_.least_blocks) return false;
    const unsigned cpus = detail::processors();
    const unsigned workers = std::min(shape_.most_workers, cpus > 0 ? cpus - 1 : 0);
    if (workers == 0) return false;
    BlockPool* p = detail::pool(workers);
    if (p == nullptr || in_use_.exchange(true)) return false;
    plan.room_ = this;
    if (slots_.empty()) {
        // The room is made once, at the reader's first large file.
        const std::size_t n = std::size_t(workers) * shape_.slots_per_worker;
        for (std::size_t k = 0; k <= n; ++k) room_->slots.emplace_back().result = make_result();
        for (std::size_t k = 0; k < n; ++k) slots_.push_back(&room_->slots[k]);
    }
    plan.pool_ = p;
    plan.generation_ = detail::g_generation;
    plan.slots_ = &slots_;
    plan.own_ = &room_->slots.back();
    plan.fd_ = fd;
    plan.from_ = from;
    plan.size_ = size;
    plan.block_ = block;
    plan.overhang_ = shape_.overhang;
    plan.small_first_ = shape_.small_first;
    plan.keep_bytes_ = shape_.keep_bytes;
    // The waits are for a block of the usual size: shorter for the smaller blocks of a test.
    const auto scaled = [&](std::chrono::microseconds t) {
        return std::chrono::nanoseconds(std::chrono::nanoseconds(t).count() * static_cast<long>(block) / static_cast<long>(usual));
    };
    plan.patience_ = scaled(shape_.patience);
    plan.awake_ = scaled(shape_.awake_for_block);
    while (block_start(block, shape_.small_first, plan.blocks_) < size - from) ++plan.blocks_;
    // Slots left full or read into by a plan whose workers went (in a forked child) are free now: no
    // worker of this pool reads into this room.
    for (BlockSlot* s : slots_) s->state.store(BlockSlot::free, std::memory_order_relaxed);
    BlockPlan* none = nullptr;
    p->awake_ns.store(std::chrono::nanoseconds(shape_.awake_for_work).count(), std::memory_order_relaxed);
    if (p->quit.load() || !p->plan.compare_exchange_strong(none, &plan)) return false;
    p->tell(true);
    return true;
}

}  // namespace rec

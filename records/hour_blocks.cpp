#include "hour_blocks.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "records/threads.h"

namespace rec::detail {

namespace {

// A block of 128 KiB and the records parsed from it stay in a core's own cache (512 KiB here).
constexpr std::size_t usual_block = std::size_t(1) << 17;
// Read past the block's end, for the end of the record the block's end cuts and the start of the
// next: far more than a usual record.
constexpr std::size_t overhang = 1024;
// Room for the records of a block: a usual record takes 130 bytes or more with its line end.
constexpr std::size_t record_room = usual_block / 130 + 3;
// A file with less than this many blocks left (2 MiB) is read on the program's thread: handing it to
// the workers costs more than it saves.
constexpr long least_blocks = 16;
constexpr unsigned most_workers = 4;
// Blocks read ahead of the one taken, for each worker.
constexpr std::size_t slots_per_worker = 4;

std::atomic<std::size_t> g_block{usual_block};

// The program waits for a block for about as long as a worker takes to read a few (100 microseconds
// for blocks of the usual size, less for smaller ones) before it reads the block itself; a worker
// waits awake for the next block or file for a millisecond before it sleeps.
constexpr std::chrono::nanoseconds patience_per_usual_block{100'000};
constexpr std::chrono::microseconds awake{1000};
inline void pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Takes the pool's lock, trying a while before it waits: it is held only for a few loads and
// stores, and a thread put to sleep on it costs far more than the wait (most of all on a virtual
// machine, where waking a thread takes a call to the host).
inline void grab(std::unique_lock<std::mutex>& held) {
    for (int i = 0; i < 2000; ++i) {
        if (held.try_lock()) return;
        pause();
    }
    held.lock();
}

// The processors this process may run on.
unsigned processors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return static_cast<unsigned>(CPU_COUNT(&set));
}

// pread() of n bytes at `at`, whole unless the file ends first or the read fails.
std::size_t read_at(int fd, char* to, std::size_t n, off_t at) {
    std::size_t got = 0;
    while (got < n) {
        const ssize_t k = ::pread(fd, to + got, n - got, at + static_cast<off_t>(got));
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) break;
        got += static_cast<std::size_t>(k);
    }
    return got;
}

}  // namespace

// The workers and the blocks read ahead, one ring for the one file that is read on them.
class HourBlocks {
public:
    struct Slot {
        HourBlock block;
        std::unique_ptr<HourRecord[]> records = std::make_unique_for_overwrite<HourRecord[]>(record_room);
        std::unique_ptr<std::uint32_t[]> starts = std::make_unique_for_overwrite<std::uint32_t[]>(record_room);
        enum State : int { free, reading, full };
        std::atomic<int> state{free};
        bool abandoned = false;  // read meanwhile by the program: free once the worker is done
    };

    explicit HourBlocks(std::size_t slots) : slots_(slots) {}

    std::mutex lock;
    std::condition_variable work;  // a block to read, or the end
    std::condition_variable done;  // a worker has put its block down
    std::vector<std::thread> threads;
    std::vector<Slot> slots_;
    // The program's own, for a block it reads itself.
    std::unique_ptr<Slot> own;
    std::unique_ptr<char[]> own_bytes;
    HourPlan* plan = nullptr;  // the file being read
    // Counts what a worker waits for (a block given back, a file to read, the end), for those that
    // wait awake.
    std::atomic<unsigned> news{0};
    std::atomic<int> idle{0};  // workers asleep (changed under the lock)
    int busy = 0;              // workers reading a block of the plan
    bool quit = false;

    Slot& slot(long block) { return slots_[static_cast<std::size_t>(block) % slots_.size()]; }
    // The next block of the plan that a worker may read: its slot given back by the caller (whose
    // last looks at it come before).
    bool has_work() const {
        return plan != nullptr && plan->issued_ < plan->blocks_ &&
               slots_[static_cast<std::size_t>(plan->issued_) % slots_.size()].state.load(std::memory_order_acquire) ==
                   Slot::free;
    }
    void run();
};

namespace {

HourBlocks* g_pool = nullptr;    // made at the first large file; never destroyed (joined at exit)
bool g_no_pool = false;          // one processor, no thread to be had, or the program is exiting
unsigned g_generation = 0;       // a forked child's pool is not its parent's
HourBlocks* g_parents_pool = nullptr;  // in a forked child: kept, never touched

void stop_pool() {
    HourBlocks* p = g_pool;
    g_no_pool = true;  // what is read from now on is read on the program's thread
    if (p == nullptr) return;
    {
        std::lock_guard<std::mutex> held(p->lock);
        p->quit = true;
        p->news.fetch_add(1, std::memory_order_relaxed);
    }
    p->work.notify_all();
    for (std::thread& t : p->threads) t.join();
}

// Around a fork, no worker holds the lock; the child has no workers, and leaves the parent's pool
// alone (its lock is held) to make its own if it reads a large file.
void before_fork() {
    if (g_pool != nullptr) g_pool->lock.lock();
}
void after_fork_parent() {
    if (g_pool != nullptr) g_pool->lock.unlock();
}
void after_fork_child() {
    if (g_pool != nullptr) g_parents_pool = g_pool;
    g_pool = nullptr;
    g_no_pool = false;
    ++g_generation;
}

HourBlocks* pool() {
    if (g_no_pool) return nullptr;
    if (g_pool != nullptr) return g_pool;
    static const bool hooked = [] {
        std::atexit(&stop_pool);
        ::pthread_atfork(&before_fork, &after_fork_parent, &after_fork_child);
        return true;
    }();
    (void)hooked;
    const unsigned cpus = processors();
    const unsigned workers = std::min(most_workers, cpus > 0 ? cpus - 1 : 0);
    if (workers == 0) {
        g_no_pool = true;
        return nullptr;
    }
    auto p = std::make_unique<HourBlocks>(workers * slots_per_worker);
    try {
        const SignalsHeldForThreads held;
        for (unsigned k = 0; k < workers; ++k) p->threads.emplace_back(&HourBlocks::run, p.get());
    } catch (const std::system_error&) {
    }
    if (p->threads.empty()) {
        g_no_pool = true;
        return nullptr;
    }
    g_pool = p.release();
    return g_pool;
}

// Where block `index` of a file starts, from where the blocks begin. The first three are an eighth,
// a quarter and half of a block, so that the program has its first records soon after it asks.
off_t block_start(std::size_t block, long index) {
    const auto first = static_cast<off_t>(std::max<std::size_t>(block / 8, 1));
    if (index <= 3) return first * ((off_t(1) << index) - 1);
    return 7 * first + static_cast<off_t>(block) * (index - 3);
}

// Reads block `index` of the plan's file into `bytes` and parses its usual records into the block.
void read_block(int fd, off_t from, off_t size, std::size_t block, long index, HourParse parse, char* bytes,
                HourBlocks::Slot& s) {
    HourBlock& b = s.block;
    b.read = false;
    b.count = 0;
    b.next = -1;
    b.records = s.records.get();
    b.starts = s.starts.get();
    // From the line end before the block's start (every block starts past the first record of the
    // file), to a little past its end.
    const off_t start = from + block_start(block, index);
    const off_t end = std::min(from + block_start(block, index + 1), size);
    const off_t at = start - 1;
    const auto want = static_cast<std::size_t>(std::min(end + static_cast<off_t>(overhang), size) - at);
    if (read_at(fd, bytes, want, at) != want) return;  // short: left to the program's own reading
    const char* nl = static_cast<const char*>(std::memchr(bytes, '\n', want));
    if (nl == nullptr) return;
    b.first = at + (nl + 1 - bytes);
    if (b.first >= end) {
        // A record that starts before the block runs through it: no record starts in it.
        b.stop = b.next = b.first;
        b.read = true;
        return;
    }
    const auto last_of_block = static_cast<std::size_t>(end - 1 - at);
    if (const void* n = std::memchr(bytes + last_of_block, '\n', want - last_of_block)) {
        b.next = at + (static_cast<const char*>(n) + 1 - bytes);
    }
    // The run ends at the first record after the block, or else after the last line end in it.
    const char* run_end = b.next >= 0 ? bytes + (b.next - at)
                                      : static_cast<const char*>(::memrchr(bytes, '\n', last_of_block)) + 1;
    const char* p = bytes + (b.first - at);
    b.count = parse(p, run_end, s.records.get(), s.starts.get(), record_room);
    b.stop = at + (p - bytes);
    b.read = true;
}

}  // namespace

void HourBlocks::run() {
    auto bytes = std::make_unique_for_overwrite<char[]>(usual_block + overhang + 1);
    std::unique_lock<std::mutex> held(lock, std::defer_lock);
    grab(held);
    for (;;) {
        // A worker waits awake a while before it sleeps: the program gives a block back every few
        // microseconds while the file has blocks left, and starts its next file soon after the last,
        // and a worker awake then spares it a wake-up call.
        auto awake_until = std::chrono::steady_clock::now() + awake;
        while (!quit && !has_work()) {
            if (std::chrono::steady_clock::now() < awake_until) {
                const unsigned seen = news.load(std::memory_order_relaxed);
                held.unlock();
                for (int i = 0; news.load(std::memory_order_relaxed) == seen; ++i) {
                    pause();
                    if (i % 64 == 63 && std::chrono::steady_clock::now() >= awake_until) break;
                }
                grab(held);
                continue;
            }
            ++idle;
            work.wait(held);
            --idle;
            awake_until = std::chrono::steady_clock::now() + awake;
        }
        if (quit) return;
        HourPlan& p = *plan;
        const long index = p.issued_++;
        Slot& s = slot(index);
        s.state.store(Slot::reading, std::memory_order_relaxed);
        ++busy;
        held.unlock();
        read_block(p.fd_, p.from_, p.size_, p.block_, index, p.parse_, bytes.get(), s);
        grab(held);
        --busy;
        if (s.abandoned) {
            s.abandoned = false;
            s.state.store(Slot::free, std::memory_order_relaxed);
            news.fetch_add(1, std::memory_order_relaxed);
        } else {
            s.state.store(Slot::full, std::memory_order_release);
        }
        if (busy == 0) done.notify_all();
    }
}

std::unique_ptr<HourPlan> HourPlan::start(int fd, off_t from, off_t size, HourParse parse) {
    const std::size_t block = g_block.load(std::memory_order_relaxed);
    if (from < 1 || size - from < static_cast<off_t>(block) * least_blocks) return nullptr;
    HourBlocks* p = pool();
    if (p == nullptr) return nullptr;
    std::unique_ptr<HourPlan> plan(new HourPlan);
    plan->pool_ = p;
    plan->generation_ = g_generation;
    plan->fd_ = fd;
    plan->from_ = from;
    plan->size_ = size;
    plan->block_ = block;
    while (block_start(block, plan->blocks_) < size - from) ++plan->blocks_;
    plan->parse_ = parse;
    {
        std::lock_guard<std::mutex> held(p->lock);
        if (p->plan != nullptr || p->quit) return nullptr;
        p->plan = plan.get();
        p->news.fetch_add(1, std::memory_order_relaxed);
        if (p->idle > 0) p->work.notify_all();
    }
    return plan;
}

// The plan's pool, while its workers are there.
HourBlocks* HourPlan::workers() const {
    return generation_ == g_generation && !g_no_pool ? pool_ : nullptr;
}

const HourBlock* HourPlan::take() {
    HourBlocks* p = workers();
    if (p == nullptr) return nullptr;
    if (taken_ > 0 && !read_here_) {
        // The block before goes back for a worker to read the next into, without the lock: a worker
        // awake takes it, one asleep is woken. (One that falls asleep just then leaves it to this
        // thread, which reads a block that no worker has taken itself.)
        p->slot(taken_ - 1).state.store(HourBlocks::Slot::free);
        p->news.fetch_add(1, std::memory_order_relaxed);
        if (p->idle.load() > 0) {
            std::lock_guard<std::mutex> held(p->lock);
            if (p->idle.load() > 0 && p->has_work()) p->work.notify_one();
        }
    }
    read_here_ = false;
    if (taken_ == blocks_) return nullptr;
    HourBlocks::Slot& s = p->slot(taken_);
    // The block is most often read already, or within microseconds: a short wait here costs less
    // than anything else. A block that no worker has taken yet, or that is not read by the time a
    // worker would read a few, is read on this thread (a worker may wait for a processor itself).
    const auto give_up =
        std::chrono::steady_clock::now() + patience_per_usual_block * static_cast<long>(block_) / static_cast<long>(usual_block);
    for (int i = 0; s.state.load(std::memory_order_acquire) != HourBlocks::Slot::full; ++i) {
        if (s.state.load(std::memory_order_relaxed) == HourBlocks::Slot::free ||
            (i % 64 == 63 && std::chrono::steady_clock::now() >= give_up)) {
            std::unique_lock<std::mutex> held(p->lock, std::defer_lock);
            grab(held);
            const int st = s.state.load(std::memory_order_relaxed);
            if (st == HourBlocks::Slot::full) break;
            if (st == HourBlocks::Slot::free) {
                if (issued_ != taken_) continue;  // a worker has just taken it
                ++issued_;  // its slot stays free: a later block goes there
            } else {
                s.abandoned = true;  // the worker gives the slot back when it is done
            }
            held.unlock();
            if (!p->own) p->own = std::make_unique<HourBlocks::Slot>();
            if (!p->own_bytes) p->own_bytes = std::make_unique_for_overwrite<char[]>(usual_block + overhang + 1);
            read_block(fd_, from_, size_, block_, taken_, parse_, p->own_bytes.get(), *p->own);
            read_here_ = true;
            ++taken_;
            return &p->own->block;
        }
        pause();
    }
    ++taken_;
    return &s.block;
}

HourPlan::~HourPlan() {
    HourBlocks* p = workers();
    if (p == nullptr) return;
    std::unique_lock<std::mutex> held(p->lock);
    if (p->plan != this) return;
    // No worker takes another block of this file; those reading one finish it, and every slot is
    // free for the next file.
    p->plan = nullptr;
    p->done.wait(held, [&] { return p->busy == 0; });
    for (HourBlocks::Slot& s : p->slots_) {
        s.state.store(HourBlocks::Slot::free, std::memory_order_relaxed);
        s.abandoned = false;
    }
}

void set_hour_block_bytes(std::size_t bytes) {
    g_block.store(bytes == 0 ? usual_block : std::min(bytes, usual_block), std::memory_order_relaxed);
}

}  // namespace rec::detail

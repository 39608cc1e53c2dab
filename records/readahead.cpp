#include "records/readahead.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace rec::detail {

// The process's reading thread and the files it reads ahead. The memory of the blocks is kept for
// the next file, so that a program reading many files one after another touches it once.
class Reader {
public:
    std::mutex lock;
    std::condition_variable work;   // a block is free to read into, or the thread is to stop
    std::condition_variable ready;  // a block was read
    std::vector<ReadAhead*> files;
    std::vector<std::unique_ptr<char[]>> spare;
    bool quit = false;
    std::thread thread;

    void run();
    // The file with a free block to read into, nullptr when none.
    ReadAhead* next_work() {
        for (ReadAhead* f : files) {
            if (!f->ended_ && f->blocks_[f->filled_ % ReadAhead::count].state == Block::State::free) return f;
        }
        return nullptr;
    }
};

namespace {

constexpr int spins = 1 << 12;  // about a hundred microseconds

inline void pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

Reader* g_reader = nullptr;  // the thread of this process, made at the first large file
bool g_no_thread = false;    // a thread could not be made: every file is read on the program's thread

void stop_reader() {
    Reader* r = g_reader;
    if (r == nullptr || !r->thread.joinable()) return;
    {
        std::lock_guard<std::mutex> held(r->lock);
        r->quit = true;
    }
    r->work.notify_all();
    r->ready.notify_all();
    r->thread.join();
}

// A forked child has no reading thread: it makes its own, and forgets the parent's (whose lock may
// have been held at the fork) without touching it.
void forget_reader() {
    g_reader = nullptr;
    g_no_thread = false;
}

Reader* reader() {
    if (g_reader != nullptr || g_no_thread) return g_reader;
    static const bool hooked = [] {
        std::atexit(&stop_reader);
        ::pthread_atfork(nullptr, nullptr, &forget_reader);
        return true;
    }();
    (void)hooked;
    auto r = std::make_unique<Reader>();
    // The thread inherits the signal mask of its maker: every signal blocked, then the program's
    // own mask restored.
    sigset_t all, old;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &old);
    try {
        r->thread = std::thread(&Reader::run, r.get());
    } catch (const std::system_error&) {
        g_no_thread = true;
    }
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (!g_no_thread) g_reader = r.release();  // never destroyed: joined at exit
    return g_reader;
}

}  // namespace

void Reader::run() {
    std::unique_lock<std::mutex> held(lock);
    for (;;) {
        ReadAhead* f = nullptr;
        work.wait(held, [&] { return quit || (f = next_work()) != nullptr; });
        if (quit) return;
        Block& b = f->blocks_[f->filled_ % ReadAhead::count];
        const int fd = f->fd_;
        const off_t at = f->off_;
        f->busy_ = true;
        held.unlock();
        ssize_t k;
        do {
            k = ::pread(fd, b.mem + Block::lead + copy_place(at, b.mem + Block::lead), Block::bytes, at);
        } while (k < 0 && errno == EINTR);
        const int error = k < 0 ? errno : 0;
        held.lock();
        b.at = at;
        b.got = k;
        b.error = error;
        b.state = Block::State::full;
        f->busy_ = false;
        ++f->filled_;
        if (k > 0) f->off_ += k;
        else f->ended_ = true;
        ready.notify_all();
    }
}

bool ReadAhead::start(int fd, off_t at) {
    stop();
    Reader* r = reader();
    if (r == nullptr) return false;
    {
        std::lock_guard<std::mutex> held(r->lock);
        if (r->quit) return false;
        for (Block& b : blocks_) {
            if (r->spare.empty()) {
                b.mem = std::make_unique_for_overwrite<char[]>(Block::size).release();
            } else {
                b.mem = r->spare.back().release();
                r->spare.pop_back();
            }
            b.state = Block::State::free;
        }
        fd_ = fd;
        off_ = at;
        filled_ = taken_ = 0;
        ended_ = busy_ = false;
        r->files.push_back(this);
    }
    reader_ = r;
    r->work.notify_one();
    return true;
}

Block* ReadAhead::take() {
    Reader* r = reader_;
    if (r == nullptr || r != g_reader) return nullptr;
    Block& b = blocks_[taken_ % count];
    // The block is nearly always read by now or within microseconds: waiting for it here costs less
    // than being put to sleep and woken.
    for (int i = 0; i < spins && b.state.load(std::memory_order_acquire) != Block::State::full; ++i) pause();
    std::unique_lock<std::mutex> held(r->lock);
    r->ready.wait(held, [&] { return b.state == Block::State::full || r->quit; });
    if (b.state != Block::State::full) return nullptr;
    b.state = Block::State::held;
    ++taken_;
    return &b;
}

void ReadAhead::give_back(Block* b) {
    Reader* r = reader_;
    if (r == nullptr || r != g_reader) return;
    {
        std::lock_guard<std::mutex> held(r->lock);
        b->state = Block::State::free;
    }
    r->work.notify_one();
}

void ReadAhead::stop() {
    Reader* r = reader_;
    if (r == nullptr) return;
    reader_ = nullptr;
    if (r != g_reader) return;  // the parent's thread, in a forked child: its blocks stay as they are
    std::unique_lock<std::mutex> held(r->lock);
    ended_ = true;
    r->ready.wait(held, [&] { return !busy_; });
    r->files.erase(std::find(r->files.begin(), r->files.end(), this));
    for (Block& b : blocks_) {
        r->spare.emplace_back(b.mem);
        b.mem = nullptr;
    }
}

}  // namespace rec::detail

#include "lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

namespace batch {

namespace fs = std::filesystem;

namespace {

// How long a lock held by another is waited for before the batch is refused: long enough for the
// programs of a batch just killed to die (they hold its locks until then), short beside any run.
constexpr auto settle = std::chrono::milliseconds(1500);

// Opens a lock file and takes the lock, waiting up to `settle` when another holds it: the
// descriptor, -1 when another holds it still (*held set) or when it cannot be opened (*why set).
// The descriptor is passed on to every program the batch starts, so that the lock is held until
// the last of them has ended, even when the batch itself was killed.
int try_lock(const fs::path& path, int how, bool* held, std::string* why, bool wait = true) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT, 0666);
    if (fd < 0) {
        *why = path.string() + ": cannot open the lock: " + std::strerror(errno);
        return -1;
    }
    const auto give_up = std::chrono::steady_clock::now() + (wait ? settle : std::chrono::milliseconds(0));
    while (::flock(fd, how | LOCK_NB) != 0) {
        const int e = errno;
        if (e == EWOULDBLOCK && std::chrono::steady_clock::now() < give_up) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        ::close(fd);
        if (e == EWOULDBLOCK) *held = true;
        else *why = path.string() + ": cannot lock: " + std::strerror(e);
        return -1;
    }
    return fd;
}

std::string held_by_other(const std::string& outdir, const std::string& who) {
    return outdir + ": " + who + " is running on this output folder; wait for it to end (or stop it)";
}

}  // namespace

std::optional<Lock> Lock::for_shard(const std::string& outdir, const Shard& shard, std::string* why) {
    const fs::path dir = fs::path(outdir) / "locks";
    Lock lock;
    bool held = false;
    lock.fds_[0] = try_lock(dir / "batch.lock", shard.sharded ? LOCK_SH : LOCK_EX, &held, why);
    if (lock.fds_[0] < 0) {
        if (held) *why = held_by_other(outdir, shard.sharded ? "an unsharded rnfbatch" : "another rnfbatch");
        return std::nullopt;
    }
    if (!shard.sharded) return lock;
    const std::string mine = "shard-" + std::to_string(shard.k) + "-of-" + std::to_string(shard.n) + ".lock";
    lock.fds_[1] = try_lock(dir / mine, LOCK_EX, &held, why);
    if (lock.fds_[1] < 0) {
        if (held) *why = held_by_other(outdir, "another rnfbatch of shard " + shard.text());
        return std::nullopt;
    }
    // Shards of one batch share their count: a shard of another count would run some of the same sites.
    const std::string suffix = "-of-" + std::to_string(shard.n) + ".lock";
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        const std::string f = e.path().filename().string();
        if (f.rfind("shard-", 0) != 0 || f.size() < suffix.size() ||
            f.compare(f.size() - suffix.size(), suffix.size(), suffix) == 0)
            continue;
        bool other = false;
        std::string ignored;
        const int fd = try_lock(e.path(), LOCK_SH, &other, &ignored, false);
        if (fd >= 0) ::close(fd);
        if (other) {
            *why = outdir + ": a shard of another count (" + f + ") is running on this output folder; the shards "
                   "of one batch must all use the same count";
            return std::nullopt;
        }
    }
    return lock;
}

std::optional<Lock> Lock::for_summary(const std::string& outdir, std::string* why) {
    Lock lock;
    bool held = false;
    lock.fds_[0] = try_lock(fs::path(outdir) / "locks" / "batch.lock", LOCK_EX, &held, why);
    if (lock.fds_[0] < 0) {
        if (held) *why = held_by_other(outdir, "a batch or a shard");
        return std::nullopt;
    }
    return lock;
}

Lock::~Lock() { leave_in_child(); }

void Lock::leave_in_child() const {
    for (int fd : fds_)
        if (fd >= 0) ::close(fd);
}

}  // namespace batch

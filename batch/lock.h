// The lock of a shard: one batch per shard of an output folder at a time, an unsharded batch counting
// as every shard. flock() locks, which end with the processes that hold them, so a killed batch never
// leaves one behind: its workers and programs hold them too, until the last has ended (a batch that
// finds a lock held waits a moment for that before it refuses).
//
// OUTDIR/locks/batch.lock is held exclusively by an unsharded batch and shared by every shard;
// OUTDIR/locks/shard-K-of-N.lock exclusively by shard K of N. --summarise takes batch.lock exclusively,
// which it gets only while no batch and no shard runs.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace batch {

// The sites a batch runs: those whose row index i has i mod n = k; every site when not sharded.
struct Shard {
    int k = 0;
    int n = 1;
    bool sharded = false;  // a shard writes only its own sites, never the summary
    bool holds(std::size_t index) const { return !sharded || static_cast<int>(index % static_cast<std::size_t>(n)) == k; }
    std::string text() const { return std::to_string(k) + "/" + std::to_string(n); }
};

class Lock {
public:
    // Takes the lock of the shard (sharded) or of the whole batch; nothing, with the reason in *why,
    // when another batch holds it.
    static std::optional<Lock> for_shard(const std::string& outdir, const Shard& shard, std::string* why);
    // Takes the whole batch's lock for writing the summary; nothing when a batch or shard runs.
    static std::optional<Lock> for_summary(const std::string& outdir, std::string* why);

    Lock(Lock&& o) noexcept : fds_{o.fds_[0], o.fds_[1]} { o.fds_[0] = o.fds_[1] = -1; }
    Lock& operator=(Lock&&) = delete;
    ~Lock();

    // In a process forked from the batch that must not keep the lock held once the batch has ended
    // (the sync step, which may wait long for the disk): lets go of this process's hold. The batch
    // keeps its own.
    void leave_in_child() const;

private:
    Lock() = default;
    int fds_[2] = {-1, -1};
};

}  // namespace batch

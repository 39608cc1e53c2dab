/*
 * Runs one sync at a time in a separate process and turns its end into published or lost sites.
 * Finished sites gather in waiting_; start_if_due moves them to syncing_, and ended empties that
 * list, renaming each pending marker only after a zero exit. sync_markers belongs after the last
 * of those renames.
 */
#include "durable.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "records/sync.h"
#include "summary.h"

namespace batch {

namespace {

namespace fs = std::filesystem;

// The folders of OUTDIR that the programs and workers write into.
constexpr const char* written_folders[] = {"sites", "logs", "pending"};

// Syncs each file system that holds one of those folders, once. 0 or an errno value.
int sync_file_systems(const std::string& outdir) {
    std::vector<std::string> folders;
    for (const char* sub : written_folders) folders.push_back((fs::path(outdir) / sub).string());
    return rec::sync::file_systems(folders);
}

}  // namespace

bool SyncStep::start_if_due(std::string* why) {
    if (pid_ > 0 || waiting_.empty()) return true;
    const std::string outdir = outdir_;
    // The sync's process tells a failure by its exit status: the errno value.
    const Lock& lock = lock_;
    pid_ = start_worker(
        [outdir, &lock] {
            lock.leave_in_child();
            ::_exit(std::min(sync_file_systems(outdir), 125));
        },
        why);
    if (pid_ < 0) return false;
    // syncing_ is empty here, since ended clears it before another sync can start, so the swap
    // leaves waiting_ empty for the sites that finish meanwhile. After a failed start the sites
    // stay in waiting_.
    syncing_.swap(waiting_);
    return true;
}

bool SyncStep::ended(const Ended& e, const Published& published, const Lost& lost) {
    if (e.pid != pid_) return false;
    pid_ = -1;
    const int code = exit_code(e.wait_status);
    for (const auto& [site, marker] : syncing_) {
        std::string problem;
        // A non-zero exit loses every site of the round, because the one status covers them all; a
        // failed rename loses only its own site.
        if (code != 0) {
            problem = WIFEXITED(e.wait_status) ? std::strerror(code) : describe_end(e.wait_status);
            problem = "its files could not be made durable (" + problem + "); it will be redone";
        } else if (::rename(pending_path(outdir_, site->name).c_str(), marker_path(outdir_, site->name).c_str()) != 0) {
            problem = marker_path(outdir_, site->name) + ": cannot put the marker in place: " + std::strerror(errno) +
                      "; it will be redone";
        }
        if (problem.empty()) published(*site, marker);
        else lost(*site, problem);
    }
    syncing_.clear();
    return true;
}

void SyncStep::signal(int sig) const { signal_group(pid_, sig); }

int SyncStep::sync_markers() const {
    // A rename changes the entries of both folders, so both are synced.
    for (const char* sub : {"markers", "pending"})
        if (const int e = rec::sync::folder((fs::path(outdir_) / sub).string(), rec::sync::Unreadable::fails); e != 0) return e;
    return 0;
}

}  // namespace batch

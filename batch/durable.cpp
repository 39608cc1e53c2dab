#include "durable.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "summary.h"

namespace batch {

namespace {

namespace fs = std::filesystem;

// The folders of OUTDIR that the programs and workers write into.
constexpr const char* written_folders[] = {"sites", "logs", "pending"};

// Syncs each file system that holds one of the folders, once. 0 or an errno value.
int sync_file_systems(const std::string& outdir) {
    std::vector<dev_t> synced;
    for (const char* sub : written_folders) {
        const int fd = ::open((fs::path(outdir) / sub).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return errno;
        struct stat st {};
        int e = ::fstat(fd, &st) == 0 ? 0 : errno;
        if (e == 0 && std::find(synced.begin(), synced.end(), st.st_dev) == synced.end()) {
            e = ::syncfs(fd) == 0 ? 0 : errno;
            synced.push_back(st.st_dev);
        }
        ::close(fd);
        if (e != 0) return e;
    }
    return 0;
}

int sync_folder(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    const int e = ::fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
    ::close(fd);
    return e;
}

}  // namespace

void defer_syncs() { ::setenv("RUNOFF_SYNC", "defer", 1); }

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
    syncing_.swap(waiting_);
    return true;
}

bool SyncStep::ended(const Ended& e, const Published& published, const Lost& lost) {
    if (e.pid != pid_) return false;
    pid_ = -1;
    const int code = exit_code(e.wait_status);
    for (const auto& [site, marker] : syncing_) {
        std::string problem;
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
    for (const char* sub : {"markers", "pending"})
        if (const int e = sync_folder((fs::path(outdir_) / sub).string()); e != 0) return e;
    return 0;
}

}  // namespace batch

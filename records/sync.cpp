#include "records/sync.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "records/side_by_side.h"

namespace rec::sync {

namespace {

// The syncs in flight at once for files side by side (a folder of 36 files on a disk that flushes its
// cache for each: about 5.5 ms on 8 threads, 4.9 on one each).
constexpr std::size_t most_threads = 64;

int named(const std::string& path, bool is_folder, Unreadable unreadable) {
    const int fd = ::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_CLOEXEC | (is_folder ? O_DIRECTORY : 0));
    if (fd < 0) return unreadable == Unreadable::fails ? errno : 0;
    const int e = descriptor(fd);
    ::close(fd);
    return e;
}

}  // namespace

int descriptor(int fd) { return ::fsync(fd) == 0 || errno == EINVAL ? 0 : errno; }

int file_system(int fd) { return ::syncfs(fd) == 0 ? 0 : errno; }

int file_systems(const std::vector<std::string>& folders) {
    std::vector<dev_t> synced;
    for (const std::string& f : folders) {
        const int fd = ::open(f.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return errno;
        struct stat st {};
        int e = ::fstat(fd, &st) == 0 ? 0 : errno;
        if (e == 0 && std::find(synced.begin(), synced.end(), st.st_dev) == synced.end()) {
            e = file_system(fd);
            synced.push_back(st.st_dev);
        }
        ::close(fd);
        if (e != 0) return e;
    }
    return 0;
}

int folder(const std::string& path, Unreadable unreadable) { return named(path, true, unreadable); }

int file(const std::string& path, Unreadable unreadable) { return named(path, false, unreadable); }

int files(const std::vector<const std::string*>& paths) {
    std::vector<int> errors(paths.size(), 0);
    rec::side_by_side(paths.size(), most_threads, [&](std::size_t i) { errors[i] = file(*paths[i], Unreadable::passes); });
    for (int e : errors) {
        if (e != 0) return e;
    }
    return 0;
}

}  // namespace rec::sync

namespace rec::durability {

namespace {

// The switch in the environment, so that the programs a process starts inherit it: the syncs are
// left to the caller under RUNOFF_SYNC=defer, and only that value.
constexpr const char* variable = "RUNOFF_SYNC";
constexpr const char* deferred = "defer";

}  // namespace

bool outputs_synced() {
    const char* v = std::getenv(variable);
    return v == nullptr || std::strcmp(v, deferred) != 0;
}

void leave_syncs_to_caller(bool leave) {
    if (leave) ::setenv(variable, deferred, 1);
    else ::unsetenv(variable);
}

}  // namespace rec::durability

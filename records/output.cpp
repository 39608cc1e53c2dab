#include "records/output.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <vector>

#include "records/side_by_side.h"
#include "records/sync.h"

namespace rec::detail {

namespace {

// The signals that end a run and so remove its temporary files first.
constexpr int stop_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ};

// The temporary files and folders a stopping signal removes: the names held by the live outputs and
// output folders. Changed only with the stop signals blocked, so the handler never sees a name half set.
constexpr int max_temporaries = 4096;
const char* volatile g_temporaries[max_temporaries];

sigset_t stop_set() {
    sigset_t s;
    sigemptyset(&s);
    for (int sig : stop_signals) sigaddset(&s, sig);
    return s;
}

// Holds the stop signals back while a temporary file is made, registered, renamed or removed.
class StopSignalsHeld {
public:
    StopSignalsHeld() {
        const sigset_t s = stop_set();
        ::sigprocmask(SIG_BLOCK, &s, &old_);
    }
    ~StopSignalsHeld() { ::sigprocmask(SIG_SETMASK, &old_, nullptr); }
    StopSignalsHeld(const StopSignalsHeld&) = delete;
    StopSignalsHeld& operator=(const StopSignalsHeld&) = delete;

private:
    sigset_t old_;
};

extern "C" void on_stop_signal(int sig) {
    const int saved = errno;
    remove_temporaries();
    // Raised again with its default action, so the run ends as the signal would have ended it.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(sig, &dfl, nullptr);
    ::raise(sig);
    errno = saved;
}

// Installed with the first temporary file or folder, for each stop signal that has its default action
// then; an ignored signal stays ignored and a handler of the program's own stays in place. The end of
// the program removes what is left too.
void catch_stop_signals() {
    static bool done = false;
    if (done) return;
    done = true;
    std::atexit([] { remove_temporaries(); });
    for (int sig : stop_signals) {
        struct sigaction old {};
        if (::sigaction(sig, nullptr, &old) != 0) continue;
        if ((old.sa_flags & SA_SIGINFO) != 0 || old.sa_handler != SIG_DFL) continue;
        struct sigaction sa {};
        sa.sa_handler = on_stop_signal;
        sa.sa_mask = stop_set();
        ::sigaction(sig, &sa, nullptr);
    }
}

int take_slot(const char* name) {
    // From the place after the last one taken on: many names held at once are found in one pass.
    static int after = 0;
    for (int k = 0; k < max_temporaries; ++k) {
        const int i = (after + k) % max_temporaries;
        if (g_temporaries[i] == nullptr) {
            g_temporaries[i] = name;
            after = i + 1;
            return i;
        }
    }
    return -1;
}

mode_t process_umask() {
    const mode_t u = ::umask(0);
    ::umask(u);
    return u;
}

// A temporary name: ".rnf-", a random part of 8 letters and digits, ".tmp".
constexpr std::string_view temporary_prefix = ".rnf-", temporary_suffix = ".tmp";
constexpr std::size_t random_letters = 8;
constexpr char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
std::string random_part() {
    unsigned char bytes[random_letters];
    if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        // No random source: the clock, the process and a counter, mixed.
        static std::uint64_t counter = 0;
        timespec ts {};
        ::clock_gettime(CLOCK_MONOTONIC, &ts);
        std::uint64_t x = static_cast<std::uint64_t>(ts.tv_nsec) ^ (static_cast<std::uint64_t>(ts.tv_sec) << 30) ^
                          (static_cast<std::uint64_t>(::getpid()) << 16) ^ (++counter * 0x9e3779b97f4a7c15ull);
        for (unsigned char& b : bytes) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            b = static_cast<unsigned char>(x);
        }
    }
    std::string s(random_letters, ' ');
    for (std::size_t i = 0; i < random_letters; ++i) s[i] = alphabet[bytes[i] % (sizeof alphabet - 1)];
    return s;
}

// A new temporary name, for a file or folder in `folder` (which ends with "/" or is empty).
std::string temporary_in(const std::string& folder) {
    return folder + std::string(temporary_prefix) + random_part() + std::string(temporary_suffix);
}

// The file a name reaches through its symbolic links (the last one may point at a missing file).
std::string follow_links(std::string path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        std::string to(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        const ssize_t n = ::readlink(path.c_str(), to.data(), to.size());
        if (n < 0 || static_cast<std::size_t>(n) >= to.size()) return path;
        to.resize(static_cast<std::size_t>(n));
        if (to.empty()) return path;
        if (to[0] == '/') {
            path = to;
        } else {
            const std::size_t slash = path.rfind('/');
            path = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + to;
        }
    }
    return path;
}

// The folder part of a path, with its last slash ("" for the working folder).
std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string because(const char* what, int e) { return std::string(what) + std::strerror(e); }

// A folder that holds an output, synced after the output's rename so that its new entry is durable
// too. One the user may write into but not read cannot be opened to be synced: it is left to the file
// system, as an output written in place would be.
int sync_folder(const std::string& path) { return rec::sync::folder(path, rec::sync::Unreadable::passes); }

// The threads that remove the files of a folder side by side.
constexpr std::size_t most_threads = 8;

}  // namespace

void remove_temporaries() noexcept {
    for (int i = 0; i < max_temporaries; ++i) {
        const char* name = g_temporaries[i];
        if (name != nullptr) ::unlink(name);
    }
    // Then the folders, the deepest first: each folder is recorded before what it holds, and a pass
    // for each level of nesting empties the one above.
    for (int pass = 0; pass < 4; ++pass) {
        for (int i = max_temporaries - 1; i >= 0; --i) {
            const char* name = g_temporaries[i];
            if (name != nullptr) ::rmdir(name);
        }
    }
}

Output::~Output() { discard(); }

int Output::open(const std::string& name, std::string* problem) {
    struct stat st {};
    const bool present = ::stat(name.c_str(), &st) == 0;
    if (present && S_ISDIR(st.st_mode)) {
        *problem = "cannot open: it is a directory";
        return EISDIR;
    }
    if (present) {
        dev_ = st.st_dev;
        ino_ = st.st_ino;
    }
    if (present && !S_ISREG(st.st_mode)) {
        // A FIFO or a device takes the records as they come: nothing to rename over.
        fd_ = ::open(name.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd_ < 0) {
            const int e = errno;
            *problem = because("cannot open: ", e);
            return e;
        }
        in_place_ = true;
        return 0;
    }
    target_ = follow_links(name);
    sync_ = rec::durability::outputs_synced();
    if (present && ::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0) {
        // Replacing a file that may not be written would defeat its protection.
        const int e = errno;
        *problem = because("cannot write: ", e);
        return e;
    }
    catch_stop_signals();
    const std::string folder = folder_of(target_);
    int e = 0;
    {
        StopSignalsHeld held;
        for (int tries = 0; tries < 100; ++tries) {
            temp_ = temporary_in(folder);
            fd_ = ::open(temp_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd_ >= 0 || errno != EEXIST) break;
        }
        e = errno;
        if (fd_ >= 0) {
            slot_ = take_slot(temp_.c_str());
            if (slot_ < 0) {
                ::unlink(temp_.c_str());
                ::close(fd_);
                fd_ = -1;
                e = EMFILE;
            }
        }
    }
    if (fd_ < 0) {
        temp_.clear();
        *problem = because("cannot open: ", e);
        return e;
    }
    // The new file takes the place of the old one as it was: its owner and group where the user may
    // set them, and its mode (set after, as a change of owner clears the set-id bits).
    if (present && (st.st_uid != ::geteuid() || st.st_gid != ::getegid())) {
        if (::fchown(fd_, st.st_uid, st.st_gid) != 0 && ::fchown(fd_, static_cast<uid_t>(-1), st.st_gid) != 0) {
            // Not allowed: the file stays the user's, in the user's group.
        }
    }
    ::fchmod(fd_, present ? (st.st_mode & 07777) : (0666 & ~process_umask()));
    return 0;
}

bool Output::commit(std::string* problem) {
    if (committed_) return true;
    if (in_place_) {
        committed_ = true;
        return true;
    }
    auto failed = [&](const char* what, int e) {
        *problem = because(what, e);
        discard();
        return false;
    };
    if (const int e = sync_ ? rec::sync::descriptor(fd_) : 0; e != 0) return failed("cannot write: ", e);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) return failed("cannot write: ", errno);
    {
        StopSignalsHeld held;
        if (::rename(temp_.c_str(), target_.c_str()) != 0) return failed("cannot put the file in place: ", errno);
        g_temporaries[slot_] = nullptr;
        slot_ = -1;
        temp_.clear();
    }
    committed_ = true;
    // The new entry in the folder is made durable too.
    if (const int e = sync_ ? sync_folder(folder_of(target_)) : 0; e != 0) {
        *problem = because("cannot write: ", e);
        return false;
    }
    // Further records go on at the end of the file now in place.
    fd_ = ::open(target_.c_str(), O_RDWR | O_CLOEXEC);
    struct stat st {};
    if (fd_ >= 0 && ::lseek(fd_, 0, SEEK_END) >= 0 && ::fstat(fd_, &st) == 0) {
        dev_ = st.st_dev;
        ino_ = st.st_ino;
    }
    return true;
}

int Output::close() {
    if (!committed_ && !in_place_) {
        discard();
        return 0;
    }
    if (fd_ < 0) return 0;
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0 || errno == EINTR ? 0 : errno;
}

void Output::discard() {
    if (!temp_.empty()) {
        StopSignalsHeld held;
        ::unlink(temp_.c_str());
        if (slot_ >= 0) g_temporaries[slot_] = nullptr;
        slot_ = -1;
        temp_.clear();
    }
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

}  // namespace rec::detail

namespace rec {

bool is_temporary_name(std::string_view name) {
    using namespace detail;
    const std::string_view letters = std::string_view(alphabet, sizeof alphabet - 1);
    return name.size() == temporary_prefix.size() + random_letters + temporary_suffix.size() &&
           name.starts_with(temporary_prefix) && name.ends_with(temporary_suffix) &&
           name.substr(temporary_prefix.size(), random_letters).find_first_not_of(letters) == std::string_view::npos;
}

OutputFolder::~OutputFolder() { discard(); }

int OutputFolder::open(const std::string& target, std::string* problem) {
    using detail::StopSignalsHeld;
    target_ = target;
    sync_ = durability::outputs_synced();
    detail::catch_stop_signals();
    const std::string parent = detail::folder_of(target);
    int e = 0;
    {
        StopSignalsHeld held;
        bool made = false;
        for (int tries = 0; tries < 100 && !made; ++tries) {
            entries_.assign(1, detail::temporary_in(parent));
            made = ::mkdir(entries_.front().c_str(), 0777) == 0;
            if (!made && errno != EEXIST) break;
        }
        e = made ? 0 : errno;
        if (made) {
            const int slot = detail::take_slot(entries_.front().c_str());
            if (slot < 0) {
                ::rmdir(entries_.front().c_str());
                e = EMFILE;
            } else {
                slots_.push_back(slot);
                temp_ = entries_.front();
            }
        }
    }
    // Opened now, so that the sync of the commit reports any write of the file system that failed
    // from here on, the folder's files among them.
    if (e == 0 && sync_) fs_fd_ = ::open(temp_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (e != 0) {
        entries_.clear();
        *problem = detail::because("cannot make the folder: ", e);
    }
    return e;
}

int OutputFolder::add(const std::string& path, std::string* problem) {
    detail::StopSignalsHeld held;
    entries_.push_back(path);
    const int slot = detail::take_slot(entries_.back().c_str());
    if (slot < 0) {
        entries_.pop_back();
        *problem = detail::because("cannot make the file: ", EMFILE);
        return EMFILE;
    }
    slots_.push_back(slot);
    return 0;
}

bool OutputFolder::commit(bool exchange, std::string* problem) {
    auto failed = [&](const char* what, int e) {
        *problem = detail::because(what, e);
        discard();
        return false;
    };
    // The folder whole on the disk before its name is: one sync of the file system that holds it,
    // which writes every file and folder made in it, and their shared records of the file system
    // (bitmaps, tables of files, folders) once, where a sync of each file writes them again for each
    // new file and its folder. It also writes what other programs left unwritten on that file system.
    // Where it cannot be had, every file, then the folders that hold them, the deepest first, the
    // files side by side (the file system commits the syncs in flight together).
    int synced = ENOSYS;  // until a sync of the file system is had
    if (sync_ && fs_fd_ >= 0) synced = sync::file_system(fs_fd_);
    close_fs_fd();
    if (synced != 0 && synced != ENOSYS) return failed("cannot write: ", synced);
    const bool each = sync_ && synced == ENOSYS;
    std::vector<const std::string*> files, folders;
    for (auto it = entries_.rbegin(); it != entries_.rend() && each; ++it) {
        struct stat st {};
        if (::lstat(it->c_str(), &st) != 0) continue;
        (S_ISDIR(st.st_mode) ? folders : files).push_back(&*it);
    }
    if (const int e = sync::files(files); e != 0) return failed("cannot write: ", e);
    for (const std::string* f : folders) {
        if (const int e = detail::sync_folder(*f); e != 0) return failed("cannot write: ", e);
    }
    // The names that the folder replaced will have under the temporary name, each folder before what
    // it holds, held from before the swap so that a stopping signal after it removes the old folder
    // whole. Before the swap they name entries of the new folder, held already, or nothing.
    std::vector<std::pair<std::string, bool>> replaced;
    if (exchange) {
        namespace fs = std::filesystem;
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(target_, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            replaced.emplace_back((fs::path(temp_) / it->path().lexically_relative(target_)).string(),
                                  it->is_directory() && !it->is_symlink());
        }
    }
    {
        detail::StopSignalsHeld held;
        for (auto& [name, folder] : replaced) {
            entries_.push_back(std::move(name));
            const int slot = detail::take_slot(entries_.back().c_str());
            if (slot < 0) {
                entries_.pop_back();
                break;  // beyond the room for names: those a signal leaves
            }
            slots_.push_back(slot);
            (folder ? replaced_folders_ : replaced_files_).push_back(&entries_.back());
        }
        const int done = exchange ? ::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, target_.c_str(), RENAME_EXCHANGE)
                                  : ::rename(temp_.c_str(), target_.c_str());
        if (done != 0) return failed("cannot put the folder in place: ", errno);
        // What is under the temporary name now is the old folder, held whole, or nothing.
        if (!exchange) {
            for (int slot : slots_) detail::g_temporaries[slot] = nullptr;
            slots_.clear();
            entries_.clear();
        }
    }
    if (!exchange) temp_.clear();
    if (const int e = sync_ ? detail::sync_folder(detail::folder_of(target_)) : 0; e != 0) {
        *problem = detail::because("cannot write: ", e);
        return false;
    }
    return true;
}

bool OutputFolder::remove_replaced(std::string* problem) {
    namespace fs = std::filesystem;
    if (temp_.empty()) return true;
    // The file system frees the blocks of each file apart: the files side by side, then the folders,
    // the deepest first.
    rec::side_by_side(replaced_files_.size(), detail::most_threads, [&](std::size_t i) { ::unlink(replaced_files_[i]->c_str()); });
    for (auto it = replaced_folders_.rbegin(); it != replaced_folders_.rend(); ++it) ::rmdir((*it)->c_str());
    ::rmdir(temp_.c_str());
    {
        detail::StopSignalsHeld held;
        for (int slot : slots_) detail::g_temporaries[slot] = nullptr;
        slots_.clear();
        entries_.clear();
        replaced_files_.clear();
        replaced_folders_.clear();
    }
    // What is left (a name that could not be listed or removed here) goes the plain way, with its report.
    std::error_code ec;
    fs::remove_all(temp_, ec);
    temp_.clear();
    if (ec) {
        *problem = ec.message();
        return false;
    }
    return true;
}

void OutputFolder::close_fs_fd() {
    if (fs_fd_ >= 0) ::close(fs_fd_);
    fs_fd_ = -1;
}

void OutputFolder::discard() {
    close_fs_fd();
    if (temp_.empty()) return;
    detail::StopSignalsHeld held;
    if (!slots_.empty()) {
        for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
            if (::unlink(it->c_str()) != 0) ::rmdir(it->c_str());
        }
        for (int slot : slots_) detail::g_temporaries[slot] = nullptr;
    }
    slots_.clear();
    entries_.clear();
    replaced_files_.clear();
    replaced_folders_.clear();
    temp_.clear();
}

}  // namespace rec

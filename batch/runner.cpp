#include "runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "records/unit.h"

namespace batch {

namespace {

sigset_t batch_signals() {
    sigset_t s;
    sigemptyset(&s);
    for (int sig : {SIGCHLD, SIGINT, SIGTERM, SIGHUP}) sigaddset(&s, sig);
    return s;
}

// In the child between fork and exec: only async-signal-safe calls.
[[noreturn]] void exec_child(const Command& c, pid_t parent, char* const* argv, std::atomic<pid_t>* group) {
    ::setpgid(0, 0);
    if (group != nullptr) group->store(::getpid());
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) ::signal(sig, SIG_DFL);
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open(c.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    const int err = ::open(c.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (in < 0 || out < 0 || err < 0) ::_exit(127);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    if (::chdir(c.dir.c_str()) != 0) {
        static const char msg[] = "rnfbatch: cannot enter the site folder\n";
        [[maybe_unused]] ssize_t k = ::write(2, msg, sizeof msg - 1);
        ::_exit(127);
    }
    ::execv(c.program.c_str(), argv);
    static const char msg[] = "rnfbatch: cannot start the program: ";
    [[maybe_unused]] ssize_t k = ::write(2, msg, sizeof msg - 1);
    const char* e = std::strerror(errno);
    k = ::write(2, e, std::strlen(e));
    k = ::write(2, "\n", 1);
    ::_exit(127);
}

}  // namespace

pid_t start_program(const Command& c, std::string* why, std::atomic<pid_t>* group) {
    if (::access(c.program.c_str(), X_OK) != 0) {
        *why = c.program + ": cannot run it: " + std::strerror(errno);
        return -1;
    }
    std::vector<char*> argv{const_cast<char*>(c.program.c_str())};
    for (const std::string& a : c.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) exec_child(c, parent, argv.data(), group);
    if (pid < 0) {
        *why = std::string("cannot start a process: ") + std::strerror(errno);
        return -1;
    }
    ::setpgid(pid, pid);  // also here, so that a signal sent at once reaches the group
    if (group != nullptr) group->store(pid);
    return pid;
}

std::optional<int> wait_until(pid_t pid, std::optional<Clock::time_point> deadline, int* stopped) {
    sigset_t wake;
    sigemptyset(&wake);
    sigaddset(&wake, SIGCHLD);
    if (stopped != nullptr)
        for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&wake, sig);
    for (;;) {
        int st = 0;
        const pid_t w = ::waitpid(pid, &st, WNOHANG);
        // Looked at before the deadline, so a program that has already ended counts as ended even
        // when late.
        if (w == pid) return st;
        if (w < 0 && errno != EINTR) return -1;
        // Sleep until a child ends (SIGCHLD, blocked, is taken here), an interrupt or the deadline;
        // at most a second, so that a SIGCHLD taken by an earlier wait is never waited for in vain.
        auto left = std::chrono::milliseconds(1000);
        if (deadline) {
            const auto now = Clock::now();
            // The program has not been reaped at this point; stopping it and waiting for it again
            // is left to the caller.
            if (now >= *deadline) return std::nullopt;
            // The cast rounds down; the extra millisecond keeps 0.4 ms from becoming a sleep of 0
            // and the loop from spinning.
            left = std::min(left, std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - now) +
                                      std::chrono::milliseconds(1));
        }
        const timespec ts{static_cast<time_t>(left.count() / 1000), static_cast<long>(left.count() % 1000) * 1000000L};
        const int sig = ::sigtimedwait(&wake, nullptr, &ts);
        if (sig > 0 && sig != SIGCHLD && stopped != nullptr) {
            *stopped = sig;
            return std::nullopt;
        }
    }
}

std::optional<Clock::time_point> deadline_after(Clock::time_point start, double seconds) {
    // In ticks of the clock, as a double first: the count of ticks must fit the clock's integer, and
    // the sum must fit what is left of its range after `start`.
    const double ticks = std::chrono::duration<double, Clock::period>(std::chrono::duration<double>(seconds)).count();
    constexpr double beyond = 0x1p63;  // the first count of ticks that a 64-bit tick count cannot hold
    static_assert(sizeof(Clock::rep) == 8);
    if (!(ticks < beyond)) return std::nullopt;
    const Clock::duration limit(static_cast<Clock::rep>(ticks));
    if (limit > Clock::time_point::max() - start) return std::nullopt;
    return start + limit;
}

int run_to_end(const Command& c, std::string* why) {
    const pid_t pid = start_program(c, why);
    if (pid < 0) return -1;
    return wait_until(pid, std::nullopt).value_or(-1);
}

void signal_group(pid_t pid, int sig) {
    // A negative pid means a group. The test keeps a failed start's -1 from becoming a signal to
    // process 1, and 0 from meaning the caller's own group.
    if (pid > 0) ::kill(-pid, sig);
}

int stop_program(pid_t pid) {
    signal_group(pid, SIGTERM);
    signal_group(pid, SIGCONT);
    auto st = wait_until(pid, Clock::now() + stop_grace);
    if (!st) {
        signal_group(pid, SIGKILL);
        st = wait_until(pid, std::nullopt);
    }
    // What the program started and left in its group (a script's job in the background) goes too.
    signal_group(pid, SIGKILL);
    return *st;
}

pid_t start_worker(const std::function<void()>& work, std::string* why) {
    // So that nothing written and not yet shown is copied into the worker, to be shown twice.
    rec::flush_all();
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent) ::_exit(127);
        work();
        ::_exit(0);
    }
    if (pid < 0) {
        *why = std::string("cannot start a process: ") + std::strerror(errno);
        return -1;
    }
    ::setpgid(pid, pid);
    return pid;
}

static_assert(std::atomic<pid_t>::is_always_lock_free, "a note written between fork and exec");

ProgramGroups::ProgramGroups(std::size_t slots) : bytes_(std::max<std::size_t>(slots, 1) * sizeof(std::atomic<pid_t>)) {
    void* m = ::mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (m != MAP_FAILED) slots_ = static_cast<std::atomic<pid_t>*>(m);  // zero-filled: no program runs
}

ProgramGroups::~ProgramGroups() {
    if (slots_ != nullptr) ::munmap(slots_, bytes_);
}

void kill_worker(pid_t worker, const std::atomic<pid_t>& group) {
    signal_group(group.load(), SIGKILL);
    signal_group(worker, SIGKILL);
}

Processes::Processes() {
    sigset_t s = batch_signals();
    ::sigprocmask(SIG_BLOCK, &s, nullptr);
    signal_fd_ = ::signalfd(-1, &s, SFD_CLOEXEC);
}

Processes::~Processes() {
    if (signal_fd_ >= 0) ::close(signal_fd_);
    sigset_t s = batch_signals();
    ::sigprocmask(SIG_UNBLOCK, &s, nullptr);
}

std::vector<Ended> Processes::wait(int timeout_ms, int* interrupt) {
    std::vector<Ended> ended;
    pollfd p{signal_fd_, POLLIN, 0};
    const int n = ::poll(&p, 1, timeout_ms);
    if (n > 0) {
        signalfd_siginfo info[16];
        // Takes up to 16 signals in one read; a failed read gives -1, which the division below
        // turns into no entries.
        const ssize_t k = ::read(signal_fd_, info, sizeof info);
        for (ssize_t i = 0; i < k / static_cast<ssize_t>(sizeof info[0]); ++i) {
            const int sig = static_cast<int>(info[i].ssi_signo);
            if (sig != SIGCHLD) *interrupt = sig;
        }
    }
    // Reap every process that has ended, whether or not its SIGCHLD was merged with another.
    for (;;) {
        int st = 0;
        const pid_t pid = ::waitpid(-1, &st, WNOHANG);
        if (pid <= 0) break;
        ended.push_back({pid, st});
    }
    return ended;
}

int exit_code(int wait_status) {
    if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
    // SIGKILL, signal 9, gives 137.
    if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
    return -1;
}

std::string describe_end(int wait_status) {
    if (WIFEXITED(wait_status)) return "exit status " + std::to_string(WEXITSTATUS(wait_status));
    if (WIFSIGNALED(wait_status)) {
        const int sig = WTERMSIG(wait_status);
        const char* name = ::strsignal(sig);
        return "killed by signal " + std::to_string(sig) + (name ? std::string(" (") + name + ")" : std::string());
    }
    return "ended in an unknown way";
}

std::string last_lines(const std::string& path, int lines) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    struct stat st {};
    std::string text;
    if (::fstat(fd, &st) == 0) {
        // Reading only the last 4096 bytes bounds the work; a line that starts before them comes
        // back cut.
        constexpr off_t window = 4096;
        const off_t from = st.st_size > window ? st.st_size - window : 0;
        text.resize(static_cast<std::size_t>(st.st_size - from));
        const ssize_t k = ::pread(fd, text.data(), text.size(), from);
        text.resize(k > 0 ? static_cast<std::size_t>(k) : 0);
    }
    ::close(fd);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    // The start of the last `lines` lines: just after the line end that precedes them.
    std::size_t start = text.size();
    // For "a\nb\nc" and 2 lines, start moves from 5 to 3 to 1, and the step past that line end
    // gives "b\nc".
    for (int i = 0; i < lines && start > 0; ++i) {
        const std::size_t nl = text.rfind('\n', start - 1);
        start = nl == std::string::npos ? 0 : nl;
    }
    if (start > 0 || (!text.empty() && text[0] == '\n')) ++start;
    return text.substr(std::min(start, text.size()));
}

}  // namespace batch

// Running a program of the toolkit as its users do: in a folder of its own, with arguments and a
// standard input, and keeping its exit status and everything it wrote.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "files.h"

namespace support {

namespace fs = std::filesystem;

struct Result {
    int status = -1;        // exit status; 128 + the signal when a signal ended it
    bool timed_out = false;
    std::string out;        // standard output
    std::string err;        // standard error
};

// The unprivileged user a run takes when the tests run as root, so that permissions count.
inline constexpr uid_t nobody = 65534;

// The edges of the process a run starts with: standard streams closed or sent to files of the run,
// a file-size limit.
struct Edges {
    std::vector<int> closed = {};             // descriptors 0, 1 or 2 closed
    std::map<int, std::string> appended = {}; // a standard stream appended to this file (relative to the run's folder)
    long file_size_limit = -1;             // bytes, -1 for none
    bool ignore_file_size_signal = false;  // SIGXFSZ ignored
};

struct Launch {
    std::vector<std::string> args;
    std::optional<std::string> stdin_text;  // none: standard input is /dev/null
    bool unprivileged = false;              // run as nobody when the tests run as root
    int timeout_ms = 60000;
    Edges edges = {};
};

// A run under way: its process and the files of its console.
struct Started {
    pid_t pid = -1;
    fs::path in, out, err;
    bool has_input = false;
};

// Unprivileged runs cannot start a binary that lies under a folder only its owner may enter, as a
// build in a clone made in a `mktemp -d` folder (mode 0700) does. They run a copy of it instead,
// kept in a 0755 folder of its own under /tmp and removed when the tests end.
class CopiesForNobody {
public:
    ~CopiesForNobody() {
        std::error_code ec;
        if (!dir_.empty()) fs::remove_all(dir_, ec);
    }
    // The copy of bin ("" when it cannot be made).
    std::string of(const std::string& bin) {
        auto it = copies_.find(bin);
        if (it != copies_.end()) return it->second;
        std::error_code ec;
        if (dir_.empty()) {
            std::string t = "/tmp/runoff-bin-XXXXXX";
            if (::mkdtemp(t.data()) == nullptr) return "";
            dir_ = t;
            fs::permissions(dir_, fs::perms(0755), ec);
        }
        const fs::path copy = dir_ / (std::to_string(copies_.size()) + "-" + fs::path(bin).filename().string());
        fs::copy_file(bin, copy, fs::copy_options::overwrite_existing, ec);
        if (!ec) fs::permissions(copy, fs::perms(0755), ec);
        return copies_[bin] = ec ? "" : copy.string();
    }

private:
    fs::path dir_;
    std::map<std::string, std::string> copies_;
};

inline std::string copy_for_nobody(const std::string& bin) {
    static CopiesForNobody copies;
    return copies.of(bin);
}

// Why the runs of bin cannot be made unprivileged here, or "" when they can: as root, a child must be
// able to become nobody and then to run the copy of bin (a /tmp mounted noexec forbids it).
inline std::string why_not_unprivileged(const std::string& bin) {
    if (::geteuid() != 0) return "";
    const std::string copy = copy_for_nobody(bin);
    if (copy.empty()) return "no copy of " + bin + " could be made under /tmp for the user nobody";
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgid(nobody) != 0 || ::setuid(nobody) != 0) ::_exit(1);
        ::_exit(::access(copy.c_str(), X_OK) == 0 ? 0 : 2);
    }
    int st = 0;
    ::waitpid(pid, &st, 0);
    if (WIFEXITED(st) && WEXITSTATUS(st) == 0) return "";
    if (WIFEXITED(st) && WEXITSTATUS(st) == 2) return "the user nobody cannot run " + copy + " (is /tmp mounted noexec?)";
    return "running as root without a way to become the user nobody";
}

// Starts bin in dir; standard input, output and error are files beside dir, never inside it.
inline Started start(const std::string& bin, const fs::path& dir, const Launch& how) {
    Started p{-1, dir.string() + ".in", dir.string() + ".out", dir.string() + ".err", how.stdin_text.has_value()};
    const bool drop = how.unprivileged && ::geteuid() == 0;
    const std::string exe = drop ? copy_for_nobody(bin) : bin;
    if (p.has_input) spill(p.in, *how.stdin_text);
    p.pid = ::fork();
    if (p.pid == 0) {
        const int i = ::open(p.has_input ? p.in.c_str() : "/dev/null", O_RDONLY);
        const int o = ::open(p.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        const int e = ::open(p.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (i < 0 || o < 0 || e < 0) ::_exit(126);
        ::dup2(i, 0);
        ::dup2(o, 1);
        ::dup2(e, 2);
        if (drop) {
            if (::setgid(nobody) != 0 || ::setuid(nobody) != 0) ::_exit(125);
        }
        if (::chdir(dir.c_str()) != 0) ::_exit(126);
        for (const auto& [fd, file] : how.edges.appended) {
            const int f = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0666);
            if (f < 0 || ::dup2(f, fd) < 0) ::_exit(126);
            ::close(f);
        }
        for (int fd : how.edges.closed) ::close(fd);
        if (how.edges.ignore_file_size_signal) ::signal(SIGXFSZ, SIG_IGN);
        if (how.edges.file_size_limit >= 0) {
            rlimit lim{};
            lim.rlim_cur = lim.rlim_max = static_cast<rlim_t>(how.edges.file_size_limit);
            if (::setrlimit(RLIMIT_FSIZE, &lim) != 0) ::_exit(126);
        }
        std::vector<char*> argv{const_cast<char*>(bin.c_str())};
        for (const std::string& a : how.args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(exe.c_str(), argv.data());
        ::_exit(127);
    }
    return p;
}

// Waits for the run (killing it after timeout_ms) and collects its console.
inline Result finish(const Started& p, int timeout_ms) {
    Result r;
    int st = 0;
    const auto begin = std::chrono::steady_clock::now();
    for (;;) {
        const pid_t w = ::waitpid(p.pid, &st, WNOHANG);
        if (w == p.pid) break;
        if (std::chrono::steady_clock::now() - begin > std::chrono::milliseconds(timeout_ms)) {
            ::kill(p.pid, SIGKILL);
            ::waitpid(p.pid, &st, 0);
            r.timed_out = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    r.out = slurp(p.out);
    r.err = slurp(p.err);
    std::error_code ec;
    if (p.has_input) fs::remove(p.in, ec);
    fs::remove(p.out, ec);
    fs::remove(p.err, ec);
    return r;
}

inline Result run(const std::string& bin, const fs::path& dir, const Launch& how) {
    return finish(start(bin, dir, how), how.timeout_ms);
}

// The plain case: bin in dir with the arguments and, when given, the text of standard input.
inline Result run_program(const std::string& bin, const fs::path& dir, const std::vector<std::string>& args,
                          const std::optional<std::string>& input = std::nullopt) {
    return run(bin, dir, Launch{args, input});
}

}  // namespace support

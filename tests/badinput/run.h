// Running the real programs in scratch folders: files in, console and exit status out.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace badinput {

namespace fs = std::filesystem;

using Files = std::map<std::string, std::string>;

inline std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void spill(const fs::path& p, const std::string& text) {
    if (p.has_parent_path()) fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
}

// A scratch folder, removed with everything in it.
class Scratch {
public:
    explicit Scratch(const char* tag) {
        std::string t = std::string("/tmp/runoff-") + tag + "-XXXXXX";
        std::vector<char> buf(t.begin(), t.end());
        buf.push_back('\0');
        dir_ = ::mkdtemp(buf.data());
        fs::create_directories(dir_ / "work");
    }
    ~Scratch() {
        // A folder made read-only by a case must be writable again to be removed.
        std::error_code ec;
        for (const auto& e : fs::recursive_directory_iterator(dir_, ec))
            if (e.is_directory()) fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir_, ec);
    }
    fs::path work() const { return dir_ / "work"; }
    fs::path base() const { return dir_; }

private:
    fs::path dir_;
};

// Every entry under dir (relative path), regular files with their contents, others with a mark.
inline Files listing(const fs::path& dir) {
    Files l;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(dir, ec)) {
        const std::string rel = fs::relative(e.path(), dir).string();
        if (e.is_directory()) l[rel + "/"] = "";
        else if (e.is_regular_file()) l[rel] = slurp(e.path());
        else l[rel] = "(special)";
    }
    return l;
}

// FNV-1a of a text, to name a file's contents in messages.
inline std::uint64_t hash(const std::string& s) {
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
    return h;
}

struct Result {
    int status = -1;        // exit status; 128 + signal when a signal ended it
    bool timed_out = false;
    std::string out, err;
};

// The unprivileged user a run takes when the tests run as root, so that permissions count.
inline constexpr uid_t nobody = 65534;

struct Launch {
    std::vector<std::string> args;
    std::string stdin_text;
    bool unprivileged = false;  // run as nobody when the tests run as root
    int timeout_ms = 60000;
};

// A run under way: its process and the files of its console.
struct Started {
    pid_t pid = -1;
    fs::path in, out, err;
};

// Starts bin in dir; standard input, output and error are files beside dir.
inline Started start(const std::string& bin, const fs::path& dir, const Launch& how) {
    Started p{-1, dir.string() + ".in", dir.string() + ".out", dir.string() + ".err"};
    spill(p.in, how.stdin_text);
    p.pid = ::fork();
    if (p.pid == 0) {
        const int i = ::open(p.in.c_str(), O_RDONLY);
        const int o = ::open(p.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        const int e = ::open(p.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (i < 0 || o < 0 || e < 0) ::_exit(126);
        ::dup2(i, 0);
        ::dup2(o, 1);
        ::dup2(e, 2);
        if (how.unprivileged && ::geteuid() == 0) {
            if (::setgid(nobody) != 0 || ::setuid(nobody) != 0) ::_exit(125);
        }
        if (::chdir(dir.c_str()) != 0) ::_exit(126);
        std::vector<char*> argv{const_cast<char*>(bin.c_str())};
        for (const std::string& a : how.args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(bin.c_str(), argv.data());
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
    fs::remove(p.in);
    fs::remove(p.out);
    fs::remove(p.err);
    return r;
}

inline Result run(const std::string& bin, const fs::path& dir, const Launch& how) {
    return finish(start(bin, dir, how), how.timeout_ms);
}

// Whether runs can be made unprivileged here: as root, a child must be able to become nobody.
inline bool permissions_count() {
    if (::geteuid() != 0) return true;
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(::setgid(nobody) == 0 && ::setuid(nobody) == 0 ? 0 : 1);
    int st = 0;
    ::waitpid(pid, &st, 0);
    return WIFEXITED(st) && WEXITSTATUS(st) == 0;
}

// Hands the folder to nobody (as root), so that an unprivileged run may write where a case allows.
inline void give_to_nobody(const fs::path& dir) {
    if (::geteuid() != 0) return;
    if (::chown(dir.c_str(), nobody, nobody) != 0) return;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        if (::lchown(e.path().c_str(), nobody, nobody) != 0) return;
    }
}

}  // namespace badinput

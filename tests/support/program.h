// Running a program of the toolkit as its users do: in a folder of its own, with arguments and a
// standard input, and keeping its exit status and everything it wrote.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace support {

namespace fs = std::filesystem;

// The whole content of a file ("" when it cannot be read).
inline std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The lines of a text, without their line ends.
inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// Writes text as the whole content of a file, making its folders when needed.
inline void spill(const fs::path& p, const std::string& text) {
    if (p.has_parent_path()) fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
}

// A scratch folder for one test case, removed with everything in it.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& tag) {
        std::string t = (fs::temp_directory_path() / (tag + "-XXXXXX")).string();
        if (::mkdtemp(t.data()) != nullptr) dir_ = t;
    }
    ~ScratchFolder() {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const fs::path& path() const { return dir_; }
    // Writes each file (name relative to the folder) with its whole content.
    void write(const std::map<std::string, std::string>& files) const {
        for (const auto& [name, text] : files) spill(dir_ / name, text);
    }
    std::string file(const std::string& name) const { return slurp(dir_ / name); }
    bool has(const std::string& name) const { return fs::exists(dir_ / name); }
    // The names of the entries directly in the folder.
    std::set<std::string> names() const {
        std::set<std::string> s;
        for (const auto& e : fs::directory_iterator(dir_)) s.insert(e.path().filename().string());
        return s;
    }

private:
    fs::path dir_;
};

struct Result {
    int status = -1;        // exit status; 128 + the signal when a signal ended it
    bool timed_out = false;
    std::string out;        // standard output
    std::string err;        // standard error
};

// The unprivileged user a run takes when the tests run as root, so that permissions count.
inline constexpr uid_t nobody = 65534;

struct Launch {
    std::vector<std::string> args;
    std::optional<std::string> stdin_text;  // none: standard input is /dev/null
    bool unprivileged = false;              // run as nobody when the tests run as root
    int timeout_ms = 60000;
};

// A run under way: its process and the files of its console.
struct Started {
    pid_t pid = -1;
    fs::path in, out, err;
    bool has_input = false;
};

// Starts bin in dir; standard input, output and error are files beside dir, never inside it.
inline Started start(const std::string& bin, const fs::path& dir, const Launch& how) {
    Started p{-1, dir.string() + ".in", dir.string() + ".out", dir.string() + ".err", how.stdin_text.has_value()};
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

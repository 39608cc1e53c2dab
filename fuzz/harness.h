// Shared parts of the fuzz targets: inputs cut into files, a scratch folder, and runs of a program's
// main in a child process whose coverage is handed back to the fuzzer.
//
// A program ends itself with exit(), so a whole-program target runs it in a child: the child runs
// the program's main as a function in the scratch folder (its standard input, output and error on
// files), the fuzzer waits for it with a time limit and then judges the exit status and the folder.
// The child's coverage counters are copied into shared memory as it exits and merged into the
// fuzzer's, so the fuzzer learns from what the program did.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "files.h"

namespace fuzz {

namespace fs = std::filesystem;

// The fuzzer's inline coverage counters of the whole executable (counters.cpp).
std::uint8_t* counters_begin();
std::uint8_t* counters_end();

// ---------------------------------------------------------------------------------------------
// Inputs made of several files

// An input holds its files one after the other, each ended by a line "%%%%". The text of a file
// keeps its own last line end. A file that is not in the input, or whose text is the line "(none)",
// does not exist.
inline constexpr std::string_view file_separator = "%%%%\n";
inline constexpr std::string_view no_file = "(none)\n";

inline std::vector<std::string_view> split_files(const std::uint8_t* data, std::size_t size) {
    std::string_view all(reinterpret_cast<const char*>(data), size);
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t at;
        if (all.substr(start).starts_with(file_separator)) {
            at = start;
        } else {
            std::size_t nl = all.find(std::string("\n") + std::string(file_separator), start);
            if (nl == std::string_view::npos) break;
            at = nl + 1;
        }
        parts.push_back(all.substr(start, at - start));
        start = at + file_separator.size();
    }
    if (start < all.size()) parts.push_back(all.substr(start));
    return parts;
}

// Record k (from 0) of a text, without its line end ("\r\n" or "\n"); empty past the end.
inline std::string record_of(std::string_view text, std::size_t k) {
    std::size_t pos = 0;
    for (std::size_t i = 0; i < k; ++i) {
        std::size_t nl = text.find('\n', pos);
        if (nl == std::string_view::npos) return {};
        pos = nl + 1;
    }
    std::size_t nl = text.find('\n', pos);
    std::string r(text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos));
    if (!r.empty() && r.back() == '\r') r.pop_back();
    return r;
}

// Columns from..from+n-1 (from 1) of a record, without trailing blanks.
inline std::string field_of(const std::string& rec, std::size_t from, std::size_t n) {
    std::string f = from - 1 < rec.size() ? rec.substr(from - 1, n) : std::string();
    while (!f.empty() && f.back() == ' ') f.pop_back();
    return f;
}

// A file name that stays inside the scratch folder: relative, one level, printable, not . or ..
inline bool tame_name(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name) {
        if (c == '/' || static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// The scratch folder

using support::slurp;

inline void spill(const fs::path& p, std::string_view text) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// Every regular file under dir, by its path relative to dir, with its contents.
using Listing = std::map<std::string, std::string>;

inline Listing listing(const fs::path& dir) {
    Listing l;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        if (e.is_regular_file()) l[fs::relative(e.path(), dir).string()] = slurp(e.path());
        else if (!e.is_directory()) l[fs::relative(e.path(), dir).string()] = "(not a regular file)";
    }
    return l;
}

// One folder per fuzzer process: base/work is the program's working folder; the console files of
// the child lie beside it, where the program cannot name them.
class Scratch {
public:
    explicit Scratch(const char* tag) : folder_(std::string("runoff-fuzz-") + tag, "/tmp"), work_(folder_.path() / "work") {}
    // An empty working folder.
    void reset() const {
        std::error_code ec;
        fs::remove_all(work_, ec);
        fs::create_directories(work_);
    }
    const fs::path& work() const { return work_; }
    fs::path console(const char* what) const { return folder_.path() / what; }

private:
    support::ScratchFolder folder_;
    fs::path work_;
};

// The fuzzer's scratch folder for its whole run, removed when the fuzzer exits (the child
// processes leave through _exit and never remove it).
inline Scratch* make_scratch(const char* tag) {
    static Scratch* s = nullptr;
    s = new Scratch(tag);
    std::atexit([] { delete s; });
    return s;
}

// ---------------------------------------------------------------------------------------------
// Running a program's main in a child process

// A fork of the whole fuzzer costs milliseconds (its memory is large), so a small server process,
// forked once at the start, forks one worker per input. The worker takes the input from shared
// memory, runs the body in the working folder and, as it exits, leaves its coverage counters there
// for the fuzzer to merge into its own.

struct ChildResult {
    int status = -1;        // exit status, when the child exited
    int signal = 0;         // the signal that ended it, 0 when it exited
    bool timed_out = false;
    std::string out, err;   // its standard output and error
};

// The body gets the input; it normally ends the process itself (if it returns, the worker exits 0).
using Body = void (*)(std::string_view input);

namespace detail {

inline constexpr std::size_t max_input = 1 << 22;

struct Server {
    std::uint8_t* counters = nullptr;  // the worker's counters at its exit
    std::size_t n = 0;
    volatile std::uint8_t* valid = nullptr;
    std::size_t* input_size = nullptr;
    char* input = nullptr;
    Body body = nullptr;
    std::string work, in, out, err;
    int to_server = -1, from_server = -1;
};

inline Server& server() {
    static Server s;
    return s;
}

// Runs at the worker's exit, after the program's own exit handlers (they were registered later).
inline void worker_exit(int status, void*) {
    Server& s = server();
    if (s.n > 0) std::memcpy(s.counters, counters_begin(), s.n);
    *s.valid = 1;
    ::_exit(status);
}

inline void redirect(int fd, const std::string& p, int flags) {
    int f = ::open(p.c_str(), flags, 0644);
    if (f < 0 || ::dup2(f, fd) < 0) ::_exit(126);
    ::close(f);
}

inline bool read_full(int fd, void* p, std::size_t n) {
    auto* c = static_cast<char*>(p);
    while (n > 0) {
        ssize_t k = ::read(fd, c, n);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) return false;
        c += k;
        n -= static_cast<std::size_t>(k);
    }
    return true;
}

inline bool write_full(int fd, const void* p, std::size_t n) {
    const auto* c = static_cast<const char*>(p);
    while (n > 0) {
        ssize_t k = ::write(fd, c, n);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) return false;
        c += k;
        n -= static_cast<std::size_t>(k);
    }
    return true;
}

// The server: for each request, fork a worker, tell its pid, wait for it, tell how it ended.
[[noreturn]] inline void serve(int in, int out) {
    Server& s = server();
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    char go = 0;
    while (read_full(in, &go, 1)) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(in);
            ::close(out);
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::chdir(s.work.c_str()) != 0) ::_exit(126);
            redirect(0, s.in, O_RDONLY);
            redirect(1, s.out, O_WRONLY | O_CREAT | O_TRUNC);
            redirect(2, s.err, O_WRONLY | O_CREAT | O_TRUNC);
            ::on_exit(&worker_exit, nullptr);
            s.body(std::string_view(s.input, *s.input_size));
            std::exit(0);
        }
        std::int32_t msg[2] = {static_cast<std::int32_t>(pid), 0};
        if (!write_full(out, &msg[0], sizeof msg[0])) ::_exit(0);
        int st = 0;
        if (pid > 0) {
            while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
            }
        }
        msg[1] = st;
        if (!write_full(out, &msg[1], sizeof msg[1])) ::_exit(0);
    }
    ::_exit(0);
}

}  // namespace detail

// Starts the server; call once, from LLVMFuzzerInitialize, before the fuzzer grows.
inline void start_server(const Scratch& scratch, Body body) {
    detail::Server& s = detail::server();
    if (counters_begin() != nullptr && counters_end() > counters_begin())
        s.n = static_cast<std::size_t>(counters_end() - counters_begin());
    const std::size_t bytes = 16 + s.n + detail::max_input;
    void* m = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) {
        std::perror("mmap");
        std::abort();
    }
    auto* p = static_cast<std::uint8_t*>(m);
    s.input_size = reinterpret_cast<std::size_t*>(p);
    s.valid = p + 8;
    s.counters = p + 16;
    s.input = reinterpret_cast<char*>(p + 16 + s.n);
    s.body = body;
    s.work = scratch.work().string();
    s.in = scratch.console("stdin").string();
    s.out = scratch.console("stdout").string();
    s.err = scratch.console("stderr").string();
    int req[2], resp[2];
    if (::pipe(req) != 0 || ::pipe(resp) != 0) {
        std::perror("pipe");
        std::abort();
    }
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        std::perror("fork");
        std::abort();
    }
    if (pid == 0) {
        ::close(req[1]);
        ::close(resp[0]);
        detail::serve(req[0], resp[1]);
    }
    ::close(req[0]);
    ::close(resp[1]);
    s.to_server = req[1];
    s.from_server = resp[0];
}

// Runs the body on the input in a worker, with stdin_text on its standard input, and waits for it at
// most timeout_ms.
inline ChildResult run_child(const Scratch& scratch, std::string_view input, std::string_view stdin_text = {},
                             int timeout_ms = 10000) {
    detail::Server& s = detail::server();
    if (input.size() > detail::max_input) input = input.substr(0, detail::max_input);
    if (!input.empty()) std::memcpy(s.input, input.data(), input.size());
    *s.input_size = input.size();
    *s.valid = 0;
    spill(scratch.console("stdin"), stdin_text);
    const char go = 1;
    std::int32_t pid = 0, st = 0;
    if (!detail::write_full(s.to_server, &go, 1) || !detail::read_full(s.from_server, &pid, sizeof pid)) {
        std::fprintf(stderr, "the fork server is gone\n");
        std::abort();
    }
    ChildResult r;
    pollfd pf{s.from_server, POLLIN, 0};
    int ready;
    while ((ready = ::poll(&pf, 1, timeout_ms)) < 0 && errno == EINTR) {
    }
    if (ready == 0) {
        ::kill(pid, SIGKILL);
        r.timed_out = true;
    }
    if (!detail::read_full(s.from_server, &st, sizeof st)) {
        std::fprintf(stderr, "the fork server is gone\n");
        std::abort();
    }
    if (WIFEXITED(st)) r.status = WEXITSTATUS(st);
    if (WIFSIGNALED(st)) r.signal = WTERMSIG(st);
    if (*s.valid) {
        std::uint8_t* c = counters_begin();
        for (std::size_t i = 0; i < s.n; ++i) c[i] = std::max(c[i], s.counters[i]);
    }
    r.out = slurp(scratch.console("stdout"));
    r.err = slurp(scratch.console("stderr"));
    // RUNOFF_FUZZ_SHOW=1 shows how each run ended (for running single inputs by hand).
    static const bool show = std::getenv("RUNOFF_FUZZ_SHOW") != nullptr;
    if (show) {
        std::fprintf(stderr, "---- exit status %d, signal %d%s\n%s---- standard output:\n%s", r.status, r.signal,
                     r.timed_out ? ", timed out" : "", r.err.c_str(), r.out.c_str());
    }
    return r;
}

// Reports a finding with what the child left on its console, and aborts (the fuzzer keeps the input).
[[noreturn]] inline void finding(const std::string& what, const ChildResult& r) {
    std::fprintf(stderr, "\n==== FINDING: %s\n", what.c_str());
    std::fprintf(stderr, "exit status %d, signal %d%s\n", r.status, r.signal, r.timed_out ? ", timed out" : "");
    std::fprintf(stderr, "---- standard error of the run:\n%s\n", r.err.c_str());
    std::string tail = r.out.size() > 4000 ? r.out.substr(r.out.size() - 4000) : r.out;
    std::fprintf(stderr, "---- standard output of the run (end):\n%s\n", tail.c_str());
    std::abort();
}

[[noreturn]] inline void finding(const std::string& what) {
    std::fprintf(stderr, "\n==== FINDING: %s\n", what.c_str());
    std::abort();
}

// The run ended by itself with one of the statuses that the programs give: 0 normal end, 1 their own
// stops, 2 reports of the record layer.
inline void expect_status(const ChildResult& r, std::initializer_list<int> allowed) {
    if (r.timed_out) finding("the run did not end in time", r);
    if (r.signal != 0) finding("the run was ended by a signal", r);
    if (std::find(allowed.begin(), allowed.end(), r.status) == allowed.end())
        finding("exit status " + std::to_string(r.status) + " is not one the program gives", r);
}

// Every line of standard error is a report of the program: "<program>: ...".
inline void expect_reports_only(const ChildResult& r, std::string_view program) {
    std::size_t pos = 0;
    const std::string head = std::string(program) + ": ";
    while (pos < r.err.size()) {
        std::size_t nl = r.err.find('\n', pos);
        std::string_view line(r.err.data() + pos, (nl == std::string::npos ? r.err.size() : nl) - pos);
        if (!line.starts_with(head)) finding("a line on standard error that is not a report: " + std::string(line), r);
        pos = nl == std::string::npos ? r.err.size() : nl + 1;
    }
}

// The input files are in the folder as they were written.
inline void expect_unchanged(const Listing& before, const Listing& after, const ChildResult& r) {
    for (const auto& [name, text] : before) {
        auto it = after.find(name);
        if (it == after.end()) finding("the input file " + name + " is gone", r);
        if (it->second != text) finding("the input file " + name + " was changed", r);
    }
}

}  // namespace fuzz

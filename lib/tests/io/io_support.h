// Helpers of the Fileio and Weather tests: a scratch working directory, captured console output, and
// runs in a child process for the paths that end the program.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "files.h"
#include "records/report.h"
#include "records/unit.h"

namespace iotest {

namespace fs = std::filesystem;

using support::slurp;

inline void write_file(const fs::path& p, std::string_view text) {
    std::ofstream out(p, std::ios::binary);
    out << text;
}

// Joins records into console text, each ended by a line end.
inline std::string records(std::initializer_list<std::string_view> lines) {
    std::string s;
    for (std::string_view l : lines) {
        s += l;
        s += '\n';
    }
    return s;
}

// A fresh directory that is the working directory for the life of the object.
class Scratch {
public:
    const fs::path& dir() const { return folder_.path(); }
    // Copies fixture files into the directory.
    void fixtures(std::initializer_list<std::string_view> names) const {
        for (std::string_view n : names) fs::copy_file(fs::path(CROP_FIXTURES) / n, dir() / n);
    }
    void file(std::string_view name, std::string_view text) const { write_file(dir() / name, text); }

private:
    support::WorkingFolder folder_{"crop_io"};
};

// Standard output (and error) of a stretch of code run in this process.
class Capture {
public:
    Capture() {
        rec::flush_all();
        std::fflush(nullptr);
        out_ = std::tmpfile();
        err_ = std::tmpfile();
        saved_out_ = dup(1);
        saved_err_ = dup(2);
        dup2(fileno(out_), 1);
        dup2(fileno(err_), 2);
    }
    ~Capture() { restore(); }
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    // Ends the capture and returns standard output.
    std::string out() {
        restore();
        return out_text_;
    }
    std::string err() {
        restore();
        return err_text_;
    }

private:
    static std::string read_all(std::FILE* f) {
        std::string s;
        std::rewind(f);
        char buf[4096];
        std::size_t n = 0;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
        return s;
    }
    void restore() {
        if (saved_out_ < 0) return;
        rec::flush_all();
        std::fflush(nullptr);
        dup2(saved_out_, 1);
        dup2(saved_err_, 2);
        close(saved_out_);
        close(saved_err_);
        saved_out_ = saved_err_ = -1;
        out_text_ = read_all(out_);
        err_text_ = read_all(err_);
        std::fclose(out_);
        std::fclose(err_);
    }
    std::FILE* out_ = nullptr;
    std::FILE* err_ = nullptr;
    int saved_out_ = -1;
    int saved_err_ = -1;
    std::string out_text_;
    std::string err_text_;
};

// How a child process ended and what it wrote.
struct Outcome {
    int status = -1;  // exit status, or -1 when the child did not exit normally
    std::string out;
    std::string err;
};

// Runs body in a child process with its standard output and error captured. The child ends with
// status 0 when body returns.
inline Outcome run_child(const std::function<void()>& body) {
    rec::flush_all();
    std::fflush(nullptr);
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fileno(out), 1);
        dup2(fileno(err), 2);
        body();
        rec::stop(0);
    }
    Outcome o;
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    if (WIFEXITED(wstatus)) o.status = WEXITSTATUS(wstatus);
    const auto read_all = [](std::FILE* f) {
        std::string s;
        std::rewind(f);
        char buf[4096];
        std::size_t n = 0;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
        std::fclose(f);
        return s;
    };
    o.out = read_all(out);
    o.err = read_all(err);
    return o;
}

// A free-form console record of one text: a blank, then at most 79 characters a record.
inline std::string free_form(std::string_view text) {
    std::string s;
    do {
        s += " " + std::string(text.substr(0, 79)) + "\n";
        text.remove_prefix(std::min<std::size_t>(text.size(), 79));
    } while (!text.empty());
    return s;
}

// The console records of a report: its heading, the file-and-line record, the call trace.
inline std::string report_records(std::string_view heading, std::string_view file_line,
                                  std::initializer_list<std::string_view> stack) {
    std::string s = free_form(std::string(heading));
    if (!file_line.empty()) s += " * FILENAME: " + std::string(file_line) + "\n";
    s += " * Stack: \n";
    for (std::string_view name : stack) {
        std::string entry(name);
        entry.resize(15, ' ');
        s += " *   " + entry + "\n";
    }
    return s;
}

// The console records of a fatal report, from the message to the stop.
inline std::string fatal_report(std::string_view message, std::string_view file_line,
                                std::initializer_list<std::string_view> stack) {
    return report_records("* FATAL ERROR: " + std::string(message), file_line, stack) +
           "\nStop - Program terminated.\n";
}

// The console records of a warning.
inline std::string warning_report(std::string_view message, std::string_view file_line,
                                  std::initializer_list<std::string_view> stack) {
    return report_records("* WARNING: " + std::string(message), file_line, stack) + "\n";
}

// "NAME LINE: " and the line number right-aligned in 11 columns, as a report shows them.
inline std::string file_and_line(std::string_view name, int line) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%11d", line);
    return std::string(name) + " LINE: " + buf;
}

// The routines seen on a console with tracing on: the outermost ones in order, and every record that
// breaks the pairing (an exit under another name than the matching entry, an exit without entry, an
// entry never left, or a record that is not a trace record).
struct TraceWalk {
    std::vector<std::string> outer;
    std::string faults;
};
inline TraceWalk walk_trace(const std::string& console) {
    const std::string in = " Entering Function ";
    const std::string out = " Exiting Function ";
    TraceWalk w;
    std::vector<std::string> stack;
    std::istringstream lines(console);
    for (std::string l; std::getline(lines, l);) {
        if (l.rfind(in, 0) == 0) {
            if (stack.empty()) w.outer.push_back(l.substr(in.size()));
            stack.push_back(l.substr(in.size()));
        } else if (l.rfind(out, 0) == 0 && !stack.empty()) {
            std::string name = stack.back();
            name.resize(15, ' ');
            if (l.substr(out.size()) != name) w.faults += "exit of another routine: " + l + "\n";
            stack.pop_back();
        } else {
            w.faults += "unexpected record: " + l + "\n";
        }
    }
    for (const std::string& name : stack) w.faults += "never left: " + name + "\n";
    return w;
}

// Number of times needle stands in hay.
inline int count_of(std::string_view hay, std::string_view needle) {
    int n = 0;
    for (std::size_t p = hay.find(needle); p != std::string_view::npos; p = hay.find(needle, p + 1)) ++n;
    return n;
}

}  // namespace iotest

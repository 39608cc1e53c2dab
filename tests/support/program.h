// Running a program of the toolkit as its users do: in a folder of its own, with arguments and an
// optional standard input, and keeping its exit status and everything it wrote.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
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

// Writes text as the whole content of a file.
inline void spill(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

struct Result {
    int status = -1;  // the exit status, or 128 + the signal that ended the program
    std::string out;  // standard output
    std::string err;  // standard error
};

// Runs bin in dir with the arguments. Standard input is `input` (nothing at all, as /dev/null, when
// none is given); standard output and error are kept in files beside dir, never inside it.
inline Result run_program(const std::string& bin, const fs::path& dir, const std::vector<std::string>& args,
                          const std::optional<std::string>& input = std::nullopt) {
    const fs::path in = dir.string() + ".stdin";
    const fs::path out = dir.string() + ".stdout";
    const fs::path err = dir.string() + ".stderr";
    if (input) spill(in, *input);
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(dir.c_str()) != 0) ::_exit(127);
        const int i = ::open(input ? in.c_str() : "/dev/null", O_RDONLY);
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (i < 0 || o < 0 || e < 0) ::_exit(127);
        ::dup2(i, 0);
        ::dup2(o, 1);
        ::dup2(e, 2);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(bin.c_str()));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(bin.c_str(), argv.data());
        ::_exit(127);
    }
    int st = 0;
    ::waitpid(pid, &st, 0);
    Result r;
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    r.out = slurp(out);
    r.err = slurp(err);
    std::error_code ec;
    fs::remove(in, ec);
    fs::remove(out, ec);
    fs::remove(err, ec);
    return r;
}

}  // namespace support

// Runs a piece of library code in a child process with its console output captured, so that tests
// can check the exact records and the exit status of reports that end the program.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "files.h"
#include "records/report.h"
#include "records/unit.h"

namespace crop::testing {

struct Captured {
    int exit_status = -1;  // the child's exit status; -1 when it died of a signal
    std::string out;       // everything written on standard output
    std::string err;       // everything written on standard error
};

// Runs body() in a forked child whose standard output and error go to files. When body returns, the
// child flushes the units and ends with status 0; a stop inside body ends it with its own status.
template <class F>
Captured run_captured(F body) {
    rec::flush_all();
    std::fflush(nullptr);
    char out_path[] = "/tmp/crop_core_out_XXXXXX";
    char err_path[] = "/tmp/crop_core_err_XXXXXX";
    const int out_fd = mkstemp(out_path);
    const int err_fd = mkstemp(err_path);
    Captured result;
    if (out_fd < 0 || err_fd < 0) return result;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out_fd, 1);
        dup2(err_fd, 2);
        rec::set_program("crop_core_tests", rec::Flavour::library);
        body();
        rec::flush_all();
        std::fflush(nullptr);
        _exit(0);
    }
    int status = 0;
    if (pid > 0) waitpid(pid, &status, 0);
    close(out_fd);
    close(err_fd);
    if (pid > 0 && WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
    result.out = support::slurp(out_path);
    result.err = support::slurp(err_path);
    unlink(out_path);
    unlink(err_path);
    return result;
}

}  // namespace crop::testing

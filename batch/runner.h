// The process runner: starts a program by its explicit path in a folder of its own, its standard
// output and error going to files, and reports each one's end; an interrupt (Ctrl-C, SIGTERM, SIGHUP)
// reaches the batch as an event instead of ending it.
//
// Every program runs in its own process group, so that the terminal's Ctrl-C reaches only the batch,
// which then stops its programs itself; and each is killed when the batch dies, so that a batch
// killed outright leaves nothing running in its sites.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace batch {

struct Command {
    std::string program;  // the explicit path; PATH is never searched
    std::vector<std::string> args;
    std::string dir;      // working folder
    std::string out;      // file for standard output
    std::string err;      // file for standard error
};

struct Ended {
    pid_t pid = 0;
    int wait_status = 0;  // as waitpid() gives it
};

class Processes {
public:
    Processes();
    ~Processes();
    Processes(const Processes&) = delete;
    Processes& operator=(const Processes&) = delete;

    // Starts the command; -1 with the problem in *why when it cannot be started.
    pid_t start(const Command& c, std::string* why);
    // Sends a signal to the program's process group.
    void signal(pid_t pid, int sig);
    // Waits up to timeout_ms (forever when negative) for programs to end or an interrupt to arrive.
    // Returns the programs that ended; *interrupt is set to the signal of an interrupt, when one came.
    std::vector<Ended> wait(int timeout_ms, int* interrupt);

private:
    int signal_fd_ = -1;
};

// Runs a command to its end (no time limit): its wait status, or -1 when it could not start.
int run_to_end(Processes& p, const Command& c, std::string* why);

// Exit status of a wait status as a shell gives it: the status, or 128 + the signal.
int exit_code(int wait_status);
// A wait status in words: "exit status 2", "killed by signal 9 (Killed)".
std::string describe_end(int wait_status);

// The last lines (at most `lines`) of a file, read from its end; "" when it cannot be read.
std::string last_lines(const std::string& path, int lines);

}  // namespace batch

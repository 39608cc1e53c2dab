// The process runner: starts a program by its explicit path in a folder of its own, its standard
// output and error going to files, and waits for it with a time limit; starts the worker process that
// carries one site through its programs; and lets the batch wait for its workers, an interrupt
// (Ctrl-C, SIGTERM, SIGHUP) reaching it as an event instead of ending it.
//
// Every worker and every program runs in its own process group, so that the terminal's Ctrl-C
// reaches only the batch, which then stops its workers itself; and each is killed when the process
// that started it dies, so that a batch killed outright leaves nothing running in its sites.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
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

using Clock = std::chrono::steady_clock;

// Starts the command; -1 with the problem in *why when it cannot be started. With `group`, the
// program's process group is noted there before the program runs (see ProgramGroups).
pid_t start_program(const Command& c, std::string* why, std::atomic<pid_t>* group = nullptr);
// Waits for a program to end, until the deadline when one is given: its wait status, or nothing when
// the deadline came first. SIGCHLD must be blocked (as the batch and its workers have it). When
// `stopped` is given, an interrupt (SIGINT, SIGTERM, SIGHUP, blocked too) also ends the wait: nothing
// is returned and *stopped is set to the signal.
std::optional<int> wait_until(pid_t pid, std::optional<Clock::time_point> deadline, int* stopped = nullptr);
// The moment `seconds` (finite, more than 0) after `start`; nothing when it lies beyond what the clock
// can hold (some 292 years from its epoch): such a limit is no limit.
std::optional<Clock::time_point> deadline_after(Clock::time_point start, double seconds);
// Runs a command to its end: its wait status, or -1 when it could not start.
int run_to_end(const Command& c, std::string* why);
// Sends a signal to the process group of a program or worker.
void signal_group(pid_t pid, int sig);

// How long a program that is being stopped may take to end by itself before it is killed.
inline constexpr auto stop_grace = std::chrono::seconds(2);
// Stops a program and waits for its end: SIGTERM first (and SIGCONT, for a program that was itself
// stopped), so that it may remove its temporary files and folders; SIGKILL when it is still there
// after the grace period; and once it has ended, SIGKILL to whatever it left in its group. Its wait
// status.
int stop_program(pid_t pid);

// Runs `work` in a worker: a copy of this process that ends when the work returns. The worker gets
// SIGTERM when the batch dies, and keeps the interrupts blocked, so that it takes them in
// wait_until and stops its program first. -1 with the problem in *why when it cannot be started.
pid_t start_worker(const std::function<void()>& work, std::string* why);

// Where each worker notes the process group of the program it runs (0 while it runs none), in memory
// that the batch shares with its workers. A worker killed outright cannot stop its program, and the
// death signal that the program gets with its worker does not reach what the program started in
// turn (a wrapper script's own program): so the batch, when it kills a worker, kills that group too.
class ProgramGroups {
public:
    explicit ProgramGroups(std::size_t slots);  // made() tells whether the memory could be had
    ~ProgramGroups();
    bool made() const { return slots_ != nullptr; }
    ProgramGroups(const ProgramGroups&) = delete;
    ProgramGroups& operator=(const ProgramGroups&) = delete;
    std::atomic<pid_t>* slot(std::size_t i) const { return slots_ + i; }

private:
    std::atomic<pid_t>* slots_ = nullptr;
    std::size_t bytes_ = 0;
};

// Kills a worker outright, and the program that it runs with all that the program started.
void kill_worker(pid_t worker, const std::atomic<pid_t>& group);

// The batch's own waiting: blocks SIGCHLD and the interrupts for its lifetime and reads them as
// events.
class Processes {
public:
    Processes();
    ~Processes();
    Processes(const Processes&) = delete;
    Processes& operator=(const Processes&) = delete;

    // Waits up to timeout_ms for workers to end or an interrupt to arrive. Returns the processes
    // that ended; *interrupt is set to the signal of an interrupt, when one came.
    std::vector<Ended> wait(int timeout_ms, int* interrupt);

private:
    int signal_fd_ = -1;
};

// Exit status of a wait status as a shell gives it: the status, or 128 + the signal.
int exit_code(int wait_status);
// A wait status in words: "exit status 2", "killed by signal 9 (Killed)".
std::string describe_end(int wait_status);

// The last lines (at most `lines`) of a file, read from its end; "" when it cannot be read.
std::string last_lines(const std::string& path, int lines);

}  // namespace batch

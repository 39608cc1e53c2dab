/*
 * Turns a program's description of itself into the usage and version texts, and scans the command
 * line for a request for either. The scan classifies each argument in order; the first match
 * builds its text and hands it to one printing routine that never returns. With no match, control
 * goes back to the caller, which can later report the arguments it left unused.
 */
#include "records/cli.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "records/report.h"

#ifndef RUNOFF_VERSION
#error "RUNOFF_VERSION must be set by the build from the project version"
#endif

namespace rec::cli {

namespace {

// The options every program answers, as the usage text lists them.
constexpr std::string_view options_text =
    "Options:\n"
    "  -h, --help     print this usage text and exit\n"
    "      --version  print the program's name and version and exit\n";

// Writes the text on standard output and ends the program: 0 when every byte reached it.
[[noreturn]] void print_and_exit(std::string_view program, const std::string& text) {
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    // Flushing here brings out a write error still hidden by buffering, while the exit status can
    // still change.
    const bool flushed = std::fflush(stdout) == 0;
    if (!written || !flushed) {
        // Saved at once, since the fprintf below may change errno.
        const int e = errno;
        std::fprintf(stderr, "%.*s: standard output: cannot write: %s\n", static_cast<int>(program.size()),
                     program.data(), std::strerror(e));
        std::exit(2);
    }
    std::exit(0);
}

}  // namespace

std::string_view version() { return RUNOFF_VERSION; }

std::string version_line(const Program& p) {
    return std::string(p.name) + " " + std::string(version()) + "\n";
}

std::string usage_text(const Program& p) {
    std::string t = "Usage: " + std::string(p.name);
    if (!p.synopsis.empty()) t += " " + std::string(p.synopsis);
    t += "\n";
    t += p.summary;
    t += "\n\n";
    t += options_text;
    // The details are appended as they stand, so they must bring their own final newline.
    if (!p.details.empty()) {
        t += "\n";
        t += p.details;
    }
    return t;
}

Request request(std::string_view argument) {
    if (argument == "--help" || argument == "-h") return Request::help;
    if (argument == "--version") return Request::version;
    return Request::none;
}

void answer_help_and_version(int argc, const char* const* argv, const Program& p) {
    for (int i = 1; i < argc; ++i) {
        switch (request(argv[i])) {
            // No break is needed: print_and_exit is noreturn, so control cannot fall into the next
            // case.
            case Request::help: print_and_exit(p.name, usage_text(p));
            case Request::version: print_and_exit(p.name, version_line(p));
            case Request::none: break;
        }
    }
}

void warn_unused_arguments(int argc, const char* const* argv, int taken) {
    // argv[0] is not counted: with argc 4 and taken 2, 3 > 2, and the loop quotes only argv[3].
    if (argc - 1 <= taken) return;
    std::string m = taken == 0 ? "command-line arguments are not used:"
                               : "command-line arguments beyond the first " + std::to_string(taken) + " are not used:";
    for (int i = taken + 1; i < argc; ++i) m += " " + quoted(argv[i]);
    warn(m);
}

}  // namespace rec::cli

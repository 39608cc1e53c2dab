// The front door of every program: `--help` (or `-h`) and `--version`, answered before the program
// reads its arguments.
//
// A program describes itself once (its name, the synopsis of its command line and its usage text)
// and calls answer_help_and_version() first thing in main. When an argument is exactly one of those
// words, the program prints its usage or its version on standard output and exits with status 0,
// doing nothing else. Every other argument is left to the program, so a run name such as "--helpful"
// or "-hill" stays a run name.
#pragma once

#include <string_view>

namespace rec::cli {

struct Program {
    std::string_view name;           // as it is typed: "rnftest"
    std::string_view synopsis = {};  // the command line after the name: "[RUN_NAME [KS]]"
    std::string_view summary = {};   // one sentence: what the program does
    std::string_view details = {};   // the rest of the usage text: arguments, files, exit statuses, more
};

// The toolkit's version, as the build's project version sets it: "1.1.0".
std::string_view version();

// "<name> <version>": the one line that `--version` prints.
std::string version_line(const Program& p);

// The whole text that `--help` prints: "Usage: <name> <synopsis>", the summary, the options this
// module answers, then the details.
std::string usage_text(const Program& p);

// Which of the front-door words an argument is.
enum class Request { none, help, version };
Request request(std::string_view argument);

// When an argument is exactly "--help", "-h" or "--version" (the first such argument decides),
// prints the usage or the version line on standard output and exits with status 0; a failed write
// is reported on standard error and exits with status 2. Otherwise returns and does nothing.
void answer_help_and_version(int argc, const char* const* argv, const Program& p);

// Warns on standard error when arguments beyond the first `taken` were given: the program does not
// use them, and says so instead of dropping them unseen.
void warn_unused_arguments(int argc, const char* const* argv, int taken);

}  // namespace rec::cli

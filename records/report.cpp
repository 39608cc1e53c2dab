/*
 * Holds the program's name, its flavour and the last I/O error in file-wide variables, and turns
 * them into messages on standard error. An error stored with set_last_error() is put into words by
 * describe(); fail_last_error() hands that to fail(), which prints it through warn() and ends the
 * run with status 2. Running out of memory takes a shorter path that builds no string and skips
 * the exit handlers.
 */
#include "records/report.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "records/output.h"
#include "records/unit.h"
#include "unit_table.h"

namespace rec {

namespace {
std::string g_program = "program";
Flavour g_flavour = Flavour::library;
IoError g_last;
}  // namespace

void set_program(std::string_view name, Flavour f) {
    g_program = std::string(name);
    g_flavour = f;
}
const std::string& program() { return g_program; }
Flavour flavour() { return g_flavour; }

const IoError& last_error() { return g_last; }
void set_last_error(IoError e) { g_last = std::move(e); }

// A record or column of 0 is left out: file "a", record 3, columns 5 to 9 and problem "bad" give
// "a: record 3, columns 5-9: bad".
std::string describe(const IoError& e) {
    std::string s = e.file.empty() ? std::string("(no file)") : e.file;
    if (e.record > 0) s += ": record " + std::to_string(e.record);
    if (e.first_col > 0) {
        s += e.record > 0 ? ", " : ": ";
        if (e.last_col > e.first_col)
            s += "columns " + std::to_string(e.first_col) + "-" + std::to_string(e.last_col);
        else
            s += "column " + std::to_string(e.first_col);
    }
    s += ": " + e.problem;
    return s;
}

std::string quoted(std::string_view text) {
    static const char hex[] = "0123456789abcdef";
    std::string s = "\"";
    for (char c : text) {
        // Unsigned, as a negative char shifted right would index before hex; byte 0xe9 gives \xe9.
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u < 0x7f) {
            s += c;
        } else {
            s += "\\x";
            s += hex[u >> 4];
            s += hex[u & 15];
        }
    }
    s += '"';
    return s;
}

std::string quoted_start(std::string_view text, std::size_t most) {
    // Cut before quoting, so `most` counts bytes of the text, not of its escapes.
    return text.size() <= most ? quoted(text) : quoted(std::string(text.substr(0, most)) + "...");
}

std::string shrank_while_read(long long was, long long now) {
    return "the file shrank from " + std::to_string(was) + " to " + std::to_string(now) + " bytes while it was read";
}

void warn(std::string_view message) {
    flush_all();
    std::string line = g_program + ": " + std::string(message) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

void fail(std::string_view message) {
    warn(message);
    stop(2);
}

void fail_last_error() { fail(describe(g_last)); }

void out_of_memory() noexcept {
    // Called here because _exit() runs no exit handler that would do it.
    detail::remove_temporaries();
    const char* file = nullptr;
    long record = 0;
    char line[1024];
    int n = detail::last_statement(&file, &record)
                ? std::snprintf(line, sizeof line, "%s: out of memory (the run was at %s, record %ld)\n", g_program.c_str(),
                                file, record)
                : std::snprintf(line, sizeof line, "%s: out of memory\n", g_program.c_str());
    // snprintf returns the length it wanted: 1500 is cut to the 1023 bytes that line holds.
    if (n > static_cast<int>(sizeof line) - 1) n = static_cast<int>(sizeof line) - 1;
    if (n > 0 && ::write(2, line, static_cast<std::size_t>(n)) < 0) {
        // Nothing more can be said.
    }
    ::_exit(2);
}

void stop(int status) {
    // The unit table's exit handler flushes every unit and removes uncommitted temporaries.
    std::exit(status);
}

}  // namespace rec

#include "records/report.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "records/unit.h"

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

void stop(int status) {
    // The unit table's exit handler flushes every unit and removes uncommitted temporaries.
    std::exit(status);
}

}  // namespace rec

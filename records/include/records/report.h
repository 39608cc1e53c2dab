// The program that runs on this layer, its number flavour, its error reports and its stop.
//
// Each program names itself once at its start. Every failure of the record layer is reported on
// standard error as "<program>: <file>: record <n>, columns <a>-<b>: <problem>" (the parts that do not
// apply are left out) and ends the program with exit status 2. Standard output holds only the records
// the program writes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace rec {

// How Fw.d output treats the zero before the point, negative zeros and significant digits: the
// number style of a program, set once for all its records.
enum class Flavour {
    // "0.5": a 0 before the point when there is room; a negative value rounding to zero keeps "-";
    // every digit of the exact value. rnftest, rnfreport, rnfprep and rnfbatch write this way.
    leading_zero,
    // ".5": no 0 before the point (but "0." for d = 0); no "-" on zero; at most 7 / 16 significant
    // digits of a 4-byte / 8-byte real. pluvsum and the support library write this way.
    library,
};

// Sets the program's name (for reports) and flavour. Call once, first thing in main.
void set_program(std::string_view name, Flavour flavour);
const std::string& program();
Flavour flavour();

// What the last failed operation of the layer met: filled by every failing open, read, write, close.
struct IoError {
    int status = 0;          // 0 none; negative end of file; positive error
    std::string file;        // file name, or "console input", "internal text"
    long record = 0;         // record number (1-based), 0 when none applies
    int first_col = 0;       // columns of the field that could not be read, 0 when none
    int last_col = 0;
    std::string problem;     // the problem in words
};
const IoError& last_error();
void set_last_error(IoError e);
// "<file>: record <n>, columns <a>-<b>: <problem>" for the last error.
std::string describe(const IoError& e);

// A text from a record as a message shows it: in quotes, with every byte that is not a printable
// character written as \xNN (a NUL byte as \x00), so that a report is always one readable line.
std::string quoted(std::string_view text);
// The start of a text as a message shows it: quoted() of the text, or of its first `most` bytes and
// "..." when it is longer, so that a report stays short whatever a record holds.
std::string quoted_start(std::string_view text, std::size_t most = 32);

// The problem of a regular file found shorter (`now` bytes) than it was when reading began (`was`):
// another process cut it while it was read, so what was read is not the file.
std::string shrank_while_read(long long was, long long now);

// Writes "<program>: <message>" on standard error (after flushing standard output).
void warn(std::string_view message);
// Reports the last error (as describe() gives it) and stops with exit status 2.
[[noreturn]] void fail_last_error();
// Reports "<program>: <message>" and stops with exit status 2.
[[noreturn]] void fail(std::string_view message);

// The layer's answer to memory exhaustion (its new-handler): reports "<program>: out of memory" with
// the file and record last worked on, removes the temporary files of unfinished outputs and stops with
// exit status 2, allocating nothing.
[[noreturn]] void out_of_memory() noexcept;

// Ends the program: flushes every unit, removes temporary files of atomic outputs that were never
// committed, and exits with the status.
[[noreturn]] void stop(int status);

}  // namespace rec

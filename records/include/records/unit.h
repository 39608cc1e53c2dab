// File units: the process-wide table of small integers naming open files.
//
// Units 5 (console input, standard input) and 6 (console output, standard output) are always open.
// Every other unit is connected by name with open(). A file is never connected to two units at once.
// Opening a unit that is still connected closes its file first. Opening never changes a file: the first
// write to a unit replaces the file's contents from the current position on (the file ends after the
// last record written).
//
// The operations without "_status" report a failure on standard error and stop with exit status 2;
// the "_status" forms return 0 on success and a positive code on failure, with last_error() set.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string_view>
#include <string>

namespace rec {

constexpr int console_in = 5;
constexpr int console_out = 6;

// The units a program takes when it asks for a free one: the lowest not connected from 10 up.
inline constexpr int first_free_unit = 10;
inline constexpr int last_free_unit = 255;

// status: "OLD" (must exist), "NEW" (must not exist), "UNKNOWN" (either; a missing file is created),
// "REPLACE" (created, or emptied at the first write); in any case. Trailing blanks of name are ignored.
void open(int unit, std::string_view name, std::string_view status);
int open_status(int unit, std::string_view name, std::string_view status);

// Opens a new output that appears under its name only when commit() is called: the records go to a
// temporary file in the same directory, renamed into place by commit(). A program that stops before
// the commit leaves no file under the name and removes the temporary file.
void open_atomic(int unit, std::string_view name);
void commit(int unit);

// Closing a unit that is not connected does nothing. close of an uncommitted atomic unit discards it.
void close(int unit);
int close_status(int unit);
void rewind(int unit);
int rewind_status(int unit);
// Steps back over the last record read (or written); at the start of the file it does nothing.
void backspace(int unit);
int backspace_status(int unit);

bool exists(std::string_view name);            // a file of that name exists
bool connected(int unit);                      // the unit is connected to a file
// The lowest unit from `first` to `last` that is not connected, 0 when all are. A program whose files
// have no unit of their own takes each from here just before it opens it.
int free_unit(int first = first_free_unit, int last = last_free_unit);
int unit_of(std::string_view name);            // unit connected to the named file, 0 when none
// The existing file a name reaches (trailing blanks ignored), by its device and inode; none when it
// reaches none. Two names reach one file when their identities are equal.
struct FileId {
    dev_t dev = 0;
    ino_t ino = 0;
    bool operator==(const FileId&) const = default;
};
std::optional<FileId> file_id(std::string_view name);
bool same_file(std::string_view a, std::string_view b);  // both names reach one existing file
bool at_end(int unit);                         // no record is left to read on the unit
long record_number(int unit);                  // the number of the record last read or written
std::string unit_file(int unit);               // the name the unit was opened with

// Stops the program with an error report (exit status 2) when standard output or standard error is
// written to the named existing regular file. Every open makes this check; a program makes it early
// for a file it will write only later.
void refuse_console_file(std::string_view name);

// Flushes every unit's pending output (standard output included).
void flush_all();

}  // namespace rec

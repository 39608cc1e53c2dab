// A text file read line by line (a delimited export, a site file): the lines of the record layer's
// file buffer, numbered, with the same record length limit and the same rules for a read that fails
// or a regular file that shrinks while it is read. Memory stays flat in the file's length.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace rec {

namespace detail {
class FileBuf;
}

// The longest record or line read (its line end not counted), from a unit, a file read line by line
// or a file read in blocks. Far above any real record; a longer one is a read error.
inline constexpr std::size_t max_record = std::size_t(1) << 20;

// The read error of a line longer than max_record, by its number (1 for the first).
std::string line_too_long(long line);

class LineReader {
public:
    LineReader();
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // False when the file cannot be opened (or is a directory); error() then says why.
    bool open(const std::string& path);
    // The same for a regular file already open on fd, read from its start: a file that has no name to
    // open again (one made in memory, say). fd stays the caller's; the reader reads through a
    // descriptor of its own, which shares fd's file offset.
    bool open(int fd);
    // The next line without its line end ("\n" or "\r\n"; the last line may have none), a byte-order
    // mark at the start of the file passed over. False at the end of the file or after a read error.
    bool next(std::string_view& line);
    // The number of the line last returned (1 for the first).
    long line_number() const { return line_no_; }
    // Bytes consumed so far (the lines returned with their line ends).
    std::uint64_t consumed() const;
    // The open file, for a reader that takes the rest of a regular file in blocks (with pread: the
    // lines read here are not disturbed); -1 when none is open. A regular file's size when it was
    // opened, which a reading in blocks keeps to as the line reading does; -1 for anything else.
    int fd() const { return fd_; }
    off_t regular_size() const;
    // Empty unless a read failed: the error, that the file shrank, or that a line is too long.
    const std::string& error() const { return error_; }

private:
    int fd_ = -1;
    std::unique_ptr<detail::FileBuf> buf_;
    bool first_ = true;
    long line_no_ = 0;
    std::string error_;
};

}  // namespace rec

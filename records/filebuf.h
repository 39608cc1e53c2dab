// The read side of a unit: the records of a file, read in large blocks into one reused buffer.
//
// Each block is read with read() after the partial record at the end of the last block (and the
// record last read, so that a step back stays in the buffer) has been moved to the front. The first
// block read is small (a header and the first records): a reader that takes the rest of a large file
// on other threads (the hour records) reads little of it twice. The buffer
// grows only for a record longer than a block, and never past the record length limit: memory stays
// flat whatever the length of the file, and a file that never ends a record (/dev/zero, a FIFO) is
// refused once the limit is passed. A regular file that shrinks while it is read is found at its end
// (its size below the size it had when reading began) instead of being read as a shorter file.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "records/lines.h"

namespace rec::detail {

// The bytes of the buffer. They are read into before they are looked at, so a new or larger buffer
// is not filled with zeros first (a program that reads many files opens a unit, and makes a buffer,
// for each).
class Bytes {
public:
    char* data() { return p_.get(); }
    const char* data() const { return p_.get(); }
    std::size_t size() const { return n_; }
    // Gives the room back.
    void release() {
        p_.reset();
        n_ = 0;
    }
    // Makes the buffer n bytes long, at least; the bytes held are kept.
    void grow(std::size_t n) {
        if (n <= n_) return;
        auto q = std::make_unique_for_overwrite<char[]>(n);
        if (n_ > 0) std::memcpy(q.get(), p_.get(), n_);
        p_ = std::move(q);
        n_ = n;
    }

private:
    std::unique_ptr<char[]> p_;
    std::size_t n_ = 0;
};

class FileBuf {
public:
    enum class Got {
        record,    // rec holds the next record
        end,       // no record is left
        too_long,  // the next record is longer than max_record
        failed,    // the file could not be read, or shrank: problem() says which
    };

    // Begins reading fd at file offset `at`, where the descriptor already stands. The buffer is kept
    // for reuse; only its contents are dropped.
    void start(int fd, off_t at);
    // Forgets the buffered records (the file is about to be written, or read from elsewhere).
    void drop();

    // The next record, without its line end ("\n" or "\r\n"; the last record may lack it). The view
    // stays valid until the next call.
    Got next(std::string_view& rec) {
        const char* base = buf_.data() + beg_;
        const std::size_t avail = end_ - beg_;
        if (const void* nl = std::memchr(base, '\n', avail < max_record + 2 ? avail : max_record + 2))
            return take(static_cast<std::size_t>(static_cast<const char*>(nl) - base), 1, rec);
        return next_slow(rec);
    }

    // The whole records already in the buffer from the read position on, each with its line end,
    // for a reader that takes many records in one loop; empty when no line end is buffered. Nothing
    // is read from the file.
    std::string_view buffered() const {
        const char* base = buf_.data() + beg_;
        const void* nl = long_ ? nullptr : ::memrchr(base, '\n', end_ - beg_);
        return nl == nullptr ? std::string_view() : std::string_view(base, static_cast<const char*>(nl) + 1 - base);
    }
    // Moves the read position past `bytes` of buffered(), whose last record taken starts `last`
    // bytes from the read position.
    void took(std::size_t bytes, std::size_t last) {
        last_ = beg_ + last;
        beg_ += bytes;
        scanned_ = 0;
    }

    // Moves the read position to file offset `next` (a record start, past records taken elsewhere:
    // read from the same regular file on another thread), the buffered bytes dropped. The next read
    // reads from `next`; the caller keeps where the record last taken starts.
    void skip_to(off_t next) {
        buf_off_ = next;
        beg_ = end_ = last_ = scanned_ = 0;
        seek_ = true;
    }
    // A regular file's size when reading began; -1 for anything else.
    off_t regular_size() const { return size_at_start_; }

    // True when no record is left (reads the next block if need be). A failure to read counts as a
    // record left: the next read meets it and reports it.
    bool at_end();

    // File offset of the start of the record last read, and just after it (where the next begins).
    off_t record_start() const { return buf_off_ + static_cast<off_t>(last_); }
    off_t next_offset() const { return buf_off_ + static_cast<off_t>(beg_); }

    // Moves the read position back to file offset `at` (a record start) when the buffer still holds
    // it, or holds nothing of a regular file (after skip_to()); false otherwise (the caller then seeks).
    bool back_to(off_t at);

    // The start of the record that ends just before file offset `off` (a record start), from the
    // buffer when it holds those bytes and from the file fd otherwise.
    off_t start_before(int fd, off_t off) const;

    // A read or the end of the file failed (a read error, or a file that shrank); problem() says how
    // ("cannot read: " and the error, or that the file shrank), error() gives the read's errno (0 for
    // a file that shrank).
    bool failed() const { return failed_; }
    const std::string& problem() const { return problem_; }
    int error() const { return error_; }

private:
    // Gives the len characters from beg_ as the next record, followed by a line end of `end` bytes
    // (1, or 0 for a last record without one); a "\r" before the line end is not part of it.
    Got take(std::size_t len, std::size_t end, std::string_view& rec) {
        const char* base = buf_.data() + beg_;
        last_ = beg_;
        beg_ += len + end;
        scanned_ = 0;
        if (len > 0 && base[len - 1] == '\r') --len;
        if (len > max_record) return refuse_long();
        rec = std::string_view(base, len);
        return Got::record;
    }
    Got next_slow(std::string_view& rec);
    Got refuse_long();
    bool fill();  // reads one more block; false at the end of the file or on a failure

    int fd_ = -1;
    Bytes buf_;
    std::size_t beg_ = 0;      // the next record starts here
    std::size_t end_ = 0;      // bytes read into the buffer
    std::size_t last_ = 0;     // the record last read starts here
    std::size_t scanned_ = 0;  // bytes from beg_ known to hold no line end
    off_t buf_off_ = 0;        // file offset of buf_[0]
    off_t start_at_ = 0;       // where reading began
    off_t size_at_start_ = -1; // a regular file's size when reading began, -1 for anything else
    bool eof_ = false;
    bool failed_ = false;
    bool long_ = false;        // an overlong record was met: nothing after it is read
    bool seek_ = false;        // the descriptor's offset is not where the next read begins
    int error_ = 0;
    std::string problem_;
};

}  // namespace rec::detail

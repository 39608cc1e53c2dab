#include "filebuf.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "records/report.h"

namespace rec::detail {

namespace {

// One read() fills at most this much: large enough that the calls cost nothing beside the copy,
// small enough that the records just read are still in the processor's cache when they are parsed.
constexpr std::size_t block = std::size_t(1) << 18;
// The first read of a file reads less: enough for a header and the first records, where a program
// that reads the rest in blocks on other threads (the hour records) takes over.
constexpr std::size_t first_block = std::size_t(1) << 14;
// Room for the record last read, the longest record allowed, its line end, and a block to find it.
constexpr std::size_t max_buffer = max_record + 2 * block;

}  // namespace

void FileBuf::start(int fd, off_t at) {
    fd_ = fd;
    beg_ = end_ = last_ = scanned_ = 0;
    buf_off_ = start_at_ = at;
    eof_ = failed_ = long_ = seek_ = false;
    error_ = 0;
    problem_.clear();
    struct stat st {};
    size_at_start_ = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? st.st_size : -1;
    buf_.grow(block);
}

void FileBuf::drop() {
    beg_ = end_ = last_ = scanned_ = 0;
    long_ = false;
}

bool FileBuf::fill() {
    if (eof_ || failed_) return false;
    // The partial record goes to the front, with the record before it when that one is short, so
    // that a step back over it needs no read.
    const std::size_t keep = beg_ - last_ <= block / 4 ? last_ : beg_;
    if (keep > 0) {
        std::memmove(buf_.data(), buf_.data() + keep, end_ - keep);
        end_ -= keep;
        beg_ -= keep;
        last_ = last_ >= keep ? last_ - keep : beg_;
        buf_off_ += static_cast<off_t>(keep);
    }
    if (end_ == buf_.size()) buf_.grow(std::min(buf_.size() * 2, max_buffer));
    if (seek_) {
        ::lseek(fd_, buf_off_ + static_cast<off_t>(end_), SEEK_SET);
        seek_ = false;
    }
    for (;;) {
        const std::size_t room = std::min(buf_.size() - end_, buf_off_ + static_cast<off_t>(end_) == start_at_ ? first_block : block);
        const ssize_t k = ::read(fd_, buf_.data() + end_, room);
        if (k > 0) {
            end_ += static_cast<std::size_t>(k);
            return true;
        }
        if (k < 0 && errno == EINTR) continue;
        if (k < 0) {
            failed_ = true;
            error_ = errno;
            problem_ = std::string("cannot read: ") + std::strerror(errno);
            return false;
        }
        eof_ = true;
        // A regular file ends where its size says; ending before the size it had when reading
        // began means it was cut while it was read, and what was read is not the file.
        struct stat st {};
        if (size_at_start_ >= 0 && ::fstat(fd_, &st) == 0 && st.st_size < size_at_start_) {
            failed_ = true;
            problem_ = shrank_while_read(size_at_start_, st.st_size);
        }
        return false;
    }
}

FileBuf::Got FileBuf::refuse_long() {
    // Nothing after an overlong record is read: finding its end could take without bound.
    long_ = true;
    beg_ = last_ = end_;
    eof_ = true;
    return Got::too_long;
}

FileBuf::Got FileBuf::next_slow(std::string_view& rec) {
    for (;;) {
        if (long_) return Got::too_long;
        if (failed_) return Got::failed;
        const char* base = buf_.data() + beg_;
        const std::size_t avail = end_ - beg_;
        const std::size_t window = std::min(avail, max_record + 2);
        if (scanned_ < window) {
            if (const void* nl = std::memchr(base + scanned_, '\n', window - scanned_))
                return take(static_cast<std::size_t>(static_cast<const char*>(nl) - base), 1, rec);
            scanned_ = window;
        }
        // No line end among the first max_record + 2 bytes: the record is longer than the limit.
        if (avail >= max_record + 2) return refuse_long();
        if (eof_) {
            if (avail == 0) return Got::end;
            return take(avail, 0, rec);  // a last record without a line end
        }
        fill();
    }
}

bool FileBuf::at_end() {
    for (;;) {
        if (beg_ < end_) return false;
        if (long_) return true;
        if (failed_) return false;
        if (eof_) return true;
        fill();
    }
}

bool FileBuf::back_to(off_t at) {
    if (!long_ && end_ == 0 && size_at_start_ >= 0 && at < buf_off_) {
        // Nothing is buffered: the next read begins at `at`.
        buf_off_ = at;
        eof_ = false;
        seek_ = true;
        return true;
    }
    if (long_ || at < buf_off_ || at > buf_off_ + static_cast<off_t>(end_)) return false;
    beg_ = last_ = static_cast<std::size_t>(at - buf_off_);
    scanned_ = 0;
    return true;
}

off_t FileBuf::start_before(int fd, off_t off) const {
    if (off <= 0) return 0;
    off_t pos = off - 1;  // the line end of the record before
    // From the buffer while it holds the bytes before pos.
    if (pos >= buf_off_ && pos <= buf_off_ + static_cast<off_t>(end_)) {
        const char* b = buf_.data();
        for (std::size_t i = static_cast<std::size_t>(pos - buf_off_); i > 0; --i) {
            if (b[i - 1] == '\n') return buf_off_ + static_cast<off_t>(i);
        }
        pos = buf_off_;
    }
    char chunk[4096];
    while (pos > 0) {
        const off_t from = pos >= static_cast<off_t>(sizeof chunk) ? pos - static_cast<off_t>(sizeof chunk) : 0;
        const ssize_t k = ::pread(fd, chunk, static_cast<std::size_t>(pos - from), from);
        if (k <= 0) return 0;
        for (ssize_t i = k - 1; i >= 0; --i) {
            if (chunk[i] == '\n') return from + i + 1;
        }
        pos = from;
    }
    return 0;
}

}  // namespace rec::detail

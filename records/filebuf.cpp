#include "records/filebuf.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

namespace rec::detail {

namespace {

// One read() fills at most this much: large enough that the calls cost nothing beside the copy,
// small enough that the records just read are still in the processor's cache when they are parsed.
constexpr std::size_t block = std::size_t(1) << 18;
// Room for the record last read, the longest record allowed, its line end, and a block to find it.
constexpr std::size_t max_buffer = max_record + 2 * block + cache_line;

}  // namespace

void FileBuf::start(int fd, off_t at, bool ahead) {
    drop();
    fd_ = fd;
    eof_ = failed_ = false;
    problem_.clear();
    struct stat st {};
    size_at_start_ = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? st.st_size : -1;
    may_ahead_ = ahead && size_at_start_ >= 0;
    buf_.grow(block + cache_line);
    data_ = buf_.data();
    // The first read lands at the place in a cache line of its file offset.
    beg_ = end_ = last_ = lo_ = copy_place(at, data_);
    buf_off_ = at - static_cast<off_t>(lo_);
}

void FileBuf::drop() {
    ahead_.stop();
    held_ = nullptr;
    data_ = buf_.data();
    beg_ = end_ = last_ = scanned_ = lo_ = 0;
    long_ = false;
}

void FileBuf::end_of_file() {
    eof_ = true;
    // A regular file ends where its size says; ending before the size it had when reading
    // began means it was cut while it was read, and what was read is not the file.
    struct stat st {};
    if (size_at_start_ >= 0 && ::fstat(fd_, &st) == 0 && st.st_size < size_at_start_) {
        failed_ = true;
        problem_ = "the file shrank from " + std::to_string(size_at_start_) + " to " + std::to_string(st.st_size) +
                   " bytes while it was read";
    }
}

bool FileBuf::fill() {
    if (eof_ || failed_) return false;
    if (ahead_.active()) return fill_ahead();
    // The partial record goes to the front, with the record before it when that one is short, so
    // that a step back over it needs no read.
    // They go to the place in a cache line of their file offset, and so does the block read after them.
    const std::size_t keep = beg_ - last_ <= block / 4 ? last_ : beg_;
    if (end_ - keep + cache_line >= buf_.size()) {
        buf_.grow(std::min(buf_.size() * 2, max_buffer));
        data_ = buf_.data();
    }
    move_to_front(keep, data_);
    for (;;) {
        const std::size_t room = std::min(buf_.size() - end_, block);
        const ssize_t k = ::read(fd_, buf_.data() + end_, room);
        if (k > 0) {
            end_ += static_cast<std::size_t>(k);
            // More than a block left: the rest is read ahead, from where the descriptor stands.
            const off_t here = buf_off_ + static_cast<off_t>(end_);
            if (may_ahead_ && !long_ && size_at_start_ - here > static_cast<off_t>(block)) ahead_.start(fd_, here);
            return true;
        }
        if (k < 0 && errno == EINTR) continue;
        if (k < 0) {
            failed_ = true;
            problem_ = std::string("cannot read: ") + std::strerror(errno);
            return false;
        }
        end_of_file();
        return false;
    }
}

bool FileBuf::fill_ahead() {
    // The partial record is carried to the front of the next block, with the record before it when
    // both fit there. A partial record longer than that is read on without reading ahead.
    const std::size_t keep = end_ - last_ <= Block::lead ? last_ : beg_;
    const std::size_t carry = end_ - keep;
    if (carry > Block::lead) {
        read_alone();
        return fill();
    }
    Block* b = ahead_.take();
    if (b == nullptr) {
        read_alone();
        return fill();
    }
    if (b->got <= 0) {
        // What was read stays where it is: the records buffered are taken before the end or the
        // failure is met.
        const int error = b->error;
        const bool failed = b->got < 0;
        ahead_.give_back(b);
        if (failed) {
            failed_ = true;
            problem_ = std::string("cannot read: ") + std::strerror(error);
        } else {
            end_of_file();
        }
        return false;
    }
    const std::size_t at = static_cast<std::size_t>(b->data() - b->mem);
    const std::size_t from = at - carry;
    std::memcpy(b->mem + from, data_ + keep, carry);
    if (held_ != nullptr) ahead_.give_back(held_);
    held_ = b;
    data_ = b->mem;
    beg_ = from + (beg_ - keep);
    last_ = last_ >= keep ? from + (last_ - keep) : beg_;
    lo_ = from;
    end_ = at + static_cast<std::size_t>(b->got);
    buf_off_ = b->at - static_cast<off_t>(at);
    return true;
}

void FileBuf::move_to_front(std::size_t keep, const char* from) {
    const std::size_t n = end_ - keep;
    const std::size_t to = copy_place(buf_off_ + static_cast<off_t>(keep), buf_.data());
    if (from + keep != buf_.data() + to) std::memmove(buf_.data() + to, from + keep, n);
    buf_off_ += static_cast<off_t>(keep) - static_cast<off_t>(to);
    beg_ = to + (beg_ - keep);
    last_ = last_ >= keep ? to + (last_ - keep) : beg_;
    end_ = to + n;
    lo_ = to;
    data_ = buf_.data();
}

void FileBuf::read_alone() {
    if (held_ != nullptr) {
        // The bytes from the record last read on (or the partial record alone when the one before
        // is long) move to buf_, as fill() would keep them.
        const std::size_t keep = beg_ - last_ <= block / 4 ? last_ : beg_;
        buf_.grow(std::min(end_ - keep + cache_line + block, max_buffer));
        move_to_front(keep, data_);
    }
    ahead_.stop();
    held_ = nullptr;
    data_ = buf_.data();
    may_ahead_ = false;
    ::lseek(fd_, buf_off_ + static_cast<off_t>(end_), SEEK_SET);
}

FileBuf::Got FileBuf::refuse_long() {
    // Nothing after an overlong record is read: finding its end could take without bound.
    long_ = true;
    beg_ = last_ = end_;
    eof_ = true;
    if (ahead_.active()) read_alone();
    return Got::too_long;
}

FileBuf::Got FileBuf::next_slow(std::string_view& rec) {
    for (;;) {
        if (long_) return Got::too_long;
        if (failed_) return Got::failed;
        const char* base = data_ + beg_;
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
    if (long_ || at < buf_off_ + static_cast<off_t>(lo_) || at > buf_off_ + static_cast<off_t>(end_)) return false;
    beg_ = last_ = static_cast<std::size_t>(at - buf_off_);
    scanned_ = 0;
    return true;
}

off_t FileBuf::start_before(int fd, off_t off) const {
    if (off <= 0) return 0;
    off_t pos = off - 1;  // the line end of the record before
    // From the buffer while it holds the bytes before pos.
    const off_t lo = buf_off_ + static_cast<off_t>(lo_);
    if (pos >= lo && pos <= buf_off_ + static_cast<off_t>(end_)) {
        for (std::size_t i = static_cast<std::size_t>(pos - buf_off_); i > lo_; --i) {
            if (data_[i - 1] == '\n') return buf_off_ + static_cast<off_t>(i);
        }
        pos = lo;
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

/*
 * Hands out the records of a file one at a time as views, reading through a FileBuf that either
 * open starts at offset 0. An open must succeed before next() can deliver anything. A failure is
 * kept in error_ and makes next() return false from then on, while a plain end of file returns
 * false with error_ still empty.
 */
#include "records/lines.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "filebuf.h"

namespace rec {

std::string line_too_long(long line) {
    return "line " + std::to_string(line) + " is longer than " + std::to_string(max_record) + " characters";
}

LineReader::LineReader() : buf_(std::make_unique<detail::FileBuf>()) {}

LineReader::~LineReader() {
    if (fd_ >= 0) ::close(fd_);
}

std::uint64_t LineReader::consumed() const { return static_cast<std::uint64_t>(buf_->next_offset()); }
off_t LineReader::regular_size() const { return fd_ >= 0 ? buf_->regular_size() : -1; }

bool LineReader::open(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
        error_ = std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
        error_ = "it is a directory";
        return false;
    }
    buf_->start(fd_, 0);
    return true;
}

bool LineReader::open(int fd) {
    // The duplicate belongs to this reader and the caller's descriptor stays open. Both share one
    // file offset, so the lseek below moves the caller's position too.
    fd_ = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (fd_ < 0) {
        error_ = std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || ::lseek(fd_, 0, SEEK_SET) != 0) {
        error_ = "it is not a regular file that can be read from its start";
        return false;
    }
    buf_->start(fd_, 0);
    return true;
}

bool LineReader::next(std::string_view& line) {
    if (fd_ < 0 || !error_.empty()) return false;
    switch (buf_->next(line)) {
    case detail::FileBuf::Got::record:
        break;
    case detail::FileBuf::Got::end:
        return false;
    case detail::FileBuf::Got::too_long:
        // line_no_ counts the lines already delivered, so the failing line is one further.
        error_ = line_too_long(line_no_ + 1);
        return false;
    case detail::FileBuf::Got::failed:
        error_ = buf_->error() != 0 ? std::strerror(buf_->error()) : buf_->problem();
        return false;
    }
    if (first_) {
        first_ = false;
        // Only the first record can lose a UTF-8 byte order mark.
        if (line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
    }
    ++line_no_;
    return true;
}

}  // namespace rec

/*
 * Keeps descriptors 0 to 2 apart from the program's files by means of /dev/null: closed ones are
 * filled, so that a file opened later does not get their number, and an output stream found on a
 * given file is turned away from it.
 */
#include "streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace rec::detail {

void open_standard_streams() noexcept {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free descriptor is the closed one, as those below it are open.
        const int got = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (got >= 0 && got != fd) {
            ::dup2(got, fd);
            ::close(got);
        }
    }
}

// Stops at the first match: with both streams on the file, a second call is needed to reach
// standard error.
const char* standard_stream_on(dev_t dev, ino_t ino) {
    static const struct { int fd; const char* name; } streams[] = {{1, "standard output"}, {2, "standard error"}};
    for (const auto& s : streams) {
        struct stat st {};
        if (::fstat(s.fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == dev && st.st_ino == ino) {
            const int null = ::open("/dev/null", O_WRONLY);
            if (null >= 0) {
                ::dup2(null, s.fd);
                ::close(null);
            }
            return s.name;
        }
    }
    return nullptr;
}

}  // namespace rec::detail

#include "zipped.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "records/report.h"

namespace prep {

namespace {

struct CloseArchive {
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct CloseMember {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

std::string error_text(int code) {
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    std::string s = zip_error_strerror(&e);
    zip_error_fini(&e);
    return s;
}

bool product_name(std::string_view name) {
    const std::size_t slash = name.rfind('/');
    const std::string_view base = slash == std::string_view::npos ? name : name.substr(slash + 1);
    return base.size() > 12 && base.substr(0, 8) == "produkt_" && base.substr(base.size() - 4) == ".txt";
}

bool write_all(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        const ssize_t k = ::write(fd, p, n);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) return false;
        p += k;
        n -= static_cast<std::size_t>(k);
    }
    return true;
}

}  // namespace

Unzipped::~Unzipped() {
    if (fd_ >= 0) ::close(fd_);
}

std::string Unzipped::path() const { return "/proc/self/fd/" + std::to_string(fd_); }

bool looks_like_zip(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char head[4] = {};
    ssize_t k = 0;
    do {
        k = ::pread(fd, head, sizeof head, 0);
    } while (k < 0 && errno == EINTR);
    ::close(fd);
    // A local file header, or the end record of an empty archive.
    return k == 4 && head[0] == 'P' && head[1] == 'K' && ((head[2] == 3 && head[3] == 4) || (head[2] == 5 && head[3] == 6));
}

std::optional<Unzipped> unzip_product(const std::string& path, std::string& why) {
    int code = 0;
    const std::unique_ptr<zip_t, CloseArchive> archive(zip_open(path.c_str(), ZIP_RDONLY, &code));
    if (!archive) {
        why = "cannot read the zip archive: " + error_text(code);
        return std::nullopt;
    }
    const zip_int64_t n = zip_get_num_entries(archive.get(), 0);
    std::vector<zip_uint64_t> products, files;
    std::string names;
    for (zip_int64_t i = 0; i < n; ++i) {
        const char* name = zip_get_name(archive.get(), static_cast<zip_uint64_t>(i), 0);
        if (name == nullptr || *name == '\0' || name[std::strlen(name) - 1] == '/') continue;  // a folder
        files.push_back(static_cast<zip_uint64_t>(i));
        names += (names.empty() ? "" : ", ") + rec::quoted(name);
        if (product_name(name)) products.push_back(static_cast<zip_uint64_t>(i));
    }
    if (products.size() > 1 || (products.empty() && files.size() != 1)) {
        why = std::string(products.empty() ? "the zip archive holds no rain product (a file named produkt_*.txt)"
                                           : "the zip archive holds several rain products") +
              "; its files: " + (names.empty() ? std::string("none") : names) + "; unpack the one to read and give it with --rain";
        return std::nullopt;
    }
    const zip_uint64_t index = products.empty() ? files.front() : products.front();
    const std::string member = zip_get_name(archive.get(), index, 0);
    const std::unique_ptr<zip_file_t, CloseMember> in(zip_fopen_index(archive.get(), index, 0));
    if (!in) {
        why = "cannot read " + rec::quoted(member) + " in the zip archive: " + zip_strerror(archive.get());
        return std::nullopt;
    }
    const int fd = ::memfd_create("rnfprep-rain", MFD_CLOEXEC);
    if (fd < 0) {
        why = std::string("cannot make room for the unpacked product: ") + std::strerror(errno);
        return std::nullopt;
    }
    Unzipped out(fd, member);
    std::vector<char> buf(1 << 16);
    long long total = 0;
    for (;;) {
        const zip_int64_t k = zip_fread(in.get(), buf.data(), buf.size());
        if (k < 0) {
            why = "cannot read " + rec::quoted(member) + " in the zip archive: " + zip_file_strerror(in.get());
            return std::nullopt;
        }
        if (k == 0) break;
        total += k;
        if (total > largest_product) {
            why = rec::quoted(member) + " in the zip archive unpacks to more than " + std::to_string(largest_product >> 20) +
                  " MiB, far more than a rain product holds";
            return std::nullopt;
        }
        if (!write_all(fd, buf.data(), static_cast<std::size_t>(k))) {
            why = "cannot unpack " + rec::quoted(member) + ": " + std::strerror(errno);
            return std::nullopt;
        }
    }
    return out;
}

}  // namespace prep

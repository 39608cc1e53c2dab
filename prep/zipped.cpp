#include "zipped.h"

#include <fcntl.h>
#include <minizip/unzip.h>
#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "records/markup.h"
#include "records/report.h"

namespace prep {

namespace {

struct CloseArchive {
    void operator()(void* z) const { unzClose(z); }
};
using Archive = std::unique_ptr<void, CloseArchive>;

// A file of the archive as its directory lists it.
struct Member {
    std::string name;  // UTF-8
    unz64_file_pos where{};
    unz_file_info64 info{};
};

// The upper half of the code page of the PC's archivers, which wrote zip file names before UTF-8
// (code page 437), as Unicode code points.
constexpr std::array<char16_t, 128> pc_upper_half = {
    0x00c7, 0x00fc, 0x00e9, 0x00e2, 0x00e4, 0x00e0, 0x00e5, 0x00e7, 0x00ea, 0x00eb, 0x00e8, 0x00ef, 0x00ee, 0x00ec, 0x00c4, 0x00c5,
    0x00c9, 0x00e6, 0x00c6, 0x00f4, 0x00f6, 0x00f2, 0x00fb, 0x00f9, 0x00ff, 0x00d6, 0x00dc, 0x00a2, 0x00a3, 0x00a5, 0x20a7, 0x0192,
    0x00e1, 0x00ed, 0x00f3, 0x00fa, 0x00f1, 0x00d1, 0x00aa, 0x00ba, 0x00bf, 0x2310, 0x00ac, 0x00bd, 0x00bc, 0x00a1, 0x00ab, 0x00bb,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255d, 0x255c, 0x255b, 0x2510,
    0x2514, 0x2534, 0x252c, 0x251c, 0x2500, 0x253c, 0x255e, 0x255f, 0x255a, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256c, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256b, 0x256a, 0x2518, 0x250c, 0x2588, 0x2584, 0x258c, 0x2590, 0x2580,
    0x03b1, 0x00df, 0x0393, 0x03c0, 0x03a3, 0x03c3, 0x00b5, 0x03c4, 0x03a6, 0x0398, 0x03a9, 0x03b4, 0x221e, 0x03c6, 0x03b5, 0x2229,
    0x2261, 0x00b1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00f7, 0x2248, 0x00b0, 0x2219, 0x00b7, 0x221a, 0x207f, 0x00b2, 0x25a0, 0x00a0,
};

// A member's name in UTF-8: as it is when the archive flags it as UTF-8 or it reads as UTF-8 (plain
// ASCII among them), else read in the PC's code page, as an archive made on an older Windows names
// "Regen_März.csv".
std::string utf8_name(const std::string& raw, bool flagged_utf8) {
    if (flagged_utf8 || rec::markup::valid_utf8(raw) == raw) return raw;
    std::string out;
    for (const char c : raw) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x80) {
            out += c;
            continue;
        }
        const char16_t p = pc_upper_half[u - 0x80];
        if (p < 0x800) {
            out += static_cast<char>(0xC0 | (p >> 6));
        } else {
            out += static_cast<char>(0xE0 | (p >> 12));
            out += static_cast<char>(0x80 | ((p >> 6) & 0x3F));
        }
        out += static_cast<char>(0x80 | (p & 0x3F));
    }
    return out;
}

// The archive's files in the order of its directory; false when the directory cannot be read through.
bool list_members(void* z, std::vector<Member>& members) {
    int rc = unzGoToFirstFile(z);
    while (rc == UNZ_OK) {
        Member m;
        if (unzGetCurrentFileInfo64(z, &m.info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return false;
        std::string raw(m.info.size_filename, '\0');
        if (unzGetCurrentFileInfo64(z, &m.info, raw.data(), static_cast<uLong>(raw.size()), nullptr, 0, nullptr, 0) != UNZ_OK ||
            unzGetFilePos64(z, &m.where) != UNZ_OK) {
            return false;
        }
        raw.resize(std::strlen(raw.c_str()));  // a name holds no NUL: it ends at the first
        m.name = utf8_name(raw, (m.info.flag & (1u << 11)) != 0);
        members.push_back(std::move(m));
        rc = unzGoToNextFile(z);
    }
    return rc == UNZ_END_OF_LIST_OF_FILE;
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

struct EndInflate {
    void operator()(z_stream* s) const { inflateEnd(s); }
};

constexpr unsigned long deflated = Z_DEFLATED, stored = 0;

// Unpacks the archive's current member into fd. Its bytes are read as the archive holds them and
// inflated here, so that what is checked is what the member truly unpacks to: at most
// largest_product bytes, and the CRC that the directory gives (the size the directory gives is not
// trusted). Returns the problem, or an empty string.
std::string unpack(void* z, const Member& m, int fd) {
    const auto unreadable = [&](std::string_view problem) {
        return "cannot read " + rec::quoted(m.name) + " in the zip archive: " + std::string(problem);
    };
    if (m.info.flag & 1u) return unreadable("No password provided");  // an encrypted member
    if (m.info.compression_method != deflated && m.info.compression_method != stored) return unreadable("Compression method not supported");
    int method = 0;
    if (unzOpenCurrentFile2(z, &method, nullptr, 1) != UNZ_OK) return unreadable("Zip archive inconsistent");
    std::vector<char> in(1 << 16), out(1 << 16);
    z_stream s{};
    std::unique_ptr<z_stream, EndInflate> inflating;
    if (m.info.compression_method == deflated) {
        if (inflateInit2(&s, -MAX_WBITS) != Z_OK) {
            unzCloseCurrentFile(z);
            return unreadable("Zlib error: " + std::string(zError(Z_MEM_ERROR)));
        }
        inflating.reset(&s);
    }
    uLong crc = crc32(0, nullptr, 0);
    long long total = 0;
    std::string problem;
    const auto take = [&](const char* p, std::size_t n) {
        total += static_cast<long long>(n);
        if (total > largest_product) {
            problem = rec::quoted(m.name) + " in the zip archive unpacks to more than " + std::to_string(largest_product >> 20) +
                      " MiB, far more than a rain product holds";
            return false;
        }
        crc = crc32(crc, reinterpret_cast<const Bytef*>(p), static_cast<uInt>(n));
        if (!write_all(fd, p, n)) {
            problem = "cannot unpack " + rec::quoted(m.name) + ": " + std::strerror(errno);
            return false;
        }
        return true;
    };
    bool ended = false;
    while (!ended && problem.empty()) {
        errno = 0;
        const int k = unzReadCurrentFile(z, in.data(), static_cast<unsigned>(in.size()));
        if (k < 0) {
            problem = unreadable(errno != 0 ? "Read error: " + std::string(std::strerror(errno)) : "Premature end of file");
            break;
        }
        if (k == 0) break;  // every stored byte read; a deflated stream cut short shows in the CRC
        if (!inflating) {
            take(in.data(), static_cast<std::size_t>(k));
            continue;
        }
        s.next_in = reinterpret_cast<Bytef*>(in.data());
        s.avail_in = static_cast<uInt>(k);
        do {
            s.next_out = reinterpret_cast<Bytef*>(out.data());
            s.avail_out = static_cast<uInt>(out.size());
            const int rc = inflate(&s, Z_NO_FLUSH);
            if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
                problem = unreadable("Zlib error: " + std::string(zError(rc == Z_NEED_DICT ? Z_DATA_ERROR : rc)));
                break;
            }
            if (!take(out.data(), out.size() - s.avail_out)) break;
            ended = rc == Z_STREAM_END;  // what follows the stream's end is not the member's
        } while (!ended && s.avail_out == 0);
    }
    unzCloseCurrentFile(z);
    if (problem.empty() && crc != m.info.crc) problem = unreadable("CRC error");
    return problem;
}

}  // namespace

Unzipped::~Unzipped() {
    if (fd_ >= 0) ::close(fd_);
}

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
    const Archive archive(unzOpen64(path.c_str()));
    if (!archive) {
        // A file that cannot be opened says why; any other has no directory at its end that reads.
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        why = "cannot read the zip archive: " + std::string(fd < 0 ? std::strerror(errno) : "Not a zip archive");
        if (fd >= 0) ::close(fd);
        return std::nullopt;
    }
    std::vector<Member> members;
    if (!list_members(archive.get(), members)) {
        why = "cannot read the zip archive: Zip archive inconsistent";
        return std::nullopt;
    }
    std::vector<const Member*> products, files;
    std::string names;
    for (const Member& m : members) {
        if (m.name.empty() || m.name.back() == '/') continue;  // a folder
        files.push_back(&m);
        names += (names.empty() ? "" : ", ") + rec::quoted(m.name);
        if (product_name(m.name)) products.push_back(&m);
    }
    if (products.size() > 1 || (products.empty() && files.size() != 1)) {
        why = std::string(products.empty() ? "the zip archive holds no rain product (a file named produkt_*.txt)"
                                           : "the zip archive holds several rain products") +
              "; its files: " + (names.empty() ? std::string("none") : names) + "; unpack the one to read and give it with --rain";
        return std::nullopt;
    }
    const Member& chosen = products.empty() ? *files.front() : *products.front();
    if (unzGoToFilePos64(archive.get(), &chosen.where) != UNZ_OK) {
        why = "cannot read " + rec::quoted(chosen.name) + " in the zip archive: Zip archive inconsistent";
        return std::nullopt;
    }
    const int fd = ::memfd_create("rnfprep-rain", MFD_CLOEXEC);
    if (fd < 0) {
        why = std::string("cannot make room for the unpacked product: ") + std::strerror(errno);
        return std::nullopt;
    }
    Unzipped out(fd, chosen.name);
    why = unpack(archive.get(), chosen, fd);
    if (!why.empty()) return std::nullopt;
    return out;
}

}  // namespace prep

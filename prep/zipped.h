// A rain file downloaded as a zip archive, as DWD's open data come: the product inside it, unpacked
// into an unnamed file in memory that the rain file's reader reads through its descriptor.
//
// The product is the member whose name (without its folder) starts with "produkt_" and ends with
// ".txt"; a zip of one member alone is that member. A zip of several products, or of several members
// and no product, is refused with their list.
#pragma once

#include <optional>
#include <string>

namespace prep {

// The unpacked product; its file closes with it.
class Unzipped {
public:
    Unzipped(int fd, std::string member) : fd_(fd), member(std::move(member)) {}
    ~Unzipped();
    Unzipped(Unzipped&& o) noexcept : fd_(o.fd_), member(std::move(o.member)) { o.fd_ = -1; }
    Unzipped& operator=(Unzipped&&) = delete;
    Unzipped(const Unzipped&) = delete;
    // The open file of the unpacked bytes (read from its start).
    int fd() const { return fd_; }

private:
    int fd_ = -1;

public:
    std::string member;  // its name in the archive
};

// The most a product may unpack to: far above any archive's product, and a bound on what a damaged
// or hostile archive can make this program hold.
inline constexpr long long largest_product = 1LL << 30;

// Whether the file starts as a zip archive does (a file that cannot be read is not).
bool looks_like_zip(const std::string& path);

// The product of the archive at path, unpacked; nullopt with the problem in `why` (the archive cannot
// be read, holds no product or several, its product is damaged, or unpacks to more than
// largest_product). A product is stored or deflated, as zip archives hold their files.
std::optional<Unzipped> unzip_product(const std::string& path, std::string& why);

}  // namespace prep

// What the example-data generators share: a random-number generator whose sequence is fixed by its
// seed, numbers written from integers, the calendar, and the rain of the west field (gauge WF03)
// month by month.
// Every value is formed with integer steps or with the basic operations of double arithmetic only,
// so that the generators write the same files on every machine.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace example {

// splitmix64: a small generator whose sequence is fixed by its seed.
class Random {
public:
    explicit Random(std::uint64_t seed) : s_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (s_ += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    // Uniform in [0, 1).
    double uniform() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }
    // Uniform integer in [lo, hi].
    int between(int lo, int hi) { return lo + static_cast<int>(next() % static_cast<std::uint64_t>(hi - lo + 1)); }
    bool chance(double p) { return uniform() < p; }

private:
    std::uint64_t s_;
};

// A value held as an integer count of 10^-decimals, right-aligned in `width` columns.
inline std::string fixed(long long scaled, int decimals, int width) {
    const bool neg = scaled < 0;
    unsigned long long v = static_cast<unsigned long long>(neg ? -scaled : scaled);
    std::string digits = std::to_string(v);
    if (decimals > 0) {
        if (digits.size() <= static_cast<std::size_t>(decimals)) digits.insert(0, decimals + 1 - digits.size(), '0');
        digits.insert(digits.size() - static_cast<std::size_t>(decimals), ".");
    }
    if (neg) digits.insert(0, "-");
    if (digits.size() < static_cast<std::size_t>(width)) digits.insert(0, width - digits.size(), ' ');
    return digits;
}
// The command line of a generator, "FOLDER [SEED]": the folder, made with `sub` inside it, and the
// seed (the generator's own when none is given); nothing once the usage or the problem is told.
// --help (or -h) prints the usage and what the generator writes (`writes`) and ends the run; any other
// argument that begins with "-" is refused rather than taken for a folder's name.
struct Where {
    std::filesystem::path folder;
    std::uint64_t seed;
};

inline std::optional<Where> folder_and_seed(int argc, char** argv, const char* program, std::uint64_t seed,
                                            const char* writes, const char* sub = "") {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::printf("Usage: %s FOLDER [SEED]\n%s\nSEED (a whole number) gives other data; the same seed writes the "
                        "same files on every machine.\n",
                        program, writes);
            std::exit(std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1);
        }
    }
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] == '-') {
            std::fprintf(stderr, "%s: %s: no such option (--help tells the usage); a folder whose name begins with - is "
                         "written ./%s\n", program, argv[i], argv[i]);
            return std::nullopt;
        }
    }
    if (argc == 3) {
        char* end = nullptr;
        seed = std::strtoull(argv[2], &end, 10);
        if (*argv[2] == '\0' || *end != '\0') argc = 0;
    }
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: %s FOLDER [SEED]\n", program);
        return std::nullopt;
    }
    const std::filesystem::path made = *sub ? std::filesystem::path(argv[1]) / sub : std::filesystem::path(argv[1]);
    std::error_code ec;
    std::filesystem::create_directories(made, ec);
    if (ec) {
        std::fprintf(stderr, "%s: %s: %s\n", program, made.c_str(), ec.message().c_str());
        return std::nullopt;
    }
    return Where{argv[1], seed};
}

inline long long round_to_long(double v) { return static_cast<long long>(v < 0 ? v - 0.5 : v + 0.5); }

inline constexpr int days_in_month[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
inline bool leap(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }
inline int days_of(int year, int month) { return days_in_month[month - 1] + (month == 2 && leap(year) ? 1 : 0); }

// The rain: the chance that a day rains, the typical depth of a storm (inches) and the longest storm
// (hours): long soaking rains in the cool months and short heavy showers in summer.
inline constexpr double rain_day_chance[12] = {0.24, 0.23, 0.27, 0.30, 0.31, 0.28, 0.22, 0.21, 0.22, 0.22, 0.25, 0.25};
inline constexpr double storm_depth_in[12] = {0.30, 0.28, 0.32, 0.36, 0.43, 0.50, 0.55, 0.52, 0.42, 0.35, 0.32, 0.30};
inline constexpr int storm_hours_max[12] = {14, 13, 12, 10, 8, 6, 5, 5, 7, 10, 12, 14};

// The depth of one storm in hundredths of an inch (at least 2), from a uniform number u: mostly
// modest, now and then several times the month's typical depth.
inline int storm_hundredths(int month, double u) {
    const double depth = storm_depth_in[month - 1] * (0.2 + 3.2 * u * u * u);
    const int total = static_cast<int>(round_to_long(depth * 100.0));
    return total < 2 ? 2 : total;
}

}  // namespace example

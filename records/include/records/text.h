// Fixed-length texts: the blank-padded character values of the record files.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace rec {

// A text of exactly N characters, padded with blanks on the right.
template <std::size_t N>
struct Text {
    std::array<char, N> c;

    Text() { c.fill(' '); }
    Text(std::string_view s) { assign(s); }  // NOLINT: texts are built from literals everywhere

    // Copies s, cutting it at N characters or padding it with blanks.
    void assign(std::string_view s) {
        std::size_t n = s.size() < N ? s.size() : N;
        for (std::size_t i = 0; i < n; ++i) c[i] = s[i];
        for (std::size_t i = n; i < N; ++i) c[i] = ' ';
    }
    void blank() { c.fill(' '); }

    static constexpr std::size_t size() { return N; }
    char* data() { return c.data(); }
    const char* data() const { return c.data(); }
    char& operator[](std::size_t i) { return c[i]; }
    char operator[](std::size_t i) const { return c[i]; }

    // All N characters, trailing blanks included.
    std::string_view view() const { return {c.data(), N}; }
    // The text without its trailing blanks.
    std::string_view trimmed() const {
        std::size_t n = N;
        while (n > 0 && c[n - 1] == ' ') --n;
        return {c.data(), n};
    }
    std::string str() const { return std::string(view()); }

    bool operator==(std::string_view s) const { return view() == s; }
    template <std::size_t M>
    bool operator==(const Text<M>& o) const { return view() == o.view(); }
};

// Length of s without its trailing blanks.
inline std::size_t trimmed_length(std::string_view s) {
    std::size_t n = s.size();
    while (n > 0 && s[n - 1] == ' ') --n;
    return n;
}
inline std::string_view trim_right(std::string_view s) { return s.substr(0, trimmed_length(s)); }

}  // namespace rec

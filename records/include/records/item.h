// The items of one read or write: typed references to the caller's variables.
//
// A statement takes its items by reference, as a list of `Item`s built by `to_item`. An item is one
// variable or a contiguous array of variables of one type (an array counts as that many items, first
// element first). Texts are fixed-length, blank-padded character runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "records/text.h"

namespace rec {

enum class Kind : std::uint8_t { Int32, Real4, Real8, Text };

struct Item {
    Kind kind;
    void* p;             // first element; never written through for an output item
    std::uint32_t count; // number of elements
    std::uint32_t len;   // characters of one text element (texts only)
};

// A text of run-time length, for callers that hold a character buffer rather than a Text<N>.
struct TextRef {
    char* p;
    std::size_t n;
};

// Items that a read may fill.
inline Item to_item(std::int32_t& v) { return {Kind::Int32, &v, 1, 0}; }
inline Item to_item(float& v) { return {Kind::Real4, &v, 1, 0}; }
inline Item to_item(double& v) { return {Kind::Real8, &v, 1, 0}; }
template <std::size_t N>
Item to_item(Text<N>& t) { return {Kind::Text, t.data(), 1, static_cast<std::uint32_t>(N)}; }
inline Item to_item(TextRef t) { return {Kind::Text, t.p, 1, static_cast<std::uint32_t>(t.n)}; }
inline Item to_item(std::span<std::int32_t> s) {
    return {Kind::Int32, s.data(), static_cast<std::uint32_t>(s.size()), 0};
}
inline Item to_item(std::span<float> s) {
    return {Kind::Real4, s.data(), static_cast<std::uint32_t>(s.size()), 0};
}
inline Item to_item(std::span<double> s) {
    return {Kind::Real8, s.data(), static_cast<std::uint32_t>(s.size()), 0};
}

// Items that a write takes (never modified).
inline Item to_out_item(const std::int32_t& v) { return to_item(const_cast<std::int32_t&>(v)); }
inline Item to_out_item(const float& v) { return to_item(const_cast<float&>(v)); }
inline Item to_out_item(const double& v) { return to_item(const_cast<double&>(v)); }
template <std::size_t N>
Item to_out_item(const Text<N>& t) { return to_item(const_cast<Text<N>&>(t)); }
inline Item to_out_item(std::string_view s) {
    return {Kind::Text, const_cast<char*>(s.data()), 1, static_cast<std::uint32_t>(s.size())};
}
inline Item to_out_item(const std::string& s) { return to_out_item(std::string_view(s)); }
inline Item to_out_item(const char* s) { return to_out_item(std::string_view(s)); }
inline Item to_out_item(TextRef t) { return to_item(t); }
inline Item to_out_item(std::span<const std::int32_t> s) {
    return {Kind::Int32, const_cast<std::int32_t*>(s.data()), static_cast<std::uint32_t>(s.size()), 0};
}
inline Item to_out_item(std::span<const float> s) {
    return {Kind::Real4, const_cast<float*>(s.data()), static_cast<std::uint32_t>(s.size()), 0};
}
inline Item to_out_item(std::span<const double> s) {
    return {Kind::Real8, const_cast<double*>(s.data()), static_cast<std::uint32_t>(s.size()), 0};
}
inline Item to_out_item(std::span<float> s) { return to_out_item(std::span<const float>(s)); }
inline Item to_out_item(std::span<std::int32_t> s) { return to_out_item(std::span<const std::int32_t>(s)); }
inline Item to_out_item(std::span<double> s) { return to_out_item(std::span<const double>(s)); }

using Items = std::span<const Item>;

}  // namespace rec

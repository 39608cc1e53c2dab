/*
 * Formats numbers as text and pads it into columns. Rounded forms all pass through fixed, so they
 * agree on rounding; shortest bypasses it to keep full precision.
 */
#include "numbers.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "records/io.h"
#include "records/layout.h"
#include "records/text.h"

namespace rpt {

std::string fixed(double v, int decimals) {
    static const std::array<rec::Layout, 7> field = {
        rec::Layout("(F40.0)"), rec::Layout("(F40.1)"), rec::Layout("(F40.2)"), rec::Layout("(F40.3)"),
        rec::Layout("(F40.4)"), rec::Layout("(F40.5)"), rec::Layout("(F40.6)"),
    };
    // Clamped because decimals is the index into the seven layouts.
    if (decimals < 0) decimals = 0;
    if (decimals > 6) decimals = 6;
    rec::Text<40> t;
    rec::write_internal(t, field[static_cast<std::size_t>(decimals)], v);
    std::string_view s = t.view();
    s.remove_prefix(s.find_first_not_of(' '));
    std::string out(s);
    // The layout without decimals still writes the point: "12." becomes "12".
    if (decimals == 0 && !out.empty() && out.back() == '.') out.pop_back();
    return out;
}

std::string number(double v, int decimals) {
    std::string s = fixed(v, decimals);
    // Drops the sign of a value rounded to zero: -0.004 at two decimals gives "0.00". "-Inf" keeps
    // its sign, having letters.
    if (s.front() == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
    return s;
}

std::string signed_fixed(double v, int decimals) {
    std::string s = number(v, decimals);
    // The sign follows the printed digits: 0.126 gives "+0.13", but 0.004 stays "0.00".
    if (v > 0.0 && s != "Inf" && s.find_first_not_of("0.") != std::string::npos) s.insert(s.begin(), '+');
    return s;
}

namespace {
template <typename T>
std::string shortest_of(T v) {
    // Spelled out here because to_chars writes these in lower case.
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v < 0 ? "-Inf" : "Inf";
    std::array<char, 64> buf{};
    const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v);
    return std::string(buf.data(), r.ptr);
}
}  // namespace

// Kept apart from double: 0.1f widened first would print as 0.10000000149011612.
std::string shortest(float v) { return shortest_of(v); }
std::string shortest(double v) { return shortest_of(v); }

std::string count_of(std::size_t n, const std::string& noun) {
    return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

std::string ks_text(float ks) {
    // Takes the fewest decimals that read back as the same float: 0.5 fails at none and gives
    // "0.5" at one.
    for (int d = 0; d < 3; ++d) {
        if (static_cast<float>(shown(ks, d)) == ks) return fixed(ks, d);
    }
    return fixed(ks, 3);
}

double shown(double v, int decimals) { return std::strtod(fixed(v, decimals).c_str(), nullptr); }

// Longer text is returned whole, never cut.
std::string right(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string left(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

}  // namespace rpt

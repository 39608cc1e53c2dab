#include "records/edit.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace rec::edit {

namespace {

using u128 = unsigned __int128;

// Writes the decimal digits of q into buf (at least 40 characters); returns their number.
std::size_t u128_to_buf(u128 q, char* buf) {
    if (q == 0) {
        buf[0] = '0';
        return 1;
    }
    char rev[48];
    std::size_t n = 0;
    while (q > std::numeric_limits<std::uint64_t>::max()) {
        rev[n++] = static_cast<char>('0' + static_cast<int>(q % 10));
        q /= 10;
    }
    for (auto r = static_cast<std::uint64_t>(q); r > 0; r /= 10) rev[n++] = static_cast<char>('0' + r % 10);
    for (std::size_t i = 0; i < n; ++i) buf[i] = rev[n - 1 - i];
    return n;
}

std::string u128_digits(u128 q) {
    if (q == 0) return "0";
    char buf[48];
    int n = 0;
    while (q > 0) {
        buf[n++] = static_cast<char>('0' + static_cast<int>(q % 10));
        q /= 10;
    }
    std::string s(static_cast<std::size_t>(n), '0');
    for (int i = 0; i < n; ++i) s[static_cast<std::size_t>(i)] = buf[n - 1 - i];
    return s;
}

u128 pow5(int n) {
    static const auto table = [] {
        std::array<u128, 56> t{};
        t[0] = 1;
        for (std::size_t i = 1; i < t.size(); ++i) t[i] = t[i - 1] * 5;
        return t;
    }();
    return table[static_cast<std::size_t>(n)];
}

// round(a * 10^scale) for a finite a >= 0 by exact integer arithmetic; false when the numbers do not
// fit 128 bits (the caller then takes the long way).
bool scaled_fast(double a, int scale, u128& q) {
    if (a == 0.0) {
        q = 0;
        return true;
    }
    // a = m * 2^e exactly, from the bits of the double.
    const auto bits = std::bit_cast<std::uint64_t>(a);
    const int biased = static_cast<int>(bits >> 52) & 0x7ff;
    std::uint64_t m = bits & ((std::uint64_t(1) << 52) - 1);
    int e = -1074;
    if (biased != 0) {
        m |= std::uint64_t(1) << 52;
        e = biased - 1075;
    }
    if (scale >= 0) {
        if (scale > 31) return false;
        u128 n = static_cast<u128>(m) * pow5(scale);  // < 2^125
        int k = e + scale;                             // a * 10^scale = n * 2^k
        if (k >= 0) {
            if (k > 127) return false;
            u128 shifted = n << k;
            if ((shifted >> k) != n) return false;
            q = shifted;
            return true;
        }
        int s = -k;
        if (s >= 127) {
            q = 0;  // n < 2^125 < half of 2^s
            return true;
        }
        u128 whole = n >> s;
        u128 rem = n - (whole << s);
        u128 half = static_cast<u128>(1) << (s - 1);
        q = whole + (rem >= half ? 1 : 0);
        return true;
    }
    int t = -scale;  // a / 10^t = m * 2^(e - t) / 5^t
    if (t > 54) return false;
    u128 five = pow5(t);
    int k = e - t;
    if (k >= 0) {
        if (k > 70) return false;
        u128 n = static_cast<u128>(m) << k;
        u128 whole = n / five;
        u128 rem = n - whole * five;
        q = whole + (2 * rem >= five ? 1 : 0);
        return true;
    }
    int s = -k;
    if (s > 127 - 2 * t - 2) {
        // The divisor 5^t * 2^s would not fit; the value is then far below one half.
        if (s > 200) {
            q = 0;
            return true;
        }
        return false;
    }
    u128 div = five << s;
    u128 whole = static_cast<u128>(m) / div;
    u128 rem = static_cast<u128>(m) - whole * div;
    q = whole + (2 * rem >= div ? 1 : 0);
    return true;
}

// The long way: the full decimal expansion of a (finite, >= 0), rounded by hand.
std::string scaled_slow(double a, int scale) {
    // 1100 decimals hold the exact expansion of every double.
    std::string buf(1500, '\0');
    int n = std::snprintf(buf.data(), buf.size(), "%.1100f", a);
    buf.resize(static_cast<std::size_t>(n));
    std::size_t point = buf.find('.');
    std::string intpart = buf.substr(0, point);
    std::string frac = buf.substr(point + 1);
    // digits of a * 10^scale: move the point.
    std::string all = intpart + frac;
    long point_pos = static_cast<long>(intpart.size()) + scale;  // digits before the point
    std::string head;
    char next = '0';
    if (point_pos <= 0) {
        head = "0";
        if (point_pos == 0) next = all.empty() ? '0' : all[0];
        // point_pos < 0: the value is below 0.1 of a unit: rounds to 0
    } else if (static_cast<std::size_t>(point_pos) >= all.size()) {
        head = all + std::string(static_cast<std::size_t>(point_pos) - all.size(), '0');
    } else {
        head = all.substr(0, static_cast<std::size_t>(point_pos));
        next = all[static_cast<std::size_t>(point_pos)];
    }
    // The expansion is exact, so a next digit of 5 or more rounds up: ties go away from zero.
    if (next >= '5') {
        int i = static_cast<int>(head.size()) - 1;
        while (i >= 0 && head[static_cast<std::size_t>(i)] == '9') head[static_cast<std::size_t>(i--)] = '0';
        if (i < 0)
            head.insert(head.begin(), '1');
        else
            ++head[static_cast<std::size_t>(i)];
    }
    std::size_t z = 0;
    while (z + 1 < head.size() && head[z] == '0') ++z;
    return head.substr(z);
}

}  // namespace

std::string scaled_digits(double v, int scale) {
    double a = std::fabs(v);
    u128 q = 0;
    if (scaled_fast(a, scale, q)) return u128_digits(q);
    return scaled_slow(a, scale);
}

void put_int(std::string& out, std::int32_t v, int w, int m) {
    const std::size_t at = out.size();
    out.resize(at + static_cast<std::size_t>(w));
    put_int_field(out.data() + at, v, w, m);
}

namespace {

// Fw.d of a value whose scaled digits q = round(|v| * 10^d) fit 64 bits, written right to left
// straight into the field, by the same rules as the general assembly in put_real_field. Returns false,
// having written nothing, when the library flavour's significant-digit limit applies. With `blank`
// the field already holds blanks, and only its digits, point and sign are written.
[[gnu::always_inline]] inline bool put_fixed_short(char* f, std::uint64_t q, double v, bool single, int w, int d, Flavour flavour, bool blank = false) {
    if (flavour == Flavour::library && q >= (single ? 10000000ull : 10000000000000000ull)) return false;
    const bool minus = flavour == Flavour::leading_zero ? std::signbit(v) : (std::signbit(v) && q != 0);
    const auto stars = [&] {
        for (int k = 0; k < w; ++k) f[k] = '*';
        return true;
    };
    // d decimals, the point, the digits before it (none when the value is below 1), each while the
    // field has room.
    const auto last_digit = [&q] {
        const std::uint64_t r = q / 10;
        const char c = static_cast<char>('0' + (q - r * 10));
        q = r;
        return c;
    };
    char* p = f + w;
    if (d >= w) return stars();
    for (int k = 0; k < d; ++k) *--p = last_digit();
    *--p = '.';
    const bool int_digits = q != 0;
    while (q != 0) {
        if (p == f) return stars();
        *--p = last_digit();
    }
    const long room = p - f;
    const bool lead_zero = !int_digits && (d == 0 || (flavour == Flavour::leading_zero && room >= (minus ? 2 : 1)));
    if ((lead_zero ? 1 : 0) + (minus ? 1 : 0) > room) return stars();
    if (lead_zero) *--p = '0';
    if (minus) *--p = '-';
    if (!blank) {
        while (p > f) *--p = ' ';
    }
    return true;
}

}  // namespace

void put_real_field(char* f, double v, bool single, int w, int d, Flavour flavour) {
    const std::size_t ww = static_cast<std::size_t>(w);
    auto stars = [&] {
        for (std::size_t k = 0; k < ww; ++k) f[k] = '*';
    };
    if (!std::isfinite(v)) {
        const char* t = std::isnan(v) ? "NaN" : v < 0 ? "-Inf" : "Inf";
        const std::size_t len = std::strlen(t);
        if (len > ww) {
            stars();
            return;
        }
        std::size_t k = 0;
        for (; k < ww - len; ++k) f[k] = ' ';
        for (; k < ww; ++k) f[k] = *t++;
        return;
    }
    // The digits of round(|v| * 10^d): in a local buffer when the exact integer arithmetic suffices.
    char fast[48];
    std::string slow;
    std::string_view ds;
    u128 q = 0;
    if (scaled_fast(std::fabs(v), d, q)) {
        if (q <= std::numeric_limits<std::uint64_t>::max() && put_fixed_short(f, static_cast<std::uint64_t>(q), v, single, w, d, flavour))
            return;
        ds = std::string_view(fast, u128_to_buf(q, fast));
    } else {
        slow = scaled_slow(std::fabs(v), d);
        ds = slow;
    }
    if (flavour == Flavour::library && ds != "0") {
        const std::size_t sig = single ? 7 : 16;
        if (ds.size() > sig) {
            int excess = static_cast<int>(ds.size() - sig);
            slow = scaled_digits(v, d - excess) + std::string(static_cast<std::size_t>(excess), '0');
            ds = slow;
        }
    }
    bool zero = ds.find_first_not_of('0') == std::string_view::npos;
    bool minus = flavour == Flavour::leading_zero ? std::signbit(v) : (std::signbit(v) && !zero);

    // Split into the integer part and d decimals (zeros in front when the value is below 1).
    std::size_t ud = static_cast<std::size_t>(d);
    std::string_view int_part;
    std::string_view frac_digits;
    std::size_t frac_zeros = 0;
    if (ds.size() > ud) {
        int_part = ds.substr(0, ds.size() - ud);
        frac_digits = ds.substr(ds.size() - ud);
    } else {
        frac_zeros = ud - ds.size();
        frac_digits = ds;
    }
    if (int_part == "0") int_part = {};
    bool lead_zero = false;
    std::size_t body = (minus ? 1 : 0) + int_part.size() + 1 + ud;
    if (int_part.empty()) {
        if (d == 0) {
            lead_zero = true;
        } else if (flavour == Flavour::leading_zero && body + 1 <= ww) {
            lead_zero = true;
        }
    }
    std::size_t len = body + (lead_zero ? 1 : 0);
    if (len > ww) {
        stars();
        return;
    }
    std::size_t k = 0;
    for (std::size_t pad = ww - len; k < pad; ++k) f[k] = ' ';
    if (minus) f[k++] = '-';
    if (lead_zero) f[k++] = '0';
    for (char c : int_part) f[k++] = c;
    f[k++] = '.';
    for (std::size_t z = 0; z < frac_zeros; ++z) f[k++] = '0';
    if (d > 0) {
        for (char c : frac_digits) f[k++] = c;
    }
}

void put_real4_field(char* f, float v, int w, int d, Flavour flavour, bool blank) {
    // 5^d for the decimals whose product with a 24-bit significand fits 64 bits.
    static constexpr std::uint64_t five[] = {1ull, 5ull, 25ull, 125ull, 625ull, 3125ull, 15625ull, 78125ull,
                                             390625ull, 1953125ull, 9765625ull, 48828125ull, 244140625ull,
                                             1220703125ull, 6103515625ull, 30517578125ull, 152587890625ull,
                                             762939453125ull};
    const auto bits = std::bit_cast<std::uint32_t>(v);
    const int biased = static_cast<int>(bits >> 23) & 0xff;
    if (biased != 0xff && d >= 0 && d < static_cast<int>(std::size(five))) {
        // |v| = m * 2^e exactly, so |v| * 10^d = n * 2^(e + d) with n = m * 5^d below 2^64.
        std::uint64_t m = bits & 0x7fffffu;
        int e = -149;
        if (biased != 0) {
            m |= 0x800000u;
            e = biased - 150;
        }
        const std::uint64_t n = m * five[d];
        const int k = e + d;
        bool exact = true;
        std::uint64_t q = 0;
        if (k >= 0) {
            exact = k < 63 && (n >> (63 - k)) == 0;
            if (exact) q = n << k;
        } else if (-k < 64) {
            // Rounded to the nearest integer, a half away from zero.
            q = (n >> -k) + ((n >> (-k - 1)) & 1u);
        } else {
            exact = -k > 64;  // n < 2^64 <= half of 2^-k: below one half, rounds to 0
        }
        if (exact && put_fixed_short(f, q, static_cast<double>(v), true, w, d, flavour, blank)) return;
    }
    put_real_field(f, static_cast<double>(v), true, w, d, flavour);
}

void put_real(std::string& out, double v, bool single, int w, int d, Flavour flavour) {
    const std::size_t at = out.size();
    out.resize(at + static_cast<std::size_t>(w));
    put_real_field(out.data() + at, v, single, w, d, flavour);
}

void put_text(std::string& out, std::string_view t, bool has_width, int w) {
    if (!has_width) {
        out.append(t);
        return;
    }
    std::size_t ww = static_cast<std::size_t>(w);
    if (t.size() >= ww) {
        out.append(t.substr(0, ww));
    } else {
        out.append(ww - t.size(), ' ');
        out.append(t);
    }
}

Fault get_int(std::string_view field, std::int32_t& v) {
    std::int64_t acc = 0;
    bool neg = false;
    bool sign_seen = false;
    bool digit_seen = false;
    for (char c : field) {
        if (c == ' ') continue;
        if ((c == '+' || c == '-') && !sign_seen && !digit_seen) {
            sign_seen = true;
            neg = c == '-';
            continue;
        }
        if (c < '0' || c > '9') return Fault::bad_character;
        digit_seen = true;
        acc = acc * 10 + (c - '0');
        if (acc > static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max()) + 1) return Fault::out_of_range;
    }
    // A sign must be followed by digits: "-" alone is no number (a blank field is zero).
    if (sign_seen && !digit_seen) return Fault::bad_character;
    if (neg) acc = -acc;
    if (acc > std::numeric_limits<std::int32_t>::max() || acc < std::numeric_limits<std::int32_t>::min())
        return Fault::out_of_range;
    v = static_cast<std::int32_t>(acc);
    return Fault::none;
}

namespace {

// The parts of a real number field: sign, significant digits, decimal exponent.
struct Number {
    bool neg = false;
    char digits[40];  // significant digits, leading zeros dropped
    int ndigits = 0;
    long exp10 = 0;   // value = digits * 10^exp10
};

// Parses a real field. implied: the d of Fw.d, or -1 for free-form tokens (no implied decimals).
Fault scan_real(std::string_view field, int implied, Number& n) {
    std::size_t i = 0, len = field.size();
    auto skip = [&] {
        while (i < len && field[i] == ' ') ++i;
    };
    skip();
    if (i < len && (field[i] == '+' || field[i] == '-')) {
        n.neg = field[i] == '-';
        ++i;
    }
    bool point = false;
    bool any_digit = false;
    long scale = 0;  // value = kept digits * 10^scale (before the exponent)
    for (; i < len; ++i) {
        char c = field[i];
        if (c == ' ') continue;
        if (c >= '0' && c <= '9') {
            any_digit = true;
            if (n.ndigits == 0 && c == '0') {
                if (point) --scale;  // a leading zero after the point shifts the digits that follow
                continue;
            }
            if (n.ndigits < 40) {
                n.digits[n.ndigits++] = c;
                if (point) --scale;
            } else if (!point) {
                ++scale;  // an integer digit past the 40 kept ones still counts as magnitude
            }
            continue;
        }
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        break;
    }
    long exp = 0;
    if (i < len) {
        char c = field[i];
        bool letter = c == 'E' || c == 'e' || c == 'D' || c == 'd';
        // A field's exponent needs its letter ("1.5+3" is no number); a free-form token may give
        // the exponent by its sign alone.
        bool sign = (c == '+' || c == '-') && implied < 0;
        if (!letter && !sign) return Fault::bad_character;
        if (!any_digit) return Fault::bad_character;
        if (letter) ++i;
        skip();
        bool eneg = false;
        if (i < len && (field[i] == '+' || field[i] == '-')) {
            eneg = field[i] == '-';
            ++i;
        }
        bool edigit = false;
        for (; i < len; ++i) {
            char e = field[i];
            if (e == ' ') continue;
            if (e < '0' || e > '9') return Fault::bad_character;
            edigit = true;
            if (exp < 100000) exp = exp * 10 + (e - '0');
        }
        if (!edigit) return Fault::bad_character;
        if (eneg) exp = -exp;
    }
    if (!point && implied > 0) scale -= implied;
    n.exp10 = scale + exp;
    return Fault::none;
}

template <class T>
Fault to_real(const Number& n, T& v) {
    if (n.ndigits == 0) {
        v = n.neg ? -T(0) : T(0);
        return Fault::none;
    }
    // Fast path: a mantissa and a power of ten that are both exact in T give a correctly rounded
    // quotient or product.
    constexpr int mant_bits = std::numeric_limits<T>::digits;
    constexpr int max_pow = std::is_same_v<T, float> ? 10 : 22;
    if (n.ndigits <= 19) {
        std::uint64_t m = 0;
        for (int i = 0; i < n.ndigits; ++i) m = m * 10 + static_cast<std::uint64_t>(n.digits[i] - '0');
        if (m < (std::uint64_t(1) << mant_bits) && n.exp10 >= -max_pow && n.exp10 <= max_pow) {
            static constexpr double p10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                             1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                             1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
            T mt = static_cast<T>(m);
            T p = static_cast<T>(p10[n.exp10 < 0 ? -n.exp10 : n.exp10]);
            T r = n.exp10 < 0 ? mt / p : mt * p;
            v = n.neg ? -r : r;
            return Fault::none;
        }
    }
    char buf[64];
    int k = 0;
    if (n.neg) buf[k++] = '-';
    for (int i = 0; i < n.ndigits; ++i) buf[k++] = n.digits[i];
    buf[k++] = 'e';
    long e = n.exp10;
    if (e > 99999) e = 99999;
    if (e < -99999) e = -99999;
    auto r = std::to_chars(buf + k, buf + sizeof buf, e);
    T out{};
    auto res = std::from_chars(buf, r.ptr, out);
    if (res.ec == std::errc::result_out_of_range) {
        // Below the smallest real: zero; above the largest: out of range.
        if (n.exp10 + n.ndigits < 0) {
            v = n.neg ? -T(0) : T(0);
            return Fault::none;
        }
        return Fault::out_of_range;
    }
    if (res.ec != std::errc()) return Fault::bad_character;
    v = out;
    return Fault::none;
}

}  // namespace

Fault get_real(std::string_view field, int d, float& v) {
    Number n;
    Fault f = scan_real(field, d, n);
    if (f != Fault::none) return f;
    return to_real(n, v);
}

Fault get_real(std::string_view field, int d, double& v) {
    Number n;
    Fault f = scan_real(field, d, n);
    if (f != Fault::none) return f;
    return to_real(n, v);
}

void get_text(std::string_view field, char* item, std::size_t item_len) {
    if (item_len == 0) return;
    if (field.size() >= item_len) {
        std::memcpy(item, field.data() + (field.size() - item_len), item_len);
    } else {
        if (!field.empty()) std::memcpy(item, field.data(), field.size());
        std::memset(item + field.size(), ' ', item_len - field.size());
    }
}

Fault get_list_int(std::string_view token, std::int32_t& v) {
    if (token.empty()) return Fault::bad_character;
    return get_int(token, v);
}

Fault get_list_real(std::string_view token, float& v) {
    Number n;
    Fault f = scan_real(token, -1, n);
    if (f != Fault::none) return f;
    return to_real(n, v);
}

Fault get_list_real(std::string_view token, double& v) {
    Number n;
    Fault f = scan_real(token, -1, n);
    if (f != Fault::none) return f;
    return to_real(n, v);
}

}  // namespace rec::edit

// Read and write statements: formatted (under a Layout) and free-form, on units and on internal texts.
//
//   static const rec::Layout daily("(3(1X,I2),1X,I5,1X,F5.1)");
//   rec::write(20, daily, year, month, day, code, mm);
//   int st = rec::read_status(10, hourly, year, month, day, hour, rain);   // 0, <0 end, >0 error
//   rec::list_write(6, "*** KSMACRO IS COMMAND LINE ARGUMENT***");       // " *** KSMACRO ..."
//
// Read items are the caller's variables (int32_t, float, double, rec::Text<N>, rec::TextRef) or spans
// of them; write items may also be string literals and string views. A read without "_status" that
// fails reports the problem (file, record, columns, text) and stops the program with exit status 2.
#pragma once

#include <array>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "records/item.h"
#include "records/layout.h"
#include "records/text.h"

namespace rec {

// The type-erased statements behind the templates below.
void write_items(int unit, const Layout& layout, Items items);
void write_items_each(std::span<const int> units, const Layout& layout, Items items);
int read_items(int unit, const Layout& layout, Items items, bool want_status);
void write_internal_items(TextRef dst, const Layout& layout, Items items);
int read_internal_items(std::string_view src, const Layout& layout, Items items, bool want_status);
void list_write_items(int unit, Items items);
int list_read_items(int unit, Items items, bool want_status);
void list_write_internal_items(TextRef dst, Items items);
int list_read_internal_items(std::string_view src, Items items, bool want_status);

template <std::size_t N>
TextRef ref(Text<N>& t) { return {t.data(), N}; }

// Reads the next record of a unit whole, as a text without its line end, for an answer whose
// length must be judged before it is used. Returns 0, or negative at the end of the file.
[[nodiscard]] int read_record_status(int unit, std::string& text);

// Formatted statements on units.
template <class... T>
void write(int unit, const Layout& layout, const T&... v) {
    const std::array<Item, sizeof...(T)> items{to_out_item(v)...};
    write_items(unit, layout, items);
}
// One record written to several units (a file and the console): formatted once.
template <class... T>
void write_each(std::initializer_list<int> units, const Layout& layout, const T&... v) {
    const std::array<Item, sizeof...(T)> items{to_out_item(v)...};
    write_items_each(std::span<const int>(units.begin(), units.size()), layout, items);
}
template <class... T>
void read(int unit, const Layout& layout, T&&... v) {
    const std::array<Item, sizeof...(T)> items{to_item(v)...};
    read_items(unit, layout, items, false);
}
template <class... T>
[[nodiscard]] int read_status(int unit, const Layout& layout, T&&... v) {
    const std::array<Item, sizeof...(T)> items{to_item(v)...};
    return read_items(unit, layout, items, true);
}

// Formatted statements on an internal text (one record). A write fills the text from its first
// character and pads the rest with blanks.
template <class... T>
void write_internal(TextRef dst, const Layout& layout, const T&... v) {
    const std::array<Item, sizeof...(T)> items{to_out_item(v)...};
    write_internal_items(dst, layout, items);
}
template <std::size_t N, class... T>
void write_internal(Text<N>& dst, const Layout& layout, const T&... v) {
    write_internal(ref(dst), layout, v...);
}
template <class... T>
void read_internal(std::string_view src, const Layout& layout, T&&... v) {
    const std::array<Item, sizeof...(T)> items{to_item(v)...};
    read_internal_items(src, layout, items, false);
}
template <class... T>
[[nodiscard]] int read_internal_status(std::string_view src, const Layout& layout, T&&... v) {
    const std::array<Item, sizeof...(T)> items{to_item(v)...};
    return read_internal_items(src, layout, items, true);
}

// Free-form statements.
template <class... T>
void list_write(int unit, const T&... v) {
    const std::array<Item, sizeof...(T)> items{to_out_item(v)...};
    list_write_items(unit, items);
}
template <class... T>
void list_read(int unit, T&&... v) {
    const std::array<Item, sizeof...(T)> items{to_item(v)...};
    list_read_items(unit, items, false);
}
template <class... T>
[[nodiscard]] int list_read_status(int unit, T&&... v) {
    const std::array<Item, sizeof...(T)> items{to_item(v)...};
    return list_read_items(unit, items, true);
}
template <class... T>
void list_write_internal(TextRef dst, const T&... v) {
    const std::array<Item, sizeof...(T)> items{to_out_item(v)...};
    list_write_internal_items(dst, items);
}
template <std::size_t N, class... T>
void list_write_internal(Text<N>& dst, const T&... v) {
    list_write_internal(ref(dst), v...);
}
template <class... T>
[[nodiscard]] int list_read_internal_status(std::string_view src, T&&... v) {
    const std::array<Item, sizeof...(T)> items{to_item(v)...};
    return list_read_internal_items(src, items, true);
}

}  // namespace rec

/*
 * Reads the soil and run values of a hillslope from key = value lines and then judges whether they
 * suffice for a folder. The two steps share one SiteValues: reading fills the slots that are still
 * empty, and the check comes after it, since it fills in defaults that would otherwise block the
 * file's values. Reading judges the form of a line, the check judges ranges and sums. Both go on
 * after a refusal, so that one run reports as many faults as it can.
 */
#include "site.h"

#include <cstdio>
#include <functional>
#include <map>

#include "records/lines.h"
#include "records/report.h"
#include "cells.h"
#include "delimited.h"

namespace prep {

namespace {

// Returns a copy, so the result outlives the reader's line buffer. A carriage return is stripped
// at the end alone, where a file with CRLF line ends leaves one.
std::string trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return std::string(s);
}

// %g gives six significant digits, so that 0.1f shows as 0.1 in a message and not as 0.100000001.
std::string value_text(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
    return buf;
}

}  // namespace

bool holds_control_character(std::string_view name) {
    for (char c : name) {
        // Without the cast, a platform with signed char would see the bytes of UTF-8 letters (0x80
        // and up) as negative, and so below 0x20, and refuse accented names.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return true;
    }
    return false;
}

std::string without_control_characters(std::string_view name) {
    std::string s(name);
    for (char& c : s) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '_';
    }
    return s;
}

// Refused lines are counted and passed over, so the good lines around them still reach `into`,
// even when the result is 1 or 2.
int read_site_file(const std::string& path, SiteValues& into, Diagnostics& diag) {
    rec::LineReader reader;
    if (!reader.open(path)) {
        rec::warn(path + ": cannot open the site file: " + reader.error());
        return 2;
    }
    std::string_view line;
    int refused = 0;
    std::map<std::string, long, std::less<>> given;  // each key, and the line that gave it first
    while (reader.next(line)) {
        // With no '#', find gives npos and the whole line stays. A '#' cuts anywhere, also inside
        // a value: "name = Plot #3" gives the name "Plot".
        const std::string_view body = line.substr(0, line.find('#'));
        if (trim(body).empty()) continue;
        const Place at{path, reader.line_number(), 0, ""};
        const std::size_t eq = body.find('=');
        if (eq == std::string_view::npos) {
            diag.error("site lines that are not key = value", at, "expected \"key = value\", found " + rec::quoted(trim(body)));
            ++refused;
            continue;
        }
        // The split is at the first '=', so a later one belongs to the value: "name = a=b" gives
        // "a=b".
        const std::string key = trim(body.substr(0, eq));
        const std::string value = trim(body.substr(eq + 1));
        // The key is noted before its value is looked at, so a second line is refused even when
        // the first one was itself refused. try_emplace leaves the first line number in place for
        // the report.
        if (const auto [first, fresh] = given.try_emplace(key, at.line); !fresh) {
            diag.error("site keys given twice", at,
                       key + " is given again (first on line " + std::to_string(first->second) + "); give each key once");
            ++refused;
            continue;
        }
        if (key == "name") {
            if (holds_control_character(value)) {
                diag.error("site names with a control character", at, "the name " + rec::quoted(value) + ": " + std::string(control_character_rule));
                ++refused;
                continue;
            }
            if (!into.name) into.name = value;
            continue;
        }
        std::optional<float>* slot = key == "sand"   ? &into.sand
                                     : key == "clay" ? &into.clay
                                     : key == "om"   ? &into.om
                                     : key == "rock" ? &into.rock
                                     : key == "bd"   ? &into.bd
                                     : key == "ia"   ? &into.ia
                                     : key == "dul"  ? &into.dul
                                                     : nullptr;
        if (slot == nullptr) {
            diag.error("unknown site keys", at,
                       "unknown key " + rec::quoted(key) + " (the keys are sand, clay, om, rock, bd, ia, dul and name)");
            ++refused;
            continue;
        }
        // The value is parsed even when an option has already filled the slot, so a bad number in
        // the file is reported either way.
        const auto v = parse_number(value, false);
        if (!v) {
            diag.error("site values that are not numbers", at, "cannot read " + rec::quoted(value) + " as the number " + key);
            ++refused;
            continue;
        }
        if (!*slot) *slot = *v;
    }
    // The loop ends alike at the end of the file and on a read failure; the error text tells them
    // apart.
    if (!reader.error().empty()) {
        rec::warn(path + ": cannot read the site file: " + reader.error());
        return 2;
    }
    return refused > 0 ? 1 : 0;
}

bool complete_site(SiteValues& v, Diagnostics& diag) {
    bool ok = true;
    auto refuse = [&](const std::string& what) {
        diag.error("soil and run values", Place{"site values", 0, 0, ""}, what);
        ok = false;
    };
    for (auto [slot, key] : {std::pair{&v.sand, "sand"}, {&v.clay, "clay"}, {&v.bd, "bd"}, {&v.ia, "ia"}}) {
        if (!*slot) refuse(std::string("--") + key + " is needed for a folder (or " + key + " = ... in the site file)");
    }
    if (!v.om) v.om = 0.0f;
    if (!v.rock) v.rock = 0.0f;
    if (!v.dul) v.dul = -1.0f;
    // The checks below dereference every slot, so a missing required value has to end the function
    // here.
    if (!ok) return false;
    // `good` is worded as what must hold, so a NaN, for which each comparison is false, is
    // refused.
    auto range = [&](float x, const char* key, const char* rule, bool good) {
        if (!good) refuse(std::string(key) + " = " + value_text(x) + ": " + rule);
    };
    range(*v.sand, "sand", "must be above 0 and at most 100 %", *v.sand > 0.0f && *v.sand <= 100.0f);
    range(*v.clay, "clay", "must be above 0 and at most 100 %", *v.clay > 0.0f && *v.clay <= 100.0f);
    // Skipped when sand or clay is already refused, to avoid a second report of one fault. 60 + 50
    // = 110 is refused, exactly 100 passes.
    if (ok && *v.sand + *v.clay > 100.0f) refuse("sand + clay = " + value_text(*v.sand + *v.clay) + " % is more than 100 %");
    range(*v.om, "om", "must be 0 or more and below 100 %", *v.om >= 0.0f && *v.om < 100.0f);
    range(*v.rock, "rock", "must be 0 or more and below 100 % by weight", *v.rock >= 0.0f && *v.rock < 100.0f);
    range(*v.bd, "bd", "must be above 0 and at most 2.65 g/cm3", *v.bd > 0.0f && *v.bd <= 2.65f);
    range(*v.ia, "ia", "must be 0 or more and below 100 cm", *v.ia >= 0.0f && *v.ia < 100.0f);
    range(*v.dul, "dul", "must be negative (estimated from the soil) or above 0 and below 1", *v.dul < 0.0f || (*v.dul > 0.0f && *v.dul < 1.0f));
    if (*v.dul < -9.0f) refuse("dul = " + value_text(*v.dul) + ": give -1 to have it estimated from the soil");
    return ok;
}

}  // namespace prep

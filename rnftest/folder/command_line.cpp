#include "rnftest/folder/command_line.h"

#include <string>

#include "records/io.h"
#include "records/report.h"
#include "records/text.h"

namespace rnf::folder {

namespace {

// The argument as its field holds it: its first `width` bytes, blank-padded. Warns, naming `what`,
// when the bytes cut off are not all blanks.
std::string field(std::string_view arg, std::size_t width, std::string_view source, std::string_view what) {
    std::string s(arg.substr(0, width));
    if (rec::trimmed_length(arg) > width) {
        rec::warn(std::string(source) + ": " + std::string(what) + " " + rec::quoted(arg) + " is " +
                  std::to_string(arg.size()) + " bytes long, more than its " + std::to_string(width) +
                  "; it is read as " + rec::quoted(s));
    }
    s.resize(width, ' ');
    return s;
}

bool has_digit(std::string_view s) { return s.find_first_of("0123456789") != std::string_view::npos; }

}  // namespace

std::string run_name(int argc, const char* const* argv) {
    static constexpr std::string_view source = "command-line argument 1";
    const std::string_view arg = argc > 1 ? argv[1] : "";
    std::string name = field(arg, run_name_width, source, "the run name");
    // A control character would travel into the coefficient table's first record (a line end
    // splitting it, so that the table no longer reads back) and the console's: each is a blank.
    const std::string_view kept = rec::trim_right(arg.substr(0, run_name_width));
    std::size_t controls = 0;
    for (char& c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) {
            c = ' ';
            ++controls;
        }
    }
    if (controls > 0) {
        rec::warn(std::string(source) + ": the run name " + rec::quoted(kept) + " holds " +
                  (controls == 1 ? std::string("a control character") : std::to_string(controls) + " control characters") +
                  "; it is written as " + rec::quoted(name.substr(0, kept.size())));
    }
    return name;
}

float ks(const char* arg, std::string_view source) {
    const std::string text = field(arg, ks_width, source, "Ks");
    float ks = 0.0f;
    if (rec::read_internal_status(text, ks_in, ks) != 0) {
        rec::IoError e = rec::last_error();
        e.file = std::string(source);
        e.record = 0;
        rec::set_last_error(e);
        rec::fail_last_error();
    }
    const std::string_view shown = rec::trim_right(text);
    if (!shown.empty() && !has_digit(shown)) {
        rec::warn(std::string(source) + ": Ks " + rec::quoted(shown) + " holds no digit; it is read as 0");
    } else if (ks < 0.0f) {
        rec::warn(std::string(source) + ": Ks " + rec::quoted(shown) +
                  " is negative; a conductivity in cm per day is 0 or more, and the run goes on with it");
    }
    return ks;
}

}  // namespace rnf::folder

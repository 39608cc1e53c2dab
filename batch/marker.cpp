/*
 * Saves what a site was run from and what came of it as lines of key=value text, and reads it back
 * to tell whether that run still counts. write_marker and read_marker are two halves of one
 * format, so a key, a prefix or an escape changed in one must change in the other. still_matches
 * then takes the size and time of each stored input afresh through identify. A missing marker and
 * a damaged one look the same to the caller of read_marker: both give nothing.
 */
#include "marker.h"

#include <sys/stat.h>

#include <charconv>
#include <fstream>

#include "records/io.h"
#include "records/layout.h"
#include "records/unit.h"

namespace batch {

namespace {

// The first record of every marker, and the last: a marker without its last record is not whole.
constexpr const char* first_record = "rnfbatch marker 1";
// Holds no '=', so it cannot be mistaken for a field, whose record has one after its key.
constexpr const char* last_record = "end";

// One record per field: "key=value", the value with its backslashes and line ends escaped.
std::string escape(const std::string& v) {
    std::string s;
    for (char c : v) {
        // Doubled so that a value holding a backslash followed by the letter n comes back as those
        // two characters and not as a line end.
        if (c == '\\') s += "\\\\";
        else if (c == '\n') s += "\\n";
        else if (c == '\r') s += "\\r";
        else s += c;
    }
    return s;
}

std::string unescape(const std::string& v) {
    std::string s;
    for (std::size_t i = 0; i < v.size(); ++i) {
        // A backslash that ends the value has nothing after it to escape and is kept as it stands.
        if (v[i] == '\\' && i + 1 < v.size()) {
            ++i;
            s += v[i] == 'n' ? '\n' : v[i] == 'r' ? '\r' : v[i];
        } else {
            s += v[i];
        }
    }
    return s;
}

}  // namespace

Identity identify(const std::string& path) {
    Identity id;
    id.path = path;
    struct stat st {};
    // When stat fails the defaults stay, size -1 and time 0, so an input missing both then and now
    // compares equal, while one that has since appeared does not.
    if (::stat(path.c_str(), &st) == 0) {
        id.size = static_cast<long long>(st.st_size);
        id.mtime_ns = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    }
    return id;
}

std::string Marker::figure(const std::string& column) const {
    for (const auto& [c, v] : figures)
        if (c == column) return v;
    return {};
}

void write_marker(const std::string& path, const Marker& m) {
    static const rec::Layout whole("(A)");
    const int unit = rec::free_unit();
    rec::open_atomic(unit, path);
    auto put = [unit](const std::string& key, const std::string& value) {
        rec::write(unit, whole, key + "=" + escape(value));
    };
    rec::write(unit, whole, first_record);
    for (const auto& [c, v] : m.cells) put("cell." + c, v);
    for (const Identity& id : m.inputs)
        put("input", std::to_string(id.size) + " " + std::to_string(id.mtime_ns) + " " + id.path);
    for (const auto& [p, v] : m.programs) put("program." + p, v);
    put("status", m.status);
    put("stage", m.stage);
    put("exit_status", m.exit_status);
    put("problem", m.problem);
    for (const auto& [c, v] : m.figures) put("figure." + c, v);
    put("clay", m.clay);
    put("page", m.page);
    if (!m.prep_page.empty()) put("prep_page", m.prep_page);
    put("seconds", m.seconds);
    // Must go out before the commit: read_marker refuses a marker that lacks it.
    rec::write(unit, whole, last_record);
    rec::commit(unit);
    rec::close(unit);
}

std::optional<Marker> read_marker(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    if (!in || !std::getline(in, line) || line != first_record) return std::nullopt;
    Marker m;
    bool whole = false;
    while (std::getline(in, line)) {
        if (line == last_record) {
            whole = true;
            break;
        }
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) return std::nullopt;
        const std::string key = line.substr(0, eq);
        const std::string value = unescape(line.substr(eq + 1));
        auto starts = [&](const char* p) { return key.rfind(p, 0) == 0; };
        if (starts("cell.")) m.cells.emplace_back(key.substr(5), value);
        else if (starts("program.")) m.programs.emplace_back(key.substr(8), value);
        else if (starts("figure.")) m.figures.emplace_back(key.substr(7), value);
        else if (key == "input") {
            Identity id;
            // The path comes last because it may hold spaces: "120 5000 my rain.txt" is cut at
            // positions 3 and 8 only, which leaves "my rain.txt" whole.
            const std::size_t a = value.find(' ');
            const std::size_t b = a == std::string::npos ? a : value.find(' ', a + 1);
            if (b == std::string::npos) return std::nullopt;
            const char* v = value.data();
            if (std::from_chars(v, v + a, id.size).ec != std::errc() ||
                std::from_chars(v + a + 1, v + b, id.mtime_ns).ec != std::errc())
                return std::nullopt;
            id.path = value.substr(b + 1);
            m.inputs.push_back(id);
        } else if (key == "status") m.status = value;
        else if (key == "stage") m.stage = value;
        else if (key == "exit_status") m.exit_status = value;
        else if (key == "problem") m.problem = value;
        else if (key == "clay") m.clay = value;
        else if (key == "page") m.page = value;
        else if (key == "prep_page") m.prep_page = value;
        else if (key == "seconds") m.seconds = value;
    }
    if (!whole || (m.status != "ok" && m.status != "failed")) return std::nullopt;
    return m;
}

bool still_matches(const Marker& m, const Fields& cells, const Fields& programs) {
    // Vectors compare in order, so the caller must build both lists in the order they were stored
    // in. A difference here also spares the stat of every input.
    if (m.cells != cells || m.programs != programs) return false;
    for (const Identity& id : m.inputs)
        if (identify(id.path) != id) return false;
    return true;
}

}  // namespace batch

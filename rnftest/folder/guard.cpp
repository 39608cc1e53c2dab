#include "rnftest/folder/guard.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "records/report.h"
#include "records/unit.h"
#include "rnftest/folder/files.h"

namespace rnf::folder {

namespace {

// A name of a file: the file it reaches, when it reaches one, and the place it names once the
// folders' links, "." and ".." are resolved. Each name is held to every other, so each is looked at
// once; the place is resolved only for a name whose file is not there, since two names of files
// that are there name one place exactly when they reach one file.
struct Place {
    std::string name;
    std::optional<rec::FileId> file;
    std::filesystem::path resolved;
    bool found = false;
    bool looked = false;
};

Place place_of(const std::string& name) {
    Place p;
    p.name = name;
    p.file = rec::file_id(name);
    return p;
}

const Place& resolve(Place& p) {
    if (!p.looked) {
        std::error_code e;
        p.resolved = std::filesystem::weakly_canonical(std::filesystem::absolute(p.name, e), e);
        p.found = !e;
        p.looked = true;
    }
    return p;
}

// Two names of one file: the same text, the same existing file, or the same place.
bool same_place(Place& a, Place& b) {
    if (a.name == b.name) return true;
    if (a.file && b.file) return a.file == b.file;
    return resolve(a).found && resolve(b).found && a.resolved == b.resolved;
}

}  // namespace

void refuse_shared_tables(const Control& c) {
    std::vector<Place> inputs;
    std::vector<std::string_view> input_what;
    for (const RunFile& in : run_inputs(c)) {
        if (in.name.empty()) continue;
        inputs.push_back(place_of(in.name));
        input_what.push_back(in.what);
    }
    const std::vector<RunFile> tables = run_tables(c);
    std::vector<Place> table_places;
    for (const RunFile& table : tables) table_places.push_back(place_of(table.name));
    for (std::size_t t = 0; t < tables.size(); ++t) {
        const std::string& out = tables[t].name;
        const std::string_view what = tables[t].what;
        if (out.empty()) continue;
        rec::refuse_console_file(out);
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            if (same_place(table_places[t], inputs[i])) {
                rec::fail(out + ": refused as the " + std::string(what) + ": it names the " +
                          std::string(input_what[i]) + " " + inputs[i].name + " of this run");
            }
        }
        for (std::size_t o = 0; o < t; ++o) {
            if (!tables[o].name.empty() && same_place(table_places[t], table_places[o])) {
                rec::fail(out + ": the " + std::string(what) + " names the same file as the " +
                          std::string(tables[o].what) + " " + tables[o].name);
            }
        }
    }
}

}  // namespace rnf::folder

/*
 * Turns the site table into checked Site values and a list of refusals. read_sites takes the file
 * record by record: the first record that is neither blank nor a comment fixes the columns and the
 * delimiter, and each later one becomes a site only when nothing in it was refused. A folder row
 * also has its control file read through read_run_files, while the files named there are looked
 * for in groups on several threads, their refusals put back in record order. prep_options, cell
 * and inputs_inside work on the cells that read_sites has trimmed, checked and made absolute, and
 * rely on those checks.
 */
#include "sites.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string_view>
#include <system_error>

#include "records/io.h"
#include "records/output.h"
#include "records/report.h"
#include "records/side_by_side.h"
#include "records/unit.h"
#include "rnftest/folder/command_line.h"
#include "rnftest/folder/control.h"
#include "rnftest/folder/files.h"
#include "csv.h"
#include "summary.h"

namespace batch {

namespace fs = std::filesystem;

namespace {

// The columns of a SITES file besides rnfprep's options.
constexpr std::array<std::string_view, 4> own_columns = {"name", "folder", "ks", "run"};

// rnfprep's options as SITES columns: the option's name without "--", with '_' for '-'.
enum class Option { value, path, two_words, flag };
// The one table of accepted rnfprep columns: read_sites takes from it which cells to check or make
// absolute, and prep_options how many arguments a cell becomes. A column missing here is refused
// in the header. It is built at the first call and only read afterwards.
const std::map<std::string, Option, std::less<>>& prep_columns() {
    static const std::map<std::string, Option, std::less<>> columns = {
        {"rain", Option::path},         {"events", Option::path},        {"time", Option::value},
        {"date", Option::value},        {"clock", Option::value},        {"depth", Option::value},
        {"time_format", Option::value}, {"skip", Option::value},         {"interval", Option::value},
        {"tip", Option::two_words},     {"max_spread", Option::value},   {"units", Option::value},       {"station", Option::value},
        {"missing", Option::value},     {"utc_offset", Option::value},   {"years", Option::value},
        {"max_intensity", Option::value}, {"event_date", Option::value}, {"event_year", Option::value},
        {"event_month", Option::value}, {"event_rain", Option::value},   {"event_plot1", Option::value},
        {"event_plot2", Option::value}, {"sand", Option::value},         {"clay", Option::value},
        {"om", Option::value},          {"rock", Option::value},         {"bd", Option::value},
        {"ia", Option::value},          {"dul", Option::value},          {"site", Option::path},
        {"breakpoint", Option::flag},   {"cumulative", Option::flag},    {"force", Option::flag},
        {"quiet", Option::flag},        {"no_page", Option::flag},
    };
    return columns;
}

// Where a file that a run folder's control file names lies, and whether it is there as a file.
fs::path named_path(const std::string& folder, const std::string& f) {
    // An absolute name stands as it is; a relative one is taken from the run folder, not from the
    // working folder of the process.
    return fs::path(f).is_absolute() ? fs::path(f) : fs::path(folder) / f;
}
bool present_file(const fs::path& p) {
    // stat follows symbolic links, so a link to a regular file counts as present, while a folder,
    // a device or a dangling link does not.
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string missing_named(const std::string& f) { return "the file \"" + f + "\" that its control file names is missing"; }
std::string not_run_folder(const std::string& folder, const std::string& why) {
    return "the folder " + folder + " is not an rnftest run folder: " + why;
}

bool own_column(std::string_view c) { return std::find(own_columns.begin(), own_columns.end(), c) != own_columns.end(); }

// A flag's cell: yes/no, true/false or 1/0 in any case; nothing for any other text.
std::optional<bool> flag_value(std::string v) {
    // Only ASCII capitals are lowered, 32 being the distance from 'A' to 'a', so the result does
    // not depend on the locale.
    for (char& c : v) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    if (v == "yes" || v == "true" || v == "1") return true;
    if (v == "no" || v == "false" || v == "0") return false;
    return std::nullopt;
}

std::string trim(std::string_view s) {
    // Blanks and tabs alone are taken off; text of nothing else gives an empty string, which
    // read_sites treats as a blank line or an empty cell.
    std::size_t b = s.find_first_not_of(" \t");
    if (b == std::string_view::npos) return {};
    std::size_t e = s.find_last_not_of(" \t");
    return std::string(s.substr(b, e - b + 1));
}

// rnftest reads its Ks from the first four characters of its argument, and its run name from the
// first 40 of its first: a longer text would be cut.
constexpr std::size_t ks_width = rnf::folder::ks_width;
constexpr std::size_t run_name_width = rnf::folder::run_name_width;

// Accepts digits with at most one point and no sign or exponent: "5", ".5" and "12." pass, while
// "-1", "1e3" and a lone "." do not.
bool plain_number(const std::string& s) {
    if (s.empty()) return false;
    bool digit = false, point = false;
    for (char c : s) {
        if (c >= '0' && c <= '9') digit = true;
        else if (c == '.' && !point) point = true;
        else return false;
    }
    return digit;
}

// Looks at whole path components, so "..data" passes, but any ".." counts, even in "a/../b", which
// would end up inside the folder again.
bool climbs_out(const std::string& relative) {
    for (const fs::path& part : fs::path(relative))
        if (part == "..") return true;
    return false;
}

}  // namespace

// Works on a table that read_sites has filled, since it needs absolute paths in the cells. The
// refusals are returned and not added to table.problems, so the caller must look at both.
std::vector<std::string> inputs_inside(const SiteTable& table, const std::string& dir) {
    std::vector<std::string> problems;
    std::error_code ec;
    // weakly_canonical resolves the links in the part of the path that exists, so dir need not
    // exist yet, and an input that reaches it through a link is still recognised.
    const fs::path outer = fs::weakly_canonical(fs::absolute(dir), ec);
    auto within = [&](const std::string& p) {
        const fs::path inner = fs::weakly_canonical(fs::absolute(p), ec);
        // The paths are compared component by component: p is within when all of outer is used up.
        // For outer /out/sites, both /out/sites and /out/sites/a/rain.txt are inside, but
        // /out/sites2 is not, as a comparison of plain text would have it.
        auto [o, i] = std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end());
        return o == outer.end();
    };
    for (const Site& s : table.sites) {
        // These are "folder" and the columns marked Option::path in prep_columns. A new path
        // option must be added here too, or its file would not be checked.
        for (const char* column : {"folder", "rain", "events", "site"}) {
            const std::string p = s.cell(column);
            if (!p.empty() && within(p))
                problems.push_back(table.path + ": record " + std::to_string(s.record) + ": the " + column + " " + p +
                                   " lies inside " + dir + ", which the batch clears site by site");
        }
    }
    return problems;
}

// With no '/' among the allowed characters, a name is always a single path component. A leading
// '-' passes here and is refused separately by read_sites.
bool valid_site_name(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
               c == '.';
    });
}

std::optional<RunFiles> read_run_files(const std::string& folder, std::string* why, bool check) {
    const std::string control = (fs::path(folder) / rnf::folder::control_file).string();
    struct stat st {};
    // Only a regular file goes on to be opened; a folder or a FIFO of that name is reported as if
    // there were no control file.
    if (::stat(control.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        *why = "it holds no control file \"" + std::string(rnf::folder::control_file) + "\"";
        return std::nullopt;
    }
    rnf::folder::Control c;
    const int unit = rec::free_unit();
    if (rec::open_status(unit, control, "OLD") != 0 || rnf::folder::read_control_status(unit, c) != 0) {
        *why = rec::describe(rec::last_error());
        rec::close_status(unit);
        return std::nullopt;
    }
    // The control file's contents are in c by now, so the unit is given back before the names are
    // examined and the returns below need not close it.
    rec::close_status(unit);
    RunFiles files;
    files.inputs = rnf::folder::names(rnf::folder::inputs_by_record(c));
    files.outputs = rnf::folder::names(rnf::folder::tables_by_record(c));
    files.comparison = std::string(c.outcomp.trimmed());
    for (const std::string& f : files.inputs) {
        if (f.empty()) {
            *why = control + ": a file name is blank";
            return std::nullopt;
        }
        // An absolute input is accepted wherever it lies, since it means the same file from any
        // folder. A relative one must stay below the run folder. Outputs are held to a stricter
        // rule in output_outside.
        if (!fs::path(f).is_absolute() && climbs_out(f)) {
            *why = control + " names \"" + f + "\" outside the folder, which cannot be linked into a site";
            return std::nullopt;
        }
        // read_sites passes check as false and looks for these files itself, for many folders at
        // once; with the default, the first absent one ends the call here.
        if (check && !present_file(named_path(folder, f))) {
            *why = missing_named(f);
            return std::nullopt;
        }
    }
    return files;
}

std::string output_outside(const RunFiles& files) {
    // An absolute output is refused even when it points into the run folder, because the name
    // alone is judged.
    for (const std::string& f : files.outputs)
        if (fs::path(f).is_absolute() || climbs_out(f)) return f;
    return {};
}

// Follows the order of the cells, which read_sites sorted by column, so the arguments do not
// depend on the column order in the SITES file. Cells quiet=yes, rain=/d/a.txt and tip="0.01 in"
// for site h1 give --quiet --rain /d/a.txt --tip 0.01 in --name h1.
std::vector<std::string> Site::prep_options() const {
    std::vector<std::string> args;
    for (const auto& [column, value] : cells) {
        auto it = prep_columns().find(column);
        // The table's own columns (name, folder, ks, run) are not options of rnfprep and are
        // passed over.
        if (it == prep_columns().end()) continue;
        std::string option = "--" + column;
        std::replace(option.begin(), option.end(), '_', '-');
        switch (it->second) {
            case Option::flag:
                // A flag has no value to pass on, so "no" is expressed by leaving the option out.
                if (flag_value(value).value_or(false)) args.push_back(option);
                break;
            case Option::two_words: {
                args.push_back(option);
                // There is a gap, and a word on each side of it, because read_sites trims the cell
                // and refuses one without a blank; without that, substr would throw on npos. "0.01
                // in" gives "0.01" and, after the trim, "in".
                const std::size_t gap = value.find_first_of(" \t");
                args.push_back(value.substr(0, gap));
                args.push_back(trim(value.substr(gap)));
                break;
            }
            case Option::value:
            case Option::path:
                args.push_back(option);
                args.push_back(value);
                break;
        }
    }
    // The hillslope takes the site's name (rnfprep would take the rain file's, which sites share).
    args.push_back("--name");
    args.push_back(name);
    return args;
}

// An absent column and an empty cell give the same answer, as empty cells are not stored. Callers
// use that to test whether the row gave a value.
std::string Site::cell(const std::string& column) const {
    for (const auto& [c, v] : cells)
        if (c == column) return v;
    return {};
}

namespace {

// The files that a run folder's control file names, to be looked for.
struct NamedFiles {
    long record;               // the site's record in the SITES file
    std::size_t problems_at;   // where its refusal goes among the table's problems
    std::string folder;
    std::vector<std::string> files;  // as the control file names them
};

// Bounds how many folders' file lists are held at once. With a thread for every eight folders and
// at most eight threads, 64 folders are enough to use all of them.
constexpr std::size_t folders_looked_for_at_once = 64;

// For each folder, the first file it names that is not there as a file (empty when all are). A
// site table of thousands of folders names tens of thousands of files: they are looked for on a few
// threads at once, all ended before this returns (the batch forks only later).
std::vector<std::string> first_missing(const std::vector<NamedFiles>& named) {
    std::vector<std::string> missing(named.size());
    constexpr std::size_t most_threads = 8;
    constexpr std::size_t folders_a_thread = 8;
    // The thread count grows with the work: 5 folders get 1 thread, 20 get 20 / 8 + 1 = 3, and 64
    // get 8. Each call writes only its own element of missing, whose size is fixed beforehand, so
    // no lock is needed.
    rec::side_by_side(named.size(), std::min(most_threads, named.size() / folders_a_thread + 1), [&](std::size_t i) {
        for (const std::string& f : named[i].files) {
            if (!present_file(named_path(named[i].folder, f))) {
                missing[i] = f;
                break;
            }
        }
    });
    return missing;
}

}  // namespace

SiteTable read_sites(const std::string& path) {
    SiteTable table;
    table.path = path;
    // Record 0 stands for the file as a whole and leaves the record number out of the message.
    // Refusing does not stop the reading; the places that must stop return by themselves.
    auto refuse = [&](long record, const std::string& problem) {
        table.problems.push_back(path + (record > 0 ? ": record " + std::to_string(record) : std::string()) + ": " +
                                 problem);
    };
    // Read through the record layer: a record past its length limit is refused in bounded memory,
    // whatever the file (/dev/zero, a FIFO, a line of gigabytes).
    struct stat st {};
    const int unit = rec::free_unit();
    if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode) || rec::open_status(unit, path, "OLD") != 0) {
        refuse(0, "cannot read the site table");
        return table;
    }
    // Declared only after the open succeeded, so that every return from here on closes the unit
    // once.
    struct Closing {
        int unit;
        ~Closing() { rec::close_status(unit); }
    } closing{unit};
    const fs::path base = fs::absolute(fs::path(path)).parent_path();

    std::string line;
    long record = 0;
    std::vector<std::string> columns;
    char delim = ',';
    // Each accepted site name with the record that first gave it, for the message about a
    // duplicate.
    std::map<std::string, long> names;
    // The folders whose named files are yet to be looked for, some tens at a time so that the
    // batch's memory does not grow with the number of sites; the refusal of a folder that lacks one
    // goes in its record's place among the others.
    std::vector<NamedFiles> named;
    auto look_for_named_files = [&] {
        const std::vector<std::string> missing = first_missing(named);
        // Goes from the last folder to the first, because an insertion shifts everything behind
        // it: the places noted for earlier records stay right. Two folders that both noted place 3
        // also come out in file order, the later one being inserted first and then pushed to 4 by
        // the earlier.
        for (std::size_t i = named.size(); i-- > 0;) {
            if (missing[i].empty()) continue;
            const NamedFiles& n = named[i];
            table.problems.insert(table.problems.begin() + static_cast<std::ptrdiff_t>(n.problems_at),
                                  path + ": record " + std::to_string(n.record) + ": " +
                                      not_run_folder(n.folder, missing_named(missing[i])));
            // The site was kept when its row was read, before its files were looked for, so it is
            // taken out again by its record number. Nothing is removed when the row had been
            // refused for another reason.
            std::erase_if(table.sites, [&](const Site& s) { return s.record == n.record; });
        }
        named.clear();
    };
    while (true) {
        const int got = rec::read_record_status(unit, line);
        if (got < 0) break;
        // Counted before blank lines and comments are skipped, so that the number in a message is
        // the record's place in the file.
        ++record;
        if (got > 0) {
            // Nothing after a record too long is read.
            refuse(record, rec::last_error().problem);
            return table;
        }
        if (record == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);  // the mark some editors put first
        // A comment has its # as the very first character; a line with blanks before the # is read
        // as data.
        if (trim(line).empty() || line[0] == '#') continue;
        if (columns.empty()) {
            delim = header_delimiter(line);
            auto header = split_record(line, delim);
            if (!header) {
                refuse(record, "a quoted column name is not closed");
                return table;
            }
            std::set<std::string> seen;
            for (std::string c : *header) {
                c = trim(c);
                if (!own_column(c) && prep_columns().find(c) == prep_columns().end())
                    refuse(record, "unknown column " + rec::quoted_start(c) + " (the columns are name, folder, ks, run and rnfprep's "
                                   "options with _ for -)");
                if (!seen.insert(c).second) refuse(record, "the column " + rec::quoted_start(c) + " appears twice");
                columns.push_back(c);
            }
            if (!seen.count("name")) refuse(record, "the header has no \"name\" column");
            if (!seen.count("folder") && !seen.count("rain"))
                refuse(record, "the header has neither a \"folder\" column nor rnfprep's \"rain\" column");
            // All the problems of the header are gathered before giving up. No row is read under a
            // faulty header, since its cells could not be assigned to columns reliably.
            if (!table.problems.empty()) return table;
            continue;
        }
        auto fields = split_record(line, delim);
        if (!fields) {
            refuse(record, "a quoted field is not closed");
            continue;
        }
        if (fields->size() != columns.size()) {
            refuse(record, "holds " + std::to_string(fields->size()) + " fields for the " +
                               std::to_string(columns.size()) + " columns of the header");
            continue;
        }
        Site site;
        site.index = table.sites.size();
        site.record = record;
        // Compared with the count at the end of the row, this tells whether anything in the row
        // was refused, so the checks between can each report and go on.
        const std::size_t problems_before = table.problems.size();
        bool prep_input = false, path_too_long = false;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            std::string v = trim((*fields)[i]);
            const std::string& c = columns[i];
            if (c == "name") site.name = v;
            // An empty cell counts as not given. One table can therefore have both a folder and a
            // rain column, each row filling in only one of them.
            if (v.empty()) continue;
            auto it = prep_columns().find(c);
            if (it != prep_columns().end()) {
                prep_input = true;
                if (it->second == Option::flag && !flag_value(v))
                    refuse(record, "the flag \"" + c + "\" is " + rec::quoted_start(v) + ": write yes or no (true/false, 1/0)");
                if (it->second == Option::two_words && v.find_first_of(" \t") == std::string::npos)
                    refuse(record, "\"" + c + "\" needs two words (for example \"0.01 in\"), not " + rec::quoted_start(v));
            }
            if (c == "folder" || (it != prep_columns().end() && it->second == Option::path)) {
                // A path no file can have is refused with the start of its cell, never echoed whole.
                const std::string path = (base / v).lexically_normal().string();
                // PATH_MAX counts the terminating null, so the longest path that passes has
                // PATH_MAX - 1 bytes.
                if (path.size() >= PATH_MAX) {
                    refuse(record, "the " + c + " " + rec::quoted_start(v) + " is longer than any path (" +
                                       std::to_string(PATH_MAX - 1) + " bytes)");
                    path_too_long = true;
                }
                v = path;
            }
            if (c == "folder") site.folder = v;
            if (c == "ks") site.ks = v;
            if (c == "run") site.run = v;
            site.cells.emplace_back(c, v);
        }
        // Makes the cells the same for the same row content, whatever the order of the columns in
        // the file.
        std::sort(site.cells.begin(), site.cells.end());
        const std::string shown_name = rec::quoted_start(site.name);
        // At most one refusal is given for the name. The duplicate test comes last because it also
        // enters the name in names: only a usable name is recorded, and it stays taken even if the
        // rest of its row is refused.
        if (!valid_site_name(site.name)) {
            refuse(record, "the site name " + shown_name + " is refused: it must be letters, digits, -, _ and ., "
                           "and not . or .. alone");
        } else if (site.name[0] == '-') {
            // The name is rnftest's run name unless the row gives one, and rnfprep's --name.
            refuse(record, "the site name " + shown_name + " must not begin with - (the programs would take it for an "
                           "option)");
        } else if (site.name.size() > longest_site_name()) {
            refuse(record, "the site name " + shown_name + " is " + std::to_string(site.name.size()) +
                               " characters long; a site's files can carry a name of at most " +
                               std::to_string(longest_site_name()));
        } else if (rec::is_temporary_name(site.name)) {
            // A leftover temporary folder of that name under OUTDIR/sites is cleared by the batch.
            refuse(record, "the site name " + shown_name + " is refused: the programs name their temporary files so");
        } else if (auto [at, fresh] = names.emplace(site.name, record); !fresh) {
            refuse(record, "the site name " + shown_name + " was already given in record " + std::to_string(at->second));
        }
        // Both tests are needed: "12.5" fits in four characters and passes, "12.55" is too long,
        // and "1e2" is short enough but not plain digits.
        if (!site.ks.empty() && (site.ks.size() > ks_width || !plain_number(site.ks)))
            refuse(record, "ks " + rec::quoted_start(site.ks) + " must be a number of at most " + std::to_string(ks_width) +
                               " characters (rnftest reads no more)");
        if (site.run.size() > run_name_width || (!site.run.empty() && site.run[0] == '-'))
            refuse(record, "the run name " + rec::quoted_start(site.run) + " must not begin with - nor be longer than " +
                               std::to_string(run_name_width) + " characters");
        // Set after the check above, which thus judges only a run name that the row itself gave.
        if (site.run.empty()) site.run = site.name;
        if (path_too_long) {
            // Told above; the folder is not looked for.
        } else if (!site.folder.empty() && prep_input) {
            refuse(record, "the row gives both a folder and inputs of rnfprep");
        } else if (!site.folder.empty()) {
            site.kind = SiteKind::folder;
            std::string why;
            if (!fs::is_directory(site.folder)) {
                refuse(record, "the folder " + site.folder + " does not exist");
            } else if (auto files = read_run_files(site.folder, &why, false); !files) {
                refuse(record, not_run_folder(site.folder, why));
            } else if (const std::string out = output_outside(*files); !out.empty()) {
                refuse(record, "site \"" + site.name + "\": " + (fs::path(site.folder) / rnf::folder::control_file).string() +
                                   " names the output \"" + out + "\" outside the site's folder");
            } else {
                // Whether the files it names are there is looked at for many folders at once.
                named.push_back({record, table.problems.size(), site.folder, std::move(files->inputs)});
            }
        } else if (!site.cell("rain").empty()) {
            site.kind = SiteKind::prep;
        } else {
            refuse(record, "the row gives neither a folder nor a rain file");
        }
        // Must come before the look at the named files below, which removes sites from table.sites
        // and changes the number of problems; a site added after it would escape removal.
        if (table.problems.size() == problems_before) table.sites.push_back(std::move(site));
        // A row adds at most one folder and the list is emptied at the limit, so testing for
        // equality is enough.
        if (named.size() == folders_looked_for_at_once) look_for_named_files();
    }
    if (columns.empty()) refuse(0, "the site table holds no header record");
    // Takes care of the last group, which rarely fills up to the limit; with no folders waiting it
    // changes nothing.
    look_for_named_files();
    return table;
}

}  // namespace batch

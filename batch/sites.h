// The site table: the SITES file read and checked before anything runs. One row per site: its name
// (the folder under OUTDIR/sites), either an existing rnftest folder or the inputs of rnfprep, and
// optionally the Ks and the run name that rnftest takes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace batch {

enum class SiteKind { folder, prep };

struct Site {
    std::size_t index = 0;  // row index, from 0, in the SITES file's order
    long record = 0;        // record number in the SITES file, for messages
    std::string name;
    SiteKind kind = SiteKind::folder;
    std::string folder;     // absolute path of the run folder (folder sites)
    std::string ks;         // rnftest's Ks argument; empty: none
    std::string run;        // rnftest's run name
    // The row's non-empty cells, sorted by column name, paths made absolute: what the marker keeps.
    std::vector<std::pair<std::string, std::string>> cells;

    // The rnfprep options of a prep site, in the order of the cells, then --name with the site's name
    // (the folder argument comes after them).
    std::vector<std::string> prep_options() const;
    // The value of a cell, empty when the row leaves it empty.
    std::string cell(const std::string& column) const;
};

struct SiteTable {
    std::string path;                 // the SITES file
    std::vector<Site> sites;
    std::vector<std::string> problems;  // every refusal, each naming the file and the record
};

// Reads and checks the SITES file. Relative paths are taken from the file's folder.
SiteTable read_sites(const std::string& path);

// The refusals of inputs that lie inside `dir` (OUTDIR/sites, which a batch clears site by site):
// a run folder, rain, events or site file there would be lost when its site is made afresh.
std::vector<std::string> inputs_inside(const SiteTable& table, const std::string& dir);

// Whether a site name may be used as a folder name: letters, digits, '-', '_' and '.', never "." or
// ".." alone.
bool valid_site_name(const std::string& name);

// The files of an rnftest run folder, as its control file names them (relative to the folder unless
// absolute): the control file, the soil file, the observed-event file, the thirty year files, the
// tables rnftest writes, and the comparison table among them (rnfreport names its fit table and page
// after it, and its other files after the tables, beside them).
struct RunFiles {
    std::vector<std::string> inputs;   // control file first
    std::vector<std::string> outputs;  // the runoff-slope, comparison and coefficient tables
    std::string comparison;
};
// Reads the folder's control file; on failure returns nothing with the problem in *why. With
// `check`, every input it names must also be there as a file.
std::optional<RunFiles> read_run_files(const std::string& folder, std::string* why, bool check = true);
// The first output that a run in the folder would write outside it (an absolute name, or one that
// climbs out with ".."), which a site's run must not: "" when there is none.
std::string output_outside(const RunFiles& files);

}  // namespace batch

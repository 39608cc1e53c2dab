// The marker of a site: written last, once every output of the site is in place, and the only record
// of its result. It holds what the site was run from (its SITES row, the identity of each input, each
// program's version) and what came of it (status, failing stage, exit status, the figures of the
// summary, the time taken). A rerun compares the first part with today's; the summary reads the second.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace batch {

// A file as the marker knows it: its path, size and modification time to the nanosecond. A missing
// file has size -1.
struct Identity {
    std::string path;
    long long size = -1;
    long long mtime_ns = 0;
    bool operator==(const Identity&) const = default;
};
Identity identify(const std::string& path);

using Fields = std::vector<std::pair<std::string, std::string>>;

struct Marker {
    Fields cells;                 // the SITES row's non-empty cells, sorted by column
    std::vector<Identity> inputs;
    Fields programs;              // program name and its --version line
    std::string status;           // "ok" or "failed"
    std::string stage;            // the program that failed
    std::string exit_status;
    std::string problem;          // how the failing stage ended, and the last lines of its standard error
    Fields figures;               // summary columns taken from the site's fit table and rnfprep's summary
    std::string clay;             // clay content of the soil, per cent
    std::string page;             // the site's report page, relative to the output folder
    std::string prep_page;        // an rnfprep site's rain check page, relative to the output folder
    std::string seconds;

    std::string figure(const std::string& column) const;
};

// Writes the marker so that it appears under its name only once complete (exit status 2 when it
// cannot be written).
void write_marker(const std::string& path, const Marker& m);
// Reads a marker; nothing when there is none or it is not a whole marker.
std::optional<Marker> read_marker(const std::string& path);

// Whether a marker still describes the site as it would run today: the same row, the same programs,
// and every input with the size and modification time it had. Only the inputs' metadata is read.
bool still_matches(const Marker& m, const Fields& cells, const Fields& programs);

}  // namespace batch

// The work of one site: its folder made afresh under OUTDIR/sites (the inputs of a run folder linked,
// or rnfprep's output), then rnfprep, rnftest and rnfreport run there one after the other, each as
// its own process, and the result gathered from the files they leave: rnfreport's fit table and
// rnfprep's summary.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "marker.h"
#include "runner.h"
#include "sites.h"

namespace batch {

// The programs a batch runs, by explicit path, and the version each gives.
struct Programs {
    std::string rnfprep, rnftest, rnfreport;
    Fields versions;  // sorted by program name
    // The versions that a site of this kind depends on.
    Fields versions_for(SiteKind kind) const;
};

// Finds the programs in --bin DIR when given, else beside rnfbatch (installed) or in the build tree's
// program folders; rnfprep is needed only when a site uses it. Nothing, with the problem in *why, when
// one is missing.
std::optional<Programs> find_programs(const std::string& bin_dir, bool need_prep, std::string* why);
// Asks each program for its --version line, running it in a scratch folder under `scratch_parent`.
void ask_versions(Programs& programs, const std::string& scratch_parent);

// Removes the temporary folders that programs killed outright left under OUTDIR/sites (rnfprep
// builds a site's folder under a temporary name beside it), and nothing else there. Only for a run
// that holds the whole output folder: a shard cannot tell a leftover from a folder that a program of
// another shard is building, since the temporary name names no site.
void remove_leftover_temporaries(const std::string& outdir);

// Carries the site through: prepares its folder, runs its stages one after the other, stopping a
// program when the site passes the time limit (timeout_seconds, none when 0), and writes the marker
// for the sync step. Runs in a worker process of its own, which notes in `group` the process group of
// the program it runs (see ProgramGroups).
void run_site(const Site& site, const std::string& outdir, const Programs& programs, double timeout_seconds,
              std::atomic<pid_t>* group);

class SiteRun {
public:
    SiteRun(const Site& site, const std::string& outdir, const Programs& programs);

    // Clears the site's marker and folder and prepares the folder. False when that failed (the site
    // has then failed, see result()).
    bool prepare();
    // The command of the current stage; nothing when every stage is done.
    std::optional<Command> next_command() const;
    const std::string& stage() const { return stages_[stage_]; }
    // Takes the end of the current stage. True when the site goes on with another stage.
    bool stage_ended(int wait_status, bool timed_out, double timeout_seconds);
    // Marks the site failed with a problem of rnfbatch's own at the current stage (a program that
    // cannot start).
    void fail(const std::string& problem);
    // Writes the marker to OUTDIR/pending: the site has finished (ok or failed), and is done once the
    // sync step has put the marker in place.
    void write(double seconds);

    const Site& site() const { return site_; }
    const Marker& result() const { return marker_; }

private:
    void gather();
    void failed(const std::string& stage, const std::string& exit_status, const std::string& problem);

    const Site& site_;
    std::string outdir_, dir_;
    const Programs& programs_;
    std::vector<std::string> stages_;
    std::size_t stage_ = 0;
    std::string comparison_, soil_;
    Marker marker_;
};

}  // namespace batch

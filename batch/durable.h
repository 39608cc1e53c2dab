// The sync step: a site's files reach the disk before its marker says it is done, without a site
// waiting for the disk. The programs of a site skip their own syncs (its worker leaves them to the
// batch through rec::durability) and the worker leaves the site's marker in OUTDIR/pending; the batch
// gathers the sites that finished and syncs them all at once in a process of its own (syncfs of the
// file systems that hold OUTDIR's sites, logs and pending markers), while the next sites run, and only
// then moves their markers into OUTDIR/markers. A machine that goes down before the outputs are on the disk
// thus leaves no marker in OUTDIR/markers (or one the disk has not got whole, which reads as none),
// and the next run redoes the site. The moved markers are made durable once, before the summary.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "lock.h"
#include "marker.h"
#include "runner.h"
#include "sites.h"

namespace batch {

class SyncStep {
public:
    // The sync's process does not hold the batch's lock: a batch killed while its disk is slow to
    // sync is not taken for a running one.
    SyncStep(std::string outdir, const Lock& lock) : outdir_(std::move(outdir)), lock_(lock) {}

    // A site that finished: its marker waits in OUTDIR/pending for the next sync.
    void add(const Site& site, Marker result) { waiting_.emplace_back(&site, std::move(result)); }
    // Starts a sync of the sites waiting when none is under way. False, with the problem in *why,
    // when its process cannot be started.
    bool start_if_due(std::string* why);
    // True when nothing is under way or waiting.
    bool idle() const { return pid_ <= 0 && waiting_.empty(); }

    using Published = std::function<void(const Site&, const Marker&)>;
    using Lost = std::function<void(const Site&, const std::string& problem)>;
    // Takes the end of a process. False when it is not the sync's; else the sites it synced are
    // published (their markers moved in place) or, when the sync or the move failed, lost.
    bool ended(const Ended& e, const Published& published, const Lost& lost);
    // Sends a signal to the sync under way, if any.
    void signal(int sig) const;

    // Makes the markers moved in place durable. 0 or an errno value.
    int sync_markers() const;

private:
    std::string outdir_;
    const Lock& lock_;
    std::vector<std::pair<const Site*, Marker>> waiting_, syncing_;
    pid_t pid_ = -1;
};

}  // namespace batch

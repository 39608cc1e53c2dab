// rnfbatch: calibrates and judges many hillslopes with one command. For each site of a SITES table it
// makes a folder under OUTDIR/sites, runs rnfprep (when the site gives its inputs), rnftest and
// rnfreport there, each as its own process, and records the result in the site's marker; the summary
// (OUTDIR/summary.csv and OUTDIR/index.html) is built from the markers.
//
//   rnfbatch [-j N] [--bin DIR] [--timeout SEC] [--shard K/N|slurm] [--force] [--retry-failed] [--quiet]
//            SITES OUTDIR
//   rnfbatch --summarise OUTDIR
#include <signal.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "records/cli.h"
#include "records/report.h"
#include "records/sync.h"
#include "durable.h"
#include "lock.h"
#include "marker.h"
#include "progress.h"
#include "runner.h"
#include "sites.h"
#include "summary.h"
#include "work.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int status_ok = 0, status_site_failed = 1, status_batch_refused = 2;
// How long a worker stopped by an interrupt may take to end before it is killed: the time its
// program is given to end by itself, and a little more.
constexpr auto grace = batch::stop_grace + std::chrono::seconds(1);

constexpr rec::cli::Program about{
    .name = "rnfbatch",
    .synopsis = "[OPTIONS] SITES OUTDIR  |  rnfbatch --summarise OUTDIR",
    .summary = "Runs rnfprep (for the sites that give its inputs), rnftest and rnfreport for every site of\n"
               "the SITES table in OUTDIR/sites/NAME, side by side, and writes OUTDIR/summary.csv and\n"
               "OUTDIR/index.html.",
    .details =
        "Batch options:\n"
        "  -j, --jobs N        sites at once (default: the number of processors)\n"
        "  --bin DIR           the programs in DIR (default: beside rnfbatch, or the build tree's)\n"
        "  --timeout SEC       a site that runs longer than SEC seconds is stopped and fails\n"
        "  --shard K/N         only the sites whose row index i has i mod N = K; no summary\n"
        "  --shard slurm       K and N from the Slurm job array's environment\n"
        "  --force             redo every site, done or not\n"
        "  --retry-failed      redo the sites whose last run failed\n"
        "  --quiet             print only the summary's path and the failures\n"
        "  --summarise OUTDIR  write the summary again from the sites' markers (joins shards)\n"
        "\n"
        "SITES: a header, then one row per site: name (required), either folder (an rnftest\n"
        "folder) or rnfprep's options as columns (rain, events, sand, clay, time_format, ...),\n"
        "and optionally ks and run. A rerun skips the sites that are done and unchanged.\n"
        "\n"
        "Exit status:\n"
        "  0  every site succeeded\n"
        "  1  some site failed (or, with --summarise, has not run yet)\n"
        "  2  the batch could not run: SITES unreadable or refused, a program or OUTDIR\n"
        "     unusable, or another batch runs the same shard\n"
        "\n"
        "More: docs/batch.md and docs/cluster.md in the toolkit's source.\n",
};

const std::string try_help = "\n(rnfbatch --help tells the options)";

struct Options {
    std::string sites, outdir;
    int jobs = 0;
    std::string bin;
    double timeout = 0;
    batch::Shard shard;
    bool force = false, retry_failed = false, quiet = false, summarise = false;
};

[[noreturn]] void refuse(const std::string& problem) {
    std::fprintf(stderr, "rnfbatch: %s\n", problem.c_str());
    std::exit(status_batch_refused);
}

// Reads a whole number that the text holds entirely: std::errc() when an int holds it,
// result_out_of_range when it is a whole number that an int cannot hold, invalid_argument otherwise.
std::errc read_int(std::string_view s, int& v) {
    if (s.empty()) return std::errc::invalid_argument;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return end == s.data() + s.size() ? ec : std::errc::invalid_argument;
}

bool parse_int(std::string_view s, int& v) { return read_int(s, v) == std::errc(); }

int env_int(const char* name, int fallback, bool required) {
    const char* v = std::getenv(name);
    int n = 0;
    if (v == nullptr || *v == '\0') {
        if (required) refuse(std::string("--shard slurm: ") + name + " is not set (run it in a Slurm job array)");
        return fallback;
    }
    if (const std::errc e = read_int(v, n); e != std::errc())
        refuse(std::string("--shard slurm: ") + name + " is \"" + v + "\", " +
               (e == std::errc::result_out_of_range ? "out of range" : "not a whole number"));
    return n;
}

batch::Shard parse_shard(const std::string& text) {
    batch::Shard s;
    s.sharded = true;
    if (text == "slurm") {
        const int id = env_int("SLURM_ARRAY_TASK_ID", 0, true);
        const int count = env_int("SLURM_ARRAY_TASK_COUNT", 0, true);
        const int min = env_int("SLURM_ARRAY_TASK_MIN", 0, false);
        const int step = env_int("SLURM_ARRAY_TASK_STEP", 1, false);
        // In a wider integer: the distance from the first task may pass what an int holds.
        const long long from_min = static_cast<long long>(id) - min;
        if (step <= 0 || count <= 0 || from_min < 0 || from_min % step != 0 || from_min / step >= count)
            refuse("--shard slurm: task " + std::to_string(id) + " is not one of the " + std::to_string(count) +
                   " tasks from " + std::to_string(min) + " in steps of " + std::to_string(step));
        s.k = static_cast<int>(from_min / step);
        s.n = count;
        return s;
    }
    const std::size_t slash = text.find('/');
    if (slash == std::string::npos || !parse_int(std::string_view(text).substr(0, slash), s.k) ||
        !parse_int(std::string_view(text).substr(slash + 1), s.n) || s.n < 1 || s.k < 0 || s.k >= s.n)
        refuse("--shard \"" + text + "\": give K/N with 0 <= K < N, or slurm");
    return s;
}

int processors() {
    cpu_set_t set;
    if (::sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return std::max(1L, ::sysconf(_SC_NPROCESSORS_ONLN)) > 0 ? static_cast<int>(::sysconf(_SC_NPROCESSORS_ONLN)) : 1;
}

Options parse(int argc, char** argv) {
    Options o;
    std::vector<std::string> plain;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) refuse(a + " needs a value" + try_help);
            return argv[++i];
        };
        if (a == "-j" || a == "--jobs" || (a.rfind("-j", 0) == 0 && a.size() > 2)) {
            const std::string v = a.size() > 2 && a[1] == 'j' ? a.substr(2) : value();
            if (!parse_int(v, o.jobs) || o.jobs < 1) refuse("-j \"" + v + "\": give a whole number of 1 or more");
        } else if (a == "--bin") {
            o.bin = value();
        } else if (a == "--timeout") {
            const std::string v = value();
            char* end = nullptr;
            errno = 0;
            o.timeout = std::strtod(v.c_str(), &end);
            // "inf" and "nan" are no number of seconds; a number too large for a double is, and lies
            // beyond what the clock can hold like any limit of some centuries: it means no limit.
            const bool too_large = errno == ERANGE && o.timeout == HUGE_VAL;
            if (v.empty() || *end != '\0' || !(o.timeout > 0) || (!std::isfinite(o.timeout) && !too_large))
                refuse("--timeout \"" + v + "\": give seconds, more than 0");
        } else if (a == "--shard") {
            o.shard = parse_shard(value());
        } else if (a == "--force") {
            o.force = true;
        } else if (a == "--retry-failed") {
            o.retry_failed = true;
        } else if (a == "--quiet") {
            o.quiet = true;
        } else if (a == "--summarise" || a == "--summarize") {
            o.summarise = true;
        } else if (a.size() > 1 && a[0] == '-') {
            refuse("unknown option " + a + try_help);
        } else {
            plain.push_back(a);
        }
    }
    if (o.summarise) {
        if (plain.size() != 1) refuse("--summarise takes one OUTDIR" + try_help);
        o.outdir = plain[0];
    } else {
        if (plain.size() != 2) refuse("give SITES and OUTDIR" + try_help);
        o.sites = plain[0];
        o.outdir = plain[1];
    }
    if (o.jobs == 0) o.jobs = processors();
    return o;
}

// Writes the summary and tells where; the exit status that it calls for.
int summarise(const std::string& outdir, bool quiet) {
    const batch::SummaryCounts c = batch::write_summary(outdir);
    if (c.no_order) refuse(outdir + ": cannot read its site order");
    batch::print_line((fs::path(outdir) / "summary.csv").string());
    if (!quiet)
        batch::print_line(std::to_string(c.sites) + (c.sites == 1 ? " site: " : " sites: ") + std::to_string(c.ok) +
                          " ok, " + std::to_string(c.failed) + " failed");
    if (c.missing > 0)
        std::fprintf(stderr, "rnfbatch: %s: %zu of %zu sites have not run yet (status \"missing\")\n", outdir.c_str(),
                     c.missing, c.sites);
    return c.failed > 0 || c.missing > 0 ? status_site_failed : status_ok;
}

int run_summarise(const Options& o) {
    if (!fs::is_directory(o.outdir)) refuse(o.outdir + ": no such output folder");
    if (!fs::exists(batch::order_path(o.outdir)))
        refuse(o.outdir + ": holds no site order: it is not the output folder of an rnfbatch run");
    std::string why;
    auto lock = batch::Lock::for_summary(o.outdir, &why);
    if (!lock) refuse(why);
    batch::remove_leftover_temporaries(o.outdir);
    return summarise(o.outdir, o.quiet);
}

void make_outdir(const std::string& outdir) {
    std::error_code ec;
    for (const char* sub : {"sites", "markers", "pending", "logs", "locks"}) {
        fs::create_directories(fs::path(outdir) / sub, ec);
        if (ec) refuse(outdir + ": cannot use it as the output folder: " + ec.message());
    }
    if (::access(outdir.c_str(), W_OK) != 0) refuse(outdir + ": cannot use it as the output folder: it is not writable");
}

// The sites to run and the number already done (their marker matches and they need no new run).
struct Plan {
    std::vector<const batch::Site*> to_run;
    std::size_t done = 0, done_failed = 0, in_shard = 0;
};

Plan plan(const Options& o, const batch::SiteTable& table, const batch::Programs& programs) {
    Plan p;
    for (const batch::Site& s : table.sites) {
        if (!o.shard.holds(s.index)) continue;
        ++p.in_shard;
        if (!o.force) {
            // A site stays done while its marker matches; a successful one also while its folder is
            // there (a failed rnfprep leaves none). A failure of the batch's own (stage rnfbatch: a folder
            // it could not make or link) is no result of the site's: it is tried again.
            const auto m = batch::read_marker(batch::marker_path(o.outdir, s.name));
            if (m && batch::still_matches(*m, s.cells, programs.versions_for(s.kind)) &&
                (m->status == "ok" ? fs::is_directory(batch::site_dir(o.outdir, s.name))
                                   : !o.retry_failed && m->stage != "rnfbatch")) {
                ++p.done;
                if (m->status != "ok") ++p.done_failed;
                continue;
            }
        }
        p.to_run.push_back(&s);
    }
    return p;
}

int run_batch(const Options& o) {
    batch::SiteTable table = batch::read_sites(o.sites);
    for (std::string& p : batch::inputs_inside(table, (fs::path(o.outdir) / "sites").string()))
        table.problems.push_back(std::move(p));
    if (!table.problems.empty()) {
        for (const std::string& p : table.problems) std::fprintf(stderr, "rnfbatch: %s\n", p.c_str());
        refuse(o.sites + ": the site table is refused; nothing was run");
    }
    const bool need_prep = std::any_of(table.sites.begin(), table.sites.end(),
                                       [](const batch::Site& s) { return s.kind == batch::SiteKind::prep; });
    std::string why;
    auto found = batch::find_programs(o.bin, need_prep, &why);
    if (!found) refuse(why);
    batch::Programs programs = *found;

    make_outdir(o.outdir);
    auto lock = batch::Lock::for_shard(o.outdir, o.shard, &why);
    if (!lock) refuse(why);
    // A batch of every shard holds the whole output folder: no program of another batch writes there.
    if (!o.shard.sharded) batch::remove_leftover_temporaries(o.outdir);

    batch::Processes processes;
    batch::ask_versions(programs, o.outdir);
    {
        std::vector<std::string> names;
        for (const batch::Site& s : table.sites) names.push_back(s.name);
        batch::write_order(o.outdir, names);
    }

    const Plan p = plan(o, table, programs);
    const auto mode = o.quiet ? batch::Progress::Mode::quiet
                              : ::isatty(1) ? batch::Progress::Mode::bar : batch::Progress::Mode::lines;
    batch::Progress progress(mode, p.in_shard, p.done);

    // Each site runs in a worker of its own, which leaves its marker pending; the sync step makes the
    // finished sites durable and then puts their markers in place, and the batch tells each site's
    // result from its marker.
    struct Running {
        const batch::Site* site;
        std::size_t slot;  // where its worker notes the group of the program it runs
    };
    std::map<pid_t, Running> running;
    // A slot for each worker that may run at once.
    const std::size_t slots = std::min(static_cast<std::size_t>(o.jobs), p.to_run.size());
    batch::ProgramGroups groups(slots);
    if (!groups.made()) refuse(std::string("cannot share memory with the workers: ") + std::strerror(errno));
    std::vector<std::size_t> free_slots;
    for (std::size_t k = slots; k > 0; --k) free_slots.push_back(k - 1);
    batch::SyncStep sync(o.outdir, *lock);
    std::size_t next = 0, finished = 0, lost = 0;
    int interrupt = 0;
    Clock::time_point interrupted_at;

    auto published = [&](const batch::Site& s, const batch::Marker& m) {
        ++finished;
        if (m.status == "ok") progress.site_ok(s.name, std::atof(m.seconds.c_str()));
        else progress.site_failed(s.name, m.stage, m.problem);
    };
    auto not_done = [&](const batch::Site& s, const std::string& problem) {
        // The site is not done, and the next run redoes it.
        ++finished;
        ++lost;
        progress.site_failed(s.name, "rnfbatch", problem);
    };
    auto site_ended = [&](const batch::Site& s, int wait_status) {
        auto m = batch::read_marker(batch::pending_path(o.outdir, s.name));
        if (m && batch::exit_code(wait_status) == 0) {
            sync.add(s, std::move(*m));
        } else if (interrupt == 0) {
            // The worker died before its marker (it was killed, or the marker could not be written).
            not_done(s, "its worker ended before the site was done (" + batch::describe_end(wait_status) +
                            "); it will be redone");
        }
    };

    while (true) {
        while (interrupt == 0 && !free_slots.empty() && next < p.to_run.size()) {
            const batch::Site& s = *p.to_run[next++];
            std::string problem;
            const std::size_t slot = free_slots.back();
            std::atomic<pid_t>* group = groups.slot(slot);
            const pid_t pid = batch::start_worker([&] { batch::run_site(s, o.outdir, programs, o.timeout, group); }, &problem);
            if (pid < 0) refuse(problem);
            free_slots.pop_back();
            running.emplace(pid, Running{&s, slot});
        }
        if (std::string problem; !sync.start_if_due(&problem)) refuse(problem);
        if (running.empty() && sync.idle()) break;

        int sig = 0;
        const auto ended = processes.wait(mode == batch::Progress::Mode::bar ? 200 : 1000, &sig);
        if (sig != 0) {
            // The first interrupt stops the workers, which stop their programs; a second kills them
            // (and so their programs).
            const bool again = interrupt != 0;
            if (!again) {
                interrupt = sig;
                interrupted_at = Clock::now();
            }
            for (const auto& [pid, r] : running) {
                if (again) batch::kill_worker(pid, *groups.slot(r.slot));
                else batch::signal_group(pid, SIGTERM);
            }
            // The sites that finished are still put in place after their sync, unless told again.
            if (again) sync.signal(SIGKILL);
        }
        for (const batch::Ended& e : ended) {
            if (sync.ended(e, published, not_done)) continue;
            auto it = running.find(e.pid);
            if (it == running.end()) continue;
            const batch::Site& s = *it->second.site;
            // A worker that was killed may have left its program's group noted.
            groups.slot(it->second.slot)->store(0);
            free_slots.push_back(it->second.slot);
            running.erase(it);
            site_ended(s, e.wait_status);
        }
        if (interrupt != 0 && Clock::now() - interrupted_at > grace)
            for (const auto& [pid, r] : running) batch::kill_worker(pid, *groups.slot(r.slot));
        progress.tick();
    }
    progress.finish();
    if (const int e = sync.sync_markers(); e != 0)
        refuse(o.outdir + "/markers: cannot make the markers durable: " + std::strerror(e));

    if (interrupt != 0) {
        const std::size_t left = p.to_run.size() - finished;
        std::fprintf(stderr,
                     "rnfbatch: interrupted (%s): the sites under way were stopped and will be redone; sites left: "
                     "%zu of %zu; run the same command again to finish them\n",
                     ::strsignal(interrupt), left, p.in_shard);
        return 128 + interrupt;
    }
    const std::size_t failed = progress.failed() + p.done_failed;
    if (lost > 0)
        std::fprintf(stderr, "rnfbatch: %zu sites were not done; run the same command again to redo them\n", lost);
    if (o.shard.sharded) {
        if (!o.quiet)
            batch::print_line("shard " + o.shard.text() + ": " + std::to_string(p.in_shard) + " sites, " +
                              std::to_string(failed) + " failed; rnfbatch --summarise " + o.outdir + " joins the shards");
        return failed > 0 ? status_site_failed : status_ok;
    }
    const int st = summarise(o.outdir, o.quiet);
    return st;
}

}  // namespace

int main(int argc, char** argv) {
    rec::cli::answer_help_and_version(argc, argv, about);
    rec::set_program("rnfbatch", rec::Flavour::leading_zero);
    // The batch makes its own files durable (the summary, the page, the markers); only the programs
    // of its sites leave their syncs to it, so a deferral asked of rnfbatch itself is not taken.
    rec::durability::leave_syncs_to_caller(false);
    const Options o = parse(argc, argv);
    return o.summarise ? run_summarise(o) : run_batch(o);
}

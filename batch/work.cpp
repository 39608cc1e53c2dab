#include "work.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "records/io.h"
#include "records/output.h"
#include "records/sync.h"
#include "records/unit.h"
#include "rnftest/folder/soil.h"
#include "csv.h"
#include "summary.h"

namespace batch {

namespace fs = std::filesystem;

namespace {

constexpr int tail_lines = 5;
// rnfprep's summary and its rain check page, in the folder it writes.
constexpr const char* prep_summary = "prep-summary.csv";
constexpr const char* prep_report = "prep-report.html";

// A folder can carry the execute permission too, hence the test for a regular file.
bool runnable(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
}

// Where a program is: in bin_dir when given; else beside rnfbatch, else in the build tree's folder of
// the program (rnfbatch being in build/batch).
std::optional<std::string> locate(const std::string& program, const std::string& build_folder,
                                  const std::string& bin_dir, std::string* why) {
    // A given bin_dir is the one place searched, with no falling back to the others. The path is
    // made absolute because the programs are started in another working directory, where a
    // relative one would point elsewhere.
    if (!bin_dir.empty()) {
        const fs::path p = fs::absolute(fs::path(bin_dir) / program);
        if (runnable(p)) return p.string();
        *why = "cannot find " + program + " in " + bin_dir + " (--bin)";
        return std::nullopt;
    }
    std::error_code ec;
    // With rnfbatch at /x/build/batch/rnfbatch, self is /x/build/batch, and rnfprep is looked for
    // as /x/build/batch/rnfprep and then as /x/build/prep/rnfprep.
    const fs::path self = fs::read_symlink("/proc/self/exe", ec).parent_path();
    for (const fs::path& p : {self / program, (self.parent_path() / build_folder / program)})
        if (runnable(p)) return p.lexically_normal().string();
    *why = "cannot find " + program + " beside rnfbatch (" + self.string() + ") nor in the build tree; give --bin DIR";
    return std::nullopt;
}

// Without a precision, to_chars writes the fewest digits that read back as the same float: 20
// gives "20" and 0.1 gives "0.1". It adds no terminating null, so the end comes from r.ptr.
std::string shortest(float v) {
    char b[32];
    auto r = std::to_chars(b, b + sizeof b, v);
    return std::string(b, r.ptr);
}

// The clay content of a soil file, read as rnftest reads it (per cent). Empty when the file cannot be
// read.
std::string soil_clay(const std::string& path) {
    const int unit = rec::free_unit();
    if (rec::open_status(unit, path, "OLD") != 0) return {};
    rnf::folder::SoilValues soil;
    const bool ok = rnf::folder::read_soil_status(unit, soil) == 0;
    rec::close_status(unit);
    return ok ? shortest(soil.clay) : std::string();
}

// A missing or empty file gives an empty string, which ask_versions takes as no version told.
std::string first_line(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    std::getline(in, line);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

// Links a file into the site (a hard link where the file system allows, a copy otherwise); its
// folder is there. A symbolic link is followed: the site gets the file it points to, since a link
// relative to the original folder would point nowhere from the site's.
bool link_or_copy(const fs::path& from, const fs::path& to, std::string* why) {
    std::error_code ec;
    if (::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    if (fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec)) return true;
    *why = "cannot link or copy " + from.string() + " to " + to.string() + ": " + ec.message();
    return false;
}

}  // namespace

// Leaves rnfprep out for a site that does not run it, so that a new rnfprep does not make that
// site's marker stop matching.
Fields Programs::versions_for(SiteKind kind) const {
    Fields f;
    for (const auto& [p, v] : versions)
        if (p != "rnfprep" || kind == SiteKind::prep) f.emplace_back(p, v);
    return f;
}

// Stops at the first program that is missing, so *why speaks of that one. When rnfprep is not
// needed its path stays empty, and ask_versions passes over it.
std::optional<Programs> find_programs(const std::string& bin_dir, bool need_prep, std::string* why) {
    Programs p;
    auto t = locate("rnftest", "rnftest", bin_dir, why);
    auto r = t ? locate("rnfreport", "rnfreport", bin_dir, why) : std::nullopt;
    if (!t || !r) return std::nullopt;
    p.rnftest = *t;
    p.rnfreport = *r;
    if (need_prep) {
        auto q = locate("rnfprep", "prep", bin_dir, why);
        if (!q) return std::nullopt;
        p.rnfprep = *q;
    }
    return p;
}

void ask_versions(Programs& programs, const std::string& scratch_parent) {
    std::string scratch = (fs::path(scratch_parent) / ".versions-XXXXXX").string();
    // mkdtemp replaces the X's in the string itself, so scratch names the new folder from here on.
    // If it fails no program is run, and each one present is known by its file.
    const bool made = ::mkdtemp(scratch.data()) != nullptr;
    for (const auto& [name, path] : {std::pair<std::string, const std::string*>{"rnfprep", &programs.rnfprep},
                                     {"rnfreport", &programs.rnfreport},
                                     {"rnftest", &programs.rnftest}}) {
        if (path->empty()) continue;
        std::string version;
        if (made) {
            const Command c{*path, {"--version"}, scratch, scratch + "/" + name + ".out", scratch + "/" + name + ".err"};
            std::string why;
            const int st = run_to_end(c, &why);
            if (st >= 0 && exit_code(st) == 0) version = first_line(c.out);
        }
        // A program that tells no version is known by its file instead.
        if (version.empty()) {
            const Identity id = identify(*path);
            // Replacing the program normally changes its size or time and so this text, which
            // makes markers written with the former one stop matching.
            version = *path + ", " + std::to_string(id.size) + " bytes, modified " + std::to_string(id.mtime_ns);
        }
        programs.versions.emplace_back(name, version);
    }
    std::sort(programs.versions.begin(), programs.versions.end());
    std::error_code ec;
    if (made) fs::remove_all(scratch, ec);
}

void remove_leftover_temporaries(const std::string& outdir) {
    std::vector<fs::path> leftovers;
    std::error_code ec;
    for (fs::directory_iterator it(fs::path(outdir) / "sites", ec), end; !ec && it != end; it.increment(ec)) {
        // Folders of the programs' temporary form only, a symbolic link of that name never followed.
        std::error_code type_ec;
        if (rec::is_temporary_name(it->path().filename().string()) &&
            it->symlink_status(type_ec).type() == fs::file_type::directory)
            leftovers.push_back(it->path());
    }
    for (const fs::path& p : leftovers) fs::remove_all(p, ec);
}

void run_site(const Site& site, const std::string& outdir, const Programs& programs, double timeout_seconds,
              std::atomic<pid_t>* group) {
    const auto started = Clock::now();
    // The batch makes the site's files durable once they are all written (the sync step).
    rec::durability::leave_syncs_to_caller(true);
    const std::optional<Clock::time_point> deadline =
        timeout_seconds > 0 ? deadline_after(started, timeout_seconds) : std::nullopt;
    SiteRun r(site, outdir, programs);
    if (r.prepare()) {
        while (const auto c = r.next_command()) {
            std::string why;
            const pid_t pid = start_program(*c, &why, group);
            if (pid < 0) {
                r.fail(why);
                break;
            }
            int stopped = 0;
            auto st = wait_until(pid, deadline, &stopped);
            if (stopped != 0) {
                // The batch is stopped (or died): the program is stopped too, let remove its
                // temporary files (rnfprep's half-written folder), and the site is left without a
                // marker, half-done, for the next run to redo.
                stop_program(pid);
                group->store(0);
                ::_exit(128 + stopped);
            }
            const bool timed_out = !st;
            if (timed_out) st = stop_program(pid);
            group->store(0);
            if (!r.stage_ended(*st, timed_out, timeout_seconds)) break;
        }
    }
    r.write(std::chrono::duration<double>(Clock::now() - started).count());
}

// site_ and programs_ are references, so both objects must outlive the SiteRun. The cells and
// versions go into the marker at once, so that a site failing early still records what it was run
// with.
SiteRun::SiteRun(const Site& site, const std::string& outdir, const Programs& programs)
    : site_(site), outdir_(outdir), dir_(site_dir(outdir, site.name)), programs_(programs) {
    if (site.kind == SiteKind::prep) stages_.emplace_back("rnfprep");
    stages_.emplace_back("rnftest");
    stages_.emplace_back("rnfreport");
    marker_.cells = site.cells;
    marker_.programs = programs.versions_for(site.kind);
}

bool SiteRun::prepare() {
    std::error_code ec;
    // The marker goes first: from here on the site is not done until a new marker says so. A marker
    // left pending by a batch that was stopped before its sync goes too.
    for (const std::string& m : {marker_path(outdir_, site_.name), pending_path(outdir_, site_.name)}) {
        if (::unlink(m.c_str()) != 0 && errno != ENOENT) {
            failed("rnfbatch", "", m + ": cannot remove the marker: " + std::strerror(errno));
            return false;
        }
    }
    for (std::string_view p : logged_programs)
        for (std::string_view stream : log_streams) fs::remove(log_path(outdir_, site_.name, p, stream), ec);
    fs::remove_all(dir_, ec);
    // rnfprep makes the folder itself (it puts a complete folder in place at once).
    const bool made = !ec && (site_.kind == SiteKind::prep ? fs::is_directory(fs::path(dir_).parent_path())
                                                           : fs::create_directories(dir_, ec));
    if (!made) {
        failed("rnfbatch", "", dir_ + ": cannot make the site folder afresh: " + ec.message());
        return false;
    }
    if (site_.kind == SiteKind::prep) {
        for (const char* column : {"rain", "events", "site"})
            if (!site_.cell(column).empty()) marker_.inputs.push_back(identify(site_.cell(column)));
        return true;
    }
    std::string why;
    // The table's check found every input; a file gone since is found by its identity.
    const auto files = read_run_files(site_.folder, &why, false);
    if (!files) {
        failed("rnfbatch", "", site_.folder + ": " + why);
        return false;
    }
    if (const std::string out = output_outside(*files); !out.empty()) {
        failed("rnfbatch", "", site_.folder + ": its control file names the output \"" + out +
                                   "\" outside the site's folder");
        return false;
    }
    comparison_ = files->comparison;
    // rnftest writes its tables where the control file names them, in subfolders of the site's
    // folder too, and rnfreport its files beside them.
    for (const std::string& f : files->outputs) {
        const fs::path folder = (fs::path(dir_) / f).parent_path();
        if (folder != fs::path(dir_) && !fs::create_directories(folder, ec) && ec) {
            failed("rnfbatch", "", folder.string() + ": cannot make the folder of the output " + f + ": " + ec.message());
            return false;
        }
    }
    fs::path folder_made = dir_;
    for (const std::string& f : files->inputs) {
        const fs::path from = fs::path(f).is_absolute() ? fs::path(f) : fs::path(site_.folder) / f;
        marker_.inputs.push_back(identify(from.string()));
        if (marker_.inputs.back().size < 0) {
            failed("rnfbatch", "", from.string() + ": the file is gone");
            return false;
        }
        if (fs::path(f).is_absolute()) continue;
        const fs::path to = fs::path(dir_) / f;
        if (to.parent_path() != folder_made) {
            fs::create_directories(to.parent_path(), ec);
            folder_made = to.parent_path();
        }
        if (!link_or_copy(from, to, &why)) {
            failed("rnfbatch", "", why);
            return false;
        }
    }
    soil_ = (fs::path(files->inputs[1]).is_absolute() ? fs::path(files->inputs[1]) : fs::path(dir_) / files->inputs[1])
                .string();
    return true;
}

// Changes nothing: it gives the same command until stage_ended moves stage_ on. A status already
// set, whether ok or failed, ends the run.
std::optional<Command> SiteRun::next_command() const {
    if (stage_ >= stages_.size() || !marker_.status.empty()) return std::nullopt;
    const std::string& s = stages_[stage_];
    Command c;
    c.dir = dir_;
    c.out = log_path(outdir_, site_.name, s, "out");
    c.err = log_path(outdir_, site_.name, s, "err");
    if (s == "rnfprep") {
        // The site folder does not exist yet when rnfprep starts, so it runs in the parent, and
        // the folder to make is passed as an absolute path.
        c.dir = fs::path(dir_).parent_path().string();
        c.program = programs_.rnfprep;
        c.args = site_.prep_options();
        c.args.push_back(fs::absolute(dir_).string());
    } else if (s == "rnftest") {
        c.program = programs_.rnftest;
        c.args.push_back(site_.run);
        if (!site_.ks.empty()) c.args.push_back(site_.ks);
    } else {
        c.program = programs_.rnfreport;
        // The report is made on the working directory, which is the site folder.
        c.args.emplace_back(".");
        if (!site_.ks.empty()) c.args.push_back(site_.ks);
    }
    return c;
}

bool SiteRun::stage_ended(int wait_status, bool timed_out, double timeout_seconds) {
    const std::string& s = stages_[stage_];
    const std::string tail = last_lines(log_path(outdir_, site_.name, s, "err"), tail_lines);
    const std::string code = std::to_string(exit_code(wait_status));
    if (timed_out) {
        char limit[64];
        std::snprintf(limit, sizeof limit, "%g", timeout_seconds);
        failed(s, code, std::string("passed the time limit of ") + limit + " s and was stopped (" +
                            describe_end(wait_status) + ")" + (tail.empty() ? "" : "\n" + tail));
        return false;
    }
    if (exit_code(wait_status) != 0) {
        failed(s, code, describe_end(wait_status) + (tail.empty() ? "" : "\n" + tail));
        return false;
    }
    if (s == "rnfprep") {
        std::string why;
        const auto files = read_run_files(dir_, &why);
        if (!files) {
            failed(s, code, "the folder it wrote is not an rnftest run folder: " + why);
            return false;
        }
        comparison_ = files->comparison;
        // The rain check page is linked whatever becomes of the later stages (none with no_page).
        if (fs::exists(fs::path(dir_) / prep_report)) marker_.prep_page = "sites/" + site_.name + "/" + prep_report;
    }
    if (s == "rnfreport") gather();
    ++stage_;
    return marker_.status.empty() && stage_ < stages_.size();
}

void SiteRun::gather() {
    std::string why;
    const std::string fit = (fs::path(dir_) / (comparison_ + ".fit.csv")).string();
    const auto table = OneRow::read(fit, &why);
    if (!table) {
        failed("rnfreport", "0", "it left no fit table: " + fit + ": " + why);
        return;
    }
    for (std::string_view c : fit_columns) {
        const auto v = table->get(c);
        if (!v) {
            failed("rnfreport", "0", fit + ": the fit table has no column \"" + std::string(c) + "\"");
            return;
        }
        marker_.figures.emplace_back(c, *v);
    }
    if (site_.kind == SiteKind::prep) {
        const std::string summary = (fs::path(dir_) / prep_summary).string();
        const auto prep = OneRow::read(summary, &why);
        if (!prep) {
            failed("rnfprep", "0", summary + ": " + why);
            return;
        }
        marker_.figures.emplace_back(prep_column, prep->get(prep_column).value_or(""));
        marker_.figures.emplace_back(flags_column, prep->get(flags_column).value_or(""));
        marker_.clay = prep->get("clay").value_or("");
    } else {
        marker_.clay = soil_clay(soil_);
    }
    const std::string page = comparison_ + ".html";
    if (fs::exists(fs::path(dir_) / page)) marker_.page = "sites/" + site_.name + "/" + page;
    marker_.status = "ok";
}

// Needs a current stage, so call it only while next_command() still gives a command. The exit
// status stays empty because no program ran.
void SiteRun::fail(const std::string& problem) { failed(stages_[stage_], "", problem); }

// Replaces only these four values; inputs and figures gathered so far stay in the marker.
void SiteRun::failed(const std::string& stage, const std::string& exit_status, const std::string& problem) {
    marker_.status = "failed";
    marker_.stage = stage;
    marker_.exit_status = exit_status;
    marker_.problem = problem;
}

// Goes to the pending path and not to the marker's own, so a batch stopped before its sync step
// leaves the site counted as not done.
void SiteRun::write(double seconds) {
    char b[32];
    std::snprintf(b, sizeof b, "%.3f", seconds);
    marker_.seconds = b;
    write_marker(pending_path(outdir_, site_.name), marker_);
}

}  // namespace batch

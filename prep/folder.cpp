#include "folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <span>
#include <system_error>
#include <vector>

#include "records/hourly.h"
#include "records/io.h"
#include "records/output.h"
#include "records/report.h"
#include "records/side_by_side.h"
#include "records/sync.h"
#include "records/threads.h"
#include "records/unit.h"
#include "rnftest/folder/control.h"
#include "rnftest/folder/files.h"
#include "rnftest/folder/observed.h"
#include "rnftest/folder/soil.h"
#include "rnftest/folder/year_files.h"

namespace prep {

namespace fs = std::filesystem;

namespace {

namespace folder = rnf::folder;

constexpr std::size_t stem_width = 8;
constexpr std::size_t base_name_width = 17;
constexpr std::string_view events_folder = "events/";
// The threads that write the year files side by side.
constexpr std::size_t most_threads = 8;

std::string file_safe(std::string_view s) {
    std::string r;
    for (char c : s) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == '-' || c == '_';
        r += ok ? c : '_';
    }
    return r.empty() ? std::string("hill") : r;
}

// Opens a new file of the folder being built on a free unit, recorded in the folder first, so that a
// failure, the end of the program or a signal that ends the run removes the file with it.
int open_new(rec::OutputFolder& building, const std::string& path) {
    std::string problem;
    if (building.add(path, &problem) != 0) rec::fail(path + ": " + problem);
    const int unit = rec::free_unit();
    rec::open(unit, path, "NEW");
    return unit;
}

const rec::Layout whole_line("(A)");

// Writes one text file of the folder through the record layer: the lines as "(A)" records.
void write_lines(rec::OutputFolder& building, const std::string& path, const std::vector<std::string>& lines) {
    const int unit = open_new(building, path);
    for (const std::string& l : lines) rec::write(unit, whole_line, l);
    rec::close(unit);
}

// The control file, its numbers with as many decimals as fit.
void write_control(rec::OutputFolder& building, const std::string& path, const FolderNames& n, const SiteValues& site) {
    folder::Control c;
    c.solfile.assign(n.soil);
    c.obsfile.assign(n.observed);
    c.outrnfsl.assign(slope_table);
    c.outcomp.assign(comparison_table);
    c.outa.assign(coefficient_table);
    c.hill.assign(n.base);
    c.ia = *site.ia;
    c.bd = *site.bd;
    c.dul = *site.dul;
    const int unit = open_new(building, path);
    folder::write_control(unit, c);
    rec::close(unit);
}

void write_soil(rec::OutputFolder& building, const std::string& path, const std::string& name, const SiteValues& site) {
    const int unit = open_new(building, path);
    folder::write_soil(unit,
                       {name + ": surface soil", " depth      sand      clay        om    unused      rock",
                        "    cm         %         %         %         -      % wt"},
                       {.first = 0.0f, .sand = *site.sand, .clay = *site.clay, .om = *site.om, .fifth = 0.0f, .rock = *site.rock});
    rec::close(unit);
}

std::string placed(std::initializer_list<std::pair<int, std::string_view>> words) {
    std::string s;
    for (const auto& [col, w] : words) {
        const std::size_t at = static_cast<std::size_t>(col - 1);
        if (s.size() < at + w.size()) s.resize(at + w.size(), ' ');
        s.replace(at, w.size(), w);
    }
    return s;
}

void write_observed(rec::OutputFolder& building, const std::string& path, const std::string& name, const EventSheet* sheet) {
    const int unit = open_new(building, path);
    const bool two = sheet != nullptr && sheet->two_plots;
    // The header: its column heads over the columns the events are written in; with two plots, the word
    // that tells rnftest so in its place in record 10.
    std::vector<std::string> head = {
        name + ": observed runoff events" + (sheet == nullptr ? " (none given)" : ""),
        two ? "Rain and the runoff of two plots, in mm" : "Rain and the runoff of one plot, in mm",
        "", "", "", "", "", "",
        two ? placed({{43, "plot 1"}, {61, "plot 2"}}) : placed({{43, "plot 1"}}),
        placed({{2, "event"}, {11, "mo"}, {14, "dy"}, {29, "yr"}, {36, "rain"}, {43, "runoff"}}),
        two ? placed({{38, "mm"}, {47, "mm"}, {65, "mm"}}) : placed({{38, "mm"}, {47, "mm"}}),
        std::string(two ? 66 : 48, '-'),
    };
    if (two) {
        std::string& word_record = head[folder::second_plot_record - 1];
        word_record.resize(folder::second_plot_column - 1, ' ');
        word_record += folder::second_plot_word;
    }
    for (const std::string& l : head) rec::write(unit, whole_line, l);
    if (sheet != nullptr) {
        std::int32_t number = 0;
        for (const ObservedEvent& e : sheet->events) {
            ++number;
            char day[16] = "  ";
            if (e.day > 0 && e.day < 100) std::snprintf(day, sizeof day, "%2d", e.day);
            const std::int32_t month = e.month, year = e.year % 100;
            if (two) {
                rec::write(unit, folder::event_out(true), number, month, std::string_view(day, 2), year, e.rain_mm,
                           e.plot1_mm, e.plot2_mm);
            } else {
                rec::write(unit, folder::event_out(false), number, month, std::string_view(day, 2), year, e.rain_mm,
                           e.plot1_mm);
            }
        }
    }
    rec::close(unit);
}

std::string two_digits(int v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d", v % 100);
    return buf;
}

// The 24 hour records of day d of the hours of whole days from day number first_day on.
void day_records(std::int32_t first_day, std::span<const std::int32_t> hundredths, std::size_t d,
                 std::span<rec::HourRecord, 24> day) {
    int y = 0, m = 0, dd = 0;
    civil_date(first_day + static_cast<std::int32_t>(d), y, m, dd);
    for (std::size_t h = 0; h < 24; ++h) {
        rec::HourRecord& r = day[h];
        r.year = y % 100;
        r.month = m;
        r.day = dd;
        r.hour = static_cast<std::int32_t>(h + 1);
        r.rain = static_cast<float>(hundredths[d * 24 + h]) / 100.0f;
    }
}

// The hour records of a span of whole days, on a unit.
void write_hour_records(int unit, const WrittenHours& w) {
    std::array<rec::HourRecord, 24> day;
    for (std::size_t d = 0; d < w.hundredths.size() / 24; ++d) {
        day_records(w.first_day, w.hundredths, d, day);
        rec::write_hours(unit, day);
    }
}

// Writes n bytes at byte `at` of a file; 0 or the errno of the failed write.
int put_bytes(int fd, const char* p, std::size_t n, off_t at) {
    while (n > 0) {
        const ssize_t k = ::pwrite(fd, p, n, at);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) return k < 0 ? errno : EIO;
        p += k;
        n -= static_cast<std::size_t>(k);
        at += k;
    }
    return 0;
}

// The byte of a year file where the records of day d of the year begin.
off_t day_offset(std::size_t room, std::size_t d) { return static_cast<off_t>(room + d * 24 * rec::hour_record_bytes); }

// Writes the hour records of whole days from day number first_day on at byte `at` of a file,
// formatted some twelve weeks at a time; 0 or the errno of the failed write. Safe on any thread.
int put_hour_records(int fd, off_t at, std::int32_t first_day, std::span<const std::int32_t> hundredths) {
    constexpr std::size_t days_per_write = 84;  // about 256 KiB
    const std::size_t days = hundredths.size() / 24;
    if (days == 0) return 0;
    std::vector<char> buf(std::min(days, days_per_write) * 24 * rec::hour_record_bytes);
    std::array<rec::HourRecord, 24> day;
    for (std::size_t d0 = 0; d0 < days; d0 += days_per_write) {
        char* q = buf.data();
        for (std::size_t d = d0; d < std::min(days, d0 + days_per_write); ++d) {
            day_records(first_day, hundredths, d, day);
            for (const rec::HourRecord& r : day) {
                rec::format_hour(r, q);
                q += rec::hour_record_bytes;
            }
        }
        const auto n = static_cast<std::size_t>(q - buf.data());
        if (const int e = put_bytes(fd, buf.data(), n, at); e != 0) return e;
        at += static_cast<off_t>(n);
    }
    return 0;
}

// The header record of a year file.
std::string year_header(const std::string& name, int year, int code, bool data) {
    return rec::hourly_header_line(rec::Text<22>(name), rec::Text<2>(two_digits(year)),
                                   "hourly rain (in) of " + std::to_string(year) + ", year code " + std::to_string(code) +
                                       (data ? "" : ", no data"));
}

// Gives a file that has no name yet the name `path`.
bool name_file(int fd, const std::string& path) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

std::string plain(std::string p) {
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

}  // namespace

std::string FolderNames::year_file(int code) const {
    return folder::year_file_name(base, folder::year_code(code).view());
}

FolderNames folder_names(const std::string& hillslope) {
    const std::string safe = file_safe(hillslope);
    FolderNames n;
    const std::string stem = safe.substr(0, stem_width);
    n.soil = stem + ".sol";
    n.observed = stem + ".obs";
    std::string padded = safe.substr(0, base_name_width);
    padded.resize(base_name_width, '_');
    n.base = std::string(events_folder) + padded;
    return n;
}

bool inside(const std::string& file, const std::string& folder) {
    std::error_code ec;
    const fs::path f = fs::weakly_canonical(fs::absolute(file, ec), ec);
    const fs::path d = fs::weakly_canonical(fs::absolute(plain(folder), ec), ec);
    auto fi = f.begin();
    for (auto di = d.begin(); di != d.end(); ++di, ++fi) {
        if (fi == f.end() || *fi != *di) return false;
    }
    return true;
}

int write_folder(const std::string& folder_arg, bool force, const FolderContent& c, YearsAhead* ahead) {
    const std::string folder = plain(folder_arg);
    struct stat st {};
    const bool present = ::lstat(folder.c_str(), &st) == 0;
    if (present && !S_ISDIR(st.st_mode)) {
        rec::warn(folder + ": exists and is not a folder; nothing was written");
        return 2;
    }
    if (present && !force) {
        rec::warn(folder + ": the folder exists; give --force to replace it (nothing was written)");
        return 2;
    }
    rec::OutputFolder building;
    std::string problem;
    if (building.open(folder, &problem) != 0) {
        rec::warn(folder + ": " + problem);
        return 2;
    }
    const std::string& temp = building.path();
    const std::string events_dir = temp + "/events";
    if (building.add(events_dir, &problem) != 0 || ::mkdir(events_dir.c_str(), 0777) != 0) {
        if (problem.empty()) problem = std::string("cannot make the folder: ") + std::strerror(errno);
        rec::warn(events_dir + ": " + problem);
        return 2;
    }

    const FolderNames n = folder_names(c.name);
    // The year files: those written ahead named here, their headers written when they were left for
    // now; the others made here, then all formatted and written side by side.
    struct YearFile {
        std::string path, header;
        const WrittenHours* hours = nullptr;
        int fd = -1;
        bool made_here = false, put_header = true;
        // A file written ahead whose days were not all synced: written before the folder was made,
        // so the sync of the folder's file system would not report a failed write of it.
        bool sync_here = false;
        std::size_t from_day = 0;  // the first day whose records are still to be written
        int error = 0;
    };
    std::vector<YearFile> files;
    files.reserve(c.years.size());
    auto close_made = [&] {
        for (YearFile& f : files) {
            if (f.made_here && f.fd >= 0) ::close(f.fd);
            f.fd = -1;
        }
    };
    for (const WrittenHours& w : c.years) {
        YearFile& f = files.emplace_back();
        f.path = temp + "/" + n.year_file(w.code);
        f.header = year_header(c.name, w.year, w.code, !w.hundredths.empty());
        f.hours = &w;
        if (building.add(f.path, &problem) != 0) {
            close_made();
            rec::warn(f.path + ": " + problem);
            return 2;
        }
        const std::optional<YearsAhead::File> ahead_file = ahead != nullptr ? ahead->file(w.year) : std::nullopt;
        if (ahead_file && (ahead_file->header || ahead_file->room == f.header.size()) && ahead_file->days * 24 <= w.hundredths.size() &&
            name_file(ahead_file->fd, f.path)) {
            f.fd = ahead_file->fd;
            f.put_header = !ahead_file->header;
            f.from_day = ahead_file->days;
            f.sync_here = !ahead_file->synced && rec::durability::outputs_synced();
            continue;
        }
        f.fd = ::open(f.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (f.fd < 0) {
            const int e = errno;
            close_made();
            rec::warn(f.path + ": cannot open: " + std::strerror(e));
            return 2;
        }
        f.made_here = true;
    }
    auto write_years = [&] {
        rec::side_by_side(files.size(), most_threads, [&](std::size_t i) {
            YearFile& f = files[i];
            if (f.put_header) f.error = put_bytes(f.fd, f.header.data(), f.header.size(), 0);
            const std::span<const std::int32_t> rest = std::span(f.hours->hundredths).subspan(f.from_day * 24);
            if (f.error == 0) {
                f.error = put_hour_records(f.fd, day_offset(f.header.size(), f.from_day), f.hours->first_day + static_cast<std::int32_t>(f.from_day), rest);
            }
            if (f.error == 0 && f.sync_here) f.error = rec::sync::descriptor(f.fd);
        });
    };
    // The rain check and its page, when the caller gives them to be worked out now, on this thread
    // while the year files are written on others (this thread's memory is at hand; a thread of its
    // own would first have to map its own); then the small files and the page, written here while
    // the year files are still being written.
    FolderContent::Late late;
    std::jthread years_writer;  // joined below, or at any way out before it
    if (c.late) {
        try {
            const rec::SignalsHeldForThreads held;
            years_writer = std::jthread(write_years);
        } catch (const std::system_error&) {
            write_years();
        }
        late = c.late();
    } else {
        write_years();
    }
    const std::string& summary_csv = c.late ? late.summary_csv : c.summary_csv;
    const std::vector<std::string>& page = c.late ? late.page : c.page;
    write_control(building, temp + "/" + folder::control_file, n, c.site);
    write_soil(building, temp + "/" + n.soil, c.name, c.site);
    write_observed(building, temp + "/" + n.observed, c.name, c.events);
    {
        std::vector<std::string> lines;
        std::string_view s = summary_csv;
        while (!s.empty()) {
            const std::size_t nl = s.find('\n');
            lines.emplace_back(s.substr(0, nl));
            s.remove_prefix(nl == std::string_view::npos ? s.size() : nl + 1);
        }
        write_lines(building, temp + "/" + summary_file, lines);
    }
    if (!page.empty()) write_lines(building, temp + "/" + page_file, page);
    if (years_writer.joinable()) years_writer.join();
    for (YearFile& f : files) {
        if (f.made_here && ::close(f.fd) != 0 && errno != EINTR && f.error == 0) f.error = errno;
        f.fd = -1;
    }
    for (const YearFile& f : files) {
        if (f.error != 0) {
            rec::warn(f.path + ": cannot write: " + std::strerror(f.error));
            return 2;
        }
    }

    // Put the folder in place: a plain rename, or with force an exchange with the old folder, which
    // is then removed.
    if (!building.commit(present, &problem)) {
        rec::warn(folder + ": " + problem);
        return 2;
    }
    const std::string replaced = building.path();
    if (present && !building.remove_replaced(&problem)) rec::warn(replaced + ": the replaced folder could not be removed: " + problem);
    return 0;
}

YearsAhead::YearsAhead(const std::string& folder, std::string name, std::optional<int> first_year)
    : name_(std::move(name)), first_year_(first_year), sync_(rec::durability::outputs_synced()) {
    // The folder that will hold the new folder: the same file system, where a name can be given.
    const std::string p = plain(folder);
    const std::size_t slash = p.rfind('/');
    where_ = slash == std::string::npos ? "." : slash == 0 ? "/" : p.substr(0, slash);
}

YearsAhead::~YearsAhead() {
    failed_ = true;  // what is still queued is not written
    finish();
    for (int fd : closing_) ::close(fd);
    for (auto& [year, y] : years_) {
        if (y.fd >= 0) ::close(y.fd);
    }
}

void YearsAhead::settled(const HourStore& hours, Seconds last) {
    if (failed_ || hours.empty()) return;
    // A record at `last` or later covers the time from `last` on, or (rain of an instant) the hour
    // that ends with it: the days that end before that hour are final.
    const std::int64_t final_days = day_of_hour(hour_of(last - 1));
    constexpr std::int64_t piece_days = 28;
    if (!next_) {
        int y = 0, m = 0, d = 0;
        civil_date(day_of_hour(hours.first()), y, m, d);
        next_ = first_year_ ? std::max(*first_year_, y) : y;
    }
    for (;;) {
        const int year = *next_;
        if (first_year_ && year >= *first_year_ + year_count) return;
        const std::int32_t d0 = *day_number(year, 1, 1), d1 = *day_number(year, 12, 31);
        const std::int64_t end = std::min<std::int64_t>(d1 + 1, final_days);  // days d0 to end - 1 are final
        auto it = years_.find(year);
        const std::int64_t done = it == years_.end() ? 0 : static_cast<std::int64_t>(it->second.hours.hundredths.size() / 24);
        const bool whole = end == d1 + 1;
        if (end - d0 <= done || (!whole && end - d0 - done < piece_days)) return;
        std::unique_lock lock(m_);
        if (it == years_.end()) {
            // The thirty years end with the year before this one (this one may end part-way) or a
            // later one.
            for (auto old = years_.begin(); old != years_.end() && old->first < year - year_count;) {
                if (old->second.pending > 0) break;
                // Closed on the writer's thread: the file system frees its blocks then, which takes time.
                if (old->second.fd >= 0) closing_.push_back(old->second.fd);
                old = years_.erase(old);
            }
            Year& y = years_[year];
            y.hours.year = year;
            y.hours.code = first_year_ ? first_code + (year - *first_year_) : 0;
            y.hours.first_day = d0;
            y.hours.hundredths.reserve(static_cast<std::size_t>(d1 - d0 + 1) * 24);
            y.last_day = d1;
            it = years_.find(year);
        }
        Year& y = it->second;
        const bool ok = y.ok;
        lock.unlock();
        add_days(y.hours, hours, d0 + static_cast<std::int32_t>(done), static_cast<std::int32_t>(end - 1));
        if (whole) next_ = year + 1;
        if (y.hours.with_data == 0 || !ok) continue;
        if (y.queued == 0) {
            // Without the years given, the room of a header with any code: every code has two digits.
            y.header = year_header(name_, year, first_year_ ? y.hours.code : first_code, true);
            y.room = y.header.size();
            if (!first_year_) y.header.clear();
        }
        const Piece piece{&y, y.queued, static_cast<std::size_t>(end - d0), whole, d0 + static_cast<std::int32_t>(y.queued),
                          std::span(y.hours.hundredths).subspan(y.queued * 24)};
        lock.lock();
        queue_.push_back(piece);
        y.queued = piece.to;
        ++y.pending;
        if (!writer_.joinable()) {
            try {
                const rec::SignalsHeldForThreads held;
                writer_ = std::thread([this] { work(); });
            } catch (const std::system_error&) {
                failed_ = true;
                queue_.clear();
                y.pending = 0;
                y.ok = false;
                return;
            }
        }
        wake_.notify_one();
    }
}

void YearsAhead::work() {
    for (;;) {
        Piece p{};
        std::vector<int> closing;
        {
            std::unique_lock lock(m_);
            wake_.wait(lock, [&] { return stop_ || !queue_.empty() || !closing_.empty(); });
            closing.swap(closing_);
            if (!queue_.empty()) {
                p = queue_.front();
                queue_.pop_front();
            }
        }
        for (int fd : closing) ::close(fd);
        if (p.year == nullptr) {
            if (closing.empty()) return;  // stopped, with nothing left to write
            continue;
        }
        Year& y = *p.year;
        int fd = -1;
        bool ok = false;
        {
            const std::lock_guard lock(m_);
            fd = y.fd;
            ok = y.ok && !failed_;
        }
        if (ok && fd < 0) {
            fd = ::open(where_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
            if (fd < 0) failed_ = true;  // no unnamed files on this file system: the folder writes them all
            ok = fd >= 0 && (y.header.empty() || put_bytes(fd, y.header.data(), y.header.size(), 0) == 0);
        }
        const off_t at = day_offset(y.room, p.from);
        if (ok) ok = put_hour_records(fd, at, p.first_day, p.hours) == 0;
        if (ok) {
            // The disk takes the piece now, while the reading goes on.
            ::sync_file_range(fd, at, day_offset(y.room, p.to) - at, SYNC_FILE_RANGE_WRITE);
        }
        const std::lock_guard lock(m_);
        y.fd = fd;
        y.ok = ok;
        if (ok) y.written = p.to;
        if (ok && p.last && sync_) {
            // Its sync waits for the disk: on a thread of its own, so that the next year is written
            // meanwhile. The piece stays pending until then.
            to_sync_.push_back(&y);
            if (!syncer_.joinable()) {
                try {
                    const rec::SignalsHeldForThreads held;
                    syncer_ = std::thread([this] { sync_work(); });
                } catch (const std::system_error&) {
                    to_sync_.pop_back();  // left unsynced: the folder syncs it
                    --y.pending;
                    continue;
                }
            }
            sync_wake_.notify_one();
        } else {
            --y.pending;
        }
    }
}

// Syncs each year file whose last day is written: its data and the file itself, so that at the end
// only what was written then is left for the disk. A failed sync leaves the year to be written
// again with the folder, where a failure is reported.
void YearsAhead::sync_work() {
    for (;;) {
        Year* y = nullptr;
        {
            std::unique_lock lock(m_);
            sync_wake_.wait(lock, [&] { return writer_done_ || !to_sync_.empty(); });
            if (to_sync_.empty()) return;
            y = to_sync_.front();
            to_sync_.pop_front();
        }
        const bool ok = rec::sync::descriptor(y->fd) == 0;
        const std::lock_guard lock(m_);
        y->synced = ok;
        if (!ok) y->ok = false;
        --y->pending;
    }
}

void YearsAhead::finish() {
    {
        const std::lock_guard lock(m_);
        stop_ = true;
    }
    wake_.notify_all();
    if (writer_.joinable()) writer_.join();
    {
        const std::lock_guard lock(m_);
        writer_done_ = true;
    }
    sync_wake_.notify_all();
    if (syncer_.joinable()) syncer_.join();
}

std::optional<WrittenHours> YearsAhead::take(int year, int code) {
    const auto it = years_.find(year);
    if (it == years_.end()) return std::nullopt;
    const Year& y = it->second;
    if (y.hours.hundredths.size() != static_cast<std::size_t>(y.last_day - y.hours.first_day + 1) * 24) return std::nullopt;
    WrittenHours w = std::move(it->second.hours);
    w.code = code;
    if (w.with_data == 0) w.hundredths.clear();
    return w;
}

std::optional<YearsAhead::File> YearsAhead::file(int year) const {
    const auto it = years_.find(year);
    if (it == years_.end()) return std::nullopt;
    const Year& y = it->second;
    if (!y.ok || y.fd < 0 || y.written == 0 || y.written != y.queued) return std::nullopt;
    return File{y.fd, !y.header.empty(), y.room, y.written, y.synced};
}

void write_hourly_file(const std::string& path, const std::string& title, const std::vector<WrittenHours>& spans) {
    const int out_unit = rec::free_unit();
    rec::open_atomic(out_unit, path);
    int y = 0, m = 0, d = 0;
    if (!spans.empty()) civil_date(spans.front().first_day, y, m, d);
    rec::write_hourly_header(out_unit, rec::Text<22>(title), rec::Text<2>(two_digits(y)),
                             "hourly rain (in) from " + std::to_string(y));
    for (const WrittenHours& w : spans) write_hour_records(out_unit, w);
    rec::commit(out_unit);
    rec::close(out_unit);
}

void write_page_file(const std::string& path, const std::vector<std::string>& lines) {
    const int out_unit = rec::free_unit();
    rec::open_atomic(out_unit, path);
    for (const std::string& l : lines) rec::write(out_unit, whole_line, l);
    rec::commit(out_unit);
    rec::close(out_unit);
}

}  // namespace prep

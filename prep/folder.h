// Writing the outputs: a ready-to-run rnftest folder, or one hourly rain file.
//
// The folder has the bundled example's layout: "infile"; the soil file <n>.sol and the observed-event
// file <n>.obs, n the name cut to 8 characters; the tables named rnfslope.tab, compare.tab and
// coef_a.tab; the thirty year files under events/, named by the 24-character base "events/" and the
// name padded with "_" (or cut) to 17 characters, then "_", the year code and ".dat"; and
// prep-summary.csv. Characters of the name other than letters, digits, ".", "-" and "_" become "_" in
// file names, so that no name holds a blank.
//
// The folder is built in a temporary folder beside it and renamed into place when complete; a failure
// or a signal that ends the run removes it. An existing folder is replaced only with force.
//
// The year files whose hours are final while the rain is still read are written then (YearsAhead),
// so that the disk takes their data while the reading goes on.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "rnftest/folder/files.h"
#include "events.h"
#include "site.h"
#include "years.h"

namespace prep {

// The file names a hillslope name gives.
struct FolderNames {
    std::string soil;      // <n>.sol
    std::string observed;  // <n>.obs
    std::string base;      // events/<name padded to 17>, 24 characters
    std::string year_file(int code) const;  // <base>_<code>.dat
};
FolderNames folder_names(const std::string& hillslope);
inline constexpr const char* slope_table = rnf::folder::usual_slope_table;
inline constexpr const char* comparison_table = rnf::folder::usual_comparison_table;
inline constexpr const char* coefficient_table = rnf::folder::usual_coefficient_table;
inline constexpr const char* summary_file = "prep-summary.csv";
inline constexpr const char* page_file = "prep-report.html";

struct FolderContent {
    std::string name;                     // the hillslope's name
    SiteValues site;                      // complete
    std::vector<WrittenHours> years;      // the thirty years, codes 61 to 90
    const EventSheet* events = nullptr;   // none: the observed-event file holds its header alone
    std::string summary_csv;              // the header line and the data line, each ending in "\n"
    std::vector<std::string> page;        // the rain check page's lines; none: no page
    // When given, what gives summary_csv and page in their place, called while the year files are
    // written on other threads: the rain check and its page are worked out beside that writing, since
    // prep-summary.csv and the page are the last files the folder takes.
    struct Late {
        std::string summary_csv;
        std::vector<std::string> page;
    };
    std::function<Late()> late;
};

// The year files written while the rain is read. Hours before the hour that ends with the latest
// time of the record are final (a record adds rain and cover only from the time of the record before
// it on, and times never go back in accepted data), so the days of a year are worked out as they
// become final, on the thread that adds the records, some weeks at a time, and written on a thread
// of its own to a file that has no name yet (it vanishes with the run unless write_folder names it),
// beside the folder to be made; the disk is asked to take each piece at once, and a year's file is
// synced on a third thread once its last day is written, so that neither the writes nor the reading
// wait for the disk. A year's file is begun only once a day with data is final
// (from the year's first day on); with the thirty years given, only those years are written. The
// header holds the year code, settled only when the last record is read (unless the years were
// given): the records go after room for it and the header is written when the file is named. The
// last year's days still open at the end are written then. A year more than thirty years before a
// year already final cannot be among the thirty: it is let go. Anything that fails here (no thread,
// no unnamed files on this file system, a write) leaves that year to be written with the folder,
// where a failure is reported.
class YearsAhead {
public:
    // `folder` is the folder to be written, `name` the hillslope's; `first_year` the first of the
    // thirty years when they are given.
    YearsAhead(const std::string& folder, std::string name, std::optional<int> first_year);
    YearsAhead(const YearsAhead&) = delete;
    YearsAhead& operator=(const YearsAhead&) = delete;
    ~YearsAhead();  // waits for the writes; files not named vanish

    // The records added to the store so far reach `last` (the latest time of the period of record):
    // every record still to come adds to the hours from the one that ends with `last` on.
    void settled(const HourStore& hours, Seconds last);
    // After the reading: waits for the writes in flight.
    void finish();
    // The year as worked out ahead, now with its code, when all its days were final; else nothing.
    std::optional<WrittenHours> take(int year, int code);

    // A year file written ahead: its descriptor, whether its header is in place, the bytes before
    // the records, and the days of the year whose records it holds.
    struct File {
        int fd = -1;
        bool header = false;
        std::size_t room = 0;
        std::size_t days = 0;
        bool synced = false;  // every day of the year written and synced
    };
    // The year's file, when it was begun and every write to it went well (after finish()).
    std::optional<File> file(int year) const;

private:
    struct Year {
        WrittenHours hours;    // the days final so far (room for the whole year, never moved)
        std::int32_t last_day = 0;
        std::string header;    // "" when it is written with the name
        std::size_t room = 0;
        std::size_t queued = 0, written = 0;  // days handed to the writer, and written
        int pending = 0;       // pieces handed to the writer and not written yet, and a sync not done
        int fd = -1;
        bool ok = true;
        bool synced = false;
    };
    struct Piece {
        Year* year;
        std::size_t from, to;                // days of the year
        bool last;                           // its last day
        std::int32_t first_day;              // the day number of day `from`
        std::span<const std::int32_t> hours; // their hours, as written
    };
    void work();
    void sync_work();

    std::string where_;  // the folder the unnamed files are made in
    std::string name_;
    std::optional<int> first_year_;
    bool sync_;                // the year files synced as they are done (not when the caller syncs)
    std::optional<int> next_;  // the first year not final yet
    std::mutex m_;
    std::condition_variable wake_;
    std::map<int, Year> years_;
    std::deque<Piece> queue_;
    std::vector<int> closing_;  // files of years let go, for the writer to close
    std::deque<Year*> to_sync_;  // years whose last day is written
    std::condition_variable sync_wake_;
    bool stop_ = false, writer_done_ = false;
    std::atomic<bool> failed_ = false;  // no more years are written ahead
    std::thread writer_, syncer_;
};

// Writes the folder; returns 0, or 2 after a report when it cannot be written or exists without force.
// The year files that `ahead` wrote are put in it as they are.
int write_folder(const std::string& folder, bool force, const FolderContent& content, YearsAhead* ahead = nullptr);

// The hourly rain file for pluvsum: one header, then every hour of the spans in order (written
// atomically).
void write_hourly_file(const std::string& path, const std::string& title, const std::vector<WrittenHours>& spans);

// The rain check page beside an hourly file (written atomically).
void write_page_file(const std::string& path, const std::vector<std::string>& lines);

// An input that lies inside the folder would be lost when the folder is replaced.
bool inside(const std::string& file, const std::string& folder);

}  // namespace prep

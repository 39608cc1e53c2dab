#include "prep/folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "prep/layouts.h"
#include "records/hourly.h"
#include "records/io.h"
#include "records/output.h"
#include "records/report.h"
#include "records/side_by_side.h"
#include "records/unit.h"

namespace prep {

namespace fs = std::filesystem;

namespace {

constexpr int out_unit = 10;
constexpr std::size_t stem_width = 8;
constexpr std::size_t base_name_width = 17;
constexpr std::string_view events_folder = "events/";

std::string file_safe(std::string_view s) {
    std::string r;
    for (char c : s) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == '-' || c == '_';
        r += ok ? c : '_';
    }
    return r.empty() ? std::string("hill") : r;
}

// Opens a new file of the folder being built, recorded in it first, so that a failure, the end of the
// program or a signal that ends the run removes the file with it.
void open_new(rec::OutputFolder& building, const std::string& path) {
    std::string problem;
    if (building.add(path, &problem) != 0) rec::fail(path + ": " + problem);
    rec::open(out_unit, path, "NEW");
}

// Writes one text file of the folder through the record layer: the lines as "(A)" records.
void write_lines(rec::OutputFolder& building, const std::string& path, const std::vector<std::string>& lines) {
    open_new(building, path);
    for (const std::string& l : lines) rec::write(out_unit, layouts::line, l);
    rec::close(out_unit);
}

// Centimetres and fractions in columns 14-18 with as many decimals as fit.
const rec::Layout& control_number_layout(float v) {
    for (int d = 3; d > 0; --d) {
        char buf[32];
        const int n = std::snprintf(buf, sizeof buf, "%.*f", d, static_cast<double>(v));
        if (n <= 5) return layouts::control_number[d];
    }
    return layouts::control_number[0];
}

std::string label(std::string_view text) {
    std::string s(text);
    s.resize(13, ' ');
    return s;
}

void write_control(rec::OutputFolder& building, const std::string& path, const FolderNames& n, const SiteValues& site) {
    open_new(building, path);
    rec::write(out_unit, layouts::control_text, label("soil file"), n.soil);
    rec::write(out_unit, layouts::control_text, label("event file"), n.observed);
    rec::write(out_unit, layouts::control_text, label("slope table"), slope_table);
    rec::write(out_unit, layouts::control_text, label("comparison"), comparison_table);
    rec::write(out_unit, layouts::control_text, label("a table"), coefficient_table);
    rec::write(out_unit, layouts::control_text, label("hourly base"), n.base);
    rec::write(out_unit, control_number_layout(*site.ia), label("ia (cm)"), *site.ia);
    rec::write(out_unit, control_number_layout(*site.bd), label("bd (g/cm3)"), *site.bd);
    rec::write(out_unit, control_number_layout(*site.dul), label("dul (-1 est)"), *site.dul);
    rec::write(out_unit, layouts::line, layouts::control_end);
    rec::close(out_unit);
}

void write_soil(rec::OutputFolder& building, const std::string& path, const std::string& name, const SiteValues& site) {
    open_new(building, path);
    rec::write(out_unit, layouts::line, name + ": surface soil");
    rec::write(out_unit, layouts::line, " depth      sand      clay        om    unused      rock");
    rec::write(out_unit, layouts::line, "    cm         %         %         %         -      % wt");
    rec::write(out_unit, layouts::soil_values, 0.0f, *site.sand, *site.clay, *site.om, 0.0f, *site.rock);
    rec::close(out_unit);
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
    open_new(building, path);
    const bool two = sheet != nullptr && sheet->two_plots;
    const std::vector<std::string> head = {
        name + ": observed runoff events" + (sheet == nullptr ? " (none given)" : ""),
        two ? "Rain and the runoff of two plots, in mm" : "Rain and the runoff of one plot, in mm",
        "", "", "", "", "", "",
        two ? placed({{43, "plot 1"}, {61, "plot 2"}}) : placed({{43, "plot 1"}}),
        two ? placed({{2, "event"}, {11, "mo"}, {14, "dy"}, {29, "yr"}, {36, "rain"}, {43, "runoff"}, {62, "runoff"}})
            : placed({{2, "event"}, {11, "mo"}, {14, "dy"}, {29, "yr"}, {36, "rain"}, {43, "runoff"}}),
        two ? placed({{38, "mm"}, {47, "mm"}, {65, "mm"}}) : placed({{38, "mm"}, {47, "mm"}}),
        std::string(two ? 66 : 48, '-'),
    };
    for (const std::string& l : head) rec::write(out_unit, layouts::line, l);
    if (sheet != nullptr) {
        std::int32_t number = 0;
        for (const ObservedEvent& e : sheet->events) {
            ++number;
            char day[16] = "  ";
            if (e.day > 0 && e.day < 100) std::snprintf(day, sizeof day, "%2d", e.day);
            const std::int32_t month = e.month, year = e.year % 100;
            if (two) {
                rec::write(out_unit, layouts::event_two_plots, number, month, std::string_view(day, 2), year, e.rain_mm,
                           e.plot1_mm, e.plot2_mm);
            } else {
                rec::write(out_unit, layouts::event_one_plot, number, month, std::string_view(day, 2), year, e.rain_mm,
                           e.plot1_mm);
            }
        }
    }
    rec::close(out_unit);
}

std::string two_digits(int v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d", v % 100);
    return buf;
}

// The hour records of a span of whole days.
void write_hour_records(int unit, const WrittenHours& w) {
    const std::size_t days = w.hundredths.size() / 24;
    for (std::size_t d = 0; d < days; ++d) {
        int y = 0, m = 0, dd = 0;
        civil_date(w.first_day + static_cast<std::int32_t>(d), y, m, dd);
        rec::HourRecord r;
        r.year = y % 100;
        r.month = m;
        r.day = dd;
        for (int h = 1; h <= 24; ++h) {
            r.hour = h;
            r.rain = static_cast<float>(w.hundredths[d * 24 + static_cast<std::size_t>(h - 1)]) / 100.0f;
            rec::write_hour(unit, r);
        }
    }
}

std::string plain(std::string p) {
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

// Removes a folder and all it holds: its files unlinked side by side on a few threads (the file
// system frees the blocks of each file apart), then its folders, the deepest first.
void remove_tree(const std::string& folder, std::error_code& ec) {
    constexpr std::size_t most_threads = 8;
    std::vector<std::string> files, folders;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        (it->is_directory() && !it->is_symlink() ? folders : files).push_back(it->path().string());
    }
    rec::side_by_side(files.size(), most_threads, [&](std::size_t i) { ::unlink(files[i].c_str()); });
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) ::rmdir(it->c_str());
    // What is left (a name that could not be listed or unlinked here) goes the plain way, with its report.
    ec.clear();
    fs::remove_all(folder, ec);
}

}  // namespace

std::string FolderNames::event_file(int code) const { return base + "_" + std::to_string(code) + ".dat"; }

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

int write_folder(const std::string& folder_arg, bool force, const FolderContent& c) {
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
    write_control(building, temp + "/infile", n, c.site);
    write_soil(building, temp + "/" + n.soil, c.name, c.site);
    write_observed(building, temp + "/" + n.observed, c.name, c.events);
    for (const WrittenHours& w : c.years) {
        const std::string path = temp + "/" + n.event_file(w.code);
        open_new(building, path);
        rec::write_hourly_header(out_unit, rec::Text<22>(c.name), rec::Text<2>(two_digits(w.year)),
                                 "hourly rain (in) of " + std::to_string(w.year) + ", year code " + std::to_string(w.code) +
                                     (w.hundredths.empty() ? ", no data" : ""));
        write_hour_records(out_unit, w);
        rec::close(out_unit);
    }
    {
        std::vector<std::string> lines;
        std::string_view s = c.summary_csv;
        while (!s.empty()) {
            const std::size_t nl = s.find('\n');
            lines.emplace_back(s.substr(0, nl));
            s.remove_prefix(nl == std::string_view::npos ? s.size() : nl + 1);
        }
        write_lines(building, temp + "/" + summary_file, lines);
    }

    // Put the folder in place: a plain rename, or with force an exchange with the old folder, which
    // is then removed.
    if (!building.commit(present, &problem)) {
        rec::warn(folder + ": " + problem);
        return 2;
    }
    if (present) {
        std::error_code ec;
        remove_tree(building.path(), ec);
        if (ec) rec::warn(building.path() + ": the replaced folder could not be removed: " + ec.message());
    }
    return 0;
}

void write_hourly_file(const std::string& path, const std::string& title, const std::vector<WrittenHours>& spans) {
    rec::open_atomic(out_unit, path);
    int y = 0, m = 0, d = 0;
    if (!spans.empty()) civil_date(spans.front().first_day, y, m, d);
    rec::write_hourly_header(out_unit, rec::Text<22>(title), rec::Text<2>(two_digits(y)),
                             "hourly rain (in) from " + std::to_string(y));
    for (const WrittenHours& w : spans) write_hour_records(out_unit, w);
    rec::commit(out_unit);
    rec::close(out_unit);
}

}  // namespace prep

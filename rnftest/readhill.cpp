#include "readhill.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <span>
#include <thread>
#include <utility>
#include <vector>

#include "records/hourly.h"
#include "records/report.h"
#include "records/side_by_side.h"
#include "records/unit.h"
#include "rnftest/folder/year_files.h"
#include "units.h"

namespace rnf {

namespace {

using model::Profile;

constexpr int max_storm_hours = 24;

// One storm kept from a year file: its month, its hours (in YearStorms::hours) and its rain total.
struct KeptStorm {
    std::int32_t month;
    std::int32_t n;
    std::size_t first;
    float total;
};

// What one year file gives to every pass: the storms it keeps, in file order, and the warning met
// while reading it, if any.
struct YearStorms {
    std::vector<KeptStorm> storms;
    std::vector<float> hours;
    std::string warning;
};

// The storms that a file keeps depend on the file and on the store capacity, never on Ks. Each year
// file is therefore read once per run and its storms replayed in every later pass. This relies on the
// year files not changing while the run goes on: a file that reads well once reads the same again,
// so every open, header and record failure shows at its first reading, in pass 1.
std::map<std::pair<std::string, std::uint32_t>, YearStorms> kept_years;

Profile profile;

// Rain of an hour in cm (a single-precision product): the missing marker and values below zero count
// as no rain.
float storm_rain(float inches) {
    if (inches == rec::hourly_missing || !(inches >= 0.0f)) return 0.0f;
    return inches * 2.54f;
}

// An hour whose storm_rain is 0, without the product: only a rain above zero that is not the missing
// marker gives rain (a product of a positive single and 2.54 never rounds to zero).
bool dry_hour(float inches) { return !(inches > 0.0f) || inches == rec::hourly_missing; }

std::uint32_t bits_of(float v) {
    std::uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

YearStorms read_year_file(const std::string& name, float ia) {
    YearStorms year;
    rec::open(unit::year_file, name, "OLD");
    rec::Text<22> title;
    rec::Text<2> suffix;
    rec::read_hourly_header(unit::year_file, title, suffix);

    rec::HourlyReader hours(unit::year_file);
    rec::HourRecord r;
    bool ok = true;
    float rain = 0.0f;
    // A read that ends the file's data: its end, or a malformed record, which ends it the same way
    // with a warning.
    auto ended = [&](int st) {
        if (st == 0) return false;
        if (st > 0) {
            year.warning = rec::describe(rec::last_error()) + "; the storms of this event file end before this record";
            rec::warn(year.warning);
        }
        ok = false;
        return true;
    };

    std::array<float, max_storm_hours> hourly{};
    while (true) {
        // The next hour with rain; the dry hours before it are passed over in the reader's own loop.
        if (ended(hours.next_until(r, [](const rec::HourRecord& h, long) { return !dry_hour(h.rain); }))) break;
        rain = storm_rain(r.rain);

        if (r.month < 1 || r.month > n_months) {
            rec::fail(name + ": record " + std::to_string(hours.record_number()) +
                      ", columns 5-6: month " + std::to_string(r.month) +
                      " is not 1 to 12, so the storm that begins here has no month");
        }
        const std::int32_t month = r.month;
        std::int32_t n = 0;
        float total = 0.0f;
        while (rain > 0.0f) {
            hourly[static_cast<std::size_t>(n)] = rain;
            ++n;
            total = total + rain;  // the storm's rain, a single-precision sum in the order read
            // The hour 24 closes the day and the storm; no storm holds more than 24 hours.
            if (r.hour >= 24 || n == max_storm_hours || ended(hours.next(r))) {
                rain = 0.0f;
            } else {
                rain = storm_rain(r.rain);
            }
        }
        if (!(total < ia)) {
            year.storms.push_back({month, n, year.hours.size(), total});
            year.hours.insert(year.hours.end(), hourly.begin(), hourly.begin() + n);
        }
        if (!ok) break;
    }
    // Told once, at the file's one reading: the storms it keeps do not change from pass to pass.
    if (hours.cut_records() > 0) rec::warn(hours.cut_warning());
    return year;
}

// The model record prepared for a year at Ks = ks, then the year's kept storms run through the model
// and appended to the tables. The record's state at the start plays no part: initsoil sets what the
// model reads, and each storm begins with an empty surface store.
void run_year(Profile& p, const YearStorms& year, StormTables& tables, float sat, float ia, std::int32_t ks, float dul,
              float avail) {
    p.pondmax = ia;
    p.l1(model::lay_dul) = dul;
    p.l1(model::lay_avail) = avail;
    p.l1(model::lay_sat) = sat;
    model::initsoil(p, ks);
    std::array<float, max_storm_hours> hourly;
    for (const KeptStorm& s : year.storms) {
        const auto m = static_cast<std::size_t>(s.month - 1);
        const auto k = static_cast<std::size_t>(++tables.nstorm[m]);
        if (tables.srain[m].size() < k) {
            tables.srain[m].resize(k);
            tables.rnf[m].resize(k);
        }
        hourly.fill(0.0f);
        for (std::int32_t h = 0; h < s.n; ++h) hourly[static_cast<std::size_t>(h)] = year.hours[s.first + static_cast<std::size_t>(h)];
        tables.srain[m][k - 1] = s.total;
        p.pond = 0.0f;
        model::stormrnf(p, s.total, hourly, s.n);
        tables.rnf[m][k - 1] = p.runoff;
    }
}

// The warning met when the year file was read, told again as a fresh reading would tell it.
void tell_warning(const YearStorms& year) {
    if (!year.warning.empty()) rec::warn(year.warning);
}

// The year's storms as this run keeps them, or nullptr when its year file was not read yet.
const YearStorms* kept_year(const rec::Text<24>& hill, const rec::Text<2>& yy, float ia) {
    const auto it = kept_years.find(std::make_pair(folder::year_file_name(hill, yy), bits_of(ia)));
    return it == kept_years.end() ? nullptr : &it->second;
}

}  // namespace

void readhill(float sat, float ia, const rec::Text<2>& yy, StormTables& tables, const rec::Text<24>& hill,
              std::int32_t ks, float dul, float avail) {
    const std::string name = folder::year_file_name(hill, yy);
    const auto key = std::make_pair(name, bits_of(ia));
    auto it = kept_years.find(key);
    if (it == kept_years.end()) {
        it = kept_years.emplace(key, read_year_file(name, ia)).first;
    } else {
        tell_warning(it->second);
    }
    run_year(profile, it->second, tables, sat, ia, ks, dul, avail);

    // The run asks the reader to close the driver's control and soil files, which the driver has
    // finished reading before the first year; the year file stays on its unit until the next year's,
    // or the coefficient table, is opened on it.
    rec::close(unit::control);
    rec::close(unit::soil);
}

void tell_kept_warning(const rec::Text<24>& hill, const rec::Text<2>& yy, float ia) {
    if (const YearStorms* year = kept_year(hill, yy, ia)) tell_warning(*year);
}

bool replay_passes(float sat, float ia, std::span<const rec::Text<2>> years, const rec::Text<24>& hill,
                   std::span<const std::int32_t> ks, float dul, float avail, std::span<StormTables> tables) {
    std::vector<const YearStorms*> kept;
    for (const rec::Text<2>& yy : years) {
        kept.push_back(kept_year(hill, yy, ia));
        if (kept.back() == nullptr) return false;
    }
    // Each pass on a record of its own: the passes share only the storms kept, which none changes.
    std::vector<Profile> last(ks.size(), profile);
    const std::size_t threads = std::max(1u, std::thread::hardware_concurrency());
    rec::side_by_side(ks.size(), threads, [&](std::size_t i) {
        for (const YearStorms* year : kept) run_year(last[i], *year, tables[i], sat, ia, ks[i], dul, avail);
    });
    if (!last.empty()) profile = last.back();
    return true;
}

const model::Profile& readhill_profile() { return profile; }

void forget_year_files() { kept_years.clear(); }

}  // namespace rnf

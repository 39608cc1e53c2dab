// The hourly rain file: an arbitrary file read record by record with the hourly reader, with the batch
// reader (on this thread, and in blocks of a few dozen bytes on the workers) and with the general
// layout reader, which must agree on every status and value; then readhill cuts the same
// file into storms in a child process (twice, the second time from what the first reading kept),
// and its tables are held to the storms that the records make.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "records/file_blocks.h"
#include "records/hourly.h"
#include "records/io.h"
#include "records/report.h"
#include "records/unit.h"
#include "rnftest/folder/year_files.h"
#include "harness.h"
#include "readhill.h"     // rnftest's own: the year file reader
#include "run.h"

namespace {

struct Reading {
    int status = 0;
    rec::HourRecord r;
    long record = 0;
};

bool same(const rec::HourRecord& a, const rec::HourRecord& b) {
    return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
           std::memcmp(&a.rain, &b.rain, sizeof(float)) == 0;
}

// The ways to read hour records: the general layout reader, read_hour, the batch reader (which reads
// a file of this size on its own thread), the batch reader with blocks read on the workers.
enum class Road { general, single, batch, blocks };

// Reads the file on the unit until the first status that is not 0.
std::vector<Reading> read_all(int unit, const std::string& name, Road road, int& header_status) {
    std::vector<Reading> out;
    if (rec::open_status(unit, name, "OLD") != 0) fuzz::finding("cannot open " + name);
    rec::Text<22> title;
    rec::Text<2> suffix;
    static const rec::Layout header("(7X,A22,1X,A2)");
    header_status = rec::read_status(unit, header, title, suffix);
    if (header_status == 0) {
        static const rec::Layout hour("(4(1X,I2),111X,F6.2)");
        rec::HourRecord r;
        rec::HourlyReader batch(unit);
        const bool batches = road == Road::batch || road == Road::blocks;
        for (;;) {
            Reading x;
            x.status = road == Road::single ? rec::read_hour(unit, r)
                       : batches            ? batch.next(r)
                                            : rec::read_status(unit, hour, r.year, r.month, r.day, r.hour, r.rain);
            x.r = r;
            x.record = batches ? batch.record_number() : rec::record_number(unit);
            if (x.status != 0) x.record = rec::last_error().record;
            out.push_back(x);
            if (x.status != 0) break;
        }
    }
    if (rec::close_status(unit) != 0) fuzz::finding("cannot close " + name);
    return out;
}

// The storms that the records make: a storm opens at a record with rain, takes the following rainy
// hours up to the hour 24 or 24 hours, and is kept when its rain is not below ia.
struct Storm {
    std::int32_t month;
    float total;
};
struct Expected {
    bool bad_month = false;   // a storm opens at a record whose month is not 1 to 12
    long bad_record = 0;
    long warning_record = 0;  // a malformed record ends the data
    std::vector<Storm> kept;
};

float storm_rain(float inches) {
    if (inches == rec::hourly_missing || !(inches >= 0.0f)) return 0.0f;
    return inches * 2.54f;
}

Expected storms_of(const std::vector<Reading>& recs, float ia) {
    Expected x;
    std::size_t next = 0;
    bool ok = true;
    float rain = 0.0f;
    const Reading* r = nullptr;
    auto next_hour = [&] {
        if (next >= recs.size() || recs[next].status != 0) {
            if (next < recs.size() && recs[next].status > 0) x.warning_record = recs[next].record;
            ok = false;
            return;
        }
        r = &recs[next++];
        rain = storm_rain(r->r.rain);
    };
    for (;;) {
        rain = 0.0f;
        while (rain == 0.0f && ok) next_hour();
        if (!ok) break;
        if (r->r.month < 1 || r->r.month > 12) {
            x.bad_month = true;
            x.bad_record = r->record;
            return x;
        }
        const std::int32_t month = r->r.month;
        int n = 0;
        float total = 0.0f;
        while (rain > 0.0f) {
            ++n;
            total = total + rain;
            if (r->r.hour >= 24 || n == 24) {
                rain = 0.0f;
            } else {
                next_hour();
                if (!ok) rain = 0.0f;
            }
        }
        if (!(total < ia)) x.kept.push_back({month, total});
        if (!ok) break;
    }
    return x;
}

fuzz::Scratch* scratch = nullptr;

const rec::Text<24> hill("hr");
const rec::Text<2> yy("61");

float ia_of(std::size_t size) {
    static const float ia_choice[] = {0.03f, 0.0f, 1.0f};
    return ia_choice[size % 3];
}

// The child: readhill twice on the file (Ks 1, then Ks 46 from the storms the first reading kept);
// the tables of both passes go to the result file, a line per kept storm: pass, month, rain, runoff.
void cut_storms(std::string_view input) {
    rnf::StormTables t;
    std::FILE* out = std::fopen(scratch->console("result").c_str(), "w");
    for (std::int32_t ks : {1, 46}) {
        t.nstorm.fill(0);
        rnf::readhill(0.45f, ia_of(input.size()), yy, t, hill, ks, 0.25f, 0.1f);
        for (int m = 0; m < rnf::n_months; ++m) {
            for (std::int32_t k = 0; k < t.nstorm[m]; ++k)
                std::fprintf(out, "%d %d %a %a\n", ks, m + 1, static_cast<double>(t.srain[m][k]),
                             static_cast<double>(t.rnf[m][k]));
        }
    }
    std::fclose(out);
    rec::stop(0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    rec::set_program("rnftest", rec::Flavour::leading_zero);
    scratch = fuzz::make_scratch("hourly");
    scratch->reset();
    fuzz::start_server(*scratch, &cut_storms);
    return 0;
}

// The hour records read (those with status 0) that end before the rain field, column 124.
long cut_records(std::string_view file, const std::vector<Reading>& recs) {
    std::size_t given = 0;
    while (given < recs.size() && recs[given].status == 0) ++given;
    long cut = 0;
    std::size_t pos = file.find('\n');  // after the header
    for (std::size_t k = 0; k < given && pos != std::string_view::npos && pos + 1 <= file.size(); ++k) {
        const std::size_t from = pos + 1;
        std::size_t end = file.find('\n', from);
        std::size_t len = (end == std::string_view::npos ? file.size() : end) - from;
        if (len > 0 && file[from + len - 1] == '\r') --len;
        if (len < 124) ++cut;
        pos = end;
    }
    return cut;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view file(reinterpret_cast<const char*>(data), size);
    scratch->reset();
    const std::string name = rnf::folder::year_file_name(hill, yy);
    fuzz::spill(scratch->work() / name, file);
    fuzz::spill(scratch->work() / "copy.dat", file);

    // The hourly reader's quick road, its batch reader and the general reader give the same records.
    int hq = 0, hg = 0, hb = 0;
    const std::vector<Reading> quick = read_all(41, (scratch->work() / name).string(), Road::single, hq);
    const std::vector<Reading> general = read_all(42, (scratch->work() / "copy.dat").string(), Road::general, hg);
    const std::vector<Reading> batch = read_all(43, (scratch->work() / "copy.dat").string(), Road::batch, hb);
    // Blocks of 16 to 79 bytes: none or one record starts in each.
    rec::detail::set_block_bytes(16 + size % 64);
    int hw = 0;
    const std::vector<Reading> blocks = read_all(44, (scratch->work() / "copy.dat").string(), Road::blocks, hw);
    rec::detail::set_block_bytes(0);
    if (hq != hg || hb != hg || hw != hg) fuzz::finding("the header reads differ");
    if (quick.size() != general.size() || batch.size() != general.size() || blocks.size() != general.size())
        fuzz::finding("the readers end at different records");
    for (std::size_t k = 0; k < quick.size() && k < batch.size(); ++k) {
        if (quick[k].status != general[k].status || !same(quick[k].r, general[k].r) || quick[k].record != general[k].record)
            fuzz::finding("record " + std::to_string(k + 2) + ": the hourly reader and the layout reader differ");
        if (batch[k].status != general[k].status || !same(batch[k].r, general[k].r) || batch[k].record != general[k].record)
            fuzz::finding("record " + std::to_string(k + 2) + ": the batch reader and the layout reader differ");
    }
    for (std::size_t k = 0; k < blocks.size() && k < batch.size(); ++k) {
        if (blocks[k].status != batch[k].status || !same(blocks[k].r, batch[k].r) || blocks[k].record != batch[k].record)
            fuzz::finding("record " + std::to_string(k + 2) + ": the batch reader differs in blocks read on the workers");
    }
    std::error_code ec;
    fuzz::fs::remove(scratch->work() / "copy.dat", ec);

    const float ia = ia_of(size);
    const Expected want = storms_of(quick, ia);
    const fuzz::Listing before = fuzz::listing(scratch->work());

    // readhill, in a child: its stops end the process.
    const fuzz::ChildResult r = fuzz::run_child(*scratch, file);
    fuzz::expect_unchanged(before, fuzz::listing(scratch->work()), r);
    if (hq != 0 || want.bad_month) {
        fuzz::expect_status(r, {2});
        const std::string where = hq != 0 ? name + ": record 1" : name + ": record " + std::to_string(want.bad_record);
        if (r.err.find("rnftest: " + where) == std::string::npos) fuzz::finding("the report does not name " + where, r);
        return 0;
    }
    fuzz::expect_status(r, {0});
    fuzz::expect_reports_only(r, "rnftest");
    // Records read before the data end that stop before the rain field: one warning counts them.
    std::string err = r.err;
    const long cut = cut_records(file, quick);
    if (cut > 0) {
        const std::string line = "rnftest: " + name + ": " + std::to_string(cut) +
                                 (cut == 1 ? " hour record ends" : " hour records end") + " before the rain field";
        const std::size_t at = err.find(line);
        if (at == std::string::npos || err.find(line, at + 1) != std::string::npos)
            fuzz::finding("the records cut before the rain field are not counted in one warning", r);
        if (at != std::string::npos) err.erase(at, err.find('\n', at) + 1 - at);
    }
    if (want.warning_record > 0) {
        const std::string where = "rnftest: " + name + ": record " + std::to_string(want.warning_record);
        std::size_t first = err.find(where);
        if (first == std::string::npos || err.find(where, first + 1) == std::string::npos)
            fuzz::finding("a malformed record is not reported in both passes", r);
    } else if (!err.empty()) {
        fuzz::finding("a warning without a malformed record", r);
    }

    // Both passes keep the storms that the records make, month by month in file order, and no storm
    // runs off more than its rain.
    std::string expect;
    for (std::int32_t ks : {1, 46}) {
        for (int m = 1; m <= rnf::n_months; ++m) {
            for (const Storm& s : want.kept) {
                if (s.month != m) continue;
                char line[96];
                std::snprintf(line, sizeof line, "%d %d %a ", ks, m, static_cast<double>(s.total));
                expect += line;
                expect += '\n';
            }
        }
    }
    std::istringstream got(fuzz::slurp(scratch->console("result")));
    std::string line, kept;
    while (std::getline(got, line)) {
        int ks = 0, m = 0;
        double rain = 0, runoff = 0;
        if (std::sscanf(line.c_str(), "%d %d %la %la", &ks, &m, &rain, &runoff) != 4) fuzz::finding("result line " + line, r);
        if (!std::isfinite(runoff) || runoff < 0.0 || runoff > rain * 1.00001 + 1e-6)
            fuzz::finding("a storm runs off more than its rain: " + line, r);
        kept += line.substr(0, line.rfind(' ') + 1) + '\n';
    }
    if (kept != expect) fuzz::finding("the storms kept are not those of the records:\n" + kept + "expected:\n" + expect, r);
    return 0;
}

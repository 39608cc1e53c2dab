// rnfprep's rain reading: an arbitrary rain file (the archives' forms among them), read under a
// reading chosen by the input's first byte, summed into hours and rounded into days. Nothing may crash, and the hours written must keep
// their rules: a missing hour is the marker, a dry hour receives no rain, no hour is negative, and each
// day keeps its total within half a hundredth wherever its hours fit the field; the rain check of the
// days counts each once, and its page is written whole.
#include <cmath>
#include <cstdint>
#include <string>

#include "records/report.h"
#include "diagnostics.h"
#include "harness.h"
#include "hours.h"
#include "rain_check.h"
#include "rain_page.h"
#include "rain_file.h"
#include "rounding.h"
#include "series.h"

namespace {

fuzz::Scratch* scratch() {
    static fuzz::Scratch* s = [] {
        fuzz::Scratch* x = fuzz::make_scratch("prep");
        x->reset();
        return x;
    }();
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    rec::set_program("rnfprep", rec::Flavour::leading_zero);
    const std::uint8_t how = data[0];
    const std::string path = (scratch()->work() / "rain.csv").string();
    fuzz::spill(path, std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));

    prep::RainFileSetup setup;
    setup.path = path;
    prep::ReadingSetup reading;
    reading.reading = (how & 1) != 0 ? prep::Reading::breakpoints : prep::Reading::intervals;
    reading.interval = ((how >> 1) & 3) == 0 ? 60 : 15 * 60;
    reading.cumulative = (how & 8) != 0;
    if ((how & 16) != 0) {
        reading.tip_in = 0.01f;
        setup.depth_optional = !reading.cumulative;
    }
    if ((how & 32) != 0) setup.missing = {"-1"};
    if ((how & 64) != 0) {
        std::string why;
        setup.format = prep::TimeFormat::compile("%m/%d/%y %I:%M:%S %p", why);
    }
    // An export that lists only its wet intervals (NOAA's): the others dry.
    reading.unlisted_dry = (how & 128) != 0 && reading.reading == prep::Reading::intervals;

    prep::Diagnostics diag;
    prep::RainFile rain(setup, diag);
    if (rain.prepare() != 0) return 0;
    prep::HourStore hours;
    prep::Series series(reading, hours, diag, rain.place(rain.layout().depth), rain.place(rain.layout().time));
    rain.stream([&](std::span<const prep::RainRecord> run, long base) { for (const auto& r : run) series.add(r, base); }, nullptr);
    series.finish();
    for (const prep::RainPeriod& p : series.periods()) {
        if (p.last_hour < p.first_hour || p.hours != p.last_hour - p.first_hour + 1) fuzz::finding("a period that ends before it starts");
    }
    if (hours.empty()) return 0;
    // The days of the record, a few years at most so that one input stays quick.
    const std::int64_t first_day = hours.first() / 24, last_day = std::min(hours.last() / 24, first_day + 3 * 366);
    for (std::int64_t day = first_day; day <= last_day; ++day) {
        float depth[24];
        prep::HourState state[24];
        double fallen = 0.0;
        bool fits = true;
        for (int h = 0; h < 24; ++h) {
            depth[h] = hours.depth(day * 24 + h);
            state[h] = hours.state(day * 24 + h);
            if (state[h] != prep::HourState::missing && depth[h] > 0.0f) fallen += depth[h];
            if (!(depth[h] < 900.0f)) fits = false;
            if (depth[h] < 0.0f) fuzz::finding("an hour summed below zero");
        }
        const prep::DayRounding r =
            prep::round_day(std::span<const float, 24>(depth), std::span<const prep::HourState, 24>(state));
        long written = 0;
        for (int h = 0; h < 24; ++h) {
            const std::int32_t k = r.hundredths[h];
            if (state[h] == prep::HourState::missing) {
                if (k != prep::missing_hundredths) fuzz::finding("a missing hour written with a depth");
                continue;
            }
            if (k < 0 || k > prep::largest_hundredths) fuzz::finding("an hour written outside its field");
            if (!(depth[h] > 0.0f) && k != 0) fuzz::finding("a dry hour received rain");
            written += k;
        }
        if (fits && std::fabs(static_cast<double>(written) / 100.0 - fallen) > 0.005 + 1e-3 * (1.0 + fallen)) {
            fuzz::finding("a day's total moved by more than half a hundredth");
        }
    }
    // The rain check of those days, each rounded as it is written, and its page: every day counted
    // once, and the page whole.
    prep::RainCheck check(static_cast<std::int32_t>(first_day), static_cast<std::int32_t>(last_day), nullptr,
                          series.counts().intense_hours, series.periods());
    prep::check_days(check, hours, {});
    const prep::CheckCounts& n = check.counts();
    if (n.days_dry + n.days_rain + n.days_partial + n.days_missing != last_day - first_day + 1) {
        fuzz::finding("a day of the record counted other than once");
    }
    prep::PageInputs in;
    in.name = "fuzz";
    const std::vector<std::string> page = prep::page_lines(check, in);
    if (page.empty() || page.back() != "</html>") fuzz::finding("a rain check page without its end");
    return 0;
}

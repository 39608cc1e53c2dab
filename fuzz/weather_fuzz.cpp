// The library's weather store on arbitrary weather and rain files of two years. A child asks GET_WTH
// for every day from a start date on (with modification codes on some days) and the day length of
// each day, until no weather data remain; the run must end by itself (0, a fatal report 1, a record
// layer report 2), leave the files as they were, and hand out day lengths between 0 and 24 hours.
//
// Input: parts each ended by a line "%%%%" ("(none)" or a missing part: no such file):
// FUZZ1990.WTH, FUZZ1990.RAI, FUZZ1991.WTH, FUZZ1991.RAI, then a few bytes of choices: the start
// day in 1990 and the modification codes.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "crop/Date.h"
#include "crop/Weather.h"
#include "harness.h"
#include "records/report.h"

namespace {

fuzz::Scratch* scratch = nullptr;

const char* const file_names[] = {"FUZZ1990.WTH", "FUZZ1990.RAI", "FUZZ1991.WTH", "FUZZ1991.RAI"};
constexpr int choice_part = 4;
constexpr int max_days = 800;

// The child: the days from the start date on, one result line per day.
void read_weather(std::string_view input) {
    const std::vector<std::string_view> parts =
        fuzz::split_files(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
    std::string choice = parts.size() > choice_part ? std::string(parts[choice_part]) : std::string();
    choice.resize(16, '\0');

    rec::set_program("wthfuzz", rec::Flavour::library);
    std::FILE* out = std::fopen(scratch->console("result").c_str(), "w");
    crop::WTH_HANDLE wth;
    crop::INIT_WTH(wth);
    wth->station.assign("FUZZ");
    crop::Date d{1990, 1, 1};
    const int start = (static_cast<unsigned char>(choice[0]) | static_cast<unsigned char>(choice[14]) << 8) % 731;
    for (int k = 0; k < start; ++k) crop::NEXT_DAY(d);
    static const char codes[] = "AaSsMmRrX?";
    std::array<crop::WTH_MOD, 6> mods{};
    for (int k = 0; k < 6; ++k) {
        mods[static_cast<std::size_t>(k)].code = codes[static_cast<unsigned char>(choice[1 + k]) % 10];
        mods[static_cast<std::size_t>(k)].amount = static_cast<float>(static_cast<signed char>(choice[7 + k])) / 8.0f;
    }
    std::array<float, crop::daily_values> day{};
    for (int k = 0; k < max_days; ++k) {
        const bool modify = (static_cast<unsigned char>(choice[13]) >> (k % 8)) & 1u;
        const int st = modify ? crop::GET_WTH(*wth, d, day, 1, mods) : crop::GET_WTH(*wth, d, day);
        const float length = crop::GET_dayLength(*wth, d);
        std::fprintf(out, "%d %d %d %a\n", crop::DATE_TO_YRDOY(d), st, modify ? 1 : 0, static_cast<double>(length));
        std::fflush(out);
        if (st != 0) break;
        crop::NEXT_DAY(d);
    }
    crop::KILL_WTH(wth);
    std::fclose(out);
    rec::stop(0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    scratch = fuzz::make_scratch("weather");
    scratch->reset();
    fuzz::start_server(*scratch, &read_weather);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string_view> parts = fuzz::split_files(data, size);
    scratch->reset();
    for (std::size_t k = 0; k < 4 && k < parts.size(); ++k) {
        if (parts[k] != fuzz::no_file) fuzz::spill(scratch->work() / file_names[k], parts[k]);
    }
    const fuzz::Listing before = fuzz::listing(scratch->work());
    std::error_code ec;
    fuzz::fs::remove(scratch->console("result"), ec);

    const fuzz::ChildResult r = fuzz::run_child(*scratch, std::string_view(reinterpret_cast<const char*>(data), size));
    fuzz::expect_status(r, {0, 1, 2});
    const fuzz::Listing after = fuzz::listing(scratch->work());
    fuzz::expect_unchanged(before, after, r);
    if (after.size() != before.size()) fuzz::finding("the weather store made a file", r);
    fuzz::expect_reports_only(r, "wthfuzz");
    if (r.status == 1 && (r.out.find("* FATAL ERROR: ") == std::string::npos ||
                          !r.out.ends_with("Stop - Program terminated.\n")))
        fuzz::finding("a stop without its fatal report", r);
    if (r.status == 2 && r.err.empty()) fuzz::finding("an error end without a report", r);

    std::FILE* in = std::fopen(scratch->console("result").c_str(), "r");
    if (in == nullptr) {
        if (r.status == 0) fuzz::finding("a normal end without results", r);
        return 0;
    }
    int code = 0, st = 0, modified = 0;
    double length = 0;
    while (std::fscanf(in, "%d %d %d %la", &code, &st, &modified, &length) == 4) {
        if (!(length >= 0.0 && length <= 24.0)) {
            std::fclose(in);
            fuzz::finding("day " + std::to_string(code) + ": a day length of " + std::to_string(length) + " hours", r);
        }
    }
    std::fclose(in);
    return 0;
}

// pluvsum as a whole on an arbitrary rain file, with one of a few sets of console answers. The run
// must end by itself, leave the rain file as it was, make no file but the daily file, report every
// failure on standard error, and on a normal end show on the console exactly the daily file it wrote.
//
// Input: the rain file, ended by a line "%%%%"; then, optionally, one byte that picks the answers.
#include <cstdint>
#include <string>
#include <vector>

#include "harness.h"

int pluvsum_main(int argc, char** argv);

namespace {

fuzz::Scratch* scratch = nullptr;

struct Answers {
    const char* text;  // what is typed on the console
    const char* daily; // the daily file's name, when the answers name one that may be made
    int status;        // the only exit status they allow, or -1 for 0 or 2
};

const Answers answers[] = {
    {"rain.txt\ndaily.txt\n", "daily.txt", -1},
    {"rain.txt\r\ndaily.txt\r\n", "daily.txt", -1},
    {"rain.txt                                  XX\ndaily.txt\n", "daily.txt", -1},  // cut at 42
    {"rain.txt\ndddddddddddddddddddddddddddddddddddddddddddddddddd\n", "dddddddddddddddddddddddddddddddddddddddddd", -1},
    {"rain.txt\nrain.txt\n", nullptr, 2},      // the output is the rain file
    {"rain.txt\n./rain.txt\n", nullptr, 2},    // the same, spelt otherwise
    {"rain.txt\n", nullptr, 2},                // the console ends before the second answer
    {"\ndaily.txt\n", nullptr, 2},             // a blank answer
    {"missing.txt\ndaily.txt\n", nullptr, 2},  // no such rain file
};
constexpr std::size_t n_answers = sizeof answers / sizeof answers[0];

const Answers& answers_of(const std::vector<std::string_view>& parts) {
    std::size_t k = parts.size() > 1 && !parts[1].empty() ? static_cast<unsigned char>(parts[1][0]) % n_answers : 0;
    return answers[k];
}

void run_pluvsum(std::string_view) {
    char name[] = "pluvsum";
    char* argv[] = {name, nullptr};
    pluvsum_main(1, argv);
}

const std::string prompts =
    "\n"
    " Program reads file with hourly rain, outputs file with daily rain\n"
    " Runoff toolkit rain converter, December 2026\n"
    "\n"
    " Enter rain file name (up to 42 characters): "
    " Enter output file name (up to 42 characters): ";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    scratch = fuzz::make_scratch("pluvsum");
    scratch->reset();
    fuzz::start_server(*scratch, &run_pluvsum);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string_view> parts = fuzz::split_files(data, size);
    const Answers& a = answers_of(parts);
    scratch->reset();
    if (!parts.empty() && parts[0] != fuzz::no_file) fuzz::spill(scratch->work() / "rain.txt", parts[0]);
    const fuzz::Listing before = fuzz::listing(scratch->work());

    const fuzz::ChildResult r = fuzz::run_child(*scratch, {}, a.text);
    if (a.status >= 0) fuzz::expect_status(r, {a.status});
    else fuzz::expect_status(r, {0, 2});
    const fuzz::Listing after = fuzz::listing(scratch->work());
    fuzz::expect_unchanged(before, after, r);
    fuzz::expect_reports_only(r, "pluvsum");
    for (const auto& [name, text] : after) {
        if (before.count(name) == 0 && (a.daily == nullptr || name != a.daily))
            fuzz::finding("the run left " + name + " behind", r);
    }
    if (r.status == 2 && r.err.empty()) fuzz::finding("an error end without a report", r);
    if (r.status == 0) {
        auto it = after.find(a.daily);
        if (it == after.end()) fuzz::finding("a normal end without the daily file", r);
        if (r.out != prompts + it->second + "  Program ended\n")
            fuzz::finding("the console does not show the daily file that was written", r);
    }
    return 0;
}

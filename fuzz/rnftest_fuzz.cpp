// rnftest as a whole on arbitrary files: the control file, the soil file, the observed events, the
// year files and tables left by an earlier run, and the command line. Each input runs the program in
// a scratch folder; the run must end by itself with 0, 1 or 2, change none of its inputs, leave no
// temporary and no partial table, and report every failure on standard error.
//
// Input: parts each ended by a line "%%%%"; a file whose part is missing or is the line "(none)" does
// not exist. 1 the command line: argument 1 on its first line, argument 2 on its second; 2 "infile";
// 3 the soil file and 4 the observed-event file, under the names the control file gives; 5 the year
// file of year 61 and 6 the year file of every other year, under the names made from the control
// file's hill; 7 a runoff-slope table and 8 a coefficient table already in place.
#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "harness.h"
#include "records/cli.h"

int rnftest_main(int argc, char** argv);

namespace {

fuzz::Scratch* scratch = nullptr;

enum Part { command_line, control, soil, events_obs, event61, event_other, slope_table, coef_table };

// The command line of an input: the program's name, then its arguments.
std::vector<std::string> command_line_of(const std::vector<std::string_view>& parts) {
    std::vector<std::string> args{"rnftest"};
    if (!parts.empty() && parts[command_line] != fuzz::no_file) {
        const std::string_view cl = parts[command_line];
        if (!cl.empty()) args.push_back(fuzz::record_of(cl, 0));
        if (cl.find('\n') != std::string_view::npos && cl.find('\n') + 1 < cl.size()) args.push_back(fuzz::record_of(cl, 1));
    }
    return args;
}

// The child: rnftest with the command line of the input.
void run_rnftest(std::string_view input) {
    std::vector<std::string> args = command_line_of(
        fuzz::split_files(reinterpret_cast<const std::uint8_t*>(input.data()), input.size()));
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    rnftest_main(static_cast<int>(args.size()), argv.data());
}

// Lines of a text, each ended by "\n".
std::size_t complete_lines(const std::string& t) {
    if (!t.empty() && t.back() != '\n') return 0;
    std::size_t n = 0;
    for (char c : t) n += c == '\n';
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    scratch = fuzz::make_scratch("rnftest");
    scratch->reset();
    fuzz::start_server(*scratch, &run_rnftest);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string_view> parts = fuzz::split_files(data, size);
    auto part = [&](int k) -> const std::string_view* {
        const auto i = static_cast<std::size_t>(k);
        return i < parts.size() && parts[i] != fuzz::no_file ? &parts[i] : nullptr;
    };

    // The names the control file gives (records 1 to 5, columns 14-25; the hill, columns 14-37 of
    // record 6, blanks included). Inputs naming files outside the folder are not run.
    std::string names[5], hill;
    if (const std::string_view* c = part(control)) {
        for (int k = 0; k < 5; ++k) names[k] = fuzz::field_of(fuzz::record_of(*c, static_cast<std::size_t>(k)), 14, 12);
        std::string r6 = fuzz::record_of(*c, 5);
        hill = r6.size() > 13 ? r6.substr(13, 24) : std::string();
        hill.resize(24, ' ');
    }
    for (const std::string& n : names)
        if (!n.empty() && !fuzz::tame_name(n)) return -1;
    if (!fuzz::tame_name(hill)) return -1;
    const std::string& outrnfsl = names[2];
    const std::string& outcomp = names[3];
    const std::string& outa = names[4];

    scratch->reset();
    std::set<std::string> written;
    auto place = [&](const std::string& name, int k) {
        const std::string_view* p = part(k);
        if (p == nullptr || name.empty() || written.count(name) != 0) return;
        fuzz::spill(scratch->work() / name, *p);
        written.insert(name);
    };
    place("infile", control);
    place(names[0], soil);
    place(names[1], events_obs);
    for (int y = 61; y <= 90; ++y) place(hill + "_" + std::to_string(y) + ".dat", y == 61 ? event61 : event_other);
    place(outrnfsl, slope_table);
    place(outa, coef_table);
    const fuzz::Listing before = fuzz::listing(scratch->work());

    const fuzz::ChildResult r = fuzz::run_child(*scratch, std::string_view(reinterpret_cast<const char*>(data), size));
    fuzz::expect_status(r, {0, 1, 2});
    const fuzz::Listing after = fuzz::listing(scratch->work());
    fuzz::expect_unchanged(before, after, r);
    fuzz::expect_reports_only(r, "rnftest");

    // --help, -h or --version: the usage or the version, and nothing else done.
    const std::vector<std::string> args = command_line_of(parts);
    if (std::any_of(args.begin() + 1, args.end(),
                    [](const std::string& a) { return rec::cli::request(a) != rec::cli::Request::none; })) {
        if (r.status != 0 || !r.err.empty() || !(r.out.starts_with("Usage: rnftest") || r.out.starts_with("rnftest ")))
            fuzz::finding("a front-door word that did not give the usage or the version alone", r);
        if (after.size() != before.size()) fuzz::finding("a front-door word that made a file", r);
        return 0;
    }

    // Nothing but the inputs and the three outputs; a table the run made is whole.
    for (const auto& [name, text] : after) {
        if (before.count(name) != 0) continue;
        if (name != outrnfsl && name != outa && name != outcomp) fuzz::finding("the run left " + name + " behind", r);
        if (name == outrnfsl && complete_lines(text) != 13) fuzz::finding("a partial runoff-slope table", r);
        if (name == outa && name != outrnfsl && complete_lines(text) != 14) fuzz::finding("a partial coefficient table", r);
    }
    switch (r.status) {
    case 0:
        if (!r.out.ends_with(" Program ended normally \n") || r.out.find(" RMSE = ") == std::string::npos)
            fuzz::finding("a normal end without the RMSE line and the last line", r);
        if (after.count(outcomp) == 0) fuzz::finding("a normal end without the comparison table", r);
        break;
    case 1:
        if (r.err.empty() && r.out.find("DUL cannot be") == std::string::npos &&
            r.out.find("(regress)") == std::string::npos)
            fuzz::finding("a stop without a word", r);
        break;
    default:
        if (r.err.empty()) fuzz::finding("an error end without a report", r);
        break;
    }
    return 0;
}

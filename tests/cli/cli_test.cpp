// The front door: every program answers --help, -h and --version on standard output with exit
// status 0 and does nothing else (no file read or written, nothing on standard error), while any
// other word is left to the program.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "program.h"
#include "records/cli.h"

namespace {

namespace fs = std::filesystem;
using support::Result;
using support::ScratchFolder;

struct Row {
    const char* name;
    const char* bin;
};
const std::vector<Row> programs = {CLI_PROGRAMS};
void PrintTo(const Row& r, std::ostream* os) { *os << r.name; }

std::string name_of(const testing::TestParamInfo<Row>& info) { return info.param.name; }

class FrontDoor : public testing::TestWithParam<Row> {};

// In an empty folder with nothing on standard input: a program that went on past its front door
// would fail for want of its files or its answers, or would leave a file behind.
TEST_P(FrontDoor, VersionIsOneLineAndNothingElseHappens) {
    const Row& p = GetParam();
    ScratchFolder dir("cli-version");
    const Result r = support::run_program(p.bin, dir.path(), {"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, std::string(p.name) + " " RUNOFF_VERSION "\n");
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(dir.names().empty());
}

TEST_P(FrontDoor, HelpAndItsShortFormPrintTheUsage) {
    const Row& p = GetParam();
    ScratchFolder dir("cli-help");
    const Result help = support::run_program(p.bin, dir.path(), {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    std::string lower = help.out;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const std::string& part : std::vector<std::string>{"usage: ", p.name, "exit status", "--version", "docs/"}) {
        EXPECT_NE(lower.find(part), std::string::npos) << part << " missing from\n" << help.out;
    }
    const Result h = support::run_program(p.bin, dir.path(), {"-h"});
    EXPECT_EQ(h.status, 0);
    EXPECT_EQ(h.out, help.out);
    EXPECT_TRUE(dir.names().empty());
}

// The first front-door word decides, wherever it stands.
TEST_P(FrontDoor, TheFirstFrontDoorWordDecides) {
    const Row& p = GetParam();
    ScratchFolder dir("cli-order");
    const Result v = support::run_program(p.bin, dir.path(), {"x", "--version", "--help"});
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out, std::string(p.name) + " " RUNOFF_VERSION "\n");
    const Result h = support::run_program(p.bin, dir.path(), {"x", "-h", "--version"});
    EXPECT_EQ(h.status, 0);
    EXPECT_EQ(h.out.rfind("Usage: ", 0), 0u) << h.out;
}

// An answer that cannot be written is an error, not a silent exit 0.
TEST_P(FrontDoor, AnUnwritableStandardOutputFails) {
    const Row& p = GetParam();
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this machine";
    ScratchFolder dir("cli-full");
    const fs::path err = dir.path() / "err";
    for (const char* word : {"--version", "--help"}) {
        const std::string cmd = std::string("'") + p.bin + "' " + word + " > /dev/full 2> '" + err.string() + "'";
        const int st = std::system(cmd.c_str());
        ASSERT_TRUE(WIFEXITED(st)) << cmd;
        EXPECT_EQ(WEXITSTATUS(st), 2) << word;
        EXPECT_EQ(support::slurp(err), std::string(p.name) + ": standard output: cannot write: No space left on device\n");
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, FrontDoor, testing::ValuesIn(programs), name_of);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(FrontDoor);  // a build of the record layer alone

// Only the exact words are front-door words: anything near them is an ordinary argument.
TEST(FrontDoorWords, OnlyTheExactWordsCount) {
    using rec::cli::Request;
    const struct {
        const char* arg;
        Request want;
    } cases[] = {
        {"--help", Request::help},   {"-h", Request::help},       {"--version", Request::version},
        {"--helpful", Request::none}, {"-help", Request::none},    {"-H", Request::none},
        {"--HELP", Request::none},   {"--help ", Request::none},  {" -h", Request::none},
        {"-v", Request::none},       {"--versions", Request::none}, {"-hill 04", Request::none},
        {"", Request::none},         {"--", Request::none},
    };
    for (const auto& c : cases) EXPECT_EQ(rec::cli::request(c.arg), c.want) << '"' << c.arg << '"';
}

TEST(FrontDoorText, UsageStartsWithTheSynopsisAndListsTheOptions) {
    const rec::cli::Program p{.name = "prog", .synopsis = "[A [B]]", .summary = "Does a thing.",
                              .details = "Exit status:\n  0  done\n"};
    EXPECT_EQ(rec::cli::usage_text(p),
              "Usage: prog [A [B]]\n"
              "Does a thing.\n"
              "\n"
              "Options:\n"
              "  -h, --help     print this usage text and exit\n"
              "      --version  print the program's name and version and exit\n"
              "\n"
              "Exit status:\n  0  done\n");
    EXPECT_EQ(rec::cli::version_line(p), "prog " RUNOFF_VERSION "\n");
    EXPECT_EQ(rec::cli::usage_text({.name = "prog", .summary = "S."}).rfind("Usage: prog\nS.\n", 0), 0u);
}

#ifdef RNFTEST_BIN
// rnftest's first argument is its run name: a word that only looks like an option is still one.
TEST(FrontDoorRnftest, AnyOtherFirstArgumentIsTheRunName) {
    for (const char* name : {"--helpful", "-help", "-H", "--HELP", "-hill 04", "--"}) {
        ScratchFolder dir("cli-runname");
        const Result r = support::run_program(RNFTEST_BIN, dir.path(), {name, "12.5"});
        EXPECT_NE(r.out.find(std::string(" Processing ") + name), std::string::npos) << name << "\n" << r.out;
        EXPECT_EQ(r.status, 2) << name;  // no control file in the empty folder
        EXPECT_NE(r.err.find("infile"), std::string::npos) << r.err;
    }
}
#endif

}  // namespace

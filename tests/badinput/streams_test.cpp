// Whole programs at the edges of the process: rnfreport with each standard stream closed, on a
// finished example run and on one whose comparison table was cut short (the first file opened must
// never take the closed descriptor, so that no console record or report lands in an input; the
// bad-input matrix does the same for rnftest and pluvsum), and with standard output sent to one of its
// files; and an output that is a symbolic link to a file of its own mode, owner and group.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "run.h"

namespace {

using namespace badinput;

// Writes the files of a run folder back, all with one modification time, so that no table reads as
// older than the files it was made from.
void restore(const fs::path& dir, const Files& files) {
    const auto when = fs::file_time_type::clock::now();
    for (const auto& [name, text] : files) {
        if (name.ends_with("/")) continue;
        spill(dir / name, text);
        fs::last_write_time(dir / name, when);
    }
}

TEST(ClosedStreams, RnfreportNeverWritesIntoItsInputs) {
    Scratch s("streamstest");
    const fs::path dir = s.work();
    ASSERT_EQ(std::system((std::string(HILLSLOPE_EXAMPLE_BIN) + " '" + dir.string() + "' > /dev/null").c_str()), 0);
    ASSERT_EQ(run(RNFTEST_BIN, dir, Launch{{"closed streams", "12.5"}, ""}).status, 0);
    const Files run_folder = listing(dir);
    ASSERT_EQ(run(RNFREPORT_BIN, dir, Launch{{"."}, std::nullopt}).status, 0);
    // The report's outputs: every file its clean run made.
    Files report;
    std::vector<std::string> outputs;
    for (const auto& [name, text] : listing(dir)) {
        if (run_folder.count(name) == 0) {
            report[name] = text;
            outputs.push_back(name);
        }
    }
    ASSERT_NE(report.count("compare.tab.svg"), 0u);
    const std::string table = run_folder.at("compare.tab");
    const std::string cut = table.substr(0, table.find('\n', table.size() / 2) + 1);

    for (const bool whole : {true, false}) {
        for (const int fd : {0, 1, 2}) {
            SCOPED_TRACE(std::string(whole ? "whole" : "cut") + " comparison table, descriptor " + std::to_string(fd) +
                         " closed");
            fs::remove_all(dir);
            restore(dir, run_folder);
            if (!whole) {
                spill(dir / "compare.tab", cut);
                fs::last_write_time(dir / "compare.tab", fs::last_write_time(dir / "infile"));
            }
            const Files before = listing(dir);
            Launch how{{"."}, std::nullopt};
            how.edges.closed = {fd};
            const Result r = run(RNFREPORT_BIN, dir, how);
            EXPECT_EQ(r.status, whole ? 0 : 2) << r.err;
            if (fd != 2 && !whole) {
                EXPECT_NE(r.err.find("rnfreport: compare.tab: "), std::string::npos) << r.err;
            }
            if (fd == 2 || whole) {
                EXPECT_EQ(r.err, "");
            }
            const Files after = listing(dir);
            for (const auto& [name, text] : before) {
                ASSERT_EQ(after.count(name), 1u) << name;
                EXPECT_EQ(hash(after.at(name)), hash(text)) << name << " was changed";
            }
            for (const std::string& o : outputs) {
                if (whole) {
                    EXPECT_EQ(after.count(o) != 0 ? after.at(o) : std::string("(none)"), report.at(o)) << o;
                } else {
                    EXPECT_EQ(after.count(o), 0u) << o;
                }
            }
            EXPECT_EQ(after.size(), before.size() + (whole ? outputs.size() : 0));
        }
    }

    // Standard output sent to one of the report's files: refused before anything is written.
    fs::remove_all(dir);
    restore(dir, run_folder);
    restore(dir, report);
    const Files before = listing(dir);
    Launch how{{"."}, std::nullopt};
    how.edges.appended = {{1, "compare.tab.svg"}};
    const Result r = run(RNFREPORT_BIN, dir, how);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "rnfreport: compare.tab.svg: refused: standard output is written to this file\n");
    EXPECT_EQ(listing(dir), before);
}

// The daily file given as a link: the link stays a link, the file it points to is replaced whole and
// keeps its mode (and, for root, its owner and group); nothing else is left in either folder.
TEST(Outputs, ALinkedDailyFileKeepsTheLinkAndTheFilesAttributes) {
    Scratch s("outputstest");
    const fs::path dir = s.work();
    spill(dir / "rain.txt", hourly_rain(3));
    const Launch pluvsum_run{{}, "rain.txt\ndaily.txt\n"};
    ASSERT_EQ(run(PLUVSUM_BIN, dir, pluvsum_run).status, 0);
    const std::string fresh = slurp(dir / "daily.txt");
    fs::remove(dir / "daily.txt");

    fs::create_directories(dir / "kept");
    spill(dir / "kept" / "daily.txt", "an older daily file\n");
    ::chmod((dir / "kept" / "daily.txt").c_str(), 0640);
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown((dir / "kept" / "daily.txt").c_str(), 65534, 65534), 0);
    }
    fs::create_symlink("kept/daily.txt", dir / "daily.txt");
    const Result r = run(PLUVSUM_BIN, dir, pluvsum_run);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(fs::is_symlink(dir / "daily.txt"));
    EXPECT_EQ(slurp(dir / "kept" / "daily.txt"), fresh);
    struct stat st {};
    ASSERT_EQ(::stat((dir / "kept" / "daily.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    if (root) {
        EXPECT_EQ(st.st_uid, 65534u);
        EXPECT_EQ(st.st_gid, 65534u);
    }
    std::set<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(dir)) names.insert(e.path().lexically_relative(dir).string());
    EXPECT_EQ(names, (std::set<std::string>{"rain.txt", "daily.txt", "kept", "kept/daily.txt"}));
}

}  // namespace

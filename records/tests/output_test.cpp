// Atomic outputs, signals, the standard streams and memory exhaustion, as the record layer meets them.
#include "scratch.h"

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "records/output.h"
#include "records/records.h"
#include "records/side_by_side.h"
#include "records/sync.h"
#include "streams.h"

namespace {

namespace fs = std::filesystem;

class Outputs : public Scratch {
protected:
    void SetUp() override {
        Scratch::SetUp();
        rec::set_program("test", rec::Flavour::library);
    }
    // The names in a folder.
    static std::set<std::string> names(const fs::path& dir = ".") {
        std::set<std::string> s;
        for (const auto& e : fs::directory_iterator(dir)) s.insert(e.path().filename().string());
        return s;
    }
    // The one temporary file in a folder (fails the test when there is not exactly one).
    static std::string temporary_in(const fs::path& dir, const std::set<std::string>& besides) {
        std::vector<std::string> t;
        for (const std::string& n : names(dir))
            if (besides.count(n) == 0) t.push_back(n);
        EXPECT_EQ(t.size(), 1u);
        return t.empty() ? std::string() : t[0];
    }
    static mode_t mode_of(const std::string& name) {
        struct stat st {};
        ::stat(name.c_str(), &st);
        return st.st_mode & 07777;
    }
    static const rec::Layout& line() {
        static const rec::Layout l("(A)");
        return l;
    }
};

// Temporary names: short, of one length whatever the final name, in the final file's folder; a
// final name at the 255-byte limit of a folder entry still works.
TEST_F(Outputs, TemporaryNamesAreShortOfOneLengthAndBesideTheFile) {
    // ".rnf-", eight letters or digits, ".tmp" (no std::regex: g++ 12 warns inside it under the
    // sanitizers).
    auto of_the_shape = [](const std::string& n) {
        return n.size() == 17 && n.starts_with(".rnf-") && n.ends_with(".tmp") &&
               std::all_of(n.begin() + 5, n.begin() + 13, [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
    };
    fs::create_directory("sub");
    const std::string longest(255, 'n');
    std::set<std::string> seen;
    for (const std::string& name : {std::string("t.tab"), "sub/" + longest, "sub/" + longest}) {
        const fs::path dir = fs::path(name).parent_path().empty() ? fs::path(".") : fs::path(name).parent_path();
        const std::set<std::string> before = names(dir);
        rec::open_atomic(60, name);
        const std::string temp = temporary_in(dir, before);
        EXPECT_TRUE(of_the_shape(temp)) << temp;
        EXPECT_TRUE(seen.insert(temp).second) << "a temporary name came twice: " << temp;
        rec::write(60, line(), "row");
        rec::commit(60);
        rec::close(60);
        EXPECT_EQ(names(dir).size(), before.size() + (fs::exists(name) && before.count(fs::path(name).filename()) ? 0 : 1));
        EXPECT_EQ(get(name), "row\n");
    }
}

// The names the layer makes are known from every other name, a leftover's among them.
TEST_F(Outputs, TemporaryNamesAreKnownByTheirForm) {
    const std::set<std::string> before = names(".");
    rec::open_atomic(60, "t.tab");
    const std::string temp = temporary_in(".", before);
    EXPECT_TRUE(rec::is_temporary_name(temp)) << temp;
    rec::close(60);
    for (const char* other : {".rnf-AbCd123.tmp", ".rnf-AbCd12345.tmp", ".rnf-AbCd12_4.tmp", ".rnf-AbCd1234.tmpx",
                              "rnf-AbCd12345.tmp", ".rnf-AbCd1234.TMP", "x.rnf-AbCd1234.tmp", ".rnf-Ab\xc3\xa9" "1234.tmp", ""})
        EXPECT_FALSE(rec::is_temporary_name(other)) << other;
    EXPECT_TRUE(rec::is_temporary_name(".rnf-AbCd1234.tmp"));
}

// A leftover of a killed run is neither in the way nor taken for the output.
TEST_F(Outputs, LeftoverTemporariesAreNeitherInTheWayNorRead) {
    put(".rnf-aaaaaaaa.tmp", "a leftover\n");
    put("t.tab", "old\n");
    rec::open_atomic(60, "t.tab");
    rec::write(60, line(), "new");
    rec::commit(60);
    rec::close(60);
    EXPECT_EQ(get("t.tab"), "new\n");
    EXPECT_EQ(get(".rnf-aaaaaaaa.tmp"), "a leftover\n");
    EXPECT_EQ(names().size(), 2u);
}

TEST_F(Outputs, AReplacedFileKeepsItsModeOwnerAndGroup) {
    put("t.tab", "old\n");
    ::chmod("t.tab", 0640);
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown("t.tab", 65534, 65534), 0);
    }
    rec::open_atomic(60, "t.tab");
    rec::write(60, line(), "new");
    rec::commit(60);
    rec::close(60);
    EXPECT_EQ(get("t.tab"), "new\n");
    EXPECT_EQ(mode_of("t.tab"), 0640u);
    if (root) {
        struct stat st {};
        ::stat("t.tab", &st);
        EXPECT_EQ(st.st_uid, 65534u);
        EXPECT_EQ(st.st_gid, 65534u);
    }
    // A new file takes the mode that the umask leaves.
    const mode_t old = ::umask(027);
    rec::open_atomic(60, "n.tab");
    rec::commit(60);
    rec::close(60);
    ::umask(old);
    EXPECT_EQ(mode_of("n.tab"), 0640u);
}

// A file the user may not write is refused as an in-place write would be, and nothing replaces it.
TEST_F(Outputs, AnOutputTheUserMayNotWriteIsRefused) {
    put("t.tab", "protected\n");
    ::chmod("t.tab", 0444);
    ::chmod(".", 0777);
    EXPECT_EXIT(
        {
            if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) std::_Exit(99);
            rec::open_atomic(60, "t.tab");
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(2), "^test: t.tab: cannot write: Permission denied\n$");
    EXPECT_EQ(get("t.tab"), "protected\n");
    EXPECT_EQ(names().size(), 1u);
}

TEST_F(Outputs, ALinkIsFollowedAndStaysALink) {
    fs::create_directory("real");
    put("real/t.tab", "old\n");
    fs::create_symlink("real/t.tab", "link.tab");
    fs::create_symlink("real/new.tab", "dangling.tab");
    for (const char* name : {"link.tab", "dangling.tab"}) {
        const std::set<std::string> before = names("real");
        rec::open_atomic(60, name);
        temporary_in("real", before);  // made beside the target
        rec::write(60, line(), "new");
        rec::commit(60);
        rec::close(60);
        EXPECT_TRUE(fs::is_symlink(name)) << name;
        EXPECT_EQ(get(name), "new\n") << name;
    }
    EXPECT_EQ(names("real"), (std::set<std::string>{"t.tab", "new.tab"}));
}

// A FIFO or a device takes the records in place: nothing is renamed over it, nothing synced.
TEST_F(Outputs, AnOutputThatIsNotARegularFileIsWrittenInPlace) {
    ASSERT_EQ(::mkfifo("pipe", 0600), 0);
    const pid_t reader = ::fork();
    if (reader == 0) {
        const int fd = ::open("pipe", O_RDONLY);
        const int out = ::open("got.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600);
        char buf[256];
        for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
            if (::write(out, buf, static_cast<std::size_t>(n)) != n) break;
        ::close(out);
        std::_Exit(0);
    }
    rec::open_atomic(60, "pipe");
    rec::write(60, line(), "through the pipe");
    rec::commit(60);
    rec::close(60);
    int st = 0;
    ::waitpid(reader, &st, 0);
    EXPECT_EQ(get("got.txt"), "through the pipe\n");
    struct stat s {};
    ::lstat("pipe", &s);
    EXPECT_TRUE(S_ISFIFO(s.st_mode));

    rec::open_atomic(60, "/dev/null");
    rec::write(60, line(), "nowhere");
    rec::commit(60);
    EXPECT_EQ(rec::close_status(60), 0);
    EXPECT_EQ(names(), (std::set<std::string>{"pipe", "got.txt"}));
}

// A stopping signal removes the temporary file and ends the run as the signal would have.
TEST_F(Outputs, AStoppingSignalRemovesTheTemporaryFile) {
    put("t.tab", "previous\n");
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ}) {
        EXPECT_EXIT(
            {
                rec::open_atomic(60, "t.tab");
                rec::open_atomic(61, "u.tab");
                rec::write(60, line(), "partial");
                rec::flush_all();
                ::raise(sig);
                std::_Exit(0);
            },
            ::testing::KilledBySignal(sig), "")
            << strsignal(sig);
        EXPECT_EQ(names(), std::set<std::string>{"t.tab"}) << strsignal(sig);
        EXPECT_EQ(get("t.tab"), "previous\n");
    }
}

// A folder that replaces another swaps it out whole; the old one, with folders and files that the new
// one does not have, is then removed by remove_replaced, by the end of the folder's object, or by a
// stopping signal before either: each way, the new folder is in place and nothing of the old is left.
TEST_F(Outputs, AReplacedFolderGoesWholeHoweverTheRunEnds) {
    enum class End { removed, dropped, signal };
    for (End end : {End::removed, End::dropped, End::signal}) {
        fs::create_directories("made/deep/er/est");
        put("made/old.txt", "old\n");
        put("made/deep/er/est/old.txt", "old\n");
        put("made/same.txt", "old\n");
        auto run = [&] {
            rec::OutputFolder folder;
            std::string problem;
            if (folder.open("made", &problem) != 0 || folder.add(folder.path() + "/same.txt", &problem) != 0) std::_Exit(98);
            put(folder.path() + "/same.txt", "new\n");
            if (!folder.commit(true, &problem)) std::_Exit(97);
            if (end == End::signal) ::raise(SIGTERM);
            if (end == End::removed && !folder.remove_replaced(&problem)) std::_Exit(96);
        };
        if (end == End::signal) {
            EXPECT_EXIT({ run(); std::_Exit(0); }, ::testing::KilledBySignal(SIGTERM), "");
        } else {
            EXPECT_EXIT({ run(); std::_Exit(0); }, ::testing::ExitedWithCode(0), "^$");
        }
        EXPECT_EQ(names(), std::set<std::string>{"made"}) << static_cast<int>(end);
        EXPECT_EQ(get("made/same.txt"), "new\n");
        EXPECT_FALSE(fs::exists("made/old.txt"));
        EXPECT_FALSE(fs::exists("made/deep"));
        fs::remove_all("made");
    }
}

// A file-size limit: under an ignored SIGXFSZ it is a write error that names the file and the
// record, and the previous file stays.
TEST_F(Outputs, AFileSizeLimitIsAWriteErrorWhereTheSignalIsIgnored) {
    put("t.tab", "previous\n");
    auto run = [] {
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit lim {};
        lim.rlim_cur = lim.rlim_max = 100;
        ::setrlimit(RLIMIT_FSIZE, &lim);
        rec::open_atomic(60, "t.tab");
        for (int i = 0; i < 30; ++i) rec::write(60, line(), "0123456789");
        rec::commit(60);
        std::_Exit(0);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(2), "^test: t.tab: record 10: cannot write: File too large\n$");
    EXPECT_EQ(names(), std::set<std::string>{"t.tab"});
    EXPECT_EQ(get("t.tab"), "previous\n");
}

// From here on each of the system calls fails in this process with `error` (none with 0).
void fail_calls(std::initializer_list<unsigned> calls, int error) {
    std::vector<sock_filter> f = {BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr))};
    unsigned to_error = static_cast<unsigned>(calls.size());  // the jump from the first test to the return of the error
    for (unsigned call : calls) f.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, call, static_cast<unsigned char>(to_error--), 0));
    f.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    f.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | static_cast<unsigned>(error)));
    sock_fprog prog{static_cast<unsigned short>(f.size()), f.data()};
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &prog) != 0)
        std::_Exit(99);
}

// From here on every fsync, fdatasync and syncfs of this process fails with an I/O error, as on a
// failing disk: a run that still syncs cannot put an output in place.
void fail_every_sync() { fail_calls({__NR_fsync, __NR_fdatasync, __NR_syncfs}, EIO); }

// RUNOFF_SYNC=defer, and only that value, leaves the syncs to the caller: a file and a folder of
// outputs are still put in place whole by their rename, with no sync at all. Any other value, or
// none, syncs as always, so under failing syncs the previous file stays.
TEST_F(Outputs, OnlyDeferredSyncsLeaveTheSyncsToTheCaller) {
    struct Case { const char* value; bool deferred; } cases[] = {
        {nullptr, false}, {"defer", true}, {"", false}, {"DEFER", false}, {"defer ", false}, {"no", false},
    };
    for (const Case& c : cases) {
        const std::string label = c.value ? std::string("RUNOFF_SYNC=\"") + c.value + "\"" : "no RUNOFF_SYNC";
        put("t.tab", "previous\n");
        auto run = [&] {
            if (c.value) ::setenv("RUNOFF_SYNC", c.value, 1);
            else ::unsetenv("RUNOFF_SYNC");
            fail_every_sync();
            rec::OutputFolder folder;
            std::string problem;
            if (folder.open("made", &problem) != 0 || folder.add(folder.path() + "/f", &problem) != 0) std::_Exit(98);
            put(folder.path() + "/f", "in the folder\n");
            const bool folder_placed = folder.commit(false, &problem);
            rec::open_atomic(60, "t.tab");
            rec::write(60, line(), "new");
            rec::commit(60);
            rec::close(60);
            std::_Exit(folder_placed ? 0 : 3);
        };
        if (c.deferred) {
            EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "^$") << label;
            EXPECT_EQ(get("t.tab"), "new\n") << label;
            EXPECT_EQ(get("made/f"), "in the folder\n") << label;
        } else {
            EXPECT_EXIT(run(), ::testing::ExitedWithCode(2), "^test: t.tab: cannot write: Input/output error\n$") << label;
            EXPECT_EQ(get("t.tab"), "previous\n") << label;
            EXPECT_FALSE(fs::exists("made")) << label;
        }
        EXPECT_EQ(names(), (c.deferred ? std::set<std::string>{"made", "t.tab"} : std::set<std::string>{"t.tab"})) << label;
        fs::remove_all("made");
    }
}

// Each sync reports a failure as the errno of the step that failed: the sync itself, or the open of
// a name that must be opened; a file system that cannot sync a file (EINVAL) has nothing to make
// durable. Each case runs in a process of its own, under the failure it names, and exits with what
// the sync returned.
TEST_F(Outputs, SyncsReportTheirFailuresByTheirErrno) {
    using rec::sync::Unreadable;
    ::mkdir("a", 0777);
    ::mkdir("b", 0777);
    put("a/f", "rain\n");
    put("a/g", "rain\n");
    const std::string f = "a/f", g = "a/g", missing = "a/missing";
    auto on_file = [](int (*sync)(int)) {
        const int fd = ::open("a/f", O_RDONLY | O_CLOEXEC);
        return fd < 0 ? 98 : sync(fd);
    };
    struct Case {
        const char* what;
        unsigned call;  // the call that fails, 0 for none
        int error;
        std::function<int()> sync;
        int reported;
    };
    const Case cases[] = {
        {"a file synced", 0, 0, [&] { return on_file(rec::sync::descriptor); }, 0},
        {"a file whose sync fails", __NR_fsync, EIO, [&] { return on_file(rec::sync::descriptor); }, EIO},
        {"a file of a file system that cannot sync", __NR_fsync, EINVAL, [&] { return on_file(rec::sync::descriptor); }, 0},
        {"a file system whose sync fails", __NR_syncfs, EIO, [&] { return on_file(rec::sync::file_system); }, EIO},
        {"a file system without its sync", __NR_syncfs, ENOSYS, [&] { return on_file(rec::sync::file_system); }, ENOSYS},
        {"the file systems of folders", 0, 0, [] { return rec::sync::file_systems({"a", "b"}); }, 0},
        {"the file systems of folders, failing", __NR_syncfs, EIO, [] { return rec::sync::file_systems({"a", "b"}); }, EIO},
        {"the file systems of a missing folder", 0, 0, [] { return rec::sync::file_systems({"a", "a/missing"}); }, ENOENT},
        {"a folder", 0, 0, [] { return rec::sync::folder("a", Unreadable::fails); }, 0},
        {"a folder whose sync fails", __NR_fsync, EIO, [] { return rec::sync::folder("a", Unreadable::passes); }, EIO},
        {"a missing folder that must be there", 0, 0, [] { return rec::sync::folder("a/missing", Unreadable::fails); }, ENOENT},
        {"a missing folder left alone", 0, 0, [] { return rec::sync::folder("a/missing", Unreadable::passes); }, 0},
        {"a file by its name, failing", __NR_fsync, EIO, [] { return rec::sync::file("a/f", Unreadable::passes); }, EIO},
        {"a file that is a folder", 0, 0, [] { return rec::sync::folder("a/f", Unreadable::fails); }, ENOTDIR},
        {"files side by side", 0, 0, [&] { return rec::sync::files({&missing, &f, &g}); }, 0},
        {"files side by side, failing", __NR_fsync, EIO, [&] { return rec::sync::files({&f, &missing, &g}); }, EIO},
    };
    for (const Case& c : cases) {
        auto run = [&] {
            if (c.call != 0) fail_calls({c.call}, c.error);
            std::_Exit(c.sync());
        };
        EXPECT_EXIT(run(), ::testing::ExitedWithCode(c.reported), "^$") << c.what;
    }
}

// The durability switch reaches the programs this one starts, through their environment, and is
// cleared as it is set.
TEST(Durability, TheSwitchReachesTheProgramsStarted) {
    const char* before = std::getenv("RUNOFF_SYNC");
    const std::string kept = before ? before : "";
    rec::durability::leave_syncs_to_caller(true);
    EXPECT_FALSE(rec::durability::outputs_synced());
    EXPECT_EQ(std::system("test \"$RUNOFF_SYNC\" = defer"), 0);
    rec::durability::leave_syncs_to_caller(false);
    EXPECT_TRUE(rec::durability::outputs_synced());
    EXPECT_EQ(std::system("test -z \"${RUNOFF_SYNC+set}\""), 0);
    if (before) ::setenv("RUNOFF_SYNC", kept.c_str(), 1);
}

// The threads that sync or remove a folder's files side by side take none of the signals whose
// handler removes the temporaries; the calling thread gets its own mask back.
TEST_F(Outputs, ThreadsSideBySideTakeNoSignals) {
    sigset_t before;
    ::pthread_sigmask(SIG_BLOCK, nullptr, &before);
    std::mutex m;
    std::vector<std::pair<bool, bool>> seen;  // (on the calling thread, SIGINT and SIGTERM blocked)
    const std::thread::id caller = std::this_thread::get_id();
    rec::side_by_side(32, 8, [&](std::size_t) {
        sigset_t mask;
        ::pthread_sigmask(SIG_BLOCK, nullptr, &mask);
        const std::lock_guard lock(m);
        seen.emplace_back(std::this_thread::get_id() == caller,
                          sigismember(&mask, SIGINT) == 1 && sigismember(&mask, SIGTERM) == 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));  // so that the helpers take some
    });
    int helpers = 0;
    for (const auto& [own, blocked] : seen) {
        if (own) continue;
        ++helpers;
        EXPECT_TRUE(blocked);
    }
    sigset_t after;
    ::pthread_sigmask(SIG_BLOCK, nullptr, &after);
    EXPECT_EQ(sigismember(&after, SIGINT), sigismember(&before, SIGINT));
    EXPECT_EQ(sigismember(&after, SIGTERM), sigismember(&before, SIGTERM));
    EXPECT_GT(helpers, 0);
}

// Standard output or error written to a file of the run is refused before the file is written (a
// standard error that is the file does not get the report either: the exit status tells); /dev/null
// serves as both.
TEST_F(Outputs, AFileThatIsAlsoAStandardStreamIsRefused) {
    put("in.txt", "input\n");
    put("out.tab", "previous\n");
    struct Case { int fd; const char* file; bool atomic; const char* stream; } cases[] = {
        {1, "in.txt", false, "standard output"}, {2, "in.txt", false, "standard error"},
        {1, "out.tab", true, "standard output"},
    };
    for (const Case& c : cases) {
        EXPECT_EXIT(
            {
                const int fd = ::open(c.file, O_WRONLY | O_APPEND);
                ::dup2(fd, c.fd);
                if (c.atomic) rec::open_atomic(60, c.file);
                else rec::open(10, c.file, "OLD");
                std::_Exit(0);
            },
            ::testing::ExitedWithCode(2),
            c.fd == 2 ? std::string("^$") : std::string("test: ") + c.file + ": refused: " + c.stream + " is written to this file")
            << c.file;
    }
    EXPECT_EQ(get("in.txt"), "input\n");
    EXPECT_EQ(get("out.tab"), "previous\n");
    EXPECT_EXIT(
        {
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            rec::open_atomic(60, "/dev/null");
            rec::write(60, line(), "x");
            rec::close(60);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(Outputs, ClosedStandardStreamsAreOpenedOnDevNull) {
    auto run = [] {
        ::close(0);
        ::close(2);
        rec::detail::open_standard_streams();
        struct stat null {};
        struct stat in {};
        struct stat err {};
        ::stat("/dev/null", &null);
        const bool ok = ::fstat(0, &in) == 0 && ::fstat(2, &err) == 0 && in.st_rdev == null.st_rdev &&
                        err.st_rdev == null.st_rdev && (::fcntl(0, F_GETFL) & O_ACCMODE) == O_RDONLY &&
                        (::fcntl(2, F_GETFL) & O_ACCMODE) == O_WRONLY;
        std::_Exit(ok ? 0 : 1);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
}

#if !defined(__SANITIZE_ADDRESS__)
TEST_F(Outputs, MemoryExhaustionIsReportedAndRemovesTemporaries) {
    put("rain.txt", "one\ntwo\n");
    EXPECT_EXIT(
        {
            rec::open(10, "rain.txt", "OLD");
            rec::Text<3> t;
            rec::read(10, line(), t);
            rec::open_atomic(60, "t.tab");
            std::vector<char> huge(std::size_t(1) << 62);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(2), "^test: out of memory \\(the run was at rain.txt, record 1\\)\n$");
    EXPECT_EQ(names(), std::set<std::string>{"rain.txt"});
}
#endif

}  // namespace

// Regression tests for faults that fuzzing found in the record layer. Each statement runs in a
// child process, since a refused statement ends the program.
//
// A write whose items outlast a layout whose last group holds no data descriptor used to loop for
// ever (on a unit it wrote empty records without end); it is now refused with a report.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

#include "records/io.h"
#include "records/layout.h"
#include "records/report.h"
#include "records/text.h"
#include "records/unit.h"

namespace {

// Runs body in a child; returns its exit status, or -1 when it did not end within the time.
int in_child(const std::function<void()>& body, int timeout_ms = 5000) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        body();
        ::_exit(0);
    }
    int st = 0;
    const auto start = std::chrono::steady_clock::now();
    while (::waitpid(pid, &st, WNOHANG) != pid) {
        if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(timeout_ms)) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &st, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

TEST(RecordFindings, ItemsPastALastGroupWithoutDataAreRefusedNotWrittenForEver) {
    // Two items; after I2 the layout goes back to its last group "2(/)", which takes no item.
    const int internal = in_child([] {
        rec::set_program("findings", rec::Flavour::library);
        static const rec::Layout l("(I2,2(/))");
        std::int32_t a = 1, b = 2;
        rec::Text<20> t;
        rec::write_internal(t, l, a, b);
    });
    EXPECT_EQ(internal, 2) << "the internal write did not end with a report (-1: it did not end)";
    const int console = in_child([] {
        rec::set_program("findings", rec::Flavour::library);
        static const rec::Layout l("(I2,2(/))");
        std::int32_t a = 1, b = 2;
        ::dup2(::open("/dev/null", O_WRONLY), 1);  // the records go nowhere
        rec::write(rec::console_out, l, a, b);
        rec::stop(0);
    });
    EXPECT_EQ(console, 2) << "the console write did not end with a report (-1: it did not end)";
}

}  // namespace

// A text file read line by line: its lines and their numbers, the record length limit the same from
// a file and through a FIFO, a file that shrinks while it is read, and a file open on a descriptor.
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "records/lines.h"
#include "scratch.h"

namespace {

class LineReading : public Scratch {
protected:
    struct Read {
        std::vector<std::string> lines;
        long last_number = 0;
        std::string error;
    };
    static Read read_all(const std::string& path) {
        Read r;
        rec::LineReader reader;
        if (!reader.open(path)) {
            r.error = "open: " + reader.error();
            return r;
        }
        std::string_view line;
        while (reader.next(line)) {
            r.lines.emplace_back(line);
            r.last_number = reader.line_number();
        }
        r.error = reader.error();
        return r;
    }
};

// The same text from a regular file and through a FIFO gives the same lines, and the same error.
TEST_F(LineReading, LinesAndTheLimitFromAFileAndThroughAFifo) {
    const std::string longest(rec::max_record, 'x');
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> lines;
        std::string error;
    };
    const Case cases[] = {
        {"line ends of both kinds", "a\r\nb\n\nc\r\n", {"a", "b", "", "c"}, ""},
        {"a last line without its end", "a\nb", {"a", "b"}, ""},
        {"a last line with a carriage return alone", "a\nb\r", {"a", "b"}, ""},
        {"a byte-order mark at the start only", "\xEF\xBB\xBFtime,rain\n\xEF\xBB\xBFx\n", {"time,rain", "\xEF\xBB\xBFx"}, ""},
        {"an empty file", "", {}, ""},
        {"the longest line", "a\n" + longest + "\r\nb\n", {"a", longest, "b"}, ""},
        {"a line one character longer, its end present", "a\n" + longest + "y\nb\n", {"a"},
         "line 2 is longer than 1048576 characters"},
        {"a line that never ends", "a\nb\n" + std::string(3 * rec::max_record, 'z'), {"a", "b"},
         "line 3 is longer than 1048576 characters"},
    };
    for (const Case& c : cases) {
        put("f.txt", c.text);
        const Read file = read_all("f.txt");
        EXPECT_EQ(file.lines, c.lines) << c.name;
        EXPECT_EQ(file.error, c.error) << c.name;
        EXPECT_EQ(file.last_number, static_cast<long>(c.lines.size())) << c.name;

        ASSERT_EQ(::mkfifo("f.fifo", 0600), 0);
        // A reader that stops early breaks the pipe: the writer then gets an error, not a signal.
        struct sigaction ignore {}, old {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGPIPE, &ignore, &old);
        std::thread writer([&] {
            std::ofstream out("f.fifo", std::ios::binary);
            out << c.text;
        });
        const Read fifo = read_all("f.fifo");
        writer.join();
        ::sigaction(SIGPIPE, &old, nullptr);
        ::unlink("f.fifo");
        EXPECT_EQ(fifo.lines, c.lines) << c.name << ", through a FIFO";
        EXPECT_EQ(fifo.error, c.error) << c.name << ", through a FIFO";
    }
}

TEST_F(LineReading, WhatCannotBeOpenedOrShrinksIsSaidSo) {
    EXPECT_EQ(read_all("none.txt").error, "open: No such file or directory");
    ::mkdir("folder", 0700);
    EXPECT_EQ(read_all("folder").error, "open: it is a directory");

    std::string text;
    for (int k = 0; k < 100000; ++k) text += "line " + std::to_string(k) + "\n";
    put("f.txt", text);
    rec::LineReader reader;
    ASSERT_TRUE(reader.open("f.txt"));
    std::string_view line;
    ASSERT_TRUE(reader.next(line));
    ASSERT_EQ(::truncate("f.txt", 20000), 0);
    while (reader.next(line)) {
    }
    EXPECT_EQ(reader.error(), "the file shrank from " + std::to_string(text.size()) + " to 20000 bytes while it was read");
}

// A file open on a descriptor, as one made in memory is: read from its start wherever its offset
// stands, the descriptor still the caller's afterwards; what is not a regular file is said so.
TEST_F(LineReading, AFileOpenOnADescriptorIsReadFromItsStart) {
    const int fd = ::memfd_create("rain", MFD_CLOEXEC);
    ASSERT_GE(fd, 0);
    const std::string text = "time,rain\n2004-07-14 10:00,0\n2004-07-14 11:00,2.54";
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));  // its offset at the end
    {
        rec::LineReader reader;
        ASSERT_TRUE(reader.open(fd)) << reader.error();
        std::vector<std::string> lines;
        std::string_view line;
        while (reader.next(line)) lines.emplace_back(line);
        EXPECT_EQ(lines, (std::vector<std::string>{"time,rain", "2004-07-14 10:00,0", "2004-07-14 11:00,2.54"}));
        EXPECT_EQ(reader.line_number(), 3);
        EXPECT_EQ(reader.regular_size(), static_cast<off_t>(text.size()));
        EXPECT_EQ(reader.error(), "");
    }
    char c = 0;
    EXPECT_EQ(::pread(fd, &c, 1, 0), 1) << "the reader closed the caller's descriptor";
    ::close(fd);

    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    rec::LineReader reader;
    EXPECT_FALSE(reader.open(pipe_ends[0]));
    EXPECT_EQ(reader.error(), "it is not a regular file that can be read from its start");
    ::close(pipe_ends[0]);
    ::close(pipe_ends[1]);
}

}  // namespace

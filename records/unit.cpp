#include "records/unit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <array>
#include <map>
#include <memory>
#include <new>

#include "records/report.h"
#include "records/text.h"
#include "streams.h"
#include "unit_table.h"

namespace rec {

namespace detail {

namespace {

class Table {
public:
    Table() {
        // Before the first file is opened: a closed standard stream must not take its descriptor.
        open_standard_streams();
        auto in = std::make_unique<Unit>();
        in->number = console_in;
        in->fd = 0;
        in->name = "console input";
        in->console = true;
        auto out = std::make_unique<Unit>();
        out->number = console_out;
        out->fd = 1;
        out->name = "console output";
        out->console = true;
        connect(console_in, std::move(in));
        connect(console_out, std::move(out));
        std::atexit(&Table::at_exit);
    }
    // Statements look their unit up on every record: small unit numbers go through a direct index.
    Unit* find(int n) {
        if (n >= 0 && n < static_cast<int>(direct_.size())) return direct_[static_cast<std::size_t>(n)];
        auto it = units_.find(n);
        return it == units_.end() ? nullptr : it->second.get();
    }
    void connect(int n, std::unique_ptr<Unit> u) {
        if (n >= 0 && n < static_cast<int>(direct_.size())) direct_[static_cast<std::size_t>(n)] = u.get();
        units_[n] = std::move(u);
    }
    void disconnect(std::map<int, std::unique_ptr<Unit>>::iterator it) {
        int n = it->first;
        if (n >= 0 && n < static_cast<int>(direct_.size())) direct_[static_cast<std::size_t>(n)] = nullptr;
        units_.erase(it);
    }
    std::map<int, std::unique_ptr<Unit>>& all() { return units_; }

    // Flushes every unit and drops uncommitted atomic outputs. Returns false if a flush failed.
    bool finish(IoError* failure) {
        bool ok = true;
        for (auto& [n, u] : units_) {
            std::string w;
            if (!u->flush(&w) && ok) {
                ok = false;
                *failure = u->write_failure();
            }
            if (u->output && !u->output->committed()) u->output->discard();
        }
        return ok;
    }

private:
    static void at_exit();
    std::map<int, std::unique_ptr<Unit>> units_;
    std::array<Unit*, 1024> direct_{};
};

// Never destroyed: the exit handler flushes the units after static destructors have run.
Table& table() {
    static Table* t = new Table;
    return *t;
}

// Every program on the layer starts safe, before main: its standard streams are open before any file
// is, and memory exhaustion is reported. (The table itself is made at its first use, so that its exit
// handler runs before the static objects it uses are destroyed.)
[[maybe_unused]] const bool started = [] {
    open_standard_streams();
    if (std::get_new_handler() == nullptr) std::set_new_handler(&out_of_memory);
    return true;
}();

void Table::at_exit() {
    if (Unit* in = table().find(console_in)) in->give_back_unread();
    IoError failure;
    if (!table().finish(&failure)) {
        std::string line = program() + ": " + describe(failure) + "\n";
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fflush(stderr);
        ::_exit(2);
    }
}

// Writes all n bytes; returns 0, or the errno of the failed write with *done the bytes written.
int write_all(int fd, const char* p, std::size_t n, std::size_t* done) {
    *done = 0;
    while (n > 0) {
        ssize_t k = ::write(fd, p, n);
        if (k < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        p += k;
        n -= static_cast<std::size_t>(k);
        *done += static_cast<std::size_t>(k);
    }
    return 0;
}

// The unit of the statement last run, for the report of memory exhaustion.
int g_last_unit = 0;

}  // namespace

Unit* find(int unit) { return table().find(unit); }

bool last_statement(const char** file, long* record) {
    const Unit* u = g_last_unit != 0 ? table().find(g_last_unit) : nullptr;
    if (u == nullptr) return false;
    *file = u->name.c_str();
    *record = u->records;
    return true;
}

Unit* find_or_fail(int unit) {
    g_last_unit = unit;
    Unit* u = table().find(unit);
    if (u == nullptr) {
        set_last_error({EBADF, "unit " + std::to_string(unit), 0, 0, 0, "the unit is not connected to a file"});
        fail_last_error();
    }
    return u;
}

void Unit::start_reading() {
    if (mode_ == Mode::reading) return;
    mode_ = Mode::reading;
    if (console) {
        // Standard input may be a file that an earlier program read part of: records begin where it
        // stands.
        const off_t here = ::lseek(fd, 0, SEEK_CUR);
        if (here >= 0) next_off_ = here;
    } else {
        ::lseek(fd, next_off_, SEEK_SET);
    }
    in_.start(fd, next_off_);
}

void Unit::stop_reading() {
    if (mode_ != Mode::reading) return;
    next_off_ = in_.next_offset();
    in_.drop();
    mode_ = Mode::none;
}

void Unit::fail_reading() {
    set_last_error({EIO, name, records + 1, 0, 0, in_.problem()});
    fail_last_error();
}

Unit::~Unit() = default;

Unit::Next Unit::first_record(std::string_view& rec) {
    if (console_out == number) return Next::end;
    std::string why;
    flush(&why);
    start_reading();
    return next_record(rec);
}

Unit::Next Unit::not_a_record(FileBuf::Got got) {
    switch (got) {
    case FileBuf::Got::record:
    case FileBuf::Got::end:
        return Next::end;
    case FileBuf::Got::too_long:
        set_last_error({1, name, records + 1, 0, 0,
                        "the record is longer than " + std::to_string(max_record) + " characters"});
        return Next::error;
    case FileBuf::Got::failed:
        break;
    }
    fail_reading();
}

bool Unit::at_end() {
    if (console_out == number) return true;
    if (mode_ != Mode::reading) {
        std::string why;
        flush(&why);
        start_reading();
    }
    const bool end = in_.at_end();
    if (in_.failed()) fail_reading();
    return end;
}

void Unit::give_back_unread() {
    if (console && mode_ == Mode::reading) ::lseek(fd, in_.next_offset(), SEEK_SET);
}

bool Unit::start_writing(std::string* why) {
    if (mode_ == Mode::writing) return true;
    stop_reading();
    if (read_only && !open_for_writing(why)) return false;
    if (!console) {
        // Writing replaces the file from here on: it ends after the last record written.
        if (::ftruncate(fd, next_off_) != 0 && errno != EINVAL) {
            *why = std::string("cannot write: ") + std::strerror(errno);
            return false;
        }
        ::lseek(fd, next_off_, SEEK_SET);
    }
    mode_ = Mode::writing;
    return true;
}

bool Unit::open_for_writing(std::string* why) {
    // The descriptor's own file, even if its name now names another.
    int w = ::open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDWR | O_CLOEXEC);
    if (w < 0 && errno == ENOENT) {
        w = ::open(name.c_str(), O_RDWR | O_CLOEXEC);
        struct stat st {};
        if (w >= 0 && (::fstat(w, &st) != 0 || st.st_dev != dev || st.st_ino != ino)) {
            ::close(w);
            *why = "cannot write: the file was replaced while it was open";
            return false;
        }
    }
    if (w < 0) {
        *why = std::string("cannot write: ") + std::strerror(errno);
        return false;
    }
    ::close(fd);
    fd = w;
    read_only = false;
    return true;
}

void Unit::put(std::string_view text, bool end_record) {
    if (mode_ != Mode::writing) {
        std::string why;
        if (!start_writing(&why)) {
            set_last_error({1, name, records + 1, 0, 0, why});
            fail_last_error();
        }
    }
    if (out_.empty()) out_first_ = has_open_record ? records : records + 1;
    if (!has_open_record) {
        last_start_ = next_off_;
        ++records;
    }
    out_.append(text);
    next_off_ += static_cast<off_t>(text.size());
    if (end_record) {
        out_.push_back('\n');
        ++next_off_;
    }
    has_open_record = !end_record;
    if (out_.size() >= flush_size) flush_or_stop();
}

void show_console(Unit* console) {
    static const bool tty = ::isatty(1) != 0;
    if (!tty) return;
    std::string why;
    console->flush(&why);  // a failure is kept and reported at the end
}

void Unit::flush_or_stop() {
    std::string why;
    if (flush(&why)) return;
    set_last_error(write_failure());
    // Reported now, not again when the program ends: neither the failure nor the records written
    // after it (kept since, none of them can reach the file), which would fail once more.
    clear_write_error();
    out_.clear();
    fail_last_error();
}

bool Unit::flush(std::string* why) {
    // A failed write is kept: every later flush, the close and the end of the program report it.
    if (!write_error_.empty()) {
        *why = write_error_;
        return false;
    }
    if (out_.empty()) return true;
    std::size_t done = 0;
    const int e = write_all(fd, out_.data(), out_.size(), &done);
    if (e != 0) {
        // The record that failed is the first one of the buffer not written whole.
        failed_record_ = out_first_ + static_cast<long>(std::count(out_.data(), out_.data() + done, '\n'));
        write_error_ = std::string("cannot write: ") + std::strerror(e);
        *why = write_error_;
    }
    out_.clear();
    return e == 0;
}

bool Unit::rewind(std::string* why) {
    if (console) {
        *why = "the console cannot be rewound";
        return false;
    }
    if (!flush(why)) return false;
    stop_reading();
    mode_ = Mode::none;
    next_off_ = 0;
    last_start_ = 0;
    records = 0;
    return true;
}

bool Unit::backspace(std::string* why) {
    if (console) {
        *why = "the console cannot step back";
        return false;
    }
    if (!flush(why)) return false;
    if (records <= 0) return true;
    const off_t target = last_start_;
    // The record last read is nearly always still in the buffer; otherwise the next read seeks.
    if (mode_ != Mode::reading || !in_.back_to(target)) {
        stop_reading();
        mode_ = Mode::none;
        next_off_ = target;
    }
    --records;
    last_start_ = in_.start_before(fd, target);
    return true;
}

}  // namespace detail

using detail::Unit;

namespace {

IoError open_error(std::string_view name, int code, std::string problem) {
    return {code, std::string(name), 0, 0, 0, "cannot open: " + problem};
}

std::string upper(std::string_view s) {
    std::string r(trim_right(s));
    std::size_t b = 0;
    while (b < r.size() && r[b] == ' ') ++b;
    r = r.substr(b);
    for (char& c : r)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return r;
}

bool stat_name(const std::string& name, struct stat& st) { return ::stat(name.c_str(), &st) == 0; }

// The unit (other than `except`) connected to the file with this identity.
int connected_to(dev_t dev, ino_t ino, int except) {
    for (auto& [n, u] : detail::table().all()) {
        if (n != except && !u->console && u->dev == dev && u->ino == ino) return n;
    }
    return 0;
}

// The problem of a file of the run that standard output or standard error is written to, "" if none.
std::string shared_with_console(dev_t dev, ino_t ino) {
    const char* stream = detail::standard_stream_on(dev, ino);
    return stream == nullptr ? std::string() : std::string("refused: ") + stream + " is written to this file";
}

int do_open(int unit, std::string_view raw_name, std::string_view raw_status) {
    std::string name(trim_right(raw_name));
    std::string status = upper(raw_status);
    if (unit == console_in || unit == console_out) {
        set_last_error(open_error(name, EBUSY, "unit " + std::to_string(unit) + " is the console"));
        return EBUSY;
    }
    if (unit < 0) {
        set_last_error(open_error(name, EINVAL, "unit " + std::to_string(unit) + " is not a unit number"));
        return EINVAL;
    }
    if (name.empty()) {
        set_last_error(open_error(name, EINVAL, "no file name was given"));
        return EINVAL;
    }
    if (status != "OLD" && status != "NEW" && status != "UNKNOWN" && status != "REPLACE") {
        set_last_error(open_error(name, EINVAL, "unknown status word \"" + status + "\""));
        return EINVAL;
    }
    // Opening a connected unit closes its file first.
    if (detail::find(unit) != nullptr) close(unit);

    struct stat st {};
    bool present = stat_name(name, st);
    if (present && S_ISDIR(st.st_mode)) {
        set_last_error(open_error(name, EISDIR, "it is a directory"));
        return EISDIR;
    }
    if (status == "OLD" && !present) {
        set_last_error(open_error(name, ENOENT, "no such file"));
        return ENOENT;
    }
    if (status == "NEW" && present) {
        set_last_error(open_error(name, EEXIST, "the file already exists"));
        return EEXIST;
    }
    if (present) {
        if (int other = connected_to(st.st_dev, st.st_ino, unit)) {
            set_last_error(open_error(name, EBUSY, "the file is already connected to unit " + std::to_string(other)));
            return EBUSY;
        }
    }

    auto u = std::make_unique<Unit>();
    u->number = unit;
    u->name = name;
    std::string path = name;
    // A file that must exist is an input: it is opened for reading only, so that a FIFO meets its
    // end and a file that may not be written is read; a first write opens it for writing.
    const bool input = status == "OLD";
    int flags = (input ? O_RDONLY : O_RDWR) | O_CLOEXEC;
    if (!input) flags |= O_CREAT;
    int fd = ::open(path.c_str(), flags, 0666);
    u->read_only = input;
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == ETXTBSY || errno == EPERM) && present) {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        u->read_only = fd >= 0;
    }
    if (fd < 0) {
        int e = errno;
        set_last_error(open_error(name, e, std::strerror(e)));
        return e;
    }
    struct stat fst {};
    if (::fstat(fd, &fst) != 0 || S_ISDIR(fst.st_mode)) {
        ::close(fd);
        set_last_error(open_error(name, EISDIR, "it is a directory"));
        return EISDIR;
    }
    if (std::string why = shared_with_console(fst.st_dev, fst.st_ino); !why.empty()) {
        ::close(fd);
        set_last_error({EBUSY, name, 0, 0, 0, why});
        return EBUSY;
    }
    u->fd = fd;
    u->dev = fst.st_dev;
    u->ino = fst.st_ino;
    detail::table().connect(unit, std::move(u));
    return 0;
}

}  // namespace

int open_status(int unit, std::string_view name, std::string_view status) {
    return do_open(unit, name, status);
}

void open(int unit, std::string_view name, std::string_view status) {
    if (open_status(unit, name, status) != 0) fail_last_error();
}

void open_atomic(int unit, std::string_view raw_name) {
    const std::string name(trim_right(raw_name));
    auto refuse = [&](int code, std::string problem) {
        set_last_error({code, name, 0, 0, 0, std::move(problem)});
        fail_last_error();
    };
    if (unit == console_in || unit == console_out || unit < 0) refuse(EINVAL, "cannot open: unit " + std::to_string(unit) + " cannot take a file");
    if (name.empty()) refuse(EINVAL, "cannot open: no file name was given");
    if (detail::find(unit) != nullptr) close(unit);
    struct stat st {};
    if (stat_name(name, st)) {
        if (S_ISDIR(st.st_mode)) refuse(EISDIR, "cannot open: it is a directory");
        if (int other = connected_to(st.st_dev, st.st_ino, unit)) {
            refuse(EBUSY, "cannot open: the file is already connected to unit " + std::to_string(other));
        }
        if (std::string why = shared_with_console(st.st_dev, st.st_ino); !why.empty()) refuse(EBUSY, why);
    }
    auto u = std::make_unique<Unit>();
    u->number = unit;
    u->name = name;
    u->output = std::make_unique<detail::Output>();
    std::string problem;
    if (int code = u->output->open(name, &problem); code != 0) refuse(code, problem);
    u->fd = u->output->fd();
    u->dev = u->output->dev();
    u->ino = u->output->ino();
    detail::table().connect(unit, std::move(u));
}

void commit(int unit) {
    Unit* u = detail::find(unit);
    if (u == nullptr || !u->output || u->output->committed()) return;
    std::string why;
    if (!u->flush(&why)) {
        u->output->discard();
        set_last_error(u->write_failure());
        u->clear_write_error();  // reported now
        fail_last_error();
    }
    if (!u->output->commit(&why)) {
        set_last_error({EIO, u->name, 0, 0, 0, why});
        fail_last_error();
    }
    // The unit stays connected, to the file now in place.
    u->fd = u->output->fd();
    u->dev = u->output->dev();
    u->ino = u->output->ino();
}

int close_status(int unit) {
    auto& all = detail::table().all();
    auto it = all.find(unit);
    if (it == all.end() || it->second->console) return 0;
    Unit& u = *it->second;
    std::string why;
    bool ok = u.flush(&why);
    IoError failure = ok ? IoError{} : u.write_failure();
    const int e = u.output ? u.output->close() : (::close(u.fd) == 0 || errno == EINTR ? 0 : errno);
    if (ok && e != 0) {
        ok = false;
        failure = {EIO, u.name, 0, 0, 0, std::string("cannot close: ") + std::strerror(e)};
    }
    detail::table().disconnect(it);
    if (!ok) {
        set_last_error(failure);
        return EIO;
    }
    return 0;
}

void close(int unit) {
    if (close_status(unit) != 0) fail_last_error();
}

int rewind_status(int unit) {
    Unit* u = detail::find(unit);
    if (u == nullptr) return 0;
    std::string why;
    if (!u->rewind(&why)) {
        u->clear_write_error();  // delivered to the caller now
        set_last_error({EIO, u->name, 0, 0, 0, why});
        return EIO;
    }
    return 0;
}

void rewind(int unit) {
    if (rewind_status(unit) != 0) fail_last_error();
}

int backspace_status(int unit) {
    Unit* u = detail::find(unit);
    if (u == nullptr) return 0;
    std::string why;
    if (!u->backspace(&why)) {
        u->clear_write_error();  // delivered to the caller now
        set_last_error({EIO, u->name, 0, 0, 0, why});
        return EIO;
    }
    return 0;
}

void backspace(int unit) {
    if (backspace_status(unit) != 0) fail_last_error();
}

bool exists(std::string_view name) {
    struct stat st {};
    return stat_name(std::string(trim_right(name)), st);
}

bool connected(int unit) { return detail::find(unit) != nullptr; }

int free_unit(int first, int last) {
    for (int unit = first; unit <= last; ++unit) {
        if (!connected(unit)) return unit;
    }
    return 0;
}

int unit_of(std::string_view name) {
    struct stat st {};
    if (!stat_name(std::string(trim_right(name)), st)) return 0;
    return connected_to(st.st_dev, st.st_ino, -1);
}

std::optional<FileId> file_id(std::string_view name) {
    struct stat st {};
    if (!stat_name(std::string(trim_right(name)), st)) return std::nullopt;
    return FileId{st.st_dev, st.st_ino};
}

bool same_file(std::string_view a, std::string_view b) {
    const std::optional<FileId> fa = file_id(a);
    return fa && fa == file_id(b);
}

bool at_end(int unit) { return detail::find_or_fail(unit)->at_end(); }

long record_number(int unit) {
    Unit* u = detail::find(unit);
    return u == nullptr ? 0 : u->records;
}

std::string unit_file(int unit) {
    Unit* u = detail::find(unit);
    return u == nullptr ? std::string() : u->name;
}

void refuse_console_file(std::string_view raw_name) {
    const std::string name(trim_right(raw_name));
    struct stat st {};
    if (!stat_name(name, st)) return;
    if (std::string why = shared_with_console(st.st_dev, st.st_ino); !why.empty()) {
        set_last_error({EBUSY, name, 0, 0, 0, why});
        fail_last_error();
    }
}

void flush_all() {
    for (auto& [n, u] : detail::table().all()) {
        std::string why;
        if (!u->flush(&why)) set_last_error(u->write_failure());
    }
}

}  // namespace rec

// Fileio module: free units, checked opens with readable failures, positioning and line reading.
#include "crop/Fileio.h"

#include <algorithm>
#include <cstdint>

#include "crop/Error.h"
#include "records/io.h"
#include "records/layout.h"
#include "records/report.h"
#include "records/unit.h"

namespace crop {

namespace {

std::string_view view(rec::TextRef t) { return {t.p, t.n}; }

// Standard error gets the record layer's account of a failed operation; the console gets the report.
void tell_io_error() { rec::warn(rec::describe(rec::last_error())); }

}  // namespace

char UPCASE(char c) {
    Traced trace("UPCASE");
    // The fold relies on ASCII, where a small letter stands 32 above its capital: 'a' is 97 and
    // gives 65, 'A'.
    if (c >= 'a' && c <= 'z') return static_cast<char>(c - 32);
    return c;
}

// Copies, pads, then folds in place through UPCASE. With a 7-character target, "old" becomes "OLD"
// and four blanks, so callers trim before they compare.
void UPSTRING(std::string_view source, rec::TextRef target) {
    Traced trace("UPSTRING");
    const std::size_t n = std::min(source.size(), target.n);
    std::copy_n(source.data(), n, target.p);
    std::fill(target.p + n, target.p + target.n, ' ');
    // Only the part before the trailing blanks is folded, which spares a traced UPCASE call for
    // each padding character.
    const std::size_t len = rec::trimmed_length(view(target));
    for (std::size_t i = 0; i < len; ++i) target.p[i] = UPCASE(target.p[i]);
}

void OPENFILE(std::string_view name, std::string_view status, int report, FILEREC& file,
              std::optional<std::string_view> prefix) {
    Traced trace("OPENFILE");

    // Unit 0 stands for "none free", which is why FILEREC can use 0 for a file that is not open.
    const std::int32_t unit = rec::free_unit(first_free_unit, last_free_unit);
    if (unit == 0) {
        REPORT_ERROR(true, "Not enough available units!");
        return;
    }

    rec::Text<80> full_name;
    if (prefix) {
        std::string joined(rec::trim_right(*prefix));
        joined += rec::trim_right(name);
        full_name.assign(joined);
    } else {
        full_name.assign(rec::trim_right(name));
    }
    const std::string_view full = full_name.trimmed();

    rec::Text<7> word;
    UPSTRING(status, word);

    const std::int32_t code = rec::open_status(unit, full, word.trimmed());
    // The name is stored before the outcome is known, so after a quiet failure the record already
    // carries the new name beside its old unit and line.
    file.name.assign(name);

    if (code == 0) {
        if (prefix) file.path.assign(*prefix);
        file.line = 0;
        file.unit = unit;
        return;
    }
    if (report == 0) return;

    // The failed open is described first, before the queries below put further requests to the
    // record layer.
    tell_io_error();
    const bool exists = rec::exists(full);
    const bool connected = rec::unit_of(full) != 0;
    // A fatal report ends the program, so the first cause that fits is the only one shown. The
    // specific causes therefore come before the general message with the error code.
    if (connected) REPORT_ERROR(true, "File has been previously opened.", full);
    if (word.trimmed() == "OLD" && !exists) REPORT_ERROR(true, "File not found.", full);
    if (word.trimmed() == "NEW" && exists) REPORT_ERROR(true, "File already exists.", full);
    rec::Text<80> message;
    rec::list_write_internal(message, "Morvane error ", code, " on unit ", unit, " while opening file.");
    REPORT_ERROR(true, message.view(), full);
}

// A failed close is only a warning, and the record is marked closed either way. A second call then
// returns at the unit test, so callers may close without checking first.
void CLOSEFILE(FILEREC& file) {
    Traced trace("CLOSEFILE");
    if (file.unit <= 0) return;
    if (rec::close_status(file.unit) != 0) {
        tell_io_error();
        REPORT_ERROR(false, "ERROR CLOSING FILE.", file.name.view());
    }
    file.unit = 0;
    file.line = -1;
}

void REWINDFILE(FILEREC& file) {
    Traced trace("REWINDFILE");
    file.line = 0;
    if (file.unit <= 0) return;
    if (rec::rewind_status(file.unit) != 0) {
        tell_io_error();
        REPORT_ERROR(false, "Error rewinding file.", file.name.view());
    }
}

void BACKSPACEFILE(FILEREC& file) {
    Traced trace("BACKSPACEFILE");
    if (file.unit <= 0) return;
    file.line -= 1;
    if (rec::backspace_status(file.unit) != 0) {
        tell_io_error();
        REPORT_ERROR(false, "Error backspacing file.", file.name.view());
    }
}

void WINDFILE(FILEREC& file, int target) {
    Traced trace("WINDFILE");
    if (file.unit <= 0) return;
    if (file.line >= target) {
        if (rec::rewind_status(file.unit) != 0) {
            tell_io_error();
            REPORT_ERROR(false, "Error rewinding file.", file.name.view(), file.line);
        }
        file.line = 0;
    }
    for (int i = file.line + 1; i <= target; ++i) {
        // A free-form read without items passes over one line.
        const int status = rec::list_read_status(file.unit);
        if (status > 0) {
            tell_io_error();
            REPORT_ERROR(true, "Error while winding file.", file.name.view(), file.line);
        }
        if (status < 0) {
            REPORT_ERROR(true, "End of file encountered before target line found", file.name.view(),
                         file.line);
        }
        // The count moves only after a line has been passed, so the reports above name the last
        // line reached, not the one that failed.
        file.line = i;
    }
}

void READLINE(FILEREC& file, rec::TextRef text, int& ok) {
    Traced trace("READLINE");
    // Counting before the read makes an error report name the line that failed. The attempt that
    // meets the end counts as well: after a 10-line file, line is 11.
    file.line += 1;
    if (file.unit <= 0) {
        ok = 0;
        return;
    }
    static const rec::Layout whole_line("(A)");
    const int status = rec::read_status(file.unit, whole_line, text);
    if (status > 0) {
        tell_io_error();
        REPORT_ERROR(true, "Problems reading file.", file.name.view(), file.line);
    }
    // A positive status has already ended the run, so what remains is 0 for a line read or a
    // negative value for the end.
    ok = status == 0 ? 1 : 0;
    // At the end of the file the text holds no stale line: it is left blank.
    if (ok == 0) std::fill(text.p, text.p + text.n, ' ');
}

void READDATA(FILEREC& file, rec::TextRef text, int& kind) {
    Traced trace("READDATA");
    int ok = 0;
    do {
        // Skipped lines still go through READLINE, so file.line keeps matching the place in the
        // file. Testing ok first stops the loop at the end, where the text is blank too.
        READLINE(file, text, ok);
    } while (ok == 1 && (rec::trimmed_length(view(text)) == 0 || text.p[0] == '!'));

    kind = 0;
    if (ok == 0) return;
    switch (text.p[0]) {  // the line is not blank, so the text has a first character
        // A "=" line gives the same kind as the end of the file, so a caller that stops on 0, as
        // the weather reader does, treats it as the end of the data.
        case '=': kind = 0; break;
        case '*': kind = 2; break;
        case '#': kind = 3; break;
        case '$': kind = 4; break;
        case '@': kind = 5; break;
        default: kind = 1; break;
    }
}

// The search starts at the current position, so calling again after a hit moves on to the next
// match.
void FIND(std::string_view key, FILEREC& file, rec::TextRef text, int& found) {
    Traced trace("FIND");
    rec::Text<80> wanted;
    UPSTRING(key, wanted);
    // The key takes part only as far as its folded copy holds it.
    const std::size_t n = std::min(rec::trimmed_length(key), wanted.size());
    found = 0;
    rec::Text<255> folded;
    int ok = 1;
    while (found == 0) {
        READLINE(file, text, ok);
        if (ok == 0) break;
        // The comparison uses a folded copy, so the caller gets the matching line in its original
        // case.
        UPSTRING(view(text), folded);
        // A blank key makes n 0, and the empty comparison then accepts the first line read.
        if (std::equal(wanted.data(), wanted.data() + n, folded.data())) found = 1;
    }
}

}  // namespace crop

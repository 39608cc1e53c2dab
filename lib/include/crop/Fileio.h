// Fileio module: the file record and the routines that open, position and read the library's text
// input files through free units of the record layer.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "records/item.h"
#include "records/text.h"
#include "records/unit.h"

namespace crop {

// A file as the library's routines address it. The caller owns the record and keeps `unit` at 0
// until the first OPENFILE: a silent failure of OPENFILE leaves `unit` as it was.
struct FILEREC {
    rec::Text<40> name;      // the name passed to OPENFILE, without the directory prefix
    rec::Text<60> path;      // the directory prefix passed to OPENFILE, when one was passed
    std::int32_t unit = 0;   // the unit the file is open on; not above 0: not open
    std::int32_t line = 0;   // lines read since the file was opened or rewound; -1 after CLOSEFILE
};

// The lowest and highest unit that OPENFILE ever chooses: the record layer's free units.
inline constexpr int first_free_unit = rec::first_free_unit;
inline constexpr int last_free_unit = rec::last_free_unit;

// The character folded to upper case ("a" to "z" only).
char UPCASE(char c);
// The target receives the source, cut to the target's length or padded with blanks, folded to upper
// case.
void UPSTRING(std::string_view source, rec::TextRef target);
template <std::size_t N>
void UPSTRING(std::string_view source, rec::Text<N>& target) {
    UPSTRING(source, rec::TextRef{target.data(), N});
}

// Opens prefix + name (joined without a separator) on the lowest free unit from 10 to 255 with the
// status word ("OLD", "NEW", "UNKNOWN", ... in any case). With the report switch not 0 a failed open
// is a fatal report; with 0 it returns quietly and leaves `unit` and `line` as they were.
void OPENFILE(std::string_view name, std::string_view status, int report, FILEREC& file,
              std::optional<std::string_view> prefix = std::nullopt);
// Closes the file when it is open and marks the record closed (unit 0, line -1).
void CLOSEFILE(FILEREC& file);
// Positions the file at its first line; `line` becomes 0 even when the file is not open.
void REWINDFILE(FILEREC& file);
// Steps back over the last line read.
void BACKSPACEFILE(FILEREC& file);
// Positions the file just after its target-th line, rewinding first when it is already there or
// beyond; a target below 1 only rewinds.
void WINDFILE(FILEREC& file, int target);
// Reads the next line into text; ok is 1 when a line was read, 0 at the end of the file (the text is
// then left blank) or when the file is not open. `line` goes up by 1 in every case.
void READLINE(FILEREC& file, rec::TextRef text, int& ok);
// Reads the next line that is neither blank nor a "!" comment and classifies it by its first
// character: 0 no line or "=", 1 data, 2 "*", 3 "#", 4 "$", 5 "@".
void READDATA(FILEREC& file, rec::TextRef text, int& kind);
// Reads forward until a line begins with the key (case-insensitive, the key's leading blanks count,
// its trailing blanks do not); found is 1 with that line in text, or 0 at the end of the file.
void FIND(std::string_view key, FILEREC& file, rec::TextRef text, int& found);

template <std::size_t N>
void READLINE(FILEREC& file, rec::Text<N>& text, int& ok) {
    READLINE(file, rec::TextRef{text.data(), N}, ok);
}
template <std::size_t N>
void READDATA(FILEREC& file, rec::Text<N>& text, int& kind) {
    READDATA(file, rec::TextRef{text.data(), N}, kind);
}
template <std::size_t N>
void FIND(std::string_view key, FILEREC& file, rec::Text<N>& text, int& found) {
    FIND(key, file, rec::TextRef{text.data(), N}, found);
}

}  // namespace crop

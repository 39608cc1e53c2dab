// rnftest's command line: the run name (written into the coefficient table the run builds) and the Ks
// of the comparison, each cut to its field as rnftest reads it; rnfreport reads its Ks the same way,
// and rnfbatch holds a site's run name and Ks to these widths. A cut that loses characters, a control
// character in the run name, or a Ks that no conductivity can be, is named in a warning on standard
// error and the run goes on with the value read.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "records/layout.h"

namespace rnf::folder {

// The run name: the first 40 bytes of argument 1, blank-padded, each control character (a byte below
// 0x20, or 0x7F) a blank; blanks when it is absent.
inline constexpr std::size_t run_name_width = 40;
std::string run_name(int argc, const char* const* argv);

// Argument 2, the Ks: its first four characters, read as one field.
inline constexpr std::size_t ks_width = 4;
inline const rec::Layout ks_in("(F4.0)");

// The Ks of a command-line argument in cm per day: its first 4 characters read under F4.0 (blanks
// when absent, which read as 0). `source` names the argument in messages ("command-line argument
// 2"); a text that cannot be read is reported under that name and stops the program.
float ks(const char* arg, std::string_view source);

}  // namespace rnf::folder

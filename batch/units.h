// The file units rnfbatch reads and writes its records on, in one place so that no two files share
// one: the site table, the run folders' control and soil files it reads, and the files it writes
// atomically.
#pragma once

namespace batch::unit {

inline constexpr int control = 10, soil = 20, sites = 30, marker = 80, summary = 81, page = 82, order = 83;

}  // namespace batch::unit

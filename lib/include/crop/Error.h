// Error module: the call trace of the library's routines and the error reports.
#pragma once

#include <optional>
#include <string_view>

namespace crop {

// Called first thing by every traced routine with its own name.
void TRACE_IN(std::string_view name);
// Called by every traced routine before each return; on an empty trace it does nothing.
void TRACE_OUT();
// Writes the report (message, file and line, the call trace) on the console; a fatal report then
// ends the program with "Stop - Program terminated." and exit status 1.
void REPORT_ERROR(bool fatal, std::string_view message, std::optional<std::string_view> file = std::nullopt,
                  std::optional<int> line = std::nullopt);
// Empties the call trace.
void INIT_TRACE();
// Switches the echo of every entry and exit on.
void TRACE_ON();

// TRACE_IN on construction and TRACE_OUT on destruction: a routine that holds one is on the call trace
// until it returns, on every path. A fatal report ends the program inside the routine, so the routine
// is still on the trace the report prints.
class Traced {
public:
    explicit Traced(std::string_view name) { TRACE_IN(name); }
    ~Traced() { TRACE_OUT(); }
    Traced(const Traced&) = delete;
    Traced& operator=(const Traced&) = delete;
};

}  // namespace crop

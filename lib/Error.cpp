// Error module: the call trace of the library's routines and the error reports.
#include "crop/Error.h"

#include <forward_list>

#include "records/io.h"
#include "records/layout.h"
#include "records/report.h"
#include "records/text.h"

namespace crop {

namespace {

// A trace entry keeps the first 15 characters of the routine's name, padded with blanks.
using TraceName = rec::Text<15>;

bool trace_switch = false;
// Routines entered and not yet left, newest first.
std::forward_list<TraceName> trace_stack;

}  // namespace

void TRACE_IN(std::string_view name) {
    if (trace_switch) rec::list_write(6, "Entering Function ", name);
    trace_stack.emplace_front(name);
}

void TRACE_OUT() {
    if (trace_stack.empty()) return;
    if (trace_switch) rec::list_write(6, "Exiting Function ", trace_stack.front());
    trace_stack.pop_front();
}

void REPORT_ERROR(bool fatal, std::string_view message, std::optional<std::string_view> file,
                  std::optional<int> line) {
    rec::list_write(6, fatal ? "* FATAL ERROR: " : "* WARNING: ", rec::trim_right(message));
    if (file) {
        if (line) {
            const std::int32_t line_number = *line;
            rec::list_write(6, "* FILENAME: ", rec::trim_right(*file), " LINE: ", line_number);
        } else {
            rec::list_write(6, "* FILENAME: ", rec::trim_right(*file));
        }
    }
    rec::list_write(6, "* Stack: ");
    for (const TraceName& entry : trace_stack) rec::list_write(6, "*   ", entry);
    rec::list_write(6);
    if (fatal) {
        // The stop message stands on the console as a plain line, as a stop statement shows it.
        static const rec::Layout stop_line("(A)");
        rec::write(6, stop_line, "Stop - Program terminated.");
        rec::stop(1);
    }
}

void INIT_TRACE() { trace_stack.clear(); }

void TRACE_ON() { trace_switch = true; }

}  // namespace crop

// The checks' reports: errors refuse the data (nothing is written), warnings let the run go on.
//
// Every report is one line on standard error: "rnfprep: <file>: line <n>, column <c> (<name>): <problem>".
// Of each kind of report only the first few are shown; the rest are counted in one closing line.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace prep {

// Where a report points: the file, and the line and column when there are.
struct Place {
    std::string file;
    long line = 0;
    int column = 0;                 // 1-based; 0 when none
    std::string column_name;
    long other_line = 0;            // a line the problem names as "{line}" (an earlier record)
};
std::string where(const Place& p);

class Diagnostics {
public:
    Diagnostics() = default;

    // The kind names the check ("times go backwards"); the problem says what this record shows.
    void error(std::string_view kind, const Place& at, std::string_view problem);
    void warning(std::string_view kind, const Place& at, std::string_view problem);
    // A warning that concerns the whole input, always shown.
    void note(std::string_view message);

    int errors() const { return errors_; }
    int warnings() const { return warnings_; }
    int count(std::string_view kind) const;
    // Writes the closing line of every kind that had more reports than were shown.
    void close();

    static constexpr int shown_per_kind = 5;

private:
    void report(std::string_view kind, const Place& at, std::string_view problem, bool is_error);
    std::map<std::string, int, std::less<>> kinds_;
    int errors_ = 0, warnings_ = 0;
};

}  // namespace prep

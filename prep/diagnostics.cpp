/*
 * Counts each report by kind and prints the first few of a kind as one line each. Both error and
 * warning go through report, which keeps the count per kind, while the error and warning totals
 * rise even for reports that are not printed. close belongs after the last report, since it prints
 * the counts as they stand then.
 */
#include "diagnostics.h"

#include "records/report.h"

namespace prep {

std::string where(const Place& p) {
    std::string s = p.file;
    if (p.line > 0) s += ": line " + std::to_string(p.line);
    if (p.column > 0) {
        s += ", column " + std::to_string(p.column);
        if (!p.column_name.empty()) s += " (" + rec::quoted(p.column_name) + ")";
    }
    return s;
}

void Diagnostics::report(std::string_view kind, const Place& at, std::string_view problem, bool is_error) {
    int& n = kinds_.try_emplace(std::string(kind), 0).first->second;
    ++n;
    if (n > shown_per_kind) return;
    std::string text(problem);
    // Only the first "{line}" is replaced; a problem without it is printed as given.
    if (const std::size_t k = text.find("{line}"); k != std::string::npos) text.replace(k, 6, std::to_string(at.other_line));
    std::string line = where(at) + ": " + (is_error ? "" : "warning: ") + text;
    rec::warn(line);
}

void Diagnostics::error(std::string_view kind, const Place& at, std::string_view problem) {
    ++errors_;
    report(kind, at, problem, true);
}

void Diagnostics::warning(std::string_view kind, const Place& at, std::string_view problem) {
    ++warnings_;
    report(kind, at, problem, false);
}

// Has no kind, so it adds to the warning total but never to a count that close looks at.
void Diagnostics::note(std::string_view message) {
    ++warnings_;
    rec::warn(std::string("warning: ") + std::string(message));
}

int Diagnostics::count(std::string_view kind) const {
    auto it = kinds_.find(kind);
    return it == kinds_.end() ? 0 : it->second;
}

void Diagnostics::close() {
    for (const auto& [kind, n] : kinds_) {
        // With 8 reports of a kind, five were shown and this line says 3 more, 8 in all.
        if (n > shown_per_kind) {
            rec::warn(std::to_string(n - shown_per_kind) + " more records of the kind \"" + kind + "\" are not shown (" +
                      std::to_string(n) + " in all)");
        }
    }
}

}  // namespace prep

// Writing the outputs: a ready-to-run rnftest folder, or one hourly rain file.
//
// The folder has the bundled example's layout: "infile"; <n>.sol and <n>.obs, n the name cut to 8
// characters; the tables named rnfslope.tab, compare.tab and coef_a.tab; the yearly hourly files
// under events/, named by the 24-character base "events/" and the name padded with "_" (or cut) to 17
// characters, then "_", the year code and ".dat"; and prep-summary.csv. Characters of the name other
// than letters, digits, ".", "-" and "_" become "_" in file names, so that no name holds a blank.
//
// The folder is built in a temporary folder beside it and renamed into place when complete; a failure
// or a signal that ends the run removes it. An existing folder is replaced only with force.
#pragma once

#include <string>
#include <vector>

#include "prep/events.h"
#include "prep/site.h"
#include "prep/years.h"

namespace prep {

// The file names a hillslope name gives.
struct FolderNames {
    std::string soil;      // <n>.sol
    std::string observed;  // <n>.obs
    std::string base;      // events/<name padded to 17>, 24 characters
    std::string event_file(int code) const;  // <base>_<code>.dat
};
FolderNames folder_names(const std::string& hillslope);
inline constexpr const char* slope_table = "rnfslope.tab";
inline constexpr const char* comparison_table = "compare.tab";
inline constexpr const char* coefficient_table = "coef_a.tab";
inline constexpr const char* summary_file = "prep-summary.csv";

struct FolderContent {
    std::string name;                     // the hillslope's name
    SiteValues site;                      // complete
    std::vector<WrittenHours> years;      // the thirty years, codes 61 to 90
    const EventSheet* events = nullptr;   // none: the observed-event file holds its header alone
    std::string summary_csv;              // the header line and the data line, each ending in "\n"
};

// Writes the folder; returns 0, or 2 after a report when it cannot be written or exists without force.
int write_folder(const std::string& folder, bool force, const FolderContent& content);

// The hourly rain file for pluvsum: one header, then every hour of the spans in order (written
// atomically).
void write_hourly_file(const std::string& path, const std::string& title, const std::vector<WrittenHours>& spans);

// An input that lies inside the folder would be lost when the folder is replaced.
bool inside(const std::string& file, const std::string& folder);

}  // namespace prep

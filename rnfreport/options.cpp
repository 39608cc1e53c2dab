/*
 * Flags and positional arguments are told apart in one pass, so an axis flag may stand before,
 * between or after the folder and the Ks; counting and reading the positional ones waits until
 * that pass is over.
 */
#include "options.h"

#include <string_view>
#include <vector>

#include "records/io.h"
#include "records/report.h"
#include "rnftest/folder/command_line.h"

namespace rpt {

Options parse_options(int argc, const char* const* argv, std::string_view usage) {
    Options o;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "--log-axes" || a == "--linear-axes") {
            const bool log = a == "--log-axes";
            // The same flag twice is accepted, since the stored value then agrees; only the
            // opposite one stops here.
            if (o.log_axes && *o.log_axes != log) rec::fail(std::string(usage) + ": --log-axes and --linear-axes both given");
            o.log_axes = log;
        } else {
            positional.emplace_back(a);
        }
    }
    if (positional.size() > 2) {
        rec::fail(std::string(usage) + ": " + std::to_string(positional.size()) + " arguments given");
    }
    if (!positional.empty()) o.folder = positional[0];
    if (positional.size() > 1) o.ks = rnf::folder::ks(positional[1].c_str(), "command-line argument 2 (KS)");
    return o;
}

}  // namespace rpt

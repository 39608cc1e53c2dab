#include "rnfreport/options.h"

#include <string_view>
#include <vector>

#include "records/io.h"
#include "records/report.h"
#include "rnftest/tables.h"

namespace rpt {

namespace {

// The Ks of the second argument, read as rnftest reads its own: the first four characters under F4.0.
float ks_argument(const std::string& arg) {
    std::string text = arg.substr(0, rnf::tables::ks_argument_width);
    text.resize(rnf::tables::ks_argument_width, ' ');
    float ks = 0.0f;
    if (rec::read_internal_status(text, rnf::tables::ks_argument, ks) != 0) {
        rec::IoError e = rec::last_error();
        e.file = "command-line argument 2 (KS)";
        e.record = 0;
        rec::set_last_error(e);
        rec::fail_last_error();
    }
    return ks;
}

}  // namespace

Options parse_options(int argc, const char* const* argv, std::string_view usage) {
    Options o;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "--log-axes" || a == "--linear-axes") {
            const bool log = a == "--log-axes";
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
    if (positional.size() > 1) o.ks = ks_argument(positional[1]);
    return o;
}

}  // namespace rpt

// The command line of rnfreport: [--log-axes | --linear-axes] [FOLDER [KS]].
#pragma once

#include <optional>
#include <string>

namespace rpt {

struct Options {
    std::string folder = ".";
    std::optional<float> ks;         // read as rnftest reads its second argument
    std::optional<bool> log_axes;    // the axes of the predicted-against-observed picture; unset: by the data
};

// The options, or the record layer's report (exit status 2) for a bad command line.
Options parse_options(int argc, const char* const* argv);

}  // namespace rpt

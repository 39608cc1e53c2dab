// The command line of rnfreport: [--log-axes | --linear-axes] [FOLDER [KS]].
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace rpt {

struct Options {
    std::string folder = ".";
    std::optional<float> ks;         // read as rnftest reads its second argument
    std::optional<bool> log_axes;    // the axes of the predicted-against-observed picture; unset: by the data
};

// The options, or the record layer's report (exit status 2) for a bad command line, which begins
// with the usage line ("usage: rnfreport [--log-axes | --linear-axes] [FOLDER [KS]]").
Options parse_options(int argc, const char* const* argv, std::string_view usage);

}  // namespace rpt

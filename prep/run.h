// One run of rnfprep, from its command line to its outputs; returns the exit status.
#pragma once

namespace prep {

int run(int argc, char** argv);

}  // namespace prep

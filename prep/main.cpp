// rnfprep: a ready-to-run rnftest hillslope folder (or one hourly rain file for pluvsum) from the rain
// export of a gauge or a weather station, an events sheet and the soil values.
//
//   rnfprep [options] --rain FILE [--events FILE] FOLDER
//   rnfprep [options] --rain FILE --hourly OUTFILE
//
// Exit status: 0; 1 when the checks refuse the data or options contradict each other; 2 when a file
// cannot be opened, read or written.
#include "run.h"

int main(int argc, char** argv) { return prep::run(argc, argv); }

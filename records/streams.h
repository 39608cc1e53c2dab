// The process's standard streams as the record layer meets them.
//
// A program started with standard input, output or error closed would hand that descriptor number to
// the first file it opens, and its console records or error reports would then be written into that
// file. The layer's start-up opens /dev/null on each closed one before any file is opened. A regular
// file that standard output or standard error is written to is never also a file of the run.
#pragma once

#include <sys/types.h>

namespace rec::detail {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed.
void open_standard_streams() noexcept;

// "standard output" or "standard error" when that stream writes to the regular file with this
// identity, nullptr otherwise (devices such as /dev/null may serve as both). The stream found is
// pointed at /dev/null, so that nothing more (the report of the refusal included) lands in the file.
const char* standard_stream_on(dev_t dev, ino_t ino);

}  // namespace rec::detail

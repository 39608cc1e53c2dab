// The bounds of the fuzzer's inline coverage counters (the section the linker gathers them in). This
// file is compiled without coverage: the instrumented code declares these names itself.
#include <cstdint>

extern "C" {
extern std::uint8_t __start___sancov_cntrs[] __attribute__((weak));
extern std::uint8_t __stop___sancov_cntrs[] __attribute__((weak));
}

namespace fuzz {

std::uint8_t* counters_begin() { return __start___sancov_cntrs; }
std::uint8_t* counters_end() { return __stop___sancov_cntrs; }

}  // namespace fuzz

// Independent pieces of work side by side: calls on many files (syncing or removing the files of a
// folder, looking for the files that many run folders name), which the file system serves in
// parallel while one thread would wait for each in turn, or computations that share nothing they
// change.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

#include "records/threads.h"

namespace rec {

// Calls each(i) once for every i below n, on up to `threads` threads, this one among them. With no
// thread to be had, this thread does them all. Every thread has ended when it returns, so a program
// may fork afterwards. The helper threads take no signals.
template <class Each>
void side_by_side(std::size_t n, std::size_t threads, Each&& each) {
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i = next++; i < n; i = next++) each(i);
    };
    std::vector<std::thread> helpers;
    try {
        const SignalsHeldForThreads held;
        for (std::size_t t = 1; t < std::min(threads, n); ++t) helpers.emplace_back(work);
    } catch (const std::system_error&) {
    }
    work();
    for (std::thread& t : helpers) t.join();
}

}  // namespace rec

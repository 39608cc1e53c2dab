/*
 * Grows the hour arrays and shares rain and covered time among the clock hours that a span
 * touches. The inline add() and cover() settle a span inside one hour already held and pass the
 * rest here. Both arrays start at base_ and change size together, so one index, hour minus base_,
 * serves both.
 */
#include "hours.h"

#include <algorithm>

namespace prep {

void HourStore::reach(std::int64_t h0, std::int64_t h1) {
    if (depth_.empty()) {
        base_ = h0;
        depth_.assign(static_cast<std::size_t>(h1 - h0 + 1), 0.0f);
        covered_.assign(depth_.size(), 0);
        return;
    }
    if (h0 < base_) {
        const auto more = static_cast<std::size_t>(base_ - h0);
        depth_.insert(depth_.begin(), more, 0.0f);
        covered_.insert(covered_.begin(), more, 0);
        // base_ moves after the insertion has been sized from its old value; last() then still
        // gives the same hour as before.
        base_ = h0;
    }
    if (h1 > last()) {
        const auto n = static_cast<std::size_t>(h1 - base_ + 1);
        // Grow by whole years at a time, so that a long record does not reallocate hour by hour.
        if (n > depth_.capacity()) {
            depth_.reserve(n + 24 * 366);
            covered_.reserve(n + 24 * 366);
        }
        depth_.resize(n, 0.0f);
        covered_.resize(n, 0);
    }
}

void HourStore::add_spread(Seconds t0, Seconds t1, float depth) {
    if (t1 <= t0) {
        // Rain of an instant belongs to the hour that ends with it (a tip at 15:00:00 to 14:00-15:00).
        const std::int64_t e = hour_of(t1 - 1);
        reach(e, e);
        depth_[static_cast<std::size_t>(e - base_)] += depth;
        return;
    }
    const std::int64_t h0 = hour_of(t0), h1 = hour_of(t1 - 1);
    reach(h0, h1);
    if (h0 == h1) {
        depth_[static_cast<std::size_t>(h0 - base_)] += depth;
        return;
    }
    const float span = static_cast<float>(t1 - t0);
    for (std::int64_t h = h0; h <= h1; ++h) {
        // For 0.3 from 14:30 to 16:00 the span is 5400 s: the hour from 14:00 takes 1800/5400 of
        // it, 0.1, and the next takes 0.2.
        const Seconds a = std::max(t0, h * seconds_per_hour), b = std::min(t1, (h + 1) * seconds_per_hour);
        depth_[static_cast<std::size_t>(h - base_)] += depth * (static_cast<float>(b - a) / span);
    }
}

void HourStore::cover_spread(Seconds t0, Seconds t1) {
    const std::int64_t h0 = hour_of(t0), h1 = hour_of(t1 - 1);
    reach(h0, h1);
    for (std::int64_t h = h0; h <= h1; ++h) {
        const Seconds a = std::max(t0, h * seconds_per_hour), b = std::min(t1, (h + 1) * seconds_per_hour);
        std::uint16_t& c = covered_[static_cast<std::size_t>(h - base_)];
        // Overlapping records cannot push an hour past its full length, and the capped sum fits
        // the 16-bit count.
        c = static_cast<std::uint16_t>(std::min<Seconds>(seconds_per_hour, c + (b - a)));
    }
}

bool HourStore::untouched(std::int64_t h0, std::int64_t h1) const {
    // Hours outside the store count as untouched; in an empty store last() is below base_, so the
    // loop does not run.
    for (std::int64_t h = std::max(h0, base_); h <= std::min(h1, last()); ++h) {
        const auto i = static_cast<std::size_t>(h - base_);
        if (depth_[i] != 0.0f || covered_[i] != 0) return false;
    }
    return true;
}

float HourStore::depth(std::int64_t hour) const {
    if (depth_.empty() || hour < base_ || hour > last()) return 0.0f;
    return depth_[static_cast<std::size_t>(hour - base_)];
}

HourState HourStore::state(std::int64_t hour) const {
    if (depth_.empty() || hour < base_ || hour > last()) return HourState::missing;
    const std::uint16_t c = covered_[static_cast<std::size_t>(hour - base_)];
    if (c == 0) return HourState::missing;
    return c >= seconds_per_hour ? HourState::full : HourState::partial;
}

}  // namespace prep

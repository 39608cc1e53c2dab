// Clock hours of rain: the depth that fell in each hour and how much of the hour the record covers.
//
// Hour h of a day (1 to 24) holds the rain that fell from h-1:00 to h:00. A depth that falls over a
// span of time is shared between the hours it touches in proportion to the time in each.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "timestamp.h"

namespace prep {

enum class HourState : std::uint8_t { missing, partial, full };

// Hour of a time (floor of the seconds over 3600).
inline std::int64_t hour_of(Seconds t) {
    return t >= 0 ? t / seconds_per_hour : -((-t + seconds_per_hour - 1) / seconds_per_hour);
}
// Day number of an hour (floor of the hours over 24).
inline std::int32_t day_of_hour(std::int64_t h) { return static_cast<std::int32_t>(h >= 0 ? h / 24 : -((-h + 23) / 24)); }

class HourStore {
public:
    // `depth` (inches) fell evenly over [t0, t1); a span of no length puts it in the hour that ends
    // with its instant.
    void add(Seconds t0, Seconds t1, float depth) {
        // The common span: inside one hour that the store already holds.
        const std::int64_t h = hour_of(t0);
        if (t1 > t0 && h >= base_ && h - base_ < static_cast<std::int64_t>(depth_.size()) && t1 <= (h + 1) * seconds_per_hour) {
            depth_[static_cast<std::size_t>(h - base_)] += depth;
            return;
        }
        add_spread(t0, t1, depth);
    }
    // The record covers [t0, t1): rain there is known, be it none.
    void cover(Seconds t0, Seconds t1) {
        if (t1 <= t0) return;
        const std::int64_t h = hour_of(t0);
        if (h >= base_ && h - base_ < static_cast<std::int64_t>(covered_.size()) && t1 <= (h + 1) * seconds_per_hour) {
            std::uint16_t& c = covered_[static_cast<std::size_t>(h - base_)];
            c = static_cast<std::uint16_t>(std::min<Seconds>(seconds_per_hour, c + (t1 - t0)));
            return;
        }
        cover_spread(t0, t1);
    }

    // A reader that sums a run of records into one hour takes the hour's depth and covered seconds
    // (the hour made present), adds to them in the order add() and cover() would, and puts them back:
    // the same bits as adding each record here.
    void take_hour(std::int64_t h, float& depth, Seconds& covered) {
        if (h < base_ || h - base_ >= static_cast<std::int64_t>(depth_.size())) reach(h, h);
        const auto i = static_cast<std::size_t>(h - base_);
        depth = depth_[i];
        covered = covered_[i];
    }
    void put_hour(std::int64_t h, float depth, Seconds covered) {
        const auto i = static_cast<std::size_t>(h - base_);
        depth_[i] = depth;
        covered_[i] = static_cast<std::uint16_t>(std::min<Seconds>(seconds_per_hour, covered));
    }

    // Hours h0 to h1 made present (put_hour may then set them).
    void reach(std::int64_t h0, std::int64_t h1);

    // No record has touched hours h0 to h1: no depth and no second covered.
    bool untouched(std::int64_t h0, std::int64_t h1) const;

    bool empty() const { return depth_.empty(); }
    // Hours are numbered from 0 at day number 0, 0:00 to 1:00; first() to last() hold every hour touched.
    std::int64_t first() const { return base_; }
    std::int64_t last() const { return base_ + static_cast<std::int64_t>(depth_.size()) - 1; }
    float depth(std::int64_t hour) const;
    HourState state(std::int64_t hour) const;

private:
    void add_spread(Seconds t0, Seconds t1, float depth);
    void cover_spread(Seconds t0, Seconds t1);
    std::int64_t base_ = 0;
    std::vector<float> depth_;
    std::vector<std::uint16_t> covered_;  // seconds of the hour that the record covers
};


}  // namespace prep

/*
 * Median of timing samples, and the steady-clock duration of one call in milliseconds.
 */
#pragma once
// Wall-clock timing helpers for the benchmark programs.

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace benchdoc {

// Sorts its own copy; with an even count it takes the upper middle value, so {4,1,3,2} gives 3.
inline double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

inline double TimeMs(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

}  // namespace benchdoc

// The fastest of a benchmark's repetitions, reported beside mean and median:
// on a shared machine it is the run least disturbed by other work.
#pragma once

#include <algorithm>
#include <vector>

namespace quorvane::bench {

inline double fastest(const std::vector<double>& times) {
  return *std::min_element(times.begin(), times.end());
}

}  // namespace quorvane::bench

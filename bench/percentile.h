// SPDX-License-Identifier: MIT
// The percentile of the measurement programs' figures: the nearest rank.
#ifndef QUORLIN_BENCH_PERCENTILE_H
#define QUORLIN_BENCH_PERCENTILE_H

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

// NaN for no values.
inline double Percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return NAN;
  std::sort(values.begin(), values.end());
  const size_t rank = static_cast<size_t>(std::ceil(fraction * static_cast<double>(values.size())));
  return values[std::clamp<size_t>(rank, 1, values.size()) - 1];
}

#endif

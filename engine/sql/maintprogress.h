// Progress of a long table operation in percent, reported the way every maintenance operation
// reports it: only when the percent grew by at least the session's progress step since the last
// report, and always ending with 100.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <utility>

namespace tb {

class TPercentSteps {
public:
  // `report` is called with each percent reported; `step` below 1 counts as 1.
  TPercentSteps(int32_t step, std::function<void(int32_t)> report)
      : report_(std::move(report)), step_(std::max<int32_t>(1, step)) {}
  // Position of total (nothing for a total of 0 or less).
  void At(int64_t position, int64_t total) {
    if (total <= 0) return;
    const auto percent = static_cast<int32_t>(
        std::lround(static_cast<double>(position) * 100.0 / static_cast<double>(total)));
    if (percent >= last_ + step_) Report(percent);
  }
  // 100, unless that was the last report.
  void Finish() {
    if (last_ != 100) Report(100);
  }

private:
  void Report(int32_t percent) {
    last_ = percent;
    report_(percent);
  }
  std::function<void(int32_t)> report_;
  int32_t step_;
  int32_t last_ = 0;
};

// The cursor's progress callback as a report.
template <class TCursor>
std::function<void(int32_t)> ProgressOf(TCursor& cursor) {
  return [&cursor](int32_t percent) { cursor.DoProgress(percent); };
}

}  // namespace tb

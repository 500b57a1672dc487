// SpanTimer: the time a read may take, counted from a moment the reader
// chooses (a line's first byte, a literal's last sign of progress) rather
// than from each wait. A server that trickles its bytes gets each single
// wait answered at once; only a limit on the whole span keeps it from
// holding a call for ever.
#pragma once

#include <chrono>
#include <cstdint>

namespace wfimap {

class SpanTimer {
 public:
  // span_ms <= 0: no limit (a client time-out of 0 waits for ever).
  explicit SpanTimer(int64_t span_ms) : span_ms_(span_ms) {}

  bool limited() const { return span_ms_ > 0; }
  bool started() const { return started_; }
  int64_t span_ms() const { return span_ms_; }

  // Starts the span now; once started, later calls change nothing.
  void Start() {
    if (!started_) Restart();
  }
  // Starts the span again from now.
  void Restart() {
    started_ = true;
    end_ = Clock::now() + std::chrono::milliseconds(span_ms_);
  }

  // How long a wait may be: the whole span before the start, what is left
  // of it after (0 once it has run out); -1 without a limit.
  int64_t WaitMs() const {
    if (!limited()) return -1;
    if (!started_) return span_ms_;
    const int64_t left = std::chrono::duration_cast<std::chrono::milliseconds>(end_ - Clock::now()).count();
    return left > 0 ? left : 0;
  }
  // Started, limited and run out.
  bool Expired() const { return limited() && started_ && Clock::now() >= end_; }

 private:
  using Clock = std::chrono::steady_clock;
  int64_t span_ms_;
  bool started_ = false;
  Clock::time_point end_{};
};

// The client's time-out in seconds as a span in milliseconds (0 or less:
// no limit).
inline int64_t SpanMsFromSeconds(int seconds) { return seconds > 0 ? static_cast<int64_t>(seconds) * 1000 : 0; }

}  // namespace wfimap

// The receiver of the engine's status events for one main object.
//
// It keeps the message and recent counts that MessageCount and Recent
// report, and turns the events a client sees into notifications (status
// codes 1, 2, 3, 4, 100 and the alert). It runs on whatever thread called
// the engine, or on the engine's own thread between requests; the counts
// are atomic words, so readers on the client's thread see whole values.
#pragma once

#include <atomic>
#include <cstdint>

namespace wfdispatch {

// A notification as the client's thread receives it. For kAlertNotification
// value1 is the address of the NUL-terminated ANSI alert text.
struct NotificationRecord {
  int32_t event;
  intptr_t value1;
  intptr_t value2;
};

constexpr int32_t kFlagsNotification = 1;  // value1: flag bits, value2: sequence number
constexpr int32_t kAlertNotification = 11;

class NotificationTarget {
 public:
  NotificationTarget() = default;
  NotificationTarget(const NotificationTarget&) = delete;
  NotificationTarget& operator=(const NotificationTarget&) = delete;

  int32_t message_count() const { return message_count_.load(); }
  int32_t recent_count() const { return recent_count_.load(); }

 protected:
  ~NotificationTarget() = default;

  // Carries a notification to the client's thread and waits until it has
  // been raised there; does nothing when the owner cannot deliver (no
  // notification window, or requests run on the client's thread).
  virtual void SendNotification(const NotificationRecord& record) = 0;

 private:
  friend int StatusReceiver(int event, intptr_t value1, intptr_t value2, intptr_t owner);

  std::atomic<int32_t> message_count_{0};
  std::atomic<int32_t> recent_count_{0};
};

// The engine's status callback; owner is the NotificationTarget. Always 0.
int StatusReceiver(int event, intptr_t value1, intptr_t value2, intptr_t owner);

}  // namespace wfdispatch

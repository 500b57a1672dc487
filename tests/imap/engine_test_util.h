// Helpers shared by the engine's tests: recorders for the log and status
// callbacks, a client made with them, and a connect to a fake server.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "imap/client_record.h"
#include "imap/imap_client.h"
#include "platform/thread.h"
#include "support/fake_imap_server.h"

namespace wftest {

class LogRecorder {
 public:
  static int Callback(const char* text, int zero, intptr_t user) {
    LogRecorder* self = reinterpret_cast<LogRecorder*>(user);
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->lines_.push_back(text != nullptr ? text : "<null>");
    if (zero != 0) self->nonzero_ = true;
    return 0;
  }
  std::vector<std::string> lines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }
  bool Contains(const std::string& line) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const std::string& l : lines_) {
      if (l == line) return true;
    }
    return false;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.clear();
  }
  bool saw_nonzero_second_argument() const { return nonzero_; }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
  bool nonzero_ = false;
};

struct RecordedEvent {
  int event;
  intptr_t value1;
  intptr_t value2;
  bool operator==(const RecordedEvent& o) const {
    return event == o.event && value1 == o.value1 && value2 == o.value2;
  }
  bool operator!=(const RecordedEvent& o) const { return !(*this == o); }
};

inline std::ostream& operator<<(std::ostream& out, const RecordedEvent& e) {
  return out << "(" << e.event << ", " << e.value1 << ", " << e.value2 << ")";
}

class EventRecorder {
 public:
  static int Callback(int event, intptr_t value1, intptr_t value2, intptr_t user) {
    EventRecorder* self = reinterpret_cast<EventRecorder*>(user);
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->events_.push_back({event, value1, value2});
    // The texts of these events are valid only during the call.
    const bool text = event == 4 || event == 5 || event == 6 || event == 8 || event == 11;
    self->texts_.push_back(text && value1 != 0 ? reinterpret_cast<const char*>(value1) : "");
    self->threads_.push_back(platform::CurrentThreadId());
    self->changed_.notify_all();
    return 0;
  }
  // The texts of the events of this kind, in order.
  std::vector<std::string> texts(int event) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> out;
    for (size_t i = 0; i < events_.size(); ++i) {
      if (events_[i].event == event) out.push_back(texts_[i]);
    }
    return out;
  }
  // The threads the events of this kind were raised on.
  std::vector<uint32_t> threads(int event) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<uint32_t> out;
    for (size_t i = 0; i < events_.size(); ++i) {
      if (events_[i].event == event) out.push_back(threads_[i]);
    }
    return out;
  }
  // Waits (up to a generous limit, never as a measure of speed) until at
  // least `count` events of this kind have been seen.
  bool WaitFor(int event, size_t count, int timeout_ms = 10000) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] {
      size_t seen = 0;
      for (const RecordedEvent& e : events_) seen += e.event == event ? 1 : 0;
      return seen >= count;
    });
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.clear();
    texts_.clear();
    threads_.clear();
  }
  std::vector<RecordedEvent> events() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }
  std::vector<RecordedEvent> events(int event) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<RecordedEvent> out;
    for (const RecordedEvent& e : events_) {
      if (e.event == event) out.push_back(e);
    }
    return out;
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<RecordedEvent> events_;
  std::vector<std::string> texts_;
  std::vector<uint32_t> threads_;
};

// A client with the log and status recorders installed.
class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ImapClientConfig config{};
    config.log = &LogRecorder::Callback;
    config.log_user = reinterpret_cast<intptr_t>(&log_);
    client_ = ImapCreateClient(&config);
    ASSERT_NE(client_, InvalidImapHandle());
    ASSERT_EQ(ImapSetStatusCallback(client_, &EventRecorder::Callback, reinterpret_cast<intptr_t>(&events_)),
              0u);
  }
  void TearDown() override {
    if (client_ != InvalidImapHandle()) {
      EXPECT_EQ(ImapDestroyClient(client_), 0u);
    }
  }

  // Tests of the transport alone read the socket themselves: no monitor
  // thread may read it meanwhile. Call before connecting.
  void WithoutMonitor() { client_->monitor_wanted = false; }

  // Starts the server and connects the client to it (greeting expected to
  // be the script's first step).
  void ConnectTo(FakeImapServer& server) {
    ASSERT_TRUE(server.Start()) << server.error();
    ASSERT_EQ(ImapConnect(client_, "127.0.0.1", server.port()), 0u);
    ASSERT_EQ(ImapIsConnected(client_), 1u);
    log_.Clear();
  }

  ImapHandle client_ = InvalidImapHandle();
  LogRecorder log_;
  EventRecorder events_;
};

}  // namespace wftest

/*
 * Feeds engine events to StatusReceiver and checks which of them reach a NotificationTarget, and
 * with what values. An event goes in as three integers plus the target's address as a fourth; a
 * notification comes back through SendNotification, which the test target stores in a vector. The
 * table tests make a new target for each row so that nothing carries over. The count test keeps
 * one target across several events, because it checks what remains between them.
 */
#include "dispatch/status_receiver.h"

#include <gtest/gtest.h>

#include <vector>

#include "imap/envelope_record.h"
#include "imap/imap_client.h"

namespace {

using wfdispatch::NotificationRecord;
using wfdispatch::NotificationTarget;
using wfdispatch::StatusReceiver;

class RecordingTarget final : public NotificationTarget {
 public:
  std::vector<NotificationRecord> sent;
  // The cast to the base comes first so that the integer holds the address of the
  // NotificationTarget part, which C++ does not promise to equal the address of the derived
  // object.
  intptr_t owner() { return reinterpret_cast<intptr_t>(static_cast<NotificationTarget*>(this)); }

 private:
  void SendNotification(const NotificationRecord& record) override { sent.push_back(record); }
};

TEST(StatusReceiverTest, EngineEventsBecomeClientNotifications) {
  static const char alert[] = "[ALERT] going down";
  // The alert text travels as an address inside an integer, so the row below expects the same
  // address back and not a copy of the text.
  const intptr_t alert_address = reinterpret_cast<intptr_t>(alert);
  const struct {
    int event;
    intptr_t value1;
    intptr_t value2;
    bool notifies;
    // Read only when notifies is true; the silent rows leave it empty.
    NotificationRecord expected;
  } cases[] = {
      {kImapEventExists, 0, 17, true, {2, 17, 0}},
      {kImapEventRecent, 0, 3, true, {3, 3, 0}},
      {kImapEventLiteral, 100000, 4096, true, {100, 100000, 4096}},
      {kImapEventLiteral, 0, 0, true, {100, 0, 0}},
      {kImapEventAlert, alert_address, 0, true, {11, alert_address, 0}},
      {kImapEventExpunge, 0, 5, true, {4, 0, 5}},
      {kImapEventMailbox, 1234, 0, false, {}},
      {kImapEventFlags, 1234, 0, false, {}},
      {kImapEventUntaggedOk, 1234, 0, false, {}},
      {kImapEventBye, 1234, 0, false, {}},
      {kImapEventSearch, 1234, 0, false, {}},
      {kImapEventCapability, 1234, 0, false, {}},
      {0, 1, 2, false, {}},
      {99, 1, 2, false, {}},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    SCOPED_TRACE(testing::Message() << "row " << i << ", event " << cases[i].event);
    RecordingTarget target;
    EXPECT_EQ(0, StatusReceiver(cases[i].event, cases[i].value1, cases[i].value2, target.owner()));
    if (!cases[i].notifies) {
      EXPECT_TRUE(target.sent.empty());
      continue;
    }
    // An assertion that ends the test, since sent[0] must not be read from an empty vector.
    ASSERT_EQ(1u, target.sent.size());
    EXPECT_EQ(cases[i].expected.event, target.sent[0].event);
    EXPECT_EQ(cases[i].expected.value1, target.sent[0].value1);
    EXPECT_EQ(cases[i].expected.value2, target.sent[0].value2);
  }
}

// A FETCH read between commands: only one with FLAGS becomes status 1,
// with the record's flag bits and its message number.
TEST(StatusReceiverTest, AFetchWithFlagsBecomesStatusOne) {
  // The items decide, not the flag bits: the second row has FLAGS with no bit set and still
  // notifies with value 0, while the fourth has kFlagSeen set without kItemFlags and stays silent.
  const struct {
    uint32_t items;
    uint32_t flags;
    bool notifies;
  } rows[] = {
      {kItemFlags, kFlagSeen | kFlagFlagged, true},
      {kItemFlags | kItemUid, 0, true},
      {kItemFlags | kItemEnvelope, kFlagDraft, true},
      {kItemUid, kFlagSeen, false},
      {0, 0, false},
  };
  for (size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
    SCOPED_TRACE(testing::Message() << "row " << i);
    EnvelopeRecord fetched;
    fetched.items_present = rows[i].items;
    fetched.flags = rows[i].flags;
    fetched.number = 12;
    RecordingTarget target;
    StatusReceiver(kImapEventFetch, reinterpret_cast<intptr_t>(&fetched), 12, target.owner());
    if (!rows[i].notifies) {
      EXPECT_TRUE(target.sent.empty());
      continue;
    }
    ASSERT_EQ(1u, target.sent.size());
    EXPECT_EQ(1, target.sent[0].event);
    EXPECT_EQ(static_cast<intptr_t>(rows[i].flags), target.sent[0].value1);
    EXPECT_EQ(12, target.sent[0].value2);
  }
  RecordingTarget target;
  // A FETCH event may come with a null record; it is dropped although it has a message number.
  StatusReceiver(kImapEventFetch, 0, 3, target.owner());
  EXPECT_TRUE(target.sent.empty()) << "no record";
}

TEST(StatusReceiverTest, CountsFollowExistsAndRecentOnly) {
  RecordingTarget target;
  EXPECT_EQ(0, target.message_count());
  EXPECT_EQ(0, target.recent_count());
  StatusReceiver(kImapEventExists, 0, 12, target.owner());
  StatusReceiver(kImapEventRecent, 0, 2, target.owner());
  // An expunge does not lower the count: it stays 12 until the next EXISTS says 11.
  StatusReceiver(kImapEventExpunge, 0, 4, target.owner());
  StatusReceiver(kImapEventLiteral, 12, 12, target.owner());
  EXPECT_EQ(12, target.message_count());
  EXPECT_EQ(2, target.recent_count());
  StatusReceiver(kImapEventExists, 0, 11, target.owner());
  EXPECT_EQ(11, target.message_count());
  EXPECT_EQ(2, target.recent_count());
}

TEST(StatusReceiverTest, NoOwnerIsIgnored) {
  // An owner of 0 still gives the normal result 0.
  EXPECT_EQ(0, StatusReceiver(kImapEventExists, 0, 1, 0));
}

}  // namespace
